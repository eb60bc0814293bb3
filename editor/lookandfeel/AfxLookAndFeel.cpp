#include "AfxLookAndFeel.h"

#include "LookAndFeelDrawing.h"

#include <ImageData.h>

AfxLookAndFeel::AfxLookAndFeel()
    : offPicture ("BP_OFF_png"),
      onPicture ("BP_ON_png")
{
    LookAndFeelDrawing::setSliderColours (*this);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff002233));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff113344));
}

juce::Point<int> AfxLookAndFeel::switchSize (int buttonWidth) noexcept
{
    const auto factor = (float) buttonWidth / 79.0f;
    return { (int) (factor * 79.0f), (int) (factor * 30.0f) };
}

void AfxLookAndFeel::drawKeyboardFocusOutline (juce::Graphics& g, juce::Rectangle<int> controlBounds)
{
    g.setColour (juce::Colour (focusOutlineColour));
    g.drawRoundedRectangle (controlBounds.toFloat().expanded (2.0f), 3.0f, 2.0f);
}

void AfxLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    LookAndFeelDrawing::drawPictureSwitch (g, button, offPicture, onPicture, switchSize (button.getWidth()));
}

void AfxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                   int, int, int, int, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);

    // A 1-pixel stroke centred on the half-pixel rectangle covers exactly the outermost pixels.
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0)),
                            0.0f, 1.0f);

    LookAndFeelDrawing::drawComboBoxArrow (g, width, height, box, 2.0f);
}

void AfxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // From the left edge to a few pixels short of the arrow, whose stroke starts 28 pixels from the right.
    label.setBounds (1, 1, juce::jmax (0, box.getWidth() - 31), juce::jmax (0, box.getHeight() - 2));
    label.setBorderSize ({ 1, 2, 1, 2 });
    label.setMinimumHorizontalScale (menuTextMinimumScale);
    label.setFont (getComboBoxFont (box));
}

juce::Font AfxLookAndFeel::getLabelFont (juce::Label& label)
{
    // The font is chosen as the text is drawn: the menu's entries can change after its layout.
    if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()))
        return getMenuTextFont (*box, label);

    return LookAndFeel_V4::getLabelFont (label);
}

juce::Font AfxLookAndFeel::getMenuTextFont (juce::ComboBox& box, const juce::Label& label)
{
    auto font = getComboBoxFont (box);
    auto widest = font.getStringWidthFloat (label.getText());

    for (int i = 0; i < box.getNumItems(); ++i)
        widest = juce::jmax (widest, font.getStringWidthFloat (box.getItemText (i)));

    // A glyph's advance can reach a little past the fitted width: keep a pixel in hand.
    const auto available = (float) label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth() - 1.0f;

    if (widest * menuTextMinimumScale > available && widest > 0.0f)
        font.setHeight (font.getHeight() * juce::jmax (0.0f, available) / (widest * menuTextMinimumScale));

    return font;
}

void AfxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void AfxLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool isSeparator, int standardMenuItemHeight,
                                                int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight
                                             : LookAndFeelDrawing::roundHalfAway (font.getHeight() * 1.3f);
    // Every algorithm name gets the same width, so the menu does not change size with its entries.
    idealWidth = popupMenuItemWidth;
}
