#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Pixel helpers for tests that draw components and look-and-feels into images. */
namespace ImageTestTools
{
    /** A cleared ARGB image with a graphics context drawn by `draw`. */
    template <typename DrawFn>
    juce::Image drawInto (int width, int height, DrawFn&& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        draw (g);
        return image;
    }

    /** Number of pixels in `area` that differ between the two images (exact ARGB comparison). */
    inline int countDifferentPixels (const juce::Image& a, juce::Point<int> originA,
                                     const juce::Image& b, juce::Point<int> originB,
                                     juce::Point<int> size)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        int different = 0;

        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                if (da.getPixelColour (originA.x + x, originA.y + y).getARGB()
                      != db.getPixelColour (originB.x + x, originB.y + y).getARGB())
                    ++different;

        return different;
    }

    inline int countDifferentPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        return countDifferentPixels (a, area.getPosition(), b, area.getPosition(), { area.getWidth(), area.getHeight() });
    }

    /** The smallest rectangle holding every pixel for which `predicate (colour)` holds; empty if none. */
    template <typename Predicate>
    juce::Rectangle<int> boundsOfPixels (const juce::Image& image, Predicate&& predicate)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (predicate (data.getPixelColour (x, y)))
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    }

    /** Mean brightness step (0 to 1) between neighbouring pixels of `area`: how sharp its edges are. */
    inline double edgeContrast (const juce::Image& image, juce::Rectangle<int> area)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        const auto brightness = [&] (int x, int y) { return (double) data.getPixelColour (x, y).getPerceivedBrightness(); };
        double sum = 0.0;
        int count = 0;

        for (int y = area.getY(); y < area.getBottom() - 1; ++y)
            for (int x = area.getX(); x < area.getRight() - 1; ++x, ++count)
                sum += std::abs (brightness (x, y) - brightness (x + 1, y)) + std::abs (brightness (x, y) - brightness (x, y + 1));

        return count > 0 ? sum / count : 0.0;
    }
}
