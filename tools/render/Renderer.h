#pragma once

#include "RenderOptions.h"

#include "processor/AfxProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

/** How far one render has come, written by the render and read by whoever shows progress. */
struct RenderProgress
{
    std::atomic<double> secondsDone { 0.0 };
    std::atomic<double> secondsExpected { 0.0 };
};

/** What one render gave: the line to print on success, or the reason it failed; notes either way. */
struct RenderResult
{
    bool ok = false;
    juce::String error;     ///< one line
    juce::StringArray notes;
    juce::String summary;   ///< "24-bit FLAC, 2 channels, 48000 Hz, 5.12 s (input 4.00 s + tail 1.12 s)"
};

/** Runs one AfxProcessor over an input (a file or the demo phrase) and writes exactly what
    processBlock produced, as the options' format and depth say. The output appears only when
    everything succeeded: it is written to a hidden temporary file first and moved into place at
    the end.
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

    /** Renders one job as the options say (with the settings already applied). */
    RenderResult run (const RenderOptions& options, const RenderOptions::Job& job, RenderProgress& progress);

private:
    AfxProcessor& processor;
};
