#include "ParameterSlider.h"

#include <cmath>

namespace
{
    /** The value interface: a screen reader sets the value as one gesture, as a key press does. */
    struct ValueInterface : juce::AccessibilityValueInterface
    {
        explicit ValueInterface (ParameterSlider& s) : slider (s) {}

        bool isReadOnly() const override                            { return false; }
        double getCurrentValue() const override                     { return slider.getValue(); }
        void setValue (double newValue) override                    { slider.setValueAsGesture (newValue); }
        juce::String getCurrentValueAsString() const override       { return slider.getTextFromValue (slider.getValue()); }
        void setValueAsString (const juce::String& text) override   { setValue (slider.getValueFromText (text)); }

        AccessibleValueRange getRange() const override
        {
            const auto step = slider.getInterval() > 0.0 ? slider.getInterval()
                                                         : std::abs (slider.nextShownValue (1) - slider.getValue());
            return { { slider.getMinimum(), slider.getMaximum() }, step };
        }

        ParameterSlider& slider;
    };

    /** The leading number of a value text ("-12.04" of "-12.04 dB") and what follows it. */
    struct ShownNumber
    {
        explicit ShownNumber (const juce::String& text)
            : digits (text.initialSectionContainingOnly ("+-0123456789.")),
              suffix (text.substring (digits.length())),
              decimals (digits.containsChar ('.') ? digits.fromLastOccurrenceOf (".", false, false).length() : 0)
        {
        }

        juce::String shifted (int steps) const
        {
            return juce::String (digits.getDoubleValue() + steps * std::pow (10.0, -decimals), decimals) + suffix;
        }

        juce::String digits, suffix;
        int decimals;
    };
}

ParameterSlider::ParameterSlider()
{
    setWantsKeyboardFocus (true);
}

void ParameterSlider::mouseDown (const juce::MouseEvent& e)
{
    if (comesFromValueBoxEditor (e))
        return;

    // The slider's own press begins a gesture at once; it waits here until the mouse moves.
    pendingMouseDown.emplace (e);
    isDragging = false;
}

void ParameterSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! pendingMouseDown.has_value() || comesFromValueBoxEditor (e))
        return;

    if (! isDragging)
    {
        if (! e.mouseWasDraggedSinceMouseDown())
            return;

        isDragging = true;
        lastMousePosition = dragPosition = pendingMouseDown->position;
        Slider::mouseDown (*pendingMouseDown);
    }

    // The slider follows a position of its own that moves by the mouse's steps, scaled down while
    // Shift is held: pressing or releasing Shift mid-drag makes no jump.
    dragPosition += (e.position - lastMousePosition) * (e.mods.isShiftDown() ? fineDragRatio : 1.0f);
    lastMousePosition = e.position;
    Slider::mouseDrag (e.withNewPosition (dragPosition));
}

void ParameterSlider::mouseUp (const juce::MouseEvent& e)
{
    if (comesFromValueBoxEditor (e))
        return;

    if (isDragging)
        Slider::mouseUp (e.withNewPosition (dragPosition));

    isDragging = false;
    pendingMouseDown.reset();
}

void ParameterSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isDoubleClickReturnEnabled() || ! isEnabled())
        return;

    // The first click may have opened a bar's text editor: the double-click means reset, not edit.
    hideTextBox (true);

    if (getValue() != getDoubleClickReturnValue())
        Slider::mouseDoubleClick (e);
}

void ParameterSlider::lookAndFeelChanged()
{
    Slider::lookAndFeelChanged();

    // A bar's value box is what the mouse meets: hear its clicks, its open editor's included.
    if (auto* valueBox = findValueBox(); valueBox != nullptr
         && (getSliderStyle() == LinearBar || getSliderStyle() == LinearBarVertical))
    {
        valueBox->removeMouseListener (this);
        valueBox->addMouseListener (this, true);
    }

    keepValueBoxOutOfFocusOrder();
}

void ParameterSlider::enablementChanged()
{
    Slider::enablementChanged();
    keepValueBoxOutOfFocusOrder();
}

void ParameterSlider::keepValueBoxOutOfFocusOrder()
{
    // The slider itself takes the keys and reads out its value; its value box (an editable label,
    // which would take the focus after it) is left to the mouse.
    if (auto* valueBox = findValueBox())
    {
        valueBox->setAccessible (false);
        valueBox->setWantsKeyboardFocus (false);
    }
}

bool ParameterSlider::keyPressed (const juce::KeyPress& key)
{
    const auto target = valueForKey (key);

    if (! target.has_value() || ! isEnabled())
        return false;

    setValueAsGesture (*target);
    return true;
}

std::optional<double> ParameterSlider::valueForKey (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return {};

    const auto code = key.getKeyCode();
    const auto travel = [this] (double proportionChange)
    {
        const auto proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()) + proportionChange);
        return proportionOfLengthToValue (proportion);
    };

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)     return nextShownValue (1);
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)    return nextShownValue (-1);
    if (code == juce::KeyPress::pageUpKey)                                      return travel (pageProportion);
    if (code == juce::KeyPress::pageDownKey)                                    return travel (-pageProportion);
    if (code == juce::KeyPress::homeKey)                                        return getMinimum();
    if (code == juce::KeyPress::endKey)                                         return getMaximum();
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        return isDoubleClickReturnEnabled() ? getDoubleClickReturnValue() : getValue();

    return {};
}

double ParameterSlider::nextShownValue (int direction)
{
    const auto current = getValue();
    const ShownNumber shown (getTextFromValue (current));

    // One step of the shown text may round back to the same legal value (a gain interval wider
    // than 0.01 dB near the bottom of LEVEL): step on until the value moves or the range ends.
    for (int steps = 1; steps <= 1000; ++steps)
    {
        const auto candidate = legalValue (getValueFromText (shown.shifted (direction * steps)));

        if ((candidate - current) * direction > 0.0)
            return candidate;

        if (candidate == legalValue (direction > 0 ? getMaximum() : getMinimum()))
            break;
    }

    return current;
}

double ParameterSlider::legalValue (double value) const
{
    // As the parameter's range snaps it: in floats, to the interval, within the range.
    const auto start = (float) getMinimum(), end = (float) getMaximum(), interval = (float) getInterval();
    auto legal = (float) value;

    if (interval > 0.0f)
        legal = start + interval * std::floor ((legal - start) / interval + 0.5f);

    return (double) juce::jlimit (start, end, legal);
}

void ParameterSlider::setValueAsGesture (double newValue)
{
    const auto legal = legalValue (newValue);

    if (legal == getValue())
        return;

    const ScopedDragNotification gesture (*this);
    setValue (legal, juce::sendNotificationSync);
}

std::unique_ptr<juce::AccessibilityHandler> ParameterSlider::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions {},
        juce::AccessibilityHandler::Interfaces { std::make_unique<ValueInterface> (*this) });
}

juce::Label* ParameterSlider::findValueBox() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

bool ParameterSlider::comesFromValueBoxEditor (const juce::MouseEvent& e) const
{
    const auto* valueBox = findValueBox();
    const auto* editor = valueBox != nullptr ? valueBox->getCurrentTextEditor() : nullptr;

    return editor != nullptr && (e.originalComponent == editor || editor->isParentOf (e.originalComponent));
}
