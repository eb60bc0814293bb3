/*
 * Finds embedded pictures by name and picks, for each paint, the drawing with enough pixels.
 */
#include "Picture.h"

#include <ImageData.h>

Picture::Picture (const char* resourceName)
    : largeName (juce::String (resourceName).upToLastOccurrenceOf ("_png", false, false) + "_2x_png"),
      standardImage (load (resourceName))
{
}

const juce::Image& Picture::forPhysicalWidth (int physicalWidth)
{
    // Equality stays with the standard image: at 70 pixels wide, a request for 70 uses it and 71
    // asks for the large one.
    if (physicalWidth <= standardImage.getWidth())
        return standardImage;

    if (! largeLoaded)
    {
        largeImage = load (largeName);
        // Set even if the load failed, so that a missing large drawing is looked up once, not at
        // every paint.
        largeLoaded = true;
    }

    return largeImage.isValid() ? largeImage : standardImage;
}

juce::Image Picture::load (const juce::String& resourceName)
{
    int size = 0;
    const auto* data = ImageData::getNamedResource (resourceName.toRawUTF8(), size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

juce::Image Picture::decode (const juce::String& resourceName)
{
    int size = 0;
    const auto* data = ImageData::getNamedResource (resourceName.toRawUTF8(), size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}
