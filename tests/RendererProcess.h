#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

/** The command line that starts `program`, a program of this build: behind the emulator when the
    build is for another CPU and its tests run under user-mode emulation.
*/
inline juce::StringArray commandFor (const char* program)
{
    juce::StringArray command;
   #ifdef QUORVELLE_CHILD_EMULATOR
    command.add (QUORVELLE_CHILD_EMULATOR);
   #endif
    command.add (program);
    return command;
}

/** Runs the built quorvelle-render with the given arguments and collects what it printed. */
struct RendererRun
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together

    static RendererRun start (const juce::StringArray& args)
    {
        auto command = commandFor (QUORVELLE_RENDER_PATH);
        command.addArray (args);
        juce::ChildProcess child;
        RendererRun result;
        if (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            result.output = child.readAllProcessOutput();
            child.waitForProcessToFinish (60000);
            result.exitCode = (int) child.getExitCode();
        }
        return result;
    }
};

inline RendererRun runRenderer (const juce::StringArray& args) { return RendererRun::start (args); }

/** A command line the renderer must refuse: a non-zero exit, one line that mentions `mentions`,
    and no output file.
*/
inline void expectRefused (const juce::StringArray& args, const char* mentions, const juce::File& output)
{
    const auto result = runRenderer (args);
    EXPECT_NE (result.exitCode, 0) << args.joinIntoString (" ");
    EXPECT_TRUE (result.output.contains (mentions)) << "exit code " << result.exitCode << ": " << result.output;
    EXPECT_EQ (result.output.trim().indexOf ("\n"), -1) << result.output;
    EXPECT_FALSE (output.exists());
}

/** Runs a command to its end: empty when it succeeded, else its exit code and what it printed. */
inline juce::String failureOf (const juce::StringArray& command)
{
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "could not start " + command[0];
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (300000);
    return child.getExitCode() == 0 ? juce::String() : "exit code " + juce::String (child.getExitCode()) + ": " + output;
}
