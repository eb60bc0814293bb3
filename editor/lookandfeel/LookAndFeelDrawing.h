#pragma once

#include "Picture.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing shared by several of the editor's look-and-feels. */
namespace LookAndFeelDrawing
{
    /** Nearest integer, halves away from zero (juce::roundToInt rounds halves to even). */
    inline int roundHalfAway (float value) noexcept { return (int) std::lround (value); }

    /** Blue value text, thumb colour and an invisible value-box outline for the knobs and pad boxes. */
    void setSliderColours (juce::LookAndFeel& lookAndFeel);

    /** Draws the on or off picture, rescaled to targetSize, at the button's top-left corner; where
        the screen has more pixels than that (a scaled-up window), rescaled to those pixels from the
        large drawing.
    */
    void drawPictureSwitch (juce::Graphics& g, const juce::Button& button,
                            Picture& offPicture, Picture& onPicture, juce::Point<int> targetSize);

    /** Where and how a label's text is drawn fitted into it. */
    struct FittedText
    {
        juce::Font font;
        juce::Rectangle<int> area;
        int maximumLines;
        float minimumHorizontalScale;
    };

    /** The margin inside a slider value box: narrow, so that the longest texts ("-12.04 dB",
        "20.00 kHz") fit whole into the 40-pixel boxes of the smallest editor.
    */
    juce::BorderSize<int> valueBoxBorder();

    /** A slider value box as the base look-and-feel makes it, with the narrow margin. */
    juce::Label* withValueBoxBorder (juce::Label* valueBox);

    /** How a slider value box lays out its text: a font that follows the box width (given to the
        label too, so that the text editor a click opens uses it), inside the look-and-feel's border.
    */
    FittedText valueBoxText (juce::LookAndFeel& lookAndFeel, juce::Label& label);

    /** The slider value box: text with a font that follows the box width, and a 1-pixel outline. */
    void drawValueBox (juce::LookAndFeel& lookAndFeel, juce::Graphics& g, juce::Label& label);

    /** Font height of a value box of the given width: 15 pixels at 60 pixels wide. */
    int valueBoxFontHeight (int labelWidth) noexcept;

    /** The down arrow at the right end of a combo box. */
    void drawComboBoxArrow (juce::Graphics& g, int width, int height, juce::ComboBox& box, float thickness);
}
