/*
 * Runs a private X server for the tests. useOwnXvfb asks startXvfb for a display once; that picks
 * a number, starts the server through OwnedProcess and polls with waitFor until it answers or
 * quits. The process object is static, so its destructor stops the server at exit.
 */
#include "XvfbServer.h"

#include "X11Capture.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool OwnedProcess::start (const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    std::vector<char*> argv, envp;
    for (auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (auto& e : environment)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The pointers lead into the caller's strings, which must live until this call returns. The
    // program is looked up in PATH.
    const auto result = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);

    // A failed spawn leaves pid unspecified; -1 marks that there is no child to wait for or
    // signal.
    if (result != 0)
        pid = -1;
    return pid > 0;
}

bool OwnedProcess::isRunning()
{
    if (pid <= 0)
        return false;
    if (waitpid (pid, nullptr, WNOHANG) == 0)
        return true;
    // waitpid has reaped the child, so its number may soon belong to another process and must not
    // be signalled.
    pid = -1;
    return false;
}

OwnedProcess::~OwnedProcess()
{
    if (! isRunning())
        return;

    ::kill (pid, SIGTERM);
    // Allows up to 50 times 100 ms, five seconds, for a clean exit.
    for (int i = 0; i < 50 && isRunning(); ++i)
        juce::Thread::sleep (100);

    if (isRunning())
    {
        ::kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> result;
    for (auto** e = environ; *e != nullptr; ++e)
        result.emplace_back (*e);
    return result;
}

bool waitFor (int timeoutMs, const std::function<bool()>& condition)
{
    // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (100);
    }
    return true;
}

std::string startXvfb (OwnedProcess& xvfb)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        // Process 1234 tries 134, then 141, 148 and so on; numbers stay within 100 to 499.
        const auto number = 100 + (int) ((getpid() + attempt * 7) % 400);
        if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists()
            || juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists())
            continue;

        const auto display = ":" + std::to_string (number);
        if (! xvfb.start ({ "Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp" }, currentEnvironment()))
            return {};

        // A server that lost the race for the number quits at once; then the display is not ours.
        if (waitFor (10000, [&] { return X11Capture::canConnect (display) || ! xvfb.isRunning(); }))
        {
            // The answer may come from another server that took the number, so ours gets time to
            // quit before the check.
            juce::Thread::sleep (200);
            if (xvfb.isRunning())
                return display;
        }
    }
    return {};
}

bool useOwnXvfb()
{
    // Both statics are set up on the first call only, so a failed start is remembered and not
    // tried again.
    static OwnedProcess xvfb;
    static const auto display = startXvfb (xvfb);

    if (display.empty())
        return false;

    setenv ("DISPLAY", display.c_str(), 1);
    X11Capture::tolerateProtocolErrors();
    return true;
}
