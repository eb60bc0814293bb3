#pragma once

#include <clap/ext/params.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The processor's parameters as a CLAP host sees them: in the processor's order, each with an id
    that depends on nothing but its identifier (the number the VST3 gives it too), its plain range
    and default, and the texts the VST3 shows.
*/
class ClapParameters
{
public:
    explicit ClapParameters (juce::AudioProcessor& processor);

    /** The id of the parameter with this identifier: its string hash, kept positive. */
    static clap_id idFor (const juce::String& parameterID) noexcept;

    uint32_t count() const noexcept { return (uint32_t) entries.size(); }
    bool getInfo (uint32_t index, clap_param_info_t& info) const noexcept;

    /** The parameter with this id (or cookie, where the host passes one); nullptr if none. */
    juce::RangedAudioParameter* find (clap_id id, void* cookie = nullptr) const noexcept;
    juce::RangedAudioParameter* at (int index) const noexcept;

    static double plainValue (const juce::RangedAudioParameter& parameter) noexcept;
    static bool valueToText (const juce::RangedAudioParameter& parameter, double plain, char* display, uint32_t size);
    static double textToValue (const juce::RangedAudioParameter& parameter, const char* text);

private:
    struct Entry
    {
        clap_id id;
        juce::RangedAudioParameter* parameter;
        clap_param_info_flags flags;
    };

    std::vector<Entry> entries;
};
