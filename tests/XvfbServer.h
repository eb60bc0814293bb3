#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

/** A child process with its own environment and no output; asked to quit (SIGTERM, so that Xvfb
    removes its lock file) and then killed when it goes out of scope, however the test leaves.
*/
struct OwnedProcess
{
    pid_t pid = -1;

    /** Starts the program; `descriptor3`, if given, is handed to it as its file descriptor 3. */
    bool start (const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                int descriptor3 = -1);
    bool isRunning();
    void stop();
    ~OwnedProcess();
};

/** This process's environment, as NAME=VALUE strings. */
std::vector<std::string> currentEnvironment();

/** Polls `condition` every 100 ms until it holds (true) or `timeoutMs` pass (false). */
bool waitFor (int timeoutMs, const std::function<bool()>& condition);

/** Starts Xvfb on a free display number (tried from a per-process starting point, never 0) and
    returns the display (":123") once it accepts connections, or an empty string. Servers started
    side by side never share a display: one that finds its number taken quits, and only a server
    that reports itself ready on the number asked for is taken as ours.
*/
std::string startXvfb (OwnedProcess& xvfb);

/** Starts an Xvfb of this process's own (once) and points DISPLAY at it, before JUCE opens a
    window. The server lives until the process ends, after JUCE has closed its connections: Xlib
    quits a process whose server goes away under an open connection. False if none could start.
*/
bool useOwnXvfb();
