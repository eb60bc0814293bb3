/*
 * Checks the plug-in editor by building it on a real processor and reading its child components,
 * painted snapshots and the processor's state. Each test makes its own EditorFixture, which first
 * points the preset library at a temporary folder, then builds the processor, then the editor.
 * Children are reached by index, so the Child enum ties the tests to the order in which the editor
 * adds them. Changes go in through parameters, child controls, mouse events or preset calls, and
 * are read back from the other side. Work the editor leaves to its timer shows up after a
 * timerCallback() call or a run of the message loop.
 */
#include "ImageTestTools.h"
#include "TemporaryFolder.h"

#include "editor/GenericEditor.h"
#include "editor/lookandfeel/FilmStripLookAndFeel.h"
#include "editor/lookandfeel/LookAndFeelDrawing.h"

#include <ImageData.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using ImageTestTools::countDifferentPixels;

namespace
{
    /** The editor's children in the order they are added (later ones on top). */
    enum Child
    {
        // Each value is a child index passed to getChildComponent(), so inserting or moving a
        // control in the editor shifts the entries after it and this list must follow. The four
        // algorithm menus have to stay next to each other because a test reaches them as
        // algorithmA + slot. numChildren is a count, not a child.
        bypassButton, monoButton, mixKnob, dkKnob, srrKnob, hpfKnob, volKnob, lpfKnob, mixLockButton,
        versionLabel, algorithmA, algorithmB, algorithmC, algorithmD, blendXBox, blendYBox, logoButton,
        presetBox, saveButton, changedMarker, messageLine, numChildren
    };

    /** Points the user's application-data folder (and so the preset library) at a fresh folder. */
    struct ScopedConfigHome
    {
        // Declared first because folder is a reference into it. The environment values below are
        // read by member initialisers, which run before the constructor body overwrites the
        // variable.
        const TemporaryFolder temporary { "quorvelle-editor-config" };
        const juce::File& folder = temporary.folder;
        juce::String previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        // Kept apart from previous because an unset variable and one set to an empty text both
        // read as an empty string there. This flag decides between restoring and removing it.
        bool hadPrevious = std::getenv ("XDG_CONFIG_HOME") != nullptr;

        ScopedConfigHome()
        {
            // setenv copies the text, so the temporary path string may go away after the call. The
            // last argument, 1, makes it replace a value that is already set.
            setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedConfigHome()
        {
            // Runs before the members are destroyed, so the variable has stopped pointing at the
            // temporary folder by the time that object goes. The variable belongs to the whole
            // process; two of these alive at once would have to end in reverse order of creation.
            if (hadPrevious)
                setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
            else
                unsetenv ("XDG_CONFIG_HOME");
        }

        juce::File library() const { return folder.getChildFile ("Quorvelle Free"); }
    };

    struct EditorFixture
    {
        // The order of these three members matters. The environment must be redirected before the
        // processor and editor are built, and members are destroyed in reverse, so the editor goes
        // before its processor and the real setting comes back last.
        ScopedConfigHome configHome;
        AfxProcessor processor;
        std::unique_ptr<GenericEditor> editor;

        explicit EditorFixture (juce::Point<int> storedSize = { 600, 775 })
        {
            // The size is stored in the processor before the editor exists, since the editor takes
            // its opening size from there. A fixture made with 400 × 516 therefore comes up 400
            // wide without being resized.
            processor.setEditorSize (storedSize.x, storedSize.y);
            open();
        }

        void open()
        {
            // createEditor() runs before reset() deletes the editor held so far. Tests that reopen
            // the window therefore call editor.reset() themselves first, so that two editors don't
            // exist side by side.
            editor.reset (dynamic_cast<GenericEditor*> (processor.createEditor()));
        }

        // The index has to exist: getChildComponent() gives null beyond the last child, and this
        // dereferences the result.
        juce::Component& child (Child c) const { return *editor->getChildComponent (c); }

        template <typename Type>
        Type& child (Child c) const
        {
            // Throws instead of using ASSERT_NE, which can stand only in functions returning void.
            // GoogleTest reports the exception as a failure of the running test, so a child of the
            // wrong kind ends that test rather than being dereferenced.
            auto* typed = dynamic_cast<Type*> (editor->getChildComponent (c));
            if (typed == nullptr)
                throw std::runtime_error ("child of unexpected type");
            return *typed;
        }

        // Reads the plain value in the parameter's own unit, not the 0 to 1 value a host sees: a
        // low-pass at 4200 Hz gives 4200.
        float parameter (const char* id) { return processor.getParameterState().getRawParameterValue (id)->load(); }

        void setParameter (const char* id, float plainValue)
        {
            auto* p = processor.getParameterState().getParameter (id);
            // The host-side call takes a value from 0 to 1, so the plain value is converted
            // through the parameter's range first. Listeners are notified as for a change by the
            // host.
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        }

        // Painted at scale 1, so pixel coordinates in the image are the editor's own coordinates.
        juce::Image snapshot() const { return editor->createComponentSnapshot (editor->getLocalBounds()); }

        void drag (int x, int y)
        {
            // Position in the editor's coordinates, as the editor is both the event's component
            // and its originator. mouseDrag() is called straight away, without a mouse-down or
            // mouse-up around it, so this tests the mapping from position to value and not the
            // gestures a host hears.
            const juce::Point<float> position ((float) x, (float) y);
            const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position,
                                          juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          editor.get(), editor.get(), juce::Time::getCurrentTime(), position,
                                          juce::Time::getCurrentTime(), 1, true);
            editor->mouseDrag (event);
        }
    };

    juce::Image picture (const char* resourceName)
    {
        // getNamedResource() writes the byte count into size, which the image decoder needs. The
        // conversion to ARGB gives the picture a known pixel format whatever the file holds.
        int size = 0;
        const auto* data = ImageData::getNamedResource (resourceName, size);
        return juce::ImageCache::getFromMemory (data, size).convertedToFormat (juce::Image::ARGB);
    }

    // An exact match including full alpha: a pixel where the line is blended with the background
    // does not count. That lets a test tell a crisp line from a smeared one.
    bool isCrossHair (juce::Colour c) { return c.getARGB() == 0xffff8c00u; }

    int countPixels (const juce::Image& image, juce::Rectangle<int> area, bool (*predicate) (juce::Colour))
    {
        // The right and bottom edges are exclusive, so an area 1 wide and 100 high visits 100
        // pixels. The area must lie inside the image, because nothing here clips it.
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += predicate (data.getPixelColour (x, y)) ? 1 : 0;
        return count;
    }

    struct ExpectedBounds
    {
        Child child;
        juce::Rectangle<int> atReference, atMinimum;
    };

    // The minimum is the reference times 400 / 600, with position and size each rounded to whole
    // pixels. For the bypass button, 23, 10, 79, 30 becomes 15.33, 6.67, 52.67, 20 and so 15, 7,
    // 53, 20. The mono switch has no row since its bounds are empty here, and the message line is
    // not covered.
    const ExpectedBounds expectedBounds[] = {
        { bypassButton,  { 23, 10, 79, 30 },    { 15, 7, 53, 20 } },
        { logoButton,    { 498, 10, 79, 30 },   { 332, 7, 53, 20 } },
        { versionLabel,  { 513, 50, 80, 20 },   { 342, 33, 53, 13 } },
        { mixKnob,       { 29, 79, 142, 183 },  { 19, 53, 95, 122 } },
        { dkKnob,        { 217, 67, 166, 196 }, { 145, 45, 111, 131 } },
        { srrKnob,       { 429, 79, 142, 183 }, { 286, 53, 95, 122 } },
        { mixLockButton, { 64, 224, 16, 16 },   { 43, 149, 11, 11 } }, // clear of the X-MIX value box
        { algorithmA,    { 25, 284, 125, 25 },  { 17, 189, 83, 17 } },
        { algorithmB,    { 450, 284, 125, 25 }, { 300, 189, 83, 17 } },
        { algorithmC,    { 450, 540, 125, 25 }, { 300, 360, 83, 17 } },
        { algorithmD,    { 25, 540, 125, 25 },  { 17, 360, 83, 17 } },
        { blendXBox,     { 70, 412, 60, 20 },   { 47, 275, 40, 13 } },
        { blendYBox,     { 470, 412, 60, 20 },  { 313, 275, 40, 13 } },
        { hpfKnob,       { 40, 596, 120, 150 }, { 27, 397, 80, 100 } },
        { volKnob,       { 240, 596, 120, 150 },{ 160, 397, 80, 100 } },
        { lpfKnob,       { 440, 596, 120, 150 },{ 293, 397, 80, 100 } },
        { saveButton,    { 450, 748, 100, 27 }, { 300, 499, 67, 18 } },
        { changedMarker, { 132, 752, 16, 21 },  { 88, 501, 11, 14 } },
        { presetBox,     { 150, 752, 290, 21 }, { 100, 501, 193, 14 } },
    };
}

//==============================================================================
TEST (EditorLayout, ChildrenAreAddedInOrderWithTheirKinds)
{
    EditorFixture f;
    // An assertion that stops the test, because the lookups below dereference children by index.
    // It asks for at least numChildren, which leaves room for further children after the listed
    // ones.
    ASSERT_GE (f.editor->getNumChildComponents(), (int) numChildren);

    EXPECT_NE (dynamic_cast<juce::ToggleButton*> (&f.child (bypassButton)), nullptr);
    EXPECT_NE (dynamic_cast<juce::ToggleButton*> (&f.child (monoButton)), nullptr);
    // The typed lookup checks the kind as well: it throws if the child is not a slider.
    for (auto knob : { mixKnob, dkKnob, srrKnob, hpfKnob, volKnob, lpfKnob })
        EXPECT_EQ (f.child<juce::Slider> (knob).getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_NE (dynamic_cast<juce::ToggleButton*> (&f.child (mixLockButton)), nullptr);
    EXPECT_EQ (f.child<juce::Label> (versionLabel).getText(), "v1.3.0 Free");
    for (auto box : { blendXBox, blendYBox })
        EXPECT_EQ (f.child<juce::Slider> (box).getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_NE (dynamic_cast<juce::ImageButton*> (&f.child (logoButton)), nullptr);
    EXPECT_NE (dynamic_cast<juce::ComboBox*> (&f.child (presetBox)), nullptr);
    EXPECT_NE (dynamic_cast<juce::ImageButton*> (&f.child (saveButton)), nullptr);
    EXPECT_NE (dynamic_cast<juce::Label*> (&f.child (changedMarker)), nullptr);
}

TEST (EditorLayout, EveryComponentSitsAtItsScaledBoundsAtBothEndSizes)
{
    for (const bool atMinimum : { false, true })
    {
        SCOPED_TRACE (atMinimum ? "400 x 516" : "600 x 775");
        EditorFixture f (atMinimum ? juce::Point<int> (400, 516) : juce::Point<int> (600, 775));
        ASSERT_EQ (f.editor->getWidth(), atMinimum ? 400 : 600);

        for (const auto& expected : expectedBounds)
            EXPECT_EQ (f.child (expected.child).getBounds(), atMinimum ? expected.atMinimum : expected.atReference)
                << "child " << expected.child;

        // The area that accepts drags is the pad with a margin around it. At 600 wide the pad
        // starts at 172, 297 and is 255 square; 64 pixels more on each side give 108, 233 and 255
        // + 128 = 383.
        EXPECT_EQ (f.editor->getPadArea(), atMinimum ? juce::Rectangle<int> (72, 155, 255, 255)
                                                     : juce::Rectangle<int> (108, 233, 383, 383));

        // Knob value boxes: rnd (60 × scale) × rnd (20 × scale), centred along the knob's bottom.
        const auto& knob = f.child<juce::Slider> (mixKnob);
        EXPECT_EQ (knob.getTextBoxWidth(), atMinimum ? 40 : 60);
        EXPECT_EQ (knob.getTextBoxHeight(), atMinimum ? 13 : 20);
        EXPECT_EQ (f.child<juce::Label> (versionLabel).getFont().getHeight(), atMinimum ? 10.0f : 15.0f);

        // Outside the standalone application the mono switch stays hidden with empty bounds.
        EXPECT_FALSE (f.child (monoButton).isVisible());
        EXPECT_TRUE (f.child (monoButton).getBounds().isEmpty());
    }
}

TEST (EditorLayout, SizeStaysWithinLimitsAtTheFixedRatioAndIsRestoredOnReopening)
{
    EditorFixture f;
    // setBoundsConstrained() applies the editor's own limits, which a plain setBounds() would pass
    // by. A request of 800 × 1000 is cut to the largest size.
    f.editor->setBoundsConstrained ({ 0, 0, 800, 1000 });
    EXPECT_EQ (f.editor->getBounds(), juce::Rectangle<int> (0, 0, 600, 775));

    f.editor->setBoundsConstrained ({ 0, 0, 100, 100 });
    EXPECT_GE (f.editor->getWidth(), 400);
    EXPECT_GE (f.editor->getHeight(), 516);

    f.editor->setBoundsConstrained ({ 0, 0, 500, 500 });
    // Whole pixels can't hit the ratio exactly: 400 / 516 is 0.7752 where 600 / 775 is 0.7742. The
    // tolerance covers that rounding while still catching a window that takes the square shape it
    // was asked for.
    EXPECT_NEAR ((double) f.editor->getWidth() / f.editor->getHeight(), 600.0 / 775.0, 0.003);

    const auto chosen = f.editor->getBounds();
    // Resizing has to reach the processor while the editor is open, since the processor is what
    // outlives it. The bounds are copied into chosen first because the editor they came from is
    // deleted next.
    EXPECT_EQ (f.processor.getEditorSize(), juce::Point<int> (chosen.getWidth(), chosen.getHeight()));

    f.editor.reset();
    f.open();
    EXPECT_EQ (f.editor->getWidth(), chosen.getWidth());
    EXPECT_EQ (f.editor->getHeight(), chosen.getHeight());
}

TEST (EditorControls, AlgorithmMenusOfferAllTwelveAlgorithmsAndDriveTheirParameters)
{
    EditorFixture f;
    const auto& names = f.processor.getAlgorithmNames();
    const char* ids[] = { "algoa", "algob", "algoc", "algod" };

    for (int slot = 0; slot < 4; ++slot)
    {
        // The cast depends on the four menus having consecutive indices, in the same order as the
        // ids above.
        auto& box = f.child<juce::ComboBox> ((Child) (algorithmA + slot));
        ASSERT_EQ (box.getNumItems(), 12);

        for (int index = 0; index < 12; ++index)
        {
            EXPECT_EQ (box.getItemText (index), names[index]);
            // Item ids start at 1 because a ComboBox uses 0 for "nothing selected". The parameter
            // holds the index, one less than the id.
            EXPECT_EQ (box.getItemId (index), index + 1);
        }

        // Each slot gets a different choice, so a menu wired to another slot's parameter is
        // caught: slot 0 picks id 12 and expects 11, slot 3 picks id 9 and expects 8. The
        // synchronous notification makes the parameter change before the next line reads it.
        box.setSelectedId (12 - slot, juce::sendNotificationSync);
        EXPECT_EQ ((int) f.parameter (ids[slot]), 11 - slot);
    }

    // The default "Default" slots: SKYNET1, SKYNET2, SHIMDOWN, CLEAN CRUSH.
    f.editor.reset();
    // The loop above changed all four algorithms of the fixture's processor, so the defaults are
    // read from a new one. It is declared before its editor and thus destroyed after it.
    AfxProcessor fresh;
    std::unique_ptr<juce::AudioProcessorEditor> editor (fresh.createEditor());
    EXPECT_EQ (dynamic_cast<juce::ComboBox*> (editor->getChildComponent (algorithmA))->getText(), "SKYNET1");
    EXPECT_EQ (dynamic_cast<juce::ComboBox*> (editor->getChildComponent (algorithmD))->getText(), "CLEAN CRUSH");
}

TEST (EditorControls, KnobValueBoxesShowTheParameterText)
{
    EditorFixture f;
    f.setParameter ("lpf", 20000.0f);
    f.setParameter ("vol", 1.413f);
    // Goes through the slider's own value and text function, so it covers the link from the
    // parameter as well as the format. The level is a linear gain: 20 · log10 (1.413) is about
    // 3.00 dB.
    EXPECT_EQ (f.child<juce::Slider> (lpfKnob).getTextFromValue (f.child<juce::Slider> (lpfKnob).getValue()), "20.00 kHz");
    EXPECT_EQ (f.child<juce::Slider> (volKnob).getTextFromValue (f.child<juce::Slider> (volKnob).getValue()), "3.00 dB");
}

//==============================================================================
namespace
{
    // Returns the first label among the children. This serves sliders and combo boxes alike, as
    // both keep their text in a child label.
    juce::Label& valueBoxOf (juce::Component& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;

        throw std::runtime_error ("no value box");
    }

    /** The characters that drawing `text` as laid out in `fitted` puts down, without spaces: the text
        itself when it fits, shortened with "..." when it does not.
    */
    juce::String drawnCharacters (const juce::String& text, const LookAndFeelDrawing::FittedText& fitted,
                                  juce::Justification justification)
    {
        // Lays the text out with the same limits on lines and squeezing as when painting, but
        // keeps the glyphs so they can be read back. A text that is too long comes back with dots
        // in place of its end, which no longer equals the original. Spaces are left out, so
        // callers strip them from the expected text too.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (fitted.font, text, (float) fitted.area.getX(), (float) fitted.area.getY(),
                              (float) fitted.area.getWidth(), (float) fitted.area.getHeight(), justification,
                              fitted.maximumLines, fitted.minimumHorizontalScale);

        juce::String drawn;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            if (! glyphs.getGlyph (i).isWhitespace())
                drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        return drawn;
    }

    /** A label's text as the look-and-feel lays it out when it paints it. */
    LookAndFeelDrawing::FittedText labelText (juce::Label& label)
    {
        auto& lookAndFeel = label.getLookAndFeel();
        const auto area = lookAndFeel.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        const auto font = lookAndFeel.getLabelFont (label);
        // As many lines as fit the height, and at least one: without the lower limit, a font
        // taller than the area would give zero lines.
        return { font, area, juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                 label.getMinimumHorizontalScale() };
    }

    const juce::Point<int> endSizes[] = { { 400, 516 }, { 600, 775 } };
}

TEST (EditorText, EveryValueBoxShowsItsWholeTextAtBothEndSizes)
{
    // The values are chosen for rounding and for width: 0.04 rounds to 0.0 and 99.96 up to 100.0,
    // 999.9 stays in Hz just below the change to kHz, and a gain of 0.25 gives -12.04 dB, whose
    // minus sign makes it one of the longest texts.
    struct Shown { Child box; const char* id; float value; const char* text; };
    const Shown cases[] = {
        { dkKnob,    "dk",     50.0f,    "50.0" },      { dkKnob,    "dk",     100.0f,  "100.0" },
        { dkKnob,    "dk",     37.5f,    "37.5" },      { mixKnob,   "mix",    100.0f,  "100.0" },
        { mixKnob,   "mix",    0.04f,    "0.0" },       { srrKnob,   "srr",    99.96f,  "100.0" },
        { srrKnob,   "srr",    12.34f,   "12.3" },      { blendXBox, "blendx", 100.0f,  "100.0" },
        { blendYBox, "blendy", 66.66f,   "66.7" },      { volKnob,   "vol",    0.25f,   "-12.04 dB" },
        { volKnob,   "vol",    4.0f,     "12.04 dB" },  { volKnob,   "vol",    Parameters::defaultLevel, "3.00 dB" },
        { lpfKnob,   "lpf",    20000.0f, "20.00 kHz" }, { lpfKnob,   "lpf",    999.9f,  "999.9 Hz" },
        { hpfKnob,   "hpf",    18880.0f, "18.88 kHz" }, { hpfKnob,   "hpf",    20.0f,   "20.0 Hz" },
    };

    for (const auto size : endSizes)
    {
        EditorFixture f (size);
        ASSERT_EQ (f.editor->getWidth(), size.x);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.id) + " " + c.text + " at " + juce::String (size.x));
            f.setParameter (c.id, c.value);
            auto& valueBox = valueBoxOf (f.child (c.box));
            // Stops here if the text itself is wrong, so a failure further down is about the
            // layout and not about the number format.
            ASSERT_EQ (valueBox.getText(), c.text);

            const auto fitted = LookAndFeelDrawing::valueBoxText (valueBox.getLookAndFeel(), valueBox);
            EXPECT_EQ (drawnCharacters (valueBox.getText(), fitted, valueBox.getJustificationType()),
                       juce::String (c.text).removeCharacters (" "));

            // Readable too: squeezed to no less than 80 % of its width.
            EXPECT_LE (fitted.font.getStringWidthFloat (c.text) * 0.8f, (float) fitted.area.getWidth());
        }
    }
}

TEST (EditorText, AlgorithmMenusShowEveryNameWholeClearOfTheArrowAtBothEndSizes)
{
    for (const auto size : endSizes)
    {
        EditorFixture f (size);

        for (auto menu : { algorithmA, algorithmB, algorithmC, algorithmD })
        {
            auto& box = f.child<juce::ComboBox> (menu);
            auto& label = valueBoxOf (box);

            for (int id = 1; id <= 12; ++id)
            {
                // Changes the shown name without notifying, so the parameter keeps its value while
                // all twelve names are tried for fit.
                box.setSelectedId (id, juce::dontSendNotification);
                SCOPED_TRACE (box.getText() + " at " + juce::String (size.x));

                const auto fitted = labelText (label);
                EXPECT_EQ (drawnCharacters (box.getText(), fitted, label.getJustificationType()),
                           box.getText().removeCharacters (" "));
                EXPECT_GE (fitted.font.getHeight(), size.x == 400 ? 9.0f : 14.0f) << "still readable";

                // The arrow's stroke begins 28 pixels from the box's right edge: keep clear of it.
                EXPECT_LE (label.getRight(), box.getWidth() - 30);
            }
        }
    }
}

TEST (EditorLayout, NothingDrawnOverlapsAnythingElseAtBothEndSizes)
{
    for (const auto size : endSizes)
    {
        EditorFixture f (size);

        // Knobs draw their frame at the top-left corner and their value box below it; the other
        // controls draw over their bounds.
        std::vector<std::pair<juce::String, juce::Rectangle<int>>> drawn;
        for (int i = 0; i < f.editor->getNumChildComponents(); ++i)
        {
            auto& child = *f.editor->getChildComponent (i);
            // Hidden controls draw nothing, so their bounds are left out; the mono switch is one
            // of them.
            if (! child.isVisible())
                continue;

            const auto name = "child " + juce::String (i);
            auto* knob = dynamic_cast<juce::Slider*> (&child);
            // The rotary test matters because the two blend boxes are sliders too, but bar-shaped
            // ones that fill their bounds like the other controls.
            if (knob != nullptr && knob->isRotary())
            {
                const auto& filmStrip = dynamic_cast<FilmStripLookAndFeel&> (knob->getLookAndFeel());
                // The knob picture is a square whose side follows from the knob's width. Frame and
                // value box are relative to the knob, so its position is added to bring them into
                // the editor's coordinates, where they can be compared with other controls.
                const auto side = filmStrip.frameSide (knob->getWidth());
                drawn.emplace_back (name + " frame", juce::Rectangle<int> (side, side) + knob->getPosition());
                drawn.emplace_back (name + " value box", valueBoxOf (*knob).getBounds() + knob->getPosition());
            }
            else
            {
                drawn.emplace_back (name, child.getBounds());
            }
        }

        // Compares each pair once, which also checks a knob's frame against its own value box.
        // Rectangles that merely share an edge do not intersect.
        for (size_t a = 0; a < drawn.size(); ++a)
            for (size_t b = a + 1; b < drawn.size(); ++b)
                EXPECT_FALSE (drawn[a].second.intersects (drawn[b].second))
                    << drawn[a].first << " " << drawn[a].second.toString().toStdString() << " and "
                    << drawn[b].first << " " << drawn[b].second.toString().toStdString() << " at " << size.x;
    }
}

//==============================================================================
TEST (EditorPad, DragsMoveTheHandleWithinThePadAndIgnoreTheOutside)
{
    EditorFixture f;
    ASSERT_EQ (f.editor->getPadArea(), juce::Rectangle<int> (108, 233, 383, 383));

    // The pad maps columns 172 to 426, 254 steps, to 0 to 100, so x 299 gives 127 / 254 = 50. Y
    // runs the other way: row 297 is 100 and row 551 is 0. Inside the margin the value is held at
    // the nearest end; outside it the drag is ignored.
    struct Drag { int x, y; float blendX, blendY; const char* what; };
    const Drag drags[] = {
        { 299, 424, 50.0f,  50.0f,  "pad centre" },
        { 1000, 1000, 50.0f, 50.0f, "far outside: the handle stays" },
        { 107, 424, 50.0f,  50.0f,  "just left of the margin" },
        { 108, 424, 0.0f,   50.0f,  "inside the left margin" },
        { 172, 297, 0.0f,   100.0f, "top-left corner of the pad" },
        { 299, 240, 50.0f,  100.0f, "inside the top margin" },
        { 299, 551, 50.0f,  0.0f,   "bottom row" },
        { 490, 614, 100.0f, 0.0f,   "bottom-right corner of the margin" },
        { 491, 614, 100.0f, 0.0f,   "just right of the margin" },
        { 426, 297, 100.0f, 100.0f, "top-right corner of the pad" },
    };

    for (const auto& d : drags)
    {
        // The drags build on each other with no reset between them, so their order matters: an
        // ignored one must leave the values of the drag before it. At 1000, 1000 a clamped handle
        // would read 100 and 0, not the 50 and 50 expected.
        f.drag (d.x, d.y);
        EXPECT_FLOAT_EQ (f.parameter ("blendx"), d.blendX) << d.what;
        EXPECT_FLOAT_EQ (f.parameter ("blendy"), d.blendY) << d.what;
    }
}

TEST (EditorPad, TypingIntoTheXBoxMovesTheVerticalLine)
{
    EditorFixture f;
    auto& box = f.child<juce::Slider> (blendXBox);
    auto* valueBox = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (valueBox, nullptr);

    valueBox->showEditor();
    auto* textEditor = valueBox->getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr);
    textEditor->setText ("25");
    // False keeps the typed text and applies it to the slider; true would throw it away.
    valueBox->hideEditor (false);

    EXPECT_FLOAT_EQ (f.parameter ("blendx"), 25.0f);

    const auto image = f.snapshot();
    const auto line = f.editor->getVerticalLine();
    // A value of 25 puts the line on a half pixel, 172 + 63.5 = 235.5. A line one pixel wide
    // centred there spans 235 to 236 exactly, while at a whole-pixel position it would spread over
    // two columns.
    EXPECT_FLOAT_EQ (line.getStartX(), 172.0f + 254.0f / 4.0f);

    // The 1-pixel line at x 235.5 fills column 235 of the pad and nothing beside it.
    const juce::Rectangle<int> column (235, 300, 1, 100);
    // The hundred rows must stay clear of the horizontal line and the handle, which would colour
    // the neighbouring columns as well.
    EXPECT_EQ (countPixels (image, column, isCrossHair), 100);
    EXPECT_EQ (countPixels (image, column.translated (-1, 0), isCrossHair), 0);
    EXPECT_EQ (countPixels (image, column.translated (1, 0), isCrossHair), 0);
}

TEST (EditorPad, BypassShowsOnlyTheBypassBackgroundBehindTheControls)
{
    EditorFixture f;
    const juce::Rectangle<int> pad (172, 297, 255, 255);

    const auto normal = f.snapshot();
    // The picture is compared pixel for pixel without scaling, which is why this test keeps the
    // fixture's default size of 600 × 775.
    const auto background = picture ("BG_png");
    // Normally the pad is the background plus the cross-hair (two pixels wide at a whole-pixel
    // position) and the handle.
    EXPECT_GT (countDifferentPixels (normal, background, pad), 2 * 255);
    // The most the drawing may change: two lines of 2 × 255 pixels make 1020, and a handle of 13 ×
    // 13 adds 169. The lower limit of 510 is what one line alone would give, so both lines must be
    // there.
    EXPECT_LE (countDifferentPixels (normal, background, pad), 4 * 255 + 13 * 13);

    // triggerClick() only posts a message, so the button acts once the message loop runs. The
    // parameter is asserted before the snapshot, so that a click still pending isn't taken for a
    // drawing error.
    f.child<juce::Button> (bypassButton).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (f.parameter ("bp"), 1.0f);

    const auto bypassed = f.snapshot();
    const auto bypassBackground = picture ("BG_OFF_png");
    EXPECT_EQ (countDifferentPixels (bypassed, bypassBackground, pad), 0);
    EXPECT_EQ (countPixels (bypassed, { 0, 0, 600, 775 }, isCrossHair), 0);

    // Back on: the normal background with its cross-hair again.
    f.child<juce::Button> (bypassButton).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    const auto again = f.snapshot();
    EXPECT_EQ (countDifferentPixels (again, normal, { 0, 0, 600, 775 }), 0);
}

//==============================================================================
namespace
{
    struct MenuFolder
    {
        juce::String name;
        std::vector<std::pair<int, juce::String>> entries; ///< id, text
    };

    /** The preset box's sub-menus in menu order. */
    std::vector<MenuFolder> presetFolders (juce::ComboBox& box)
    {
        std::vector<MenuFolder> folders;
        // Entries without a sub-menu, such as the actions at the top, are passed over. A folder
        // without presets is still returned, with an empty list.
        for (juce::PopupMenu::MenuItemIterator top (*box.getRootMenu()); top.next();)
        {
            const auto& item = top.getItem();
            if (item.subMenu == nullptr)
                continue;

            MenuFolder folder { item.text, {} };
            for (juce::PopupMenu::MenuItemIterator inner (*item.subMenu); inner.next();)
                folder.entries.emplace_back (inner.getItem().itemID, inner.getItem().text);
            folders.push_back (folder);
        }
        return folders;
    }

    /** What the box shows: the selected entry, or its text for "nothing selected". */
    juce::String shownText (juce::ComboBox& box)
    {
        // Once a preset has been changed the box has no selected id, and its name is shown through
        // the text for "nothing selected". Reading getText() alone would lose it.
        return box.getSelectedId() != 0 ? box.getText() : box.getTextWhenNothingSelected();
    }

    int presetId (juce::ComboBox& box, const juce::String& folderName, const juce::String& presetName)
    {
        for (const auto& folder : presetFolders (box))
            if (folder.name == folderName)
                for (const auto& [id, text] : folder.entries)
                    if (text == presetName)
                        return id;
        // Zero can stand for "not found" because a ComboBox gives no entry that id.
        return 0;
    }
}

TEST (EditorPresets, MenuListsEveryFolderAfterThreeActionsWithIdsInsideEachFoldersMillion)
{
    EditorFixture f;
    auto& box = f.child<juce::ComboBox> (presetBox);

    ASSERT_GT (box.getNumItems(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_LT (box.getItemId (i), 1000000) << "action entry " << i;

    const auto folders = presetFolders (box);
    ASSERT_EQ (folders.size(), 4u);
    const std::pair<const char*, size_t> expected[] = { { "Factory", 5 }, { "User", 0 }, { "Tavrolin", 5 }, { "Brellmark", 34 } };

    std::set<int> bases;
    size_t presets = 0;
    for (size_t i = 0; i < folders.size(); ++i)
    {
        EXPECT_EQ (folders[i].name, expected[i].first);
        EXPECT_EQ (folders[i].entries.size(), expected[i].second) << folders[i].name;
        presets += folders[i].entries.size();

        for (const auto& [id, text] : folders[i].entries)
        {
            // The folder's first entry has the round million itself, and integer division shows
            // that the others stay in the same million: with a base of 3000000, id 3000004 also
            // gives 3. An empty folder never enters this loop, so front() has an entry to return
            // and "User" adds no base.
            const auto base = folders[i].entries.front().first;
            EXPECT_EQ (base % 1000000, 0) << folders[i].name;
            EXPECT_EQ (id / 1000000, base / 1000000) << text;
            bases.insert (base);
        }
    }
    EXPECT_EQ (presets, 44u);
    EXPECT_EQ (bases.size(), 3u); // the three folders that hold presets

    EXPECT_NE (presetId (box, "Brellmark", "Drums - Hall"), 0);
    EXPECT_NE (presetId (box, "Tavrolin", "Guitar - Lush Space - BUS"), 0);

    // The library was created on the way, with the factory presets unpacked.
    EXPECT_TRUE (f.configHome.library().getChildFile ("User").isDirectory());
    EXPECT_TRUE (f.configHome.library().getChildFile ("Factory/Default.QuorvellePreset").existsAsFile());
}

TEST (EditorPresets, ParameterChangeMarksThePresetAtTheNextTickAndSavingClearsIt)
{
    EditorFixture f;
    auto& box = f.child<juce::ComboBox> (presetBox);
    auto& marker = f.child<juce::Label> (changedMarker);

    const auto defaultId = presetId (box, "Factory", "Default");
    EXPECT_EQ (box.getSelectedId(), defaultId);
    EXPECT_EQ (shownText (box), "Default");
    EXPECT_EQ (marker.getText(), " ");

    f.setParameter ("dk", 70.0f);
    // The change waits for the timer, so the marker must still be blank here. Calling
    // timerCallback() directly makes the tick happen at a known point, without waiting for the
    // message loop.
    EXPECT_EQ (marker.getText(), " ");
    f.editor->timerCallback();
    EXPECT_EQ (marker.getText(), "*");
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (shownText (box), "Default");

    const auto target = f.configHome.library().getChildFile ("User/Big Room.QuorvellePreset");
    // The preset's name and folder are expected to follow from the path: the file name without its
    // extension and the directory it lies in.
    f.editor->savePresetAs (target);
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (f.processor.getChanged(), 0);
    EXPECT_EQ (f.processor.getPresetName(), "Big Room");
    EXPECT_EQ (f.processor.getPresetFolder(), "User");

    // The new preset is listed in "User" and shown selected; the marker goes at the next tick.
    const auto savedId = presetId (box, "User", "Big Room");
    EXPECT_NE (savedId, 0);
    EXPECT_EQ (box.getSelectedId(), savedId);
    f.editor->timerCallback();
    EXPECT_EQ (marker.getText(), " ");
    EXPECT_FALSE (f.child (messageLine).isVisible());
}

TEST (EditorPresets, TheRunningTimerShowsTheMarker)
{
    EditorFixture f;
    auto& marker = f.child<juce::Label> (changedMarker);
    f.setParameter ("hpf", 200.0f);

    // Lets the message loop deliver the editor's real timer, which the other tests stand in for by
    // calling the callback. It ends as soon as the marker shows and gives up after 100 × 20 ms,
    // about two seconds.
    for (int i = 0; i < 100 && marker.getText() != "*"; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (marker.getText(), "*");
}

TEST (EditorPresets, ChoosingAPresetFromTheMenuLoadsIt)
{
    EditorFixture f;
    auto& box = f.child<juce::ComboBox> (presetBox);
    const auto loFi = presetId (box, "Factory", "Lo-Fi");
    ASSERT_NE (loFi, 0);

    // Synchronous, so the preset is loaded by the time the parameters are read.
    box.setSelectedId (loFi, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (f.parameter ("mix"), 100.0f);
    EXPECT_FLOAT_EQ (f.parameter ("srr"), 50.0f);
    EXPECT_FLOAT_EQ (f.parameter ("blendx"), 12.5f);
    EXPECT_FLOAT_EQ (f.parameter ("lpf"), 4200.0f);
    EXPECT_EQ ((int) f.parameter ("algoc"), 10);
    EXPECT_EQ (f.processor.getPresetName(), "Lo-Fi");
    EXPECT_EQ (f.processor.getPresetFolder(), "Factory");
    EXPECT_EQ (f.processor.getChanged(), 0);

    EXPECT_EQ (box.getSelectedId(), loFi);
    // Loading moves many parameters at once. The tick proves that these moves don't count as a
    // change by the user, which would put the marker up.
    f.editor->timerCallback();
    EXPECT_EQ (f.child<juce::Label> (changedMarker).getText(), " ");
    EXPECT_EQ (f.child<juce::ComboBox> (algorithmC).getText(), "WHITE NOISE");
    EXPECT_FLOAT_EQ (f.child<juce::Slider> (blendXBox).getValue(), 12.5);
}

TEST (EditorPresets, ReloadFindsPresetsAddedOutsideAndKeepsTheCurrentOneShown)
{
    EditorFixture f;
    auto& box = f.child<juce::ComboBox> (presetBox);
    const auto library = f.configHome.library();
    // The file is copied behind the editor's back, and the check below confirms that the menu
    // still shows its old list, so the later find is due to the reload.
    ASSERT_TRUE (library.getChildFile ("Factory/Space.QuorvellePreset").copyFileTo (library.getChildFile ("User/Copied.QuorvellePreset")));
    EXPECT_EQ (presetId (box, "User", "Copied"), 0);

    // An action is run by selecting its entry. The box must then go back to the current preset
    // instead of staying on the action.
    box.setSelectedId (GenericEditor::reloadListItemId, juce::sendNotificationSync);

    EXPECT_NE (presetId (box, "User", "Copied"), 0);
    EXPECT_EQ (box.getSelectedId(), presetId (box, "Factory", "Default"));
    EXPECT_EQ (shownText (box), "Default");
}

TEST (EditorPresets, FailedSaveIsToldInTheEditorAndKeepsTheMarker)
{
    EditorFixture f;
    f.setParameter ("dk", 70.0f);
    f.editor->timerCallback();

    // A folder that cannot exist: its parent is a file.
    const auto blocker = f.configHome.folder.getChildFile ("not-a-folder");
    // With a regular file where the directory should be, creating anything below it fails whatever
    // rights the user has, so the test doesn't depend on permissions.
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    f.editor->savePresetAs (blocker.getChildFile ("Nope.QuorvellePreset"));

    auto& message = f.child<juce::Label> (messageLine);
    EXPECT_TRUE (message.isVisible());
    EXPECT_TRUE (message.getText().startsWith ("Could not save Nope.QuorvellePreset")) << message.getText();
    // A save that fails must leave the processor as it was: still changed, and still under the old
    // preset name.
    EXPECT_EQ (f.processor.getChanged(), 1);
    EXPECT_EQ (f.processor.getPresetName(), "Default");
    f.editor->timerCallback();
    EXPECT_EQ (f.child<juce::Label> (changedMarker).getText(), "*");
}

TEST (EditorPresets, PresetMissingFromTheMenuShowsItsNameMarkedChanged)
{
    EditorFixture f;
    f.editor.reset();
    // Set while no editor exists, so the name is first looked up when the new editor fills its
    // menu. Not finding it marks the processor as changed at once, but the marker waits for the
    // tick.
    f.processor.setPresetName ("Gone");
    f.processor.setPresetFolder ("User");
    f.open();

    auto& box = f.child<juce::ComboBox> (presetBox);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (shownText (box), "Gone");
    EXPECT_EQ (f.processor.getChanged(), 1);
    f.editor->timerCallback();
    EXPECT_EQ (f.child<juce::Label> (changedMarker).getText(), "*");
}

TEST (EditorPresets, ReopenedEditorShowsTheMarkerOfAnEarlierChange)
{
    EditorFixture f;
    f.setParameter ("dk", 70.0f);
    f.editor->timerCallback();
    // The tick records in the processor that the marker is showing. That record outlives the
    // editor, and the reopened one must show the marker from it without a tick of its own.
    ASSERT_EQ (f.processor.getChangedShown(), 1);

    f.editor.reset();
    f.open();
    EXPECT_EQ (f.child<juce::Label> (changedMarker).getText(), "*");
    EXPECT_EQ (shownText (f.child<juce::ComboBox> (presetBox)), "Default");
    EXPECT_EQ (f.child<juce::ComboBox> (presetBox).getSelectedId(), 0);
}
