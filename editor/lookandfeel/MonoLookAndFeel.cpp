/*
 * Paints a two-state toggle from two embedded pictures, whose drawn size follows from the button's
 * width alone.
 */
#include "MonoLookAndFeel.h"

#include "LookAndFeelDrawing.h"

#include <ImageData.h>

MonoLookAndFeel::MonoLookAndFeel()
    : offPicture ("Mono_OFF_png"),
      onPicture ("Mono_ON_png")
{
}

juce::Point<int> MonoLookAndFeel::switchSize (int buttonWidth) noexcept
{
    // A width of 35 gives factor 0.5 and so 35 × 15; the casts drop fractions.
    const auto factor = (float) buttonWidth / 70.0f;
    return { (int) (factor * 70.0f), (int) (factor * 30.0f) };
}

void MonoLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    LookAndFeelDrawing::drawPictureSwitch (g, button, offPicture, onPicture, switchSize (button.getWidth()));
}
