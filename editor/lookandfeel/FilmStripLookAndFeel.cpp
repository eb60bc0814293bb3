/*
 * Turns a slider position into a frame number and copies that frame into a square at the slider's
 * top-left corner. drawRotarySlider takes the frame from a piece of the large strip when the
 * square covers more physical pixels than a plain frame has, and otherwise from the plain strip.
 * The label functions pass the value box on to the shared drawing code.
 */
#include "FilmStripLookAndFeel.h"

#include "LookAndFeelDrawing.h"
#include "Picture.h"

#include <algorithm>
#include <cmath>

FilmStripLookAndFeel::FilmStripLookAndFeel (juce::Image strip, int referenceFrameSize, juce::String large)
    : filmStrip (std::move (strip)), frameSize (referenceFrameSize), largeStrip (std::move (large))
{
    LookAndFeelDrawing::setSliderColours (*this);
}

int FilmStripLookAndFeel::frameForPosition (float sliderPos) noexcept
{
    // Rounding up makes 0.001 frame 1, 0.5 frame 50 and 1.0 frame 100, the last one. Nothing
    // clamps here, so the position must lie within 0..1.
    return (int) std::ceil ((double) sliderPos * 100.0);
}

int FilmStripLookAndFeel::frameSide (int width) const noexcept
{
    const auto n = (float) frameSize;
    // The cast truncates, so a quotient rounded down can leave the side a pixel short of the
    // width. The frame size must not be zero.
    return (int) ((float) width / n * n);
}

void FilmStripLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                             float, float, juce::Slider&)
{
    if (filmStrip.isValid())
    {
        // Frames start at the slider's top-left corner whatever the layout's knob area is; the
        // value box sits below.
        const auto frame = frameForPosition (sliderPos);
        const auto frameHeight = filmStrip.getHeight() / numFrames;
        const auto side = frameSide (width);

        if ((float) side * Picture::physicalScale (g) > (float) frameHeight)
        {
            // With no large strip, or a piece that does not decode, the plain strip below is drawn
            // enlarged instead.
            if (const auto piece = largePieceFor (frame); piece.isValid())
            {
                const auto largeSide = piece.getWidth();
                // Frames are square, so the piece's width is also its frame height: frame 37 is
                // row 7 of piece 3.
                g.drawImage (piece, 0, 0, side, side, 0, (frame % framesPerLargePiece) * largeSide, largeSide, largeSide, false);
                return;
            }
        }

        g.drawImage (filmStrip, 0, 0, side, side, 0, frame * frameHeight, filmStrip.getWidth(), frameHeight, false);
        return;
    }

    g.setColour (juce::Colour (0xffffffff));
    const juce::Rectangle<float> area (0.325f * (float) width + 1.0f, 0.5f * (float) height,
                                       0.35f * (float) width, 0.5f * (float) height);
    g.drawFittedText ("No Image", area.toNearestInt(), juce::Justification::centred, 1);
}

juce::Image FilmStripLookAndFeel::largePieceFor (int frame)
{
    if (largeStrip.isEmpty())
        return {};

    const auto index = frame / framesPerLargePiece;
    const auto found = std::find_if (largePieces.begin(), largePieces.end(), [index] (const auto& p) { return p.first == index; });

    if (found != largePieces.end())
    {
        // Moves the piece found to the back and keeps the others in order, so the front is the one
        // unused for longest.
        std::rotate (found, found + 1, largePieces.end());
        return largePieces.back().second;
    }

    auto piece = Picture::decode (largeStrip + "_2x_" + juce::String (index).paddedLeft ('0', 2) + "_png");

    if (largePieces.size() >= largePiecesKept)
        largePieces.erase (largePieces.begin());

    // A failed decode is stored too, so a missing piece is not looked up again at each repaint
    // while its entry lasts.
    largePieces.emplace_back (index, piece);
    return piece;
}

void FilmStripLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    LookAndFeelDrawing::drawValueBox (*this, g, label);
}

juce::Label* FilmStripLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    return LookAndFeelDrawing::withValueBoxBorder (LookAndFeel_V4::createSliderTextBox (slider));
}
