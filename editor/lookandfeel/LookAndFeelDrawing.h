#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing shared by several of the editor's look-and-feels. */
namespace LookAndFeelDrawing
{
    /** Nearest integer, halves away from zero (juce::roundToInt rounds halves to even). */
    inline int roundHalfAway (float value) noexcept { return (int) std::lround (value); }

    /** A picture loaded from the embedded data through the image cache; invalid if it fails to decode. */
    juce::Image loadPicture (const void* data, int numBytes);

    /** Blue value text, thumb colour and an invisible value-box outline for the knobs and pad boxes. */
    void setSliderColours (juce::LookAndFeel& lookAndFeel);

    /** Draws the on or off picture, rescaled to targetSize, at the button's top-left corner. */
    void drawPictureSwitch (juce::Graphics& g, const juce::Button& button,
                            const juce::Image& offPicture, const juce::Image& onPicture,
                            juce::Point<int> targetSize);

    /** The slider value box: text with a font that follows the box width, and a 1-pixel outline. */
    void drawValueBox (juce::LookAndFeel& lookAndFeel, juce::Graphics& g, juce::Label& label);

    /** Font height of a value box of the given width: 15 pixels at 60 pixels wide. */
    int valueBoxFontHeight (int labelWidth) noexcept;

    /** The down arrow at the right end of a combo box. */
    void drawComboBoxArrow (juce::Graphics& g, int width, int height, juce::ComboBox& box, float thickness);
}
