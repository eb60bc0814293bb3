#include "JuceWindowEvents.h"

// JUCE's own X connection is reached through its window system; its X headers are wanted here only.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "X11Capture.h"

namespace JuceWindowEvents
{
    static int eventsQueuedInXlib (::Display* display)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return XEventsQueued (display, QueuedAlready);
    }

    void handleAllPending (const std::string& display, unsigned long window)
    {
        auto* juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
        if (juceDisplay == nullptr)
            return;

        {
            // After a round trip every event the server sent before it is in Xlib's queue.
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            XSync (juceDisplay, False);
        }

        for (int attempt = 0; attempt < 1000 && eventsQueuedInXlib (juceDisplay) > 0; ++attempt)
        {
            X11Capture::sendEmptyEvent (display, window);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
    }
}
