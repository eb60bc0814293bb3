// Fuzzes the text forms hosts type into parameter fields: the level and frequency parsers and every
// parameter's getValueForText (choices and switches included). Whatever the text, the result is a
// finite normalised value in 0..1, and the text shown for it parses back to the same setting.

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzCommon::initialiseJuceOnce();
    static auto& processor = *new AfxProcessor(); // outlives the run, like JUCE (see FuzzCommon.h)

    const auto* chars = reinterpret_cast<const char*> (data);
    const auto text = juce::CharPointer_UTF8::isValidString (chars, (int) size)
                          ? juce::String::fromUTF8 (chars, (int) size)
                          : juce::String (juce::CharPointer_ASCII ("?"));

    const float level = Parameters::textToLevel (text);
    FuzzCommon::require (! std::isnan (level) && level >= 0.0f, "level parses to a gain of 0 or more");

    const float frequency = Parameters::textToFrequency (text);
    FuzzCommon::require (! std::isnan (frequency), "frequency parses to a number");

    for (auto* p : processor.getParameters())
    {
        const float value = p->getValueForText (text);
        FuzzCommon::require (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "getValueForText gives 0..1");

        // What the host then shows must read back as the same setting.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const float snapped = ranged->convertTo0to1 (ranged->convertFrom0to1 (value));
        const auto shown = p->getText (snapped, 1024);
        const float reread = ranged->convertTo0to1 (ranged->convertFrom0to1 (p->getValueForText (shown)));
        FuzzCommon::require (std::isfinite (reread) && std::abs (reread - snapped) <= 0.01f, "shown text reads back");
    }

    return 0;
}
