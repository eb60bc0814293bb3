#include "ParameterSlider.h"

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
