#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** A slider that handles as players expect of a plug-in's controls: a double-click returns it to
    the value given to setDoubleClickReturnValue, a drag with Shift held moves it a tenth as far as
    the mouse, and the mouse wheel moves it.

    The host hears each change as one gesture. A drag begins its gesture only once the mouse has
    really moved, so a click that changes nothing (the first click of a double-click included)
    sends none, and a double-click on the value it returns to sends none either.

    On a bar whose value box covers it (the pad's value boxes) a click still opens the box's text
    editor; a double-click resets the value and closes that editor again.
*/
class ParameterSlider : public juce::Slider
{
public:
    /** How far a Shift-drag moves the slider, relative to a plain drag. */
    static constexpr float fineDragRatio = 0.1f;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;

private:
    juce::Label* findValueBox() const;
    bool comesFromValueBoxEditor (const juce::MouseEvent&) const;

    std::optional<juce::MouseEvent> pendingMouseDown;
    bool isDragging = false;
    juce::Point<float> lastMousePosition, dragPosition;
};
