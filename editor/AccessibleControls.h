#pragma once

#include "lookandfeel/Picture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Switches, buttons and menus that tell a screen reader their own name (the component's title),
    what they do (its help text) and their value. JUCE's own handlers for these take the help from
    the tooltip, which would also make tooltips appear in hosts that show them, and a combo box's
    from its current text instead of its title.
*/
namespace AccessibleControls
{
    /** A button's handler: press (and toggle, for a switch) click it as the mouse does. */
    std::unique_ptr<juce::AccessibilityHandler> createButtonHandler (juce::Button&, juce::AccessibilityRole);
}

/** A picture switch: a toggle button whose value is "On" or "Off". */
class AccessibleToggle : public juce::ToggleButton
{
public:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

/** An image button; a button that does nothing when clicked reads as an image. */
class AccessibleImageButton : public juce::ImageButton
{
public:
    explicit AccessibleImageButton (juce::AccessibilityRole roleToUse) : role (roleToUse) {}

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Its normal, mouse-over and pressed pictures (resource names such as "Save_OFF_png"), each
        drawn as it is or, where the screen has more pixels for the button, from its large drawing.
    */
    void setPictures (const char* normal, const char* over, const char* down);

    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

private:
    /** Gives the button the standard or the large pictures. */
    void usePictures (bool large);

    const juce::AccessibilityRole role;
    std::vector<Picture> pictures; // normal, over, down
    bool largeInUse = false;
};

/** A menu whose value reads as `spokenValue` gives it, else as the text it shows. */
class AccessibleComboBox : public juce::ComboBox
{
public:
    std::function<juce::String()> spokenValue;

    juce::String getSpokenValue() const;

    /** Tells a screen reader that the value has changed. */
    void spokenValueChanged();

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
