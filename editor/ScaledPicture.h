#pragma once

#include "lookandfeel/Picture.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A picture that fills an area of a component, resampled (at high quality) to the physical pixels
    that area covers, which are the area's size times the scale the window system and the host
    draw at, from the picture's large drawing where those pixels outnumber the picture's own. The
    resampled copy is kept until the picture, the area's size or the scale changes, so that a
    repaint only copies pixels: during a pad drag, for instance, nothing is resampled.
*/
class ScaledPicture
{
public:
    /** Draws `picture` stretched over `area` (in the graphics' coordinates). */
    void draw (juce::Graphics& g, Picture& picture, juce::Rectangle<int> area);

private:
    juce::Image source, scaled;
};
