#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

/** Runs the built quorvelle-render with the given arguments and collects what it printed. */
struct RendererRun
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together

    static RendererRun start (const juce::StringArray& args)
    {
        juce::StringArray command { QUORVELLE_RENDER_PATH };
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
