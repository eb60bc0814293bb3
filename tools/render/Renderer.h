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

    /** The file that --preset names: a path (from the working folder) to a preset file, or
        else "Folder/Name" of the preset library, whose factory presets are unpacked on first use.
        A Folder/Name that is neither fails here; any other path is returned as it is, so that
        loading it reports why it cannot be used.
    */
    static bool findPreset (const juce::String& pathOrName, juce::File& file, juce::String& error);

    /** Loads the options' preset, if any, through the preset library, then applies the --set
        values. False with a one-line reason when the preset cannot be found or used.
    */
    bool applyPresetAndSettings (const RenderOptions& options, juce::String& error);

    /** Renders as the options say (with the settings already applied); false with a one-line
        reason on failure.
    */
    bool run (const RenderOptions& options, juce::String& error);

    /** Called with the fraction done, when set. */
    std::function<void (double)> onProgress;

private:
    AfxProcessor& processor;
};
