/*
 * Leaves a linear slider's bar undrawn through an empty override, while its value label is still
 * painted by the shared value-box helpers, which also set the border of the text box that
 * LookAndFeel_V4 creates.
 */
#include "InvisibleSliderLookAndFeel.h"

#include "LookAndFeelDrawing.h"

InvisibleSliderLookAndFeel::InvisibleSliderLookAndFeel()
{
    LookAndFeelDrawing::setSliderColours (*this);
}

void InvisibleSliderLookAndFeel::drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                                                   juce::Slider::SliderStyle, juce::Slider&)
{
}

void InvisibleSliderLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    LookAndFeelDrawing::drawValueBox (*this, g, label);
}

juce::Label* InvisibleSliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    return LookAndFeelDrawing::withValueBoxBorder (LookAndFeel_V4::createSliderTextBox (slider));
}
