/*
 * Builds a fixed table of the processor's ranged parameters once, in the constructor, and answers
 * the host's questions from it. The host speaks in plain values and JUCE in 0 to 1, so values are
 * converted on the way through.
 */
#include "ClapParameters.h"

#include <algorithm>
#include <cstring>

namespace
{
    void copyText (const juce::String& text, char* destination, size_t size)
    {
        if (size == 0)
            return;

        // Cuts to the buffer and keeps a byte for the terminator: 300 bytes of text into 256
        // leaves 255 and the zero.
        const auto length = std::min (text.getNumBytesAsUTF8(), size - 1);
        std::memcpy (destination, text.toRawUTF8(), length);
        destination[length] = 0;
    }
}

ClapParameters::ClapParameters (juce::AudioProcessor& processor)
{
    const auto* bypass = processor.getBypassParameter();

    // Parameters without a range are left out, so an index into entries need not be the
    // processor's index.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            clap_param_info_flags flags = CLAP_PARAM_IS_AUTOMATABLE;

            if (ranged->isDiscrete())
                flags |= CLAP_PARAM_IS_STEPPED;

            if (ranged == bypass)
                flags |= CLAP_PARAM_IS_BYPASS;

            entries.push_back ({ idFor (ranged->paramID), ranged, flags });
        }
}

clap_id ClapParameters::idFor (const juce::String& parameterID) noexcept
{
    // Clearing the top bit turns a hash of -1 into 0x7fffffff, and keeps every id apart from
    // CLAP_INVALID_ID, which has all bits set.
    return (clap_id) parameterID.hashCode() & 0x7fffffffu;
}

bool ClapParameters::getInfo (uint32_t index, clap_param_info_t& info) const noexcept
{
    if (index >= entries.size())
        return false;

    const auto& entry = entries[index];
    const auto& range = entry.parameter->getNormalisableRange();

    info = {};
    info.id = entry.id;
    info.flags = entry.flags;
    // The host hands this pointer back with its events, for find to match.
    info.cookie = entry.parameter;
    copyText (entry.parameter->getName (CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));
    info.min_value = range.start;
    info.max_value = range.end;
    info.default_value = entry.parameter->convertFrom0to1 (entry.parameter->getDefaultValue());
    return true;
}

juce::RangedAudioParameter* ClapParameters::find (clap_id id, void* cookie) const noexcept
{
    // The cookie is compared and never followed. A null one matches no entry, which leaves the id
    // to decide.
    for (const auto& entry : entries)
        if (entry.parameter == cookie || entry.id == id)
            return entry.parameter;

    return nullptr;
}

juce::RangedAudioParameter* ClapParameters::at (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) entries.size()) ? entries[(size_t) index].parameter : nullptr;
}

double ClapParameters::plainValue (const juce::RangedAudioParameter& parameter) noexcept
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

bool ClapParameters::valueToText (const juce::RangedAudioParameter& parameter, double plain, char* display, uint32_t size)
{
    if (display == nullptr || size == 0)
        return false;

    copyText (parameter.getText (parameter.convertTo0to1 ((float) plain), (int) size - 1), display, size);
    return true;
}

double ClapParameters::textToValue (const juce::RangedAudioParameter& parameter, const char* text)
{
    return parameter.convertFrom0to1 (parameter.getValueForText (juce::String::fromUTF8 (text)));
}
