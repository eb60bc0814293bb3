/*
 * Stateless drawing and layout helpers shared by the look-and-feels, which pass in themselves, the
 * component and any pictures. A value box goes through two of them in turn: withValueBoxBorder
 * sets its border on creation, then drawValueBox paints it with the font and text area that
 * valueBoxText works out from its current size.
 */
#include "LookAndFeelDrawing.h"

namespace LookAndFeelDrawing
{
    void setSliderColours (juce::LookAndFeel& lookAndFeel)
    {
        lookAndFeel.setColour (juce::Slider::thumbColourId, juce::Colour (0xff87cefa));
        lookAndFeel.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff00aaff));
        // Alpha 0: a value box that takes this colour has an outline that does not show.
        lookAndFeel.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    }

    void drawPictureSwitch (juce::Graphics& g, const juce::Button& button,
                            Picture& offPicture, Picture& onPicture, juce::Point<int> targetSize)
    {
        auto& picture = button.getToggleState() ? onPicture : offPicture;

        if (! picture.standard().isValid() || targetSize.x <= 0 || targetSize.y <= 0 || g.isClipEmpty())
            return;

        const auto scale = Picture::physicalScale (g);
        const auto physical = (targetSize.toFloat() * scale).roundToInt();

        // At scale 1 the standard picture is enough. Both branches resample on each paint, as no
        // copy is kept here.
        if (physical == targetSize)
        {
            const auto scaled = picture.standard().rescaled (targetSize.x, targetSize.y, juce::Graphics::highResamplingQuality);
            g.drawImageTransformed (scaled, juce::AffineTransform(), false);
            return;
        }

        const auto scaled = picture.forPhysicalWidth (physical.x).rescaled (physical.x, physical.y,
                                                                            juce::Graphics::highResamplingQuality);
        // Each axis has its own factor because each was rounded separately: 79 x 30 at scale 1.25
        // becomes 99 x 38, and 79/99 and 30/38 bring it back to exactly 79 x 30.
        g.drawImageTransformed (scaled, juce::AffineTransform::scale ((float) targetSize.x / (float) physical.x,
                                                                      (float) targetSize.y / (float) physical.y), false);
    }

    int valueBoxFontHeight (int labelWidth) noexcept
    {
        // A quarter of the width: 60 gives 15, 80 gives 20. The label's height plays no part.
        return roundHalfAway ((float) labelWidth / 60.0f * 15.0f);
    }

    juce::BorderSize<int> valueBoxBorder()
    {
        return { 1, 2, 1, 2 };
    }

    juce::Label* withValueBoxBorder (juce::Label* valueBox)
    {
        // The label must not be null; the same pointer goes back, so ownership stays with the
        // caller.
        valueBox->setBorderSize (valueBoxBorder());
        return valueBox;
    }

    FittedText valueBoxText (juce::LookAndFeel& lookAndFeel, juce::Label& label)
    {
        const juce::Font font ((float) valueBoxFontHeight (label.getWidth()));
        // This runs during painting, but the label asks for another repaint only when the font
        // differs, so it settles after one.
        label.setFont (font);

        const auto area = lookAndFeel.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // Whole lines that fit, at least one: a 60 x 20 label has a font of 15 and, with the
        // 1-pixel border, 18 pixels of height, so one line.
        return { font, area, juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                 label.getMinimumHorizontalScale() };
    }

    void drawValueBox (juce::LookAndFeel& lookAndFeel, juce::Graphics& g, juce::Label& label)
    {
        g.fillAll (label.findColour (juce::Label::backgroundColourId));

        // While the label is edited its text editor shows the text; drawing it here as well would
        // put it behind the editor.
        if (! label.isBeingEdited())
        {
            // isEnabled() is also false when a parent is disabled.
            const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
            const auto text = valueBoxText (lookAndFeel, label);

            g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
            g.setFont (text.font);
            g.drawFittedText (label.getText(), text.area, label.getJustificationType(), text.maximumLines,
                              text.minimumHorizontalScale);

            // Set last because the drawRect at the end uses whichever colour is current.
            g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
        }
        else if (label.isEnabled())
        {
            g.setColour (label.findColour (juce::Label::outlineColourId));
        }

        g.drawRect (label.getLocalBounds());
    }

    void drawComboBoxArrow (juce::Graphics& g, int width, int height, juce::ComboBox& box, float thickness)
    {
        // Integer division keeps the arrow on whole pixels: heights 30 and 31 both give 15. At
        // width 121 its points are then (94, 13), (101, 18) and (108, 13).
        const auto h2 = (float) (height / 2);

        juce::Path arrow;
        arrow.startNewSubPath ((float) (width - 27), h2 - 2.0f);
        arrow.lineTo ((float) (width - 20), h2 + 3.0f);
        arrow.lineTo ((float) (width - 13), h2 - 2.0f);

        // withAlpha replaces the colour's own alpha, unlike the value box's withMultipliedAlpha,
        // which scales it.
        g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
        g.strokePath (arrow, juce::PathStrokeType (thickness));
    }
}
