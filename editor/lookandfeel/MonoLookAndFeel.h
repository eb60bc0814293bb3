#pragma once

#include "Picture.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The mono-input switch of the standalone application. */
class MonoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MonoLookAndFeel();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;

    /** The mono picture's size for a button of the given width (70 × 30 at 70). */
    static juce::Point<int> switchSize (int buttonWidth) noexcept;

private:
    Picture offPicture, onPicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonoLookAndFeel)
};
