/*
 * Paints a combo box without a frame, a flat popup menu and a square two-picture toggle. The
 * constructor stores the colours in the look-and-feel, and the menu painting reads them back from
 * there.
 */
#include "PresetLookAndFeel.h"

#include "LookAndFeelDrawing.h"

#include <ImageData.h>

PresetLookAndFeel::PresetLookAndFeel()
    : offPicture ("UnLock_png"),
      onPicture ("Lock_png")
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff002233));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff113344));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff113344));
}

juce::Point<int> PresetLookAndFeel::switchSize (int buttonWidth) noexcept
{
    // The two factors multiply to exactly 1, so the side equals the button's width: 24 gives 1.5,
    // then 24.
    const auto side = (int) ((float) buttonWidth * 0.0625f * 16.0f);
    return { side, side };
}

void PresetLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    LookAndFeelDrawing::drawPictureSwitch (g, button, offPicture, onPicture, switchSize (button.getWidth()));
}

void PresetLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                      int, int, int, int, juce::ComboBox& box)
{
    // No background and no outline: the field in the background picture shows through.
    LookAndFeelDrawing::drawComboBoxArrow (g, width, height, box, 3.0f);
}

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    // Fills the whole clip region, so the size arguments go unused, and draws no outline.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}
