/*
 * Resamples the picture to the area's physical pixels, then maps that copy back onto the area;
 * repeated calls with the same pixels and size go straight to the drawing.
 */
#include "ScaledPicture.h"

void ScaledPicture::draw (juce::Graphics& g, Picture& picture, juce::Rectangle<int> area)
{
    if (! picture.standard().isValid() || area.isEmpty())
        return;

    const auto physicalScale = Picture::physicalScale (g);
    const auto width = juce::jmax (1, juce::roundToInt ((float) area.getWidth() * physicalScale));
    const auto height = juce::jmax (1, juce::roundToInt ((float) area.getHeight() * physicalScale));

    const auto& drawing = picture.forPhysicalWidth (width);

    // `source` shares the drawing's pixel data and keeps it alive, so an equal pointer means the
    // same picture, never a new one at a reused address.
    if (source.getPixelData() != drawing.getPixelData() || scaled.getWidth() != width || scaled.getHeight() != height)
    {
        source = drawing;
        scaled = drawing.rescaled (width, height, juce::Graphics::highResamplingQuality);
    }

    // The copy is in physical pixels: for an area 100 wide at scale 2 it is 200 wide and drawn at
    // 0.5.
    if (width == area.getWidth() && height == area.getHeight())
        g.drawImageAt (scaled, area.getX(), area.getY());
    else
        g.drawImageTransformed (scaled, juce::AffineTransform::scale ((float) area.getWidth() / (float) width,
                                                                      (float) area.getHeight() / (float) height)
                                            .translated ((float) area.getX(), (float) area.getY()));
}
