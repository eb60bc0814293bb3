#pragma once

#include "FilmStripLookAndFeel.h"

#include <ImageData.h>

/** Small film-strip knob (HPF, LEVEL and LPF): frames of 120 × 120 pixels. */
class SliderLookAndFeelS : public FilmStripLookAndFeel
{
public:
    SliderLookAndFeelS()
        : FilmStripLookAndFeel (juce::ImageCache::getFromMemory (ImageData::Knob_S_png, ImageData::Knob_S_pngSize), 120,
                                "Knob_S")
    {
    }
};
