#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary knob drawn from a vertical film strip of 101 square frames, with a value box whose font
    follows its width. The three knob sizes differ only in their strip and its frame size.

    Where the screen has more pixels for the knob than a frame has (a scaled-up window), the frame
    comes from the strip drawn at twice the size. That strip is embedded in pieces of
    `framesPerLargePiece` frames (Knob_L_2x_00.png holds frames 0 to 9, ...), decoded when first
    shown; the look-and-feel keeps only the last few it drew from, so that turning a knob through
    its travel does not keep the whole large strip in memory.
*/
class FilmStripLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int numFrames = 101;
    static constexpr int framesPerLargePiece = 10;
    static constexpr size_t largePiecesKept = 4;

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
    /** `largeStrip` names the pieces of the large strip ("Knob_L" for Knob_L_2x_00_png, ...); none
        if empty.
    */
    FilmStripLookAndFeel (juce::Image strip, int referenceFrameSize, juce::String largeStrip = {});

private:
    /** The decoded piece of the large strip that holds `frame`; invalid if there is none. */
    juce::Image largePieceFor (int frame);

    juce::Image filmStrip;
    int frameSize;
    juce::String largeStrip;
    std::vector<std::pair<int, juce::Image>> largePieces; // most recently drawn from last

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripLookAndFeel)
};
