#pragma once

#include "RenderOptions.h"

#include "processor/AfxProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Runs one AfxProcessor over an input (a file or the demo phrase) and writes exactly what
    processBlock produced to a 32-bit float WAV file. The output appears only when everything
    succeeded: it is written to a temporary file first and moved into place at the end.
*/
class Renderer
{
public:
    explicit Renderer (AfxProcessor& processorToUse) : processor (processorToUse) {}

    /** Applies a parameter's plain value the way a host does, so the processor's listener runs. */
    static void applySetting (AfxProcessor& processor, const juce::String& id, float plainValue);

    /** Loads the PARAM values of a preset file. False (with a reason) if the file cannot be used. */
    static bool loadPresetFile (AfxProcessor& processor, const juce::File& file, juce::String& error);

    /** Renders as the options say; false with a one-line reason on failure. */
    bool run (const RenderOptions& options, juce::String& error);

    /** Called with the fraction done, when set. */
    std::function<void (double)> onProgress;

private:
    AfxProcessor& processor;
};
