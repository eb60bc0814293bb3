#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The fourteen host parameters: identifiers, names, ranges, defaults and text forms, in the order
    the host sees them. Every other place reads this table.
*/
namespace Parameters
{
    namespace ID
    {
        inline constexpr const char* bypass     = "bp";
        inline constexpr const char* decay      = "dk";
        inline constexpr const char* level      = "vol";
        inline constexpr const char* mix        = "mix";
        inline constexpr const char* lowPass    = "lpf";
        inline constexpr const char* highPass   = "hpf";
        inline constexpr const char* warp       = "srr";
        inline constexpr const char* blendX     = "blendx";
        inline constexpr const char* blendY     = "blendy";
        inline constexpr const char* algorithmA = "algoa";
        inline constexpr const char* algorithmB = "algob";
        inline constexpr const char* algorithmC = "algoc";
        inline constexpr const char* algorithmD = "algod";
        inline constexpr const char* mixLock    = "mixlock";
    }

    /** Type of the parameter state tree. */
    inline constexpr const char* stateType = "FreeQuorv1ident";

    constexpr int numAlgorithms = 12;

    /** +3.00 dB: one float step above the float nearest to 1.413. */
    constexpr float defaultLevel = 1.4130001068115234f;

    /** "algoa" .. "algod", slot A to D. */
    juce::StringArray makeAlgorithmIds();

    /** The twelve algorithm names in choice-index order. */
    juce::StringArray makeAlgorithmNames();

    /** Builds the fourteen parameters in host order. */
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout (const juce::StringArray& algorithmIds,
                                                                     const juce::StringArray& algorithmNames);

    //==============================================================================
    // Text forms

    /** A number as a host types it; text that is no number, "nan" included, reads as 0. */
    float textToNumber (const juce::String& text);

    /** DECAY, X-MIX, WARP, X and Y: the number with one decimal ("37.5"). */
    juce::String percentageToText (float value);

    juce::String levelToText (float gain);
    float textToLevel (const juce::String& text);
    juce::String frequencyToText (float hertz);
    float textToFrequency (const juce::String& text);
}
