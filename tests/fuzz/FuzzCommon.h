#pragma once

#include "processor/AfxProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

/** Helpers shared by the fuzz targets. A broken property aborts, which libFuzzer reports as a
    crash and saves the input that caused it.
*/
namespace FuzzCommon
{
    inline void require (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "property broken: %s\n", what);
            std::abort();
        }
    }

    /** JUCE's message manager, which the parameter state and the processor expect, for the whole
        run. It is never shut down: libFuzzer ends the process with exit(), and JUCE's shutdown at
        that point would run after JUCE's own static objects are gone.
    */
    inline void initialiseJuceOnce()
    {
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juce);
    }

    /** Every parameter holds a finite plain value inside its range. */
    inline void requireParametersInRange (AfxProcessor& processor)
    {
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const float normalised = ranged->getValue();
            require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f, "normalised value in 0..1");

            const float plain = processor.getParameterState().getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();
            require (std::isfinite (plain) && plain >= range.start && plain <= range.end, "plain value inside its range");
        }
    }
}
