// The editor in a real window on a private Xvfb display, handled through its window's own mouse
// input (JUCE's peer): double-clicks, Shift-drags, the mouse wheel and pad drags, with a processor
// listener counting what the host hears. Also photographs the window at both end sizes.

#include "X11Capture.h"
#include "XvfbServer.h"

#include "editor/GenericEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    /** The editor's children in the order they are added (see EditorTests). */
    enum Child { mixKnob = 2, dkKnob = 3, srrKnob = 4, blendXBox = 14 };

    const std::string& ownDisplay()
    {
        static const std::string display = std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "";
        return display;
    }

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

        juce::Point<float> centreOf (Child c) const
        {
            auto* child = editor->getChildComponent (c);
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

namespace
{
    /** The top-left `size` of the display's screen. */
    juce::Image photograph (juce::Point<int> size)
    {
        const auto shot = X11Capture::captureRoot (ownDisplay());
        juce::Image screen (juce::Image::ARGB, size.x, size.y, true);
        juce::Image::BitmapData data (screen, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < juce::jmin (size.y, shot.height); ++y)
            for (int x = 0; x < juce::jmin (size.x, shot.width); ++x)
                data.setPixelColour (x, y, juce::Colour (shot.pixels[(size_t) (y * shot.width + x)]));

        return screen;
    }

    /** Pixels whose colour differs by more than 2 in a channel. */
    int countDifferentPixels (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        int different = 0;

        for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
            {
                const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);
                different += (std::abs (ca.getRed() - cb.getRed()) > 2 || std::abs (ca.getGreen() - cb.getGreen()) > 2
                              || std::abs (ca.getBlue() - cb.getBlue()) > 2) ? 1 : 0;
            }

        return different;
    }
}

TEST (EditorMouse, EachDoubleClickDragAndWheelTurnIsOneHostGesture)
{
    ASSERT_TRUE (useOwnXvfb()) << "could not start Xvfb";
    OnScreenEditor e;
    ASSERT_NE (e.peer, nullptr) << "no window on " << ownDisplay();
    HostLog host (e.processor);

    // A double-click on a knob returns it to its default; its clicks add no gestures of their own.
    e.setParameter ("dk", 80.0f);
    host.take();
    e.doubleClick (e.centreOf (dkKnob));
    EXPECT_FLOAT_EQ (e.parameter ("dk"), 50.0f);
    EXPECT_EQ (host.take(), "dk begin, dk change, dk end");

    // At the default already, a double-click tells the host nothing.
    e.doubleClick (e.centreOf (dkKnob));
    EXPECT_EQ (host.take(), "");

    // A pad value box: its first click opens the text editor, the double-click resets and closes it.
    e.setParameter ("blendx", 20.0f);
    host.take();
    e.doubleClick (e.centreOf (blendXBox));
    EXPECT_FLOAT_EQ (e.parameter ("blendx"), 50.0f);
    EXPECT_EQ (host.take(), "blendx begin, blendx change, blendx end");
    auto* valueBox = dynamic_cast<juce::Label*> (e.editor->getChildComponent (blendXBox)->getChildComponent (0));
    ASSERT_NE (valueBox, nullptr);
    EXPECT_FALSE (valueBox->isBeingEdited());

    // At the default, the double-click still closes the editor its first click opened.
    e.doubleClick (e.centreOf (blendXBox));
    EXPECT_FALSE (valueBox->isBeingEdited());
    EXPECT_EQ (host.take(), "");

    // A single click on it still opens the editor for typing.
    e.click (e.centreOf (blendXBox));
    EXPECT_TRUE (valueBox->isBeingEdited());
    valueBox->hideEditor (true);
    EXPECT_EQ (host.take(), "");

    // Dragging up 40 pixels moves X-MIX by 40 / 250 of its range; with Shift held a tenth of that.
    const auto mixCentre = e.centreOf (mixKnob);
    e.drag (mixCentre, mixCentre.translated (0.0f, -40.0f));
    EXPECT_NEAR (e.parameter ("mix"), 50.0f + 16.0f, 0.01f);
    EXPECT_EQ (host.take(), "mix begin, mix change, mix end");

    e.drag (mixCentre, mixCentre.translated (0.0f, 40.0f), juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (e.parameter ("mix"), 66.0f - 1.6f, 0.01f);
    EXPECT_EQ (host.take(), "mix begin, mix change, mix end");

    // Shift let go halfway: no jump, the rest at full speed.
    e.time += 20;
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    e.send (mixCentre, held.withFlags (juce::ModifierKeys::shiftModifier));
    for (int y = 1; y <= 20; ++y)
        e.send (mixCentre.translated (0.0f, (float) -y), held.withFlags (juce::ModifierKeys::shiftModifier), 5);
    for (int y = 21; y <= 40; ++y)
        e.send (mixCentre.translated (0.0f, (float) -y), held, 5);
    e.send (mixCentre.translated (0.0f, -40.0f), {});
    e.time += 1000;
    EXPECT_NEAR (e.parameter ("mix"), 64.4f + (2.0f + 20.0f) * 100.0f / 250.0f, 0.01f);
    EXPECT_EQ (host.take(), "mix begin, mix change, mix end");

    // One turn of the wheel moves WARP down from 100, one gesture per turn.
    e.wheel (e.centreOf (srrKnob), -0.2f);
    const auto afterOneTurn = e.parameter ("srr");
    EXPECT_LT (afterOneTurn, 100.0f);
    EXPECT_GT (afterOneTurn, 90.0f);
    EXPECT_EQ (host.take(), "srr begin, srr change, srr end");

    // A drag across the pad is one gesture for X and one for Y.
    const auto pad = e.editor->getPadBounds();
    e.drag (pad.getCentre(), pad.getCentre().translated (30.0f, -30.0f));
    EXPECT_GT (e.parameter ("blendx"), 50.0f);
    EXPECT_GT (e.parameter ("blendy"), 50.0f);
    EXPECT_EQ (host.take(), "blendx begin, blendy begin, blendx change, blendy change, blendx end, blendy end");
}

TEST (EditorMouse, PhotographedAtBothEndSizesTheWindowShowsWhatTheEditorPaints)
{
    ASSERT_TRUE (useOwnXvfb()) << "could not start Xvfb";

    for (const auto size : { juce::Point<int> (400, 516), juce::Point<int> (600, 775) })
    {
        OnScreenEditor e (size);
        ASSERT_NE (e.peer, nullptr) << "no window on " << ownDisplay();
        ASSERT_EQ (e.editor->getWidth(), size.x);

        // The window shows up once the server has drawn it: photograph until it matches.
        const auto painted = e.editor->createComponentSnapshot (e.editor->getLocalBounds());
        juce::Image screen;
        int different = 0;

        waitFor (10000, [&]
        {
            e.settle (50);
            screen = photograph (size);
            different = countDifferentPixels (screen, painted);
            return different < size.x * size.y / 1000;
        });

        const auto artefacts = juce::File (QUORVELLE_ARTIFACT_DIR);
        artefacts.createDirectory();
        const auto file = artefacts.getChildFile ("editor-" + juce::String (size.x) + ".png");
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            juce::PNGImageFormat().writeImageToStream (screen, out);
        }

        EXPECT_LT (different, size.x * size.y / 1000) << "see " << file.getFullPathName();
    }
}
