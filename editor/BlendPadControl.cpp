/*
 * Makes the blend pad usable from the keyboard and readable by a screen reader. The pad's value is
 * that of its two boxes: arrow keys write to one of them, and the spoken text is put together from
 * both. valueChanged announces a change but makes none.
 */
#include "BlendPadControl.h"

namespace
{
    struct PadValue : juce::AccessibilityTextValueInterface
    {
        explicit PadValue (BlendPadControl& p) : pad (p) {}

        bool isReadOnly() const override                      { return true; }
        juce::String getCurrentValueAsString() const override { return pad.getValueText(); }
        void setValueAsString (const juce::String&) override  {}

        BlendPadControl& pad;
    };
}

BlendPadControl::BlendPadControl (ParameterSlider& xBox, ParameterSlider& yBox) : x (xBox), y (yBox)
{
    // The mouse passes through to whatever lies beneath, while the pad can still take focus for
    // its keys.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (true);
}

juce::String BlendPadControl::getValueText() const
{
    return "X " + x.getTextFromValue (x.getValue()) + ", Y " + y.getTextFromValue (y.getValue());
}

void BlendPadControl::valueChanged()
{
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

bool BlendPadControl::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key unconsumed, so shortcuts with modifiers can be handled
    // elsewhere.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto code = key.getKeyCode();
    // Any key that is not left or right picks y here, harmlessly: without an arrow, direction
    // stays 0 and the function returns before touching the box.
    auto& box = (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) ? x : y;
    const auto direction = (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey) ? 1.0
                         : (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey) ? -1.0
                         : 0.0;

    if (direction == 0.0)
        return false;

    box.setValueAsGesture (box.getValue() + direction * arrowStep);
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> BlendPadControl::createAccessibilityHandler()
{
    // No actions are offered and the value is read-only, so changes come through keyPressed.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions {},
        juce::AccessibilityHandler::Interfaces { std::make_unique<PadValue> (*this) });
}
