#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the embedded pictures, with the same picture drawn at twice the size for screens and
    hosts that scale the editor up. The picture itself is decoded at once; the large one only when a
    paint first needs it (so that at 100 % nothing more is decoded than the picture itself).
*/
class Picture
{
public:
    /** The embedded picture `resourceName` ("BG_png"); its large drawing is "BG_2x_png". */
    explicit Picture (const char* resourceName);

    const juce::Image& standard() const noexcept { return standardImage; }

    /** The picture to resample into `physicalWidth` pixels: the large one once the standard one
        has fewer pixels than that (and the large one exists), else the standard one.
    */
    const juce::Image& forPhysicalWidth (int physicalWidth);

    /** The scale at which a graphics context's coordinates reach the screen's pixels. */
    static float physicalScale (juce::Graphics& g) { return g.getInternalContext().getPhysicalPixelScaleFactor(); }

    /** An embedded picture decoded through the image cache (shared by every user); invalid if it
        is missing or fails to decode.
    */
    static juce::Image load (const juce::String& resourceName);

    /** An embedded picture decoded for the caller alone, outside the image cache: its memory goes
        with the last image that refers to it.
    */
    static juce::Image decode (const juce::String& resourceName);

private:
    juce::String largeName;
    juce::Image standardImage, largeImage;
    bool largeLoaded = false;
};
