#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

/** One line on a terminal that a render rewrites in place: percent done, speed and time left, and
    for a batch the files done. It shows nothing for the first second, so that short renders stay
    silent.
*/
class ProgressLine
{
public:
    explicit ProgressLine (bool enabled) : shown (enabled), start (juce::Time::getMillisecondCounterHiRes()) {}

    /** True when standard error is a terminal. */
    static bool stderrIsTerminal();

    void update (double secondsDone, double secondsExpected, int filesDone, int files);
    void clear();

private:
    bool shown;
    bool visible = false;
    double start;
};
