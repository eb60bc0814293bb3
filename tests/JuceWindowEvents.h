#pragma once

#include <string>

/** Lets JUCE's window handling catch up with the X server, so that an event sent to a window (a
    focus change above all) is handled at a known point of a test, not in the middle of it.
*/
namespace JuceWindowEvents
{
    /** Returns once JUCE has handled every event the server had sent its windows when this was
        called. JUCE reads its connection only when data arrives on it, and any round trip of its
        own (asking who has the focus, for one) moves waiting events into Xlib's queue where nothing
        wakes it for them: an empty event of the test's own, sent to `window`, does.
    */
    void handleAllPending (const std::string& display, unsigned long window);
}
