#pragma once

#include "Picture.h"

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
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /** The keyboard focus: a rounded outline in the value boxes' blue just around the control's
        bounds (editor coordinates). The editor draws it only while the keyboard is in use.
    */
    void drawKeyboardFocusOutline (juce::Graphics&, juce::Rectangle<int> controlBounds);

    static constexpr juce::uint32 focusOutlineColour = 0xff00aaff;

    /** The bypass picture's size for a button of the given width (79 × 30 at 79). */
    static juce::Point<int> switchSize (int buttonWidth) noexcept;

    static constexpr int popupMenuItemWidth = 121;

    /** The least horizontal squeeze of a menu's text; below it the font gets smaller instead. */
    static constexpr float menuTextMinimumScale = 0.8f;

    /** The font of a menu's text: the base size for its height, made smaller where needed so that
        its longest entry fits whole between its left edge and the arrow.
    */
    juce::Font getMenuTextFont (juce::ComboBox& box, const juce::Label& label);

private:
    Picture offPicture, onPicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AfxLookAndFeel)
};
