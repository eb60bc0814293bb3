#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary knob drawn from a vertical film strip of 101 square frames, with a value box whose font
    follows its width. The three knob sizes differ only in their strip and its frame size.
*/
class FilmStripLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int numFrames = 101;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** The frame shown for a slider position of 0..1: frame 0 only at the minimum. */
    static int frameForPosition (float sliderPos) noexcept;

    /** The side of the square that a frame is drawn into for a knob of the given width. */
    int frameSide (int width) const noexcept;

    const juce::Image& getFilmStrip() const noexcept { return filmStrip; }
    int getFrameSize() const noexcept                { return frameSize; }

protected:
    FilmStripLookAndFeel (juce::Image strip, int referenceFrameSize);

private:
    juce::Image filmStrip;
    int frameSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripLookAndFeel)
};
