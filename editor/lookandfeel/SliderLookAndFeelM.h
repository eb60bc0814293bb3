#pragma once

#include "FilmStripLookAndFeel.h"

#include <ImageData.h>

/** Medium film-strip knob (X-MIX and WARP): frames of 142 × 142 pixels. */
class SliderLookAndFeelM : public FilmStripLookAndFeel
{
public:
    SliderLookAndFeelM()
        : FilmStripLookAndFeel (juce::ImageCache::getFromMemory (ImageData::Knob_M_png, ImageData::Knob_M_pngSize), 142,
                                "Knob_M")
    {
    }
};
