/*
 * Hands the base class its strip from the shared image cache, the frame size and the picture's
 * base name.
 */
#pragma once

#include "FilmStripLookAndFeel.h"

#include <ImageData.h>

/** Large film-strip knob (DECAY): frames of 166 × 166 pixels. */
class SliderLookAndFeelL : public FilmStripLookAndFeel
{
public:
    SliderLookAndFeelL()
        : FilmStripLookAndFeel (juce::ImageCache::getFromMemory (ImageData::Knob_L_png, ImageData::Knob_L_pngSize), 166,
                                "Knob_L")
    {
    }
};
