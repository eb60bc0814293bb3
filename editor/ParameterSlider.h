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

    From the keyboard: the arrow keys move it by one step of the text it shows (0.1 of "50.0",
    0.01 dB of "3.00 dB", 10 Hz of "1.20 kHz"), Page Up and Page Down by a tenth of its travel,
    Home and End to its ends, Delete and Backspace to the double-click value. Each key press, and
    each value a screen reader sets, is one gesture. Its title and help text are what a screen
    reader announces; its value reads as the host shows it.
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
    void enablementChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    ParameterSlider();

    /** Moves to `newValue` (made legal) as one gesture; nothing at all if the value stays. */
    void setValueAsGesture (double newValue);

    /** The value a key press moves to, or nothing for a key the slider does not use. */
    std::optional<double> valueForKey (const juce::KeyPress&);

    /** The next value up (+1) or down (-1) that reads differently, one step of the shown text. */
    double nextShownValue (int direction);

    /** `value` as the parameter keeps it: a float on its interval, within its range. */
    double legalValue (double value) const;

    static constexpr double pageProportion = 0.1;

private:
    juce::Label* findValueBox() const;
    void keepValueBoxOutOfFocusOrder();
    bool comesFromValueBoxEditor (const juce::MouseEvent&) const;

    std::optional<juce::MouseEvent> pendingMouseDown;
    bool isDragging = false;
    juce::Point<float> lastMousePosition, dragPosition;
};
