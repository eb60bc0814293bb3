#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's own look-and-feel: the bypass switch pictures, the algorithm menus with their dark
    pop-ups, and everything else that has no look-and-feel of its own.
*/
class AfxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AfxLookAndFeel();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /** The bypass picture's size for a button of the given width (79 × 30 at 79). */
    static juce::Point<int> switchSize (int buttonWidth) noexcept;

    static constexpr int popupMenuItemWidth = 121;

private:
    juce::Image offPicture, onPicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AfxLookAndFeel)
};
