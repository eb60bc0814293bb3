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

    bool start (const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
    bool isRunning();
    ~OwnedProcess();
};

/** This process's environment, as NAME=VALUE strings. */
std::vector<std::string> currentEnvironment();

/** Polls `condition` every 100 ms until it holds (true) or `timeoutMs` pass (false). */
bool waitFor (int timeoutMs, const std::function<bool()>& condition);

/** Starts Xvfb on the first free display number from a per-process starting point and returns
    the display (":123"), or an empty string. A server that lost the race for a number quits at
    once; only a display whose server is still ours is returned.
*/
std::string startXvfb (OwnedProcess& xvfb);

/** Starts an Xvfb of this process's own (once) and points DISPLAY at it, before JUCE opens a
    window. The server lives until the process ends, after JUCE has closed its connections: Xlib
    quits a process whose server goes away under an open connection. False if none could start.
*/
bool useOwnXvfb();
