#pragma once

#include "Automation.h"
#include "OutputFormat.h"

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
    bool autoTail = true;         ///< --tail auto: until the output has died away, at most maxAutoTailSeconds
    double tailSeconds = 0.0;     ///< --tail SECONDS
    const OutputFormat* format = nullptr;
    int bits = 0;                 ///< 16, 24 or OutputFormat::floatBits
    bool monoOut = false;
    bool quiet = false;

    /** One render: an input file (none for the demo) and where its output goes. */
    struct Job
    {
        juce::File input, output;
    };
    juce::Array<Job> jobs;
    bool batch = false;           ///< --out-dir: many inputs, one output folder
    int numJobs = 0;              ///< --jobs; 0 for the number of cores

    static constexpr int maxBlockSize = 65536;
    static constexpr double maxAutoTailSeconds = 60.0;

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
