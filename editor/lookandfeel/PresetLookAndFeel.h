#pragma once

#include "Picture.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset box (text and arrow only, over the background picture) and the mix-lock switch. */
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** The lock picture's size for a button of the given width (16 × 16 at 16). */
    static juce::Point<int> switchSize (int buttonWidth) noexcept;

private:
    Picture offPicture, onPicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
