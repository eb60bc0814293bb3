// The editor in a real window on a private Xvfb display, handled through its window's own mouse
// input (JUCE's peer): double-clicks, Shift-drags, the mouse wheel and pad drags, with a processor
// listener counting what the host hears. Also photographs the window at both end sizes.

#include "ImageTestTools.h"
#include "OnScreenEditor.h"
#include "X11Capture.h"
#include "XvfbServer.h"

#include "editor/GenericEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    /** The editor's children in the order they are added (see EditorTests). */
    enum Child { bypassButton = 0, mixKnob = 2, dkKnob = 3, srrKnob = 4, hpfKnob = 5, volKnob = 6, lpfKnob = 7,
                 mixLockButton = 8, blendXBox = 14 };

    const std::string& ownDisplay()
    {
        static const std::string display = std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "";
        return display;
    }
}

using OnScreen::HostLog;
using OnScreen::OnScreenEditor;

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

TEST (EditorMouse, AMouseOnlySessionDrawsNoFocusOutlineAtBothEndSizes)
{
    ASSERT_TRUE (useOwnXvfb()) << "could not start Xvfb";
    const auto artefacts = juce::File (QUORVELLE_ARTIFACT_DIR);
    artefacts.createDirectory();

    for (const auto size : { juce::Point<int> (400, 516), juce::Point<int> (600, 775) })
    {
        SCOPED_TRACE (size.x);
        OnScreenEditor e (size);
        ASSERT_NE (e.peer, nullptr) << "no window on " << ownDisplay();
        e.focusWindow(); // as the window system does on a click

        const auto painted = e.editor->createComponentSnapshot (e.editor->getLocalBounds());
        juce::Image before;
        waitFor (10000, [&]
        {
            e.settle (50);
            before = photograph (size);
            return countDifferentPixels (before, painted) < size.x * size.y / 1000;
        });

        // Clicks that leave every value as it was: each knob and the editor's background (both
        // take the keyboard focus), and each switch twice.
        for (auto knob : { mixKnob, dkKnob, srrKnob, hpfKnob, volKnob, lpfKnob })
            e.click (e.centreOf (knob));
        for (auto toggle : { bypassButton, bypassButton, mixLockButton, mixLockButton })
            e.click (e.centreOf (toggle));
        e.click (e.editor->getLocalBounds().toFloat().getCentre().withY ((float) size.y * 0.02f));
        e.settle (300);

        ASSERT_NE (juce::Component::getCurrentlyFocusedComponent(), nullptr);
        EXPECT_FALSE (e.editor->isShowingKeyboardFocus());
        EXPECT_EQ (countDifferentPixels (photograph (size), before), 0) << "the mouse session drew something";

        // One Tab shows the outline around the focused control, and only there.
        // (A window system that takes the focus away meanwhile gets the key again: the order of
        // Tab is another test's.)
        for (int i = 0; i < 5 && e.editor->getFocusedControl() == nullptr; ++i)
        {
            e.focusOn (*e.editor); // where the click on the background left it
            e.press (juce::KeyPress (juce::KeyPress::tabKey));
        }
        auto* focused = e.editor->getFocusedControl();
        ASSERT_NE (focused, nullptr);
        juce::Image withOutline;
        waitFor (5000, [&]
        {
            e.settle (50);
            withOutline = photograph (size);
            return countDifferentPixels (withOutline, before) > 0;
        });

        const auto file = artefacts.getChildFile ("editor-focus-" + juce::String (size.x) + ".png");
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            juce::PNGImageFormat().writeImageToStream (withOutline, out);
        }

        const auto ring = focused->getBounds().expanded (4);
        EXPECT_GT (countDifferentPixels (withOutline.getClippedImage (ring), before.getClippedImage (ring)),
                   ring.getWidth()) << "see " << file.getFullPathName();
        EXPECT_EQ (countDifferentPixels (withOutline, before),
                   countDifferentPixels (withOutline.getClippedImage (ring), before.getClippedImage (ring)))
            << "drawn outside the focused control's outline; see " << file.getFullPathName();

        // A mouse press anywhere takes it away again.
        e.click (e.editor->getLocalBounds().toFloat().getCentre().withY ((float) size.y * 0.02f));
        waitFor (5000, [&]
        {
            e.settle (50);
            return countDifferentPixels (photograph (size), before) == 0;
        });
        EXPECT_EQ (countDifferentPixels (photograph (size), before), 0);
    }
}

// JUCE's desktop scale (which hosts set, and which is how a desktop at 150 % reaches the editor):
// the window covers 1.5 times the pixels, and its knobs are drawn from the pictures drawn at twice
// the size, sharper than the picture for 100 % upscaled.
TEST (EditorMouse, AtDesktopScaleOneAndAHalfKnobsAreSharperThanTheirPictureUpscaled)
{
    ASSERT_TRUE (useOwnXvfb()) << "could not start Xvfb";
    constexpr float scale = 1.5f;
    juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    const juce::Point<int> size (400, 516), physical (600, 774);

    juce::Image screen, upscaled;
    {
        OnScreenEditor e (size);
        ASSERT_NE (e.peer, nullptr) << "no window on " << ownDisplay();

        // What the window showed before: the editor at 100 %, upscaled.
        upscaled = e.editor->createComponentSnapshot (e.editor->getLocalBounds(), true, 1.0f)
                       .rescaled (physical.x, physical.y, juce::Graphics::highResamplingQuality);
        const auto painted = e.editor->createComponentSnapshot (e.editor->getLocalBounds(), true, scale);
        waitFor (10000, [&]
        {
            e.settle (50);
            screen = photograph (physical);
            return countDifferentPixels (screen, painted) < physical.x * physical.y / 1000;
        });
    }
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

    const auto artefacts = juce::File (QUORVELLE_ARTIFACT_DIR);
    artefacts.createDirectory();
    const auto file = artefacts.getChildFile ("editor-400-scale-1.5.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (screen, out);
    }

    // The DECAY knob (145, 45, 111 × 111 at 400 pixels wide), inside its edge.
    const juce::Rectangle<int> knob (220, 70, 163, 163);
    const auto sharpness = ImageTestTools::edgeContrast (screen, knob) / ImageTestTools::edgeContrast (upscaled, knob);
    std::cout << "At scale " << scale << " the DECAY knob's edge contrast is " << sharpness
              << " times that of the editor at 100 % upscaled" << std::endl;
    EXPECT_GT (sharpness, 1.15) << "see " << file.getFullPathName();
}
