#pragma once

// A processor and its editor in a real window of their own, driven through the window's own
// mouse and key input (JUCE's peer), with a listener counting what the host hears.

#include "editor/GenericEditor.h"

#if JUCE_LINUX
 #include "JuceWindowEvents.h"
 #include "X11Capture.h"
 #include <cstdlib>
#endif

namespace OnScreen
{
    /** What the host hears, one entry per event: "dk begin", "dk change", "dk end". A parameter's
        changes in a row (whatever other parameters do meanwhile) count as one entry.
    */
    struct HostLog : juce::AudioProcessorListener
    {
        explicit HostLog (AfxProcessor& p) : processor (p) { processor.addListener (this); }
        ~HostLog() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add (index, "change"); }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add (index, "begin"); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add (index, "end"); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void add (int index, const char* what)
        {
            const auto id = idOf (index);
            const auto entry = id + " " + what;

            for (int i = events.size(); --i >= 0;)
                if (events[i].upToFirstOccurrenceOf (" ", false, false) == id)
                {
                    if (events[i] == entry && entry.endsWith ("change"))
                        return;
                    break;
                }

            events.add (entry);
        }

        juce::String idOf (int index) const
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
            return parameter != nullptr ? parameter->getParameterID() : juce::String (index);
        }

        juce::String take()
        {
            const auto text = events.joinIntoString (", ");
            events.clear();
            return text;
        }

        AfxProcessor& processor;
        juce::StringArray events;
    };

    /** A processor and its editor in a window of its own, driven through the window's mouse input. */
    struct OnScreenEditor
    {
        AfxProcessor processor;
        std::unique_ptr<GenericEditor> editor;
        juce::ComponentPeer* peer = nullptr;
        juce::int64 time = juce::Time::currentTimeMillis();

        explicit OnScreenEditor (juce::Point<int> size = { 600, 775 })
        {
            processor.setEditorSize (size.x, size.y);
            editor.reset (dynamic_cast<GenericEditor*> (processor.createEditor()));
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            editor->setVisible (true);
            peer = editor->getPeer();
            settle (300);
        }

        ~OnScreenEditor()
        {
            editor.reset();
            settle (50);
        }

        static void settle (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

        float parameter (const char* id) { return processor.getParameterState().getRawParameterValue (id)->load(); }

        void setParameter (const char* id, float plainValue)
        {
            auto* p = processor.getParameterState().getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        }

        juce::Point<float> centreOf (int childIndex) const
        {
            auto* child = editor->getChildComponent (childIndex);
            return editor->getLocalArea (child, child->getLocalBounds()).toFloat().getCentre();
        }

        /** One mouse event at a point of the editor, `ms` after the previous one. */
        void send (juce::Point<float> position, juce::ModifierKeys mods, int ms = 20)
        {
            time += ms;
            juce::ModifierKeys::currentModifiers = mods; // as the window's event handling sets them
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    time);
        }

        void click (juce::Point<float> position)
        {
            send (position, juce::ModifierKeys::leftButtonModifier);
            send (position, {});
        }

        void doubleClick (juce::Point<float> position)
        {
            click (position);
            click (position);
            time += 1000; // the next click starts afresh
        }

        /** Presses at `from`, moves to `to` in steps of a pixel, releases there. */
        void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys = {})
        {
            const auto held = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
            send (from, held);
            const auto steps = juce::jmax (1, juce::roundToInt (from.getDistanceFrom (to)));
            for (int i = 1; i <= steps; ++i)
                send (from + (to - from) * ((float) i / (float) steps), held, 5);
            send (to, keys);
            time += 1000;
        }

        /** Gives the window the keyboard focus, as a host does when it shows the editor, and lets
            the window handle its focus event now (handled later, it would move the focus back to
            the editor in the middle of a test). The editor then has the focus.
        */
        void focusWindow()
        {
            keepWindowFocused();
            handleWindowEvents();
            editor->grabKeyboardFocus();
        }

        /** A user types into the window that has the window system's focus (without which the
            editor cannot move the focus between its controls): on a display without a window
            manager nothing else keeps it there, and a closed menu leaves it nowhere.
        */
        void keepWindowFocused()
        {
           #if JUCE_LINUX
            if (peer->isFocused())
                return;

            if (const auto* display = std::getenv ("DISPLAY"))
                X11Capture::focusWindow (display, windowId());

            handleWindowEvents();
           #endif
        }

        /** Lets the window handle every event the window system has sent it so far. */
        void handleWindowEvents()
        {
           #if JUCE_LINUX
            if (const auto* display = std::getenv ("DISPLAY"))
                JuceWindowEvents::handleAllPending (display, windowId());
           #endif
        }

        unsigned long windowId() const { return (unsigned long) (juce::pointer_sized_uint) editor->getWindowHandle(); }

        /** Moves the keyboard focus to a control, as Tab or a screen reader would. */
        void focusOn (juce::Component& control)
        {
            keepWindowFocused();
            control.grabKeyboardFocus();
        }

        /** One key press as the window's key handling delivers it. */
        bool press (const juce::KeyPress& key)
        {
            keepWindowFocused();
            juce::ModifierKeys::currentModifiers = key.getModifiers();
            const auto used = peer->handleKeyPress (key);
            juce::ModifierKeys::currentModifiers = {};
            settle (20);
            return used;
        }

        void wheel (juce::Point<float> position, float deltaY)
        {
            time += 20;
            juce::ModifierKeys::currentModifiers = {};
            juce::MouseWheelDetails details {};
            details.deltaY = deltaY;
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, time, details);
        }
    };
}
