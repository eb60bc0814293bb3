/*
 * Draws the progress line on standard error and erases it again, using the average speed since
 * construction to estimate the time left.
 */
#include "ProgressLine.h"

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

bool ProgressLine::stderrIsTerminal()
{
#if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
#else
    return isatty (STDERR_FILENO) != 0;
#endif
}

namespace
{
    juce::String clock (double seconds)
    {
        // Rounds up and stops at zero: 61.2 seconds show as 1:02, and an overrun as 0:00.
        const auto s = (int) std::ceil (juce::jmax (0.0, seconds));
        return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
    }
}

void ProgressLine::update (double secondsDone, double secondsExpected, int filesDone, int files)
{
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    if (! shown || elapsed < 1.0 || secondsDone <= 0.0)
        return;

    const auto speed = secondsDone / elapsed;
    // Dividing by the larger value keeps an overrun at 100%. With 30 of 120 seconds done after 2,
    // the line says 25%, 15.0x and 0:06 left.
    const auto percent = juce::jlimit (0.0, 100.0, 100.0 * secondsDone / juce::jmax (secondsDone, secondsExpected));
    auto line = (files > 1 ? juce::String (filesDone) + "/" + juce::String (files) + " files  " : juce::String())
                + juce::String ((int) percent) + "%  " + juce::String (speed, 1) + "x real time  "
                + clock ((secondsExpected - secondsDone) / speed) + " left";

    // Returns to the line's start and erases what a longer earlier text left behind.
    std::fprintf (stderr, "\r%s\033[K", line.toRawUTF8());
    std::fflush (stderr);
    visible = true;
}

void ProgressLine::clear()
{
    if (visible)
        std::fprintf (stderr, "\r\033[K");
    std::fflush (stderr);
    visible = false;
}
