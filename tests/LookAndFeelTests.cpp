/*
 * Checks the embedded pictures and the look-and-feels that use them. The picture tests read the
 * PNG bytes and decode them. The drawing tests put a component under a look-and-feel, draw it off
 * screen and compare the result with an image built here from the same resource, or with expected
 * colours at chosen pixels. Exact comparison works because both sides go through the same JUCE
 * scaling and blending. A component keeps only a pointer to its look-and-feel, so the
 * look-and-feel is declared first and detached before the component goes. The remaining tests
 * check sizes, frame numbers and font heights as plain numbers.
 */
#include "ImageTestTools.h"

#include "editor/lookandfeel/AfxLookAndFeel.h"
#include "editor/lookandfeel/InvisibleSliderLookAndFeel.h"
#include "editor/lookandfeel/LookAndFeelDrawing.h"
#include "editor/lookandfeel/MonoLookAndFeel.h"
#include "editor/lookandfeel/PresetLookAndFeel.h"
#include "editor/lookandfeel/SliderLookAndFeelL.h"
#include "editor/lookandfeel/SliderLookAndFeelM.h"
#include "editor/lookandfeel/SliderLookAndFeelS.h"

#include <ImageData.h>
#include <gtest/gtest.h>

using ImageTestTools::countDifferentPixels;
using ImageTestTools::drawInto;

namespace
{
    // One row of expectations for an embedded picture. The name is a borrowed pointer, so its
    // characters must outlive the row: string literals do, and largePictures() keeps its generated
    // names in static storage.
    struct ExpectedPicture
    {
        const char* resourceName;
        int width, height;
        bool hasAlpha;
    };

    // A knob strip is 101 square frames stacked downwards, so its height is 101 times its width:
    // 166 × 101 = 16766. A row added here also makes largePictures() expect a double-size version,
    // unless its name is excluded there.
    const ExpectedPicture pictures[] = {
        { "BG_png",            600,   775, false },
        { "BG_OFF_png",        600,   775, false },
        { "Knob_L_png",        166, 16766, true },
        { "Knob_M_png",        142, 14342, true },
        { "Knob_S_png",        120, 12120, true },
        { "BP_OFF_png",         79,    30, true },
        { "BP_ON_png",          79,    30, true },
        { "Mono_OFF_png",       70,    30, true },
        { "Mono_ON_png",        70,    30, true },
        { "UnLock_png",         16,    16, true },
        { "Lock_png",           16,    16, true },
        { "Save_OFF_png",      100,    27, false },
        { "Save_ON_png",       100,    27, false },
        { "BM_N_png",           79,    30, true },
        { "BM_P_png",           79,    30, true },
        { "Quorvelle_512_png", 512,   512, true },
    };

    // Each byte is widened before the shift, because a byte promotes to signed int and a value of
    // 128 or more shifted by 24 would not fit in it. Example: the bytes 0, 0, 2, 88 give 2 × 256 +
    // 88 = 600.
    uint32_t bigEndian32 (const uint8_t* p) { return (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | p[3]; }

    // An unknown name gives an invalid image instead of a crash, so a caller must check validity
    // or a size before it trusts the pixels. The image comes from JUCE's cache and shares its
    // pixels with other users of the same resource: read it, never draw into it.
    juce::Image picture (const char* resourceName)
    {
        int size = 0;
        const auto* data = ImageData::getNamedResource (resourceName, size);
        return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    }

    /** A knob whose film strip did not decode. */
    struct BrokenStripLookAndFeel : FilmStripLookAndFeel
    {
        // The null image comes with the medium knob's frame width of 142, so the fallback drawing
        // can be tested at a size the medium knob also uses.
        BrokenStripLookAndFeel() : FilmStripLookAndFeel (juce::Image(), 142) {}
    };

    /** A rotary knob with its value box below, as the editor sets them up. */
    struct KnobFixture
    {
        // The fixture owns the slider but not the look-and-feel, which must be declared before the
        // fixture so that it is destroyed after it.
        juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };

        KnobFixture (juce::LookAndFeel& lookAndFeel, juce::Rectangle<int> bounds, int boxWidth, int boxHeight)
        {
            slider.setLookAndFeel (&lookAndFeel);
            // With a range of 0 to 100 the value is one hundred times the slider position, so 99.5
            // means position 0.995.
            slider.setRange (0.0, 100.0);
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, boxHeight);
            slider.setBounds (bounds);
        }

        // JUCE expects a look-and-feel to have no users left when it is destroyed, so the slider
        // lets go of it here, even when an ASSERT leaves the test early.
        ~KnobFixture() { slider.setLookAndFeel (nullptr); }

        // Draws the slider with its child components, so the value box is in the picture too,
        // below the knob.
        juce::Image snapshot() { return slider.createComponentSnapshot (slider.getLocalBounds()); }
    };

    // Pixel colours are read without premultiplied alpha, so a faint edge pixel of white text
    // still has full red, green and blue. The alpha limit is what leaves such pixels out.
    bool isWhite (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }
}

//==============================================================================
// Each picture but the product picture also comes drawn at twice the size ("BG_2x_png"), the knob
// strips in pieces of ten frames ("Knob_L_2x_00_png" to "Knob_L_2x_10_png", the last one frame).
std::vector<ExpectedPicture> largePictures()
{
    // The rows returned point into these strings, so they must live on after the function returns.
    static std::vector<std::string> names;
    std::vector<ExpectedPicture> large;
    // Growing the vector would move the strings, and a short string holds its characters inside
    // itself, so pointers already handed out would dangle. One call adds 12 plain names and 3 × 11
    // strip pieces, 45 in total, which fits in 64. Raise the number when pictures are added.
    names.reserve (64);

    for (const auto& standard : pictures)
    {
        // Drops "_png", so that "Knob_L_png" becomes "Knob_L" and the size suffix can go before
        // the ending.
        const std::string stem = juce::String (standard.resourceName).dropLastCharacters (4).toStdString();
        if (stem == "Quorvelle_512")
            continue;

        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the name begins with "Knob_".
        if (stem.rfind ("Knob_", 0) != 0)
        {
            names.push_back (stem + "_2x_png");
            large.push_back ({ names.back().c_str(), 2 * standard.width, 2 * standard.height, standard.hasAlpha });
            continue;
        }

        const auto side = 2 * standard.width, perPiece = FilmStripLookAndFeel::framesPerLargePiece;
        // With 101 frames and ten to a piece, first runs 0, 10, up to 100, which makes eleven
        // pieces.
        for (int first = 0, piece = 0; first < FilmStripLookAndFeel::numFrames; first += perPiece, ++piece)
        {
            names.push_back (stem + "_2x_" + juce::String (piece).paddedLeft ('0', 2).toStdString() + "_png");
            // The minimum shortens the last piece: for the large knob, side is 332, pieces 0 to 9
            // are 3320 high and piece 10 has 101 - 100 = 1 frame, so 332.
            large.push_back ({ names.back().c_str(), side, side * std::min (perPiece, FilmStripLookAndFeel::numFrames - first), true });
        }
    }

    return large;
}

TEST (Pictures, EachEmbeddedPictureIsAnEightBitPngThatDecodesWithItsSizeAndAlpha)
{
    auto all = std::vector<ExpectedPicture> (std::begin (pictures), std::end (pictures));
    const auto large = largePictures();
    all.insert (all.end(), large.begin(), large.end());
    // Compares the count in both directions: a resource embedded without a row fails here,
    // although no lookup by name would notice it. The tables give 16 + 45 = 61.
    EXPECT_EQ (ImageData::namedResourceListSize, (int) all.size());

    for (const auto& expected : all)
    {
        SCOPED_TRACE (expected.resourceName);
        int size = 0;
        const auto* data = static_cast<const uint8_t*> ((const void*) ImageData::getNamedResource (expected.resourceName, size));
        // These two checks stop the test, because the header reads below would otherwise go
        // through a null pointer or past the end of the data.
        ASSERT_NE (data, nullptr);
        // A PNG signature takes 8 bytes and the complete IHDR chunk 25, so anything longer than 33
        // holds the bytes read below. The width starts at 16, after the signature, the chunk
        // length and the chunk type.
        ASSERT_GT (size, 33);

        // IHDR: width, height, bit depth, colour type (2 = RGB, 6 = RGBA).
        EXPECT_EQ (bigEndian32 (data + 16), (uint32_t) expected.width);
        EXPECT_EQ (bigEndian32 (data + 20), (uint32_t) expected.height);
        EXPECT_EQ (data[24], 8);
        EXPECT_EQ (data[25], expected.hasAlpha ? 6 : 2);

        // The header can be right while the pixel data is damaged, so the picture is decoded as
        // well and its size and alpha are checked again on the result.
        const auto image = juce::ImageCache::getFromMemory (data, size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
        EXPECT_EQ (image.hasAlphaChannel(), expected.hasAlpha);
    }
}

// Compares the pairs 0 and 1, 33 and 34, 66 and 67, 99 and 100: a sample along the strip that
// includes its last step.
TEST (Pictures, FilmStripsHoldOneHundredAndOneSquareFramesThatMoveFromFirstToLast)
{
    const std::pair<const char*, int> strips[] = { { "Knob_L_png", 166 }, { "Knob_M_png", 142 }, { "Knob_S_png", 120 } };

    for (const auto& [name, side] : strips)
    {
        SCOPED_TRACE (name);
        const auto strip = picture (name);
        // A missing picture has height 0 and stops the test here, before any pixel is read. The
        // remainder is checked separately because integer division would hide extra rows at the
        // bottom.
        ASSERT_EQ (strip.getHeight() / FilmStripLookAndFeel::numFrames, side);
        ASSERT_EQ (strip.getHeight() % FilmStripLookAndFeel::numFrames, 0);

        // Neighbouring frames differ (the indicator moves in every step).
        for (int frame = 0; frame < FilmStripLookAndFeel::numFrames - 1; frame += 33)
            EXPECT_GT (countDifferentPixels (strip, { 0, frame * side }, strip, { 0, (frame + 1) * side }, { side, side }), 0);
    }
}

//==============================================================================
TEST (FilmStripKnob, FrameIsTheCeilingOfPositionTimesOneHundred)
{
    // The smallest movement away from zero already shows frame 1, since 0.0001 × 100 = 0.01 rounds
    // up. A whole product stays as it is (0.5 gives 50), and 99.5 rounds up to the last frame,
    // 100.
    const std::pair<float, int> cases[] = {
        { 0.0f, 0 }, { 0.0001f, 1 }, { 0.01f, 1 }, { 0.5f, 50 }, { 0.995f, 100 }, { 1.0f, 100 },
    };

    for (const auto& [position, frame] : cases)
        EXPECT_EQ (FilmStripLookAndFeel::frameForPosition (position), frame) << "position " << position;
}

TEST (FilmStripKnob, DrawsTheChosenFrameScaledIntoTheTopLeftSquare)
{
    SliderLookAndFeelM medium;
    // A reference into the look-and-feel, valid while `medium` lives; the expected frames are cut
    // from the very strip that the knob draws.
    const auto& strip = medium.getFilmStrip();
    ASSERT_TRUE (strip.isValid());

    // The editor at 400 × 516 gives the X-MIX knob 95 × 122 and a 40 × 13 value box.
    const std::pair<double, int> cases[] = { { 0.0, 0 }, { 1.0, 1 }, { 99.5, 100 }, { 100.0, 100 } };

    for (const auto& [value, frame] : cases)
    {
        SCOPED_TRACE (value);
        // The value box takes 13 of the 122 rows, which leaves 95 × 109 for the knob. The frame is
        // a 95 × 95 square at the top of that, and only this square is compared.
        KnobFixture knob (medium, { 0, 0, 95, 122 }, 40, 13);
        knob.slider.setValue (value, juce::dontSendNotification);
        const auto drawn = knob.snapshot();

        const auto frameImage = [&strip] (int f)
        {
            return drawInto (95, 95, [&] (juce::Graphics& g)
            {
                // Frame f starts at row f × 142. Clipping the strip to that frame first keeps the
                // scaling from mixing in rows of its neighbours.
                g.drawImage (strip.getClippedImage ({ 0, f * 142, 142, 142 }), 0, 0, 95, 95, 0, 0, 142, 142);
            });
        };

        EXPECT_EQ (countDifferentPixels (drawn, frameImage (frame), { 0, 0, 95, 95 }), 0);

        // The match above proves the frame number only if the frame before it looks different at
        // this size. Frame 0 has none before it.
        if (frame > 0)
        {
            EXPECT_GT (countDifferentPixels (drawn, frameImage (frame - 1), { 0, 0, 95, 95 }), 0);
        }
    }
}

// The side is cut down to a whole number, not rounded, so a product just below a whole number
// loses a full pixel. Widths of 95 and 80 come back unchanged, 104 does not.
TEST (FilmStripKnob, SideFollowsTheWidthInFloatArithmetic)
{
    SliderLookAndFeelL large;
    SliderLookAndFeelM medium;
    SliderLookAndFeelS small;

    EXPECT_EQ (large.frameSide (166), 166);
    EXPECT_EQ (medium.frameSide (142), 142);
    EXPECT_EQ (medium.frameSide (95), 95);
    EXPECT_EQ (small.frameSide (80), 80);
    // width / 142 × 142 comes out just below 104 in single precision.
    EXPECT_EQ (medium.frameSide (104), 103);
}

TEST (FilmStripKnob, InvalidStripShowsNoImageInWhiteAndTheValueBoxStillDraws)
{
    BrokenStripLookAndFeel broken;
    // The 60 × 20 box leaves the top 163 rows to the knob and sits centred below it, from x = (142
    // - 60) / 2 = 41. The clipped areas below rely on these numbers.
    KnobFixture knob (broken, { 0, 0, 142, 183 }, 60, 20);
    knob.slider.setValue (42.0, juce::dontSendNotification);
    const auto drawn = knob.snapshot();

    // White text inside (0.325 w + 1, 0.5 h, 0.35 w, 0.5 h) = (47, 92, 50, 92), centred.
    const auto knobArea = drawn.getClippedImage ({ 0, 0, 142, 163 });
    const auto white = ImageTestTools::boundsOfPixels (knobArea, isWhite);
    // Stops here when no text was found, since the position of an empty rectangle would say
    // nothing.
    ASSERT_FALSE (white.isEmpty());
    // The text area would reach row 184, but the image given to the search ends at row 163, hence
    // the height of 163 - 92 = 71.
    EXPECT_TRUE (juce::Rectangle<int> (47, 92, 50, 71).contains (white)) << white.toString();
    // Glyphs are not symmetrical, so the middle of the lit pixels may lie up to 2 pixels from the
    // middle of the text area, 47 + 25 = 72.
    EXPECT_NEAR (white.getCentreX(), 47 + 25, 2);

    // Nothing else is drawn in the knob's square.
    EXPECT_TRUE (ImageTestTools::boundsOfPixels (drawn.getClippedImage ({ 0, 0, 142, 90 }),
                                                 [] (juce::Colour c) { return c.getAlpha() > 0; }).isEmpty());

    // The value box below shows its blue number.
    const auto blue = ImageTestTools::boundsOfPixels (drawn.getClippedImage ({ 41, 163, 60, 20 }), [] (juce::Colour c)
    {
        // Asking for little red as well as strong blue keeps white or grey pixels from passing as
        // the number.
        return c.getAlpha() > 128 && c.getBlue() > 150 && c.getRed() < 100;
    });
    EXPECT_FALSE (blue.isEmpty());
}

//==============================================================================
TEST (ValueBox, FontHeightFollowsTheBoxWidth)
{
    // The heights match a quarter of the width with halves rounded up: 50 / 4 = 12.5 gives 13.
    const std::pair<int, int> cases[] = { { 60, 15 }, { 50, 13 }, { 40, 10 } };

    for (const auto& [width, height] : cases)
    {
        SCOPED_TRACE (width);
        EXPECT_EQ (LookAndFeelDrawing::valueBoxFontHeight (width), height);

        // Drawing hands the font to the label, so the editor that a click opens matches.
        SliderLookAndFeelS small;
        KnobFixture knob (small, { 0, 0, 120, 150 }, width, 20);
        // Called for its side effect: the label receives its font while it is drawn, so the image
        // is dropped.
        knob.snapshot();
        // JUCE's slider adds its value box as a child label, here the first child. The cast gives
        // null for any other kind of component, which the next check catches.
        auto* valueBox = dynamic_cast<juce::Label*> (knob.slider.getChildComponent (0));
        ASSERT_NE (valueBox, nullptr);
        EXPECT_EQ (valueBox->getFont().getHeight(), (float) height);
    }
}

TEST (ValueBox, DisabledBoxDrawsTextAndOutlineAtHalfAlpha)
{
    InvisibleSliderLookAndFeel invisible;
    // The outline must be fully opaque here, or the enabled case could not reach alpha 255 and
    // half of it would not be 128.
    invisible.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xffffffff));

    // Returns the highest alpha inside the box and the alpha of its outline. The highest value is
    // taken because glyph edges are only partly covered, while a fully covered pixel shows the
    // alpha the text was drawn with.
    const auto maxAlpha = [&invisible] (bool enabled)
    {
        juce::Component parent;
        parent.setBounds (0, 0, 60, 20);
        juce::Slider box (juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
        box.setLookAndFeel (&invisible);
        box.setRange (0.0, 100.0);
        box.setValue (25.0, juce::dontSendNotification);
        box.setBounds (0, 0, 60, 20);
        parent.addAndMakeVisible (box);
        parent.setEnabled (enabled); // a disabled parent counts as disabled

        const auto image = box.createComponentSnapshot (box.getLocalBounds());
        box.setLookAndFeel (nullptr);

        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int text = 0, outline = 0;
        // Leaves out the outermost ring of pixels, so that the outline cannot be mistaken for
        // text.
        for (int y = 1; y < 19; ++y)
            for (int x = 1; x < 59; ++x)
                text = juce::jmax (text, (int) data.getPixelColour (x, y).getAlpha());
        // Reads the outline at the middle of the left edge, away from the corners.
        outline = data.getPixelColour (0, 10).getAlpha();
        return std::make_pair (text, outline);
    };

    const auto [enabledText, enabledOutline] = maxAlpha (true);
    const auto [disabledText, disabledOutline] = maxAlpha (false);
    EXPECT_EQ (enabledText, 255);
    EXPECT_EQ (enabledOutline, 255);
    // Half of 255 is 127.5, so the tolerance of 1 allows for rounding either way.
    EXPECT_NEAR (disabledText, 128, 1);
    EXPECT_NEAR (disabledOutline, 128, 1);
}

TEST (ValueBox, InvisibleSliderDrawsOnlyItsNumber)
{
    InvisibleSliderLookAndFeel invisible;
    // Without a text box there is no label to show the number, so any pixel found would have to
    // come from the slider itself, such as a bar filled up to 70.
    juce::Slider box (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    box.setLookAndFeel (&invisible);
    box.setRange (0.0, 100.0);
    box.setValue (70.0, juce::dontSendNotification);
    box.setBounds (0, 0, 60, 20);
    const auto image = box.createComponentSnapshot (box.getLocalBounds());
    box.setLookAndFeel (nullptr);

    EXPECT_TRUE (ImageTestTools::boundsOfPixels (image, [] (juce::Colour c) { return c.getAlpha() > 0; }).isEmpty());
}

//==============================================================================
TEST (PictureSwitch, TargetSizesFollowTheButtonWidth)
{
    // The first field points to a static function, so one loop can run the size rules of three
    // look-and-feels.
    struct Case { juce::Point<int> (*size) (int); int width; juce::Point<int> expected; };
    // The heights keep the picture's proportions in whole pixels: 53 × 30 / 79 = 20.1 gives 20,
    // and 47 × 30 / 70 = 20.1 gives 20.
    const Case cases[] = {
        { AfxLookAndFeel::switchSize,    79, { 79, 30 } },
        { AfxLookAndFeel::switchSize,    53, { 53, 20 } },
        { MonoLookAndFeel::switchSize,   70, { 70, 30 } },
        { MonoLookAndFeel::switchSize,   47, { 47, 20 } },
        { PresetLookAndFeel::switchSize, 16, { 16, 16 } },
        { PresetLookAndFeel::switchSize, 11, { 11, 11 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.size (c.width), c.expected) << "width " << c.width;
}

TEST (PictureSwitch, DrawsTheOnOrOffPictureAndNothingElse)
{
    AfxLookAndFeel afx;
    MonoLookAndFeel mono;
    PresetLookAndFeel preset;

    struct Case { juce::LookAndFeel* lookAndFeel; int width, height; const char* off; const char* on; };
    const Case cases[] = {
        { &afx,    79, 30, "BP_OFF_png",   "BP_ON_png" },
        { &mono,   70, 30, "Mono_OFF_png", "Mono_ON_png" },
        { &preset, 16, 16, "UnLock_png",   "Lock_png" },
    };

    for (const auto& c : cases)
    {
        for (const bool on : { false, true })
        {
            SCOPED_TRACE (on ? c.on : c.off);
            // The button has a text on purpose: if the look-and-feel drew it, the pixels would
            // differ from the bare picture.
            juce::ToggleButton button ("text that is never drawn");
            button.setLookAndFeel (c.lookAndFeel);
            button.setBounds (0, 0, c.width, c.height);
            button.setToggleState (on, juce::dontSendNotification);
            const auto drawn = button.createComponentSnapshot (button.getLocalBounds());
            button.setLookAndFeel (nullptr);

            // The picture is drawn onto a cleared ARGB image and not compared directly, so that
            // its transparent parts are blended just as in the button's snapshot.
            const auto expected = drawInto (c.width, c.height, [&] (juce::Graphics& g) { g.drawImageAt (picture (on ? c.on : c.off), 0, 0); });
            EXPECT_EQ (countDifferentPixels (drawn, expected, { 0, 0, c.width, c.height }), 0);
        }
    }

    // Off and on pictures differ, so the comparison above tells the states apart.
    EXPECT_GT (countDifferentPixels (picture ("BP_OFF_png"), picture ("BP_ON_png"), { 0, 0, 79, 30 }), 100);
}

TEST (PictureSwitch, RescalesToTheTargetSizeAtSmallerEditorSizes)
{
    AfxLookAndFeel afx;
    juce::ToggleButton button;
    button.setLookAndFeel (&afx);
    button.setBounds (0, 0, 53, 20);
    button.setToggleState (true, juce::dontSendNotification);
    const auto drawn = button.createComponentSnapshot (button.getLocalBounds());
    button.setLookAndFeel (nullptr);

    // The resampling quality must be the one the look-and-feel uses, because the comparison
    // accepts no difference at all.
    const auto expected = picture ("BP_ON_png").rescaled (53, 20, juce::Graphics::highResamplingQuality);
    EXPECT_EQ (countDifferentPixels (drawn, expected.convertedToFormat (juce::Image::ARGB), { 0, 0, 53, 20 }), 0);
}

//==============================================================================
TEST (ComboBoxes, AlgorithmMenuDrawsBackgroundOutlineAndArrowWithSquareCorners)
{
    AfxLookAndFeel afx;
    juce::ComboBox box;
    box.setLookAndFeel (&afx);
    // Colours set on the box itself take precedence over those of the look-and-feel, so the test
    // knows exactly which ones to look for.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff002233));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xffdbe0e2));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffffffff));
    box.setBounds (0, 0, 125, 25);
    const auto drawn = box.createComponentSnapshot (box.getLocalBounds());
    box.setLookAndFeel (nullptr);

    const juce::Image::BitmapData data (drawn, juce::Image::BitmapData::readOnly);
    // Allows 3 steps per channel for blending at the edge; the background is far outside that, so
    // the two cannot be confused.
    const auto isOutline = [] (juce::Colour c)
    {
        const juce::Colour outline (0xffdbe0e2);
        return std::abs (c.getRed() - outline.getRed()) <= 3 && std::abs (c.getGreen() - outline.getGreen()) <= 3
            && std::abs (c.getBlue() - outline.getBlue()) <= 3;
    };
    // Square corners, and the outline lies on the outermost pixels.
    for (const auto p : { juce::Point<int> (0, 0), { 124, 0 }, { 0, 24 }, { 124, 24 }, { 60, 0 }, { 0, 12 } })
        EXPECT_TRUE (isOutline (data.getPixelColour (p.x, p.y))) << p.toString();
    // One pixel in from the corner is pure background again, which shows that the outline is one
    // pixel wide there.
    EXPECT_EQ (data.getPixelColour (1, 1).getARGB(), 0xff002233u);
    EXPECT_EQ (data.getPixelColour (10, 12).getARGB(), 0xff002233u);   // background
    // The arrow's tip at (width - 20, height / 2 + 3) is light; beside the arrow it is background.
    EXPECT_GT (data.getPixelColour (105, 15).getBrightness(), 0.5f);
    // For a width of 125 the arrow's tip is at x = 105, so x = 90 lies to the left of the arrow.
    EXPECT_EQ (data.getPixelColour (90, 12).getARGB(), 0xff002233u);
}

TEST (ComboBoxes, PresetBoxDrawsOnlyItsArrowOverWhateverLiesBehind)
{
    PresetLookAndFeel presetLookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel (&presetLookAndFeel);
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffffffff));
    box.setBounds (0, 0, 290, 21);
    // Paints over a dark red that the box does not use, so a background or outline drawn by the
    // look-and-feel would change the red pixels checked below.
    const auto drawn = drawInto (290, 21, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff400000));
        box.paintEntireComponent (g, false);
    });
    box.setLookAndFeel (nullptr);

    const juce::Image::BitmapData data (drawn, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (data.getPixelColour (0, 0).getARGB(), 0xff400000u);
    EXPECT_EQ (data.getPixelColour (5, 10).getARGB(), 0xff400000u);
    EXPECT_EQ (data.getPixelColour (289, 20).getARGB(), 0xff400000u);
    // A 3-pixel stroke: the tip at (270, 13) and the pixel above it are lit.
    EXPECT_GT (data.getPixelColour (270, 13).getBrightness(), 0.5f);
    // The tip follows the same rule as in the algorithm menu: 290 - 20 = 270, and 21 / 2 + 3 = 13
    // in whole numbers.
    EXPECT_GT (data.getPixelColour (270, 12).getBrightness(), 0.5f);
}

TEST (ComboBoxes, PopupMenusHaveAPlainDarkBackgroundWithoutBorder)
{
    AfxLookAndFeel afx;
    PresetLookAndFeel presetLookAndFeel;

    // The list needs a single element type, hence the casts to the base class; the calls still
    // reach each class's own drawing.
    for (juce::LookAndFeel* lookAndFeel : { (juce::LookAndFeel*) &afx, (juce::LookAndFeel*) &presetLookAndFeel })
    {
        const auto drawn = drawInto (40, 30, [&] (juce::Graphics& g) { lookAndFeel->drawPopupMenuBackground (g, 40, 30); });
        const auto uniform = drawInto (40, 30, [] (juce::Graphics& g) { g.fillAll (juce::Colour (0xff002233)); });
        // The whole area is compared, edge pixels included, so a border of even one pixel would be
        // counted.
        EXPECT_EQ (countDifferentPixels (drawn, uniform, { 0, 0, 40, 30 }), 0);
        EXPECT_EQ (lookAndFeel->findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff113344u);
    }
}

TEST (ComboBoxes, AlgorithmMenuItemsAreAllOneWidthAndSeparatorsATenthHigh)
{
    AfxLookAndFeel afx;
    struct Case { const char* text; bool separator; int standardHeight; int width; int height; };
    // Text items get the width 121 whatever their text. A separator is a tenth of the standard
    // height in whole numbers, 24 / 10 = 2, and falls back to 10 when that height is 0.
    const Case cases[] = {
        { "SILENCE",     false, 24, 121, 24 },
        { "WHITE NOISE", false, 24, 121, 24 },
        { "",            true,  24,  50,  2 },
        { "",            true,  0,   50, 10 },
    };

    for (const auto& c : cases)
    {
        int width = 0, height = 0;
        afx.getIdealPopupMenuItemSize (c.text, c.separator, c.standardHeight, width, height);
        EXPECT_EQ (width, c.width) << c.text << " " << c.standardHeight;
        EXPECT_EQ (height, c.height) << c.text << " " << c.standardHeight;
    }

    // Without a standard height the item is 1.3 font heights tall.
    int width = 0, height = 0;
    afx.getIdealPopupMenuItemSize ("CELL", false, 0, width, height);
    EXPECT_EQ (width, 121);
    // Uses the project's own rounding helper and the menu's actual font, so the expected height
    // follows a change of font size.
    EXPECT_EQ (height, LookAndFeelDrawing::roundHalfAway (afx.getPopupMenuFont().getHeight() * 1.3f));
}
