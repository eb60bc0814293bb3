#pragma once

#include "Automation.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The renderer's command line, parsed and checked before anything is processed. */
struct RenderOptions
{
    struct Setting
    {
        juce::String id;
        float value = 0.0f;
    };

    bool demo = false;
    double demoRate = 48000.0;
    bool listPresets = false;
    juce::String preset;          ///< a preset file's path, or "Folder/Name" of the preset library
    juce::File savePresetFile;
    bool renderAudio = true;      ///< false when only a preset is saved
    juce::Array<Setting> settings;   ///< applied before the first block
    juce::Array<ScheduledChange> changes; ///< --at and --automation, in the order given
    int blockSize = 512;
    double tailSeconds = 0.0;
    juce::File input, output;

    static constexpr int maxBlockSize = 65536;

    /** Parses argv. On failure returns false and puts a one-line reason into `error`. The
        parameter values are checked against the processor's own parameter table.
    */
    bool parse (const juce::StringArray& args, juce::AudioProcessorValueTreeState& parameters, juce::String& error);

    static juce::String usage();
};

/** Parses a whole string as a finite number; false for anything else ("12abc", "nan", ""). */
bool parseFiniteNumber (const juce::String& text, double& result);

/** Reads the plain value of parameter `id` as a host would set it: a number inside its range, or
    for an algorithm slot also an algorithm's name. False with a one-line reason otherwise.
*/
bool parseParameterValue (const juce::String& id, const juce::String& valueText, juce::AudioProcessorValueTreeState& parameters,
                          float& value, juce::String& error);
