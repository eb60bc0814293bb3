/*
 * Defines how each parameter maps between normalised value, plain value and text, and assembles
 * the full parameter list. createLayout adds the parameters one by one through the helpers, and
 * every float parameter carries two lambdas that lead to the text functions above it, so display
 * and typed entry stay inverse to each other up to rounding. The order of the add calls is the
 * order the host sees. No state is kept here; the curved ranges carry their skew inside their own
 * functions.
 */
#include "Parameters.h"

#include "../engine/ExactMath.h"

namespace Parameters
{
    juce::StringArray makeAlgorithmIds()
    {
        return { ID::algorithmA, ID::algorithmB, ID::algorithmC, ID::algorithmD };
    }

    juce::StringArray makeAlgorithmNames()
    {
        // A choice parameter holds an index into this list, and the slot defaults in createLayout
        // are such indices, so inserting or moving a name changes what existing values select.
        return { "CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2",
                 "SHIMUP1", "SHIMUP2", "SHIMDOWN", "CLEAN CRUSH", "WHITE NOISE", "SILENCE" };
    }

    juce::String percentageToText (float value)
    {
        return juce::String (value, 1);
    }

    juce::String levelToText (float gain)
    {
        float decibels = -100.0f;

        // Zero, negative and NaN gains fail the test and stay at the floor, so no logarithm is
        // taken of them. A gain of 2 gives 20 * 0.30103, shown as "6.02 dB".
        if (gain > 0.0f)
            decibels = std::max (-100.0f, 20.0f * ExactMath::log10 (gain));

        return juce::String (decibels, 2) + " dB";
    }

    float textToNumber (const juce::String& text)
    {
        // JUCE reads "nan" as a number; like any other text that is no number it counts as 0.
        const float number = text.getFloatValue();
        return std::isnan (number) ? 0.0f : number;
    }

    float textToLevel (const juce::String& text)
    {
        const float decibels = textToNumber (text);
        // Inverse of levelToText: "-6 dB" gives 10 to the power -0.3, about 0.501. The floor and
        // anything below it give exactly 0, while text without a number reads as 0 dB and so as
        // gain 1.
        return decibels > -100.0f ? ExactMath::pow (10.0f, decibels * 0.05f) : 0.0f;
    }

    juce::String frequencyToText (float hertz)
    {
        if (hertz < 1000.0f)
            return juce::String (hertz, 1) + " Hz";

        return juce::String (hertz / 1000.0f, 2) + " kHz";
    }

    float textToFrequency (const juce::String& text)
    {
        // The suffix has to match exactly, space and case included; otherwise the number is taken
        // as hertz. "1.50 kHz" gives 1500.
        if (text.endsWith (" kHz"))
            return textToNumber (text.dropLastCharacters (4)) * 1000.0f;

        return textToNumber (text);
    }

    namespace
    {
        using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

        /** A range whose centre value sits at the middle of the normalised travel.

            The mapping is JUCE's skewed one (as setSkewForCentre sets it up), float for float,
            but with the engine's correctly rounded log, exp and pow: a host's normalised value
            then becomes the same plain value, and so the same sound, on every platform.
        */
        juce::NormalisableRange<float> centredRange (float start, float end, float interval, float centre)
        {
            // Solves p^skew = 0.5 for the centre's proportion p. For 0.25 to 4 with centre 1, p is
            // 0.75 / 3.75 = 0.2 and the skew about 0.431. The centre must lie strictly between
            // start and end, or the logarithms have no usable quotient.
            const float skew = ExactMath::log (0.5f) / ExactMath::log ((centre - start) / (end - start));

            auto fromNormalised = [skew] (float rangeStart, float rangeEnd, float proportion)
            {
                // Computes proportion^(1/skew): 0.5 with skew 0.431 returns to 0.2, hence to the
                // value 1. Zero is left alone because its logarithm is not finite, and it yields
                // the start exactly.
                if (proportion > 0.0f)
                    proportion = ExactMath::exp (ExactMath::log (proportion) / skew);

                return rangeStart + (rangeEnd - rangeStart) * proportion;
            };

            auto toNormalised = [skew] (float rangeStart, float rangeEnd, float value)
            {
                // The clamp keeps a value just outside the range from giving pow a negative base.
                const float proportion = juce::jlimit (0.0f, 1.0f, (value - rangeStart) / (rangeEnd - rangeStart));
                return ExactMath::pow (proportion, skew);
            };

            juce::NormalisableRange<float> range (start, end, fromNormalised, toNormalised);
            range.interval = interval; // snapping by the interval, as without the functions
            range.skew = skew;         // for whoever asks for it; the functions above do the mapping
            return range;
        }

        void addPercentage (Layout& layout, const char* id, const char* name, float defaultValue)
        {
            // The ignored int is the maximum text length a host may ask for.
            const auto attributes = juce::AudioParameterFloatAttributes()
                                        .withStringFromValueFunction ([] (float v, int) { return percentageToText (v); })
                                        .withValueFromStringFunction ([] (const juce::String& t) { return textToNumber (t); });

            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                                     juce::NormalisableRange<float> (0.0f, 100.0f),
                                                                     defaultValue, attributes));
        }

        void addFrequency (Layout& layout, const char* id, const char* name, float defaultValue)
        {
            const auto attributes = juce::AudioParameterFloatAttributes()
                                        .withStringFromValueFunction ([] (float v, int) { return frequencyToText (v); })
                                        .withValueFromStringFunction ([] (const juce::String& t) { return textToFrequency (t); });

            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                                     centredRange (20.0f, 20000.0f, 0.1f, 1000.0f),
                                                                     defaultValue, attributes));
        }
    }

    Layout createLayout (const juce::StringArray& algorithmIds, const juce::StringArray& algorithmNames)
    {
        Layout layout;

        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ID::bypass, 0 }, "BYPASS", false));
        addPercentage (layout, ID::decay, "DECAY", 50.0f);

        const auto levelAttributes = juce::AudioParameterFloatAttributes()
                                         .withStringFromValueFunction ([] (float v, int) { return levelToText (v); })
                                         .withValueFromStringFunction ([] (const juce::String& t) { return textToLevel (t); });
        // The range is about -12.04 to +12.04 dB, with unity gain at the middle of the travel.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ID::level, 0 }, "LEVEL",
                                                                 centredRange (0.25f, 4.0f, 0.001f, 1.0f),
                                                                 defaultLevel, levelAttributes));

        addPercentage (layout, ID::mix, "X-MIX", 50.0f);
        addFrequency (layout, ID::lowPass, "LPF", 20000.0f);
        addFrequency (layout, ID::highPass, "HPF", 20.0f);
        addPercentage (layout, ID::warp, "WARP", 100.0f);
        addPercentage (layout, ID::blendX, "X", 50.0f);
        addPercentage (layout, ID::blendY, "Y", 50.0f);

        const char* slotNames[] = { "ALGORITHM A", "ALGORITHM B", "ALGORITHM C", "ALGORITHM D" };
        const int slotDefaults[] = { 4, 5, 8, 9 }; // SKYNET1, SKYNET2, SHIMDOWN, CLEAN CRUSH

        // The loop index ties identifier, name and default of a slot together, so algorithmIds
        // must hold the four identifiers in slot order A to D.
        for (int k = 0; k < 4; ++k)
            layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { algorithmIds[k], 0 },
                                                                      slotNames[k], algorithmNames, slotDefaults[k]));

        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ID::mixLock, 0 }, "MIX LOCK", false));

        return layout;
    }
}
