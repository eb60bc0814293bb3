#pragma once

#include "ParameterSlider.h"

/** The X/Y blend pad as one control for the keyboard and screen readers. It lies over the pad,
    draws nothing and lets the mouse through to the editor, which draws and drags the pad. The
    arrow keys move X (left, right) and Y (down, up) through the pad's two value boxes, one
    gesture per key press; its value names both coordinates ("X 50.0, Y 50.0").
*/
class BlendPadControl : public juce::Component
{
public:
    BlendPadControl (ParameterSlider& xBox, ParameterSlider& yBox);

    /** How far one arrow key moves the handle, in the boxes' units (0 to 100). */
    static constexpr double arrowStep = 1.0;

    juce::String getValueText() const;

    /** Tells a screen reader that X or Y has changed. */
    void valueChanged();

    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    ParameterSlider& x;
    ParameterSlider& y;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlendPadControl)
};
