#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The pad's value boxes: bar sliders that draw no bar, so only their value box shows. */
class InvisibleSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    InvisibleSliderLookAndFeel();

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InvisibleSliderLookAndFeel)
};
