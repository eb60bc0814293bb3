/*
 * Runs child processes for the tests and, on top of that, a private Xvfb. useOwnXvfb() has
 * startXvfb() try display numbers; each try spawns a server through OwnedProcess and waits on a
 * pipe for it to report its number, and the display that answers goes into DISPLAY. An
 * OwnedProcess's whole state is its pid, which isRunning() resets to -1 once the child has ended,
 * so the other methods ask it before they send a signal.
 */
#include "XvfbServer.h"

#include "X11Capture.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool OwnedProcess::start (const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                          int descriptor3)
{
    // Both arrays point into the caller's strings and end in a null pointer, as posix_spawnp
    // requires; arguments must hold at least the program's name.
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
    if (descriptor3 >= 0)
        posix_spawn_file_actions_adddup2 (&actions, descriptor3, 3);
    const auto result = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);

    // The pid is unspecified after a failed spawn, so it is put back to the value for no child.
    if (result != 0)
        pid = -1;
    return pid > 0;
}

bool OwnedProcess::isRunning()
{
    if (pid <= 0)
        return false;
    // Zero means the child is still running. Otherwise this call has collected its exit status and
    // the system may reuse the number, so the pid must be forgotten before anything signals it.
    if (waitpid (pid, nullptr, WNOHANG) == 0)
        return true;
    pid = -1;
    return false;
}

OwnedProcess::~OwnedProcess()
{
    stop();
}

void OwnedProcess::stop()
{
    if (! isRunning())
        return;

    ::kill (pid, SIGTERM);
    // Allows about five seconds (50 waits of 100 ms) for a clean exit; isRunning() also collects
    // the child when it ends.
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
    // The condition is tested before the clock, so it is tried at least once even with a timeout
    // of 0.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (100);
    }
    return true;
}

namespace
{
    /** Starts Xvfb on the display and waits until it is ready: it writes the display's number to
        descriptor 3 then (-displayfd). A server that finds the number taken quits without writing,
        so a display returned is always our own server's.
    */
    bool startXvfbOn (OwnedProcess& xvfb, int number)
    {
        // The writing end is moved above 3, so that handing it over as 3 is a real copy.
        int pipeEnds[2];
        if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
            return false;
        // Duplicating 3 onto itself would leave its close-on-exec flag set, and the server would
        // start without it.
        const int writingEnd = fcntl (pipeEnds[1], F_DUPFD_CLOEXEC, 10);
        close (pipeEnds[1]);

        const bool started = writingEnd >= 0
                          && xvfb.start ({ "Xvfb", ":" + std::to_string (number), "-displayfd", "3",
                                           "-screen", "0", "1280x1024x24", "-nolisten", "tcp" },
                                         currentEnvironment(), writingEnd);
        // With our copy closed, a server that quits leaves the pipe without a writer, and the read
        // below ends at once instead of waiting out the 30 seconds.
        if (writingEnd >= 0)
            close (writingEnd);

        std::string written;
        // One deadline covers all the bytes: the time left is worked out anew before each one.
        for (const auto deadline = juce::Time::getMillisecondCounter() + 30000; started;)
        {
            pollfd ready { pipeEnds[0], POLLIN, 0 };
            const auto left = (int) (deadline - juce::Time::getMillisecondCounter());
            if (left <= 0 || poll (&ready, 1, left) <= 0)
                break;

            char c;
            if (read (pipeEnds[0], &c, 1) != 1 || c == '\n')
                break;
            written += c;
        }
        close (pipeEnds[0]);

        if (written == std::to_string (number) && xvfb.isRunning())
            return true;

        xvfb.stop();
        return false;
    }
}

std::string startXvfb (OwnedProcess& xvfb)
{
    // Never display 0: JUCE (and so a plug-in in a host with no DISPLAY set) connects there.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        // Numbers run from 100 to 499: process 12345 starts at 445 and goes on to 452, 459 and so
        // on.
        const auto number = 100 + (int) ((getpid() + attempt * 7) % 400);
        if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists()
            || juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists())
            continue;

        if (startXvfbOn (xvfb, number))
            return ":" + std::to_string (number);
    }
    return {};
}

bool useOwnXvfb()
{
    // Static initialisation runs once, so a failed start is remembered too and later calls return
    // false without another try.
    static OwnedProcess xvfb;
    static const auto display = startXvfb (xvfb);

    if (display.empty())
        return false;

    setenv ("DISPLAY", display.c_str(), 1);
    X11Capture::tolerateProtocolErrors();
    return true;
}
