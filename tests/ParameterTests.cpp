/*
 * Checks what a host, a preset and a user typing text see of the processor's parameters: order,
 * ids, names, defaults, ranges and the texts for their values. Each test builds its own
 * AfxProcessor, so no test sees a value that another has set. The tables hold plain values (gain
 * factor, hertz, percent, list index), and the tests reach the 0 to 1 travel through the
 * parameters' own conversions.
 */
#include "processor/AfxProcessor.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
    // The id has to exist: getParameter gives a null pointer for an unknown one, and the result is
    // dereferenced at once.
    juce::RangedAudioParameter& parameter (AfxProcessor& p, const char* id)
    {
        return *p.getParameterState().getParameter (id);
    }

    // Turns typed text into a plain value. getValueForText gives a position from 0 to 1, which is
    // converted back to the parameter's unit, so rounding can move the result slightly and callers
    // compare with a tolerance.
    float parsed (AfxProcessor& p, const char* id, const char* text)
    {
        auto& param = parameter (p, id);
        return param.convertFrom0to1 (param.getValueForText (text));
    }
}

TEST (Parameters, HostSeesFourteenInOrderWithTheirDefaults)
{
    AfxProcessor p;
    struct Row { const char* id; const char* name; float defaultValue; };
    // A row's index is the position at which the host sees the parameter. The default of a choice
    // is its index in the algorithm list, so 4.0 for algoa is SKYNET1.
    const Row rows[] = {
        { "bp", "BYPASS", 0.0f },     { "dk", "DECAY", 50.0f },     { "vol", "LEVEL", 1.4130001068115234f },
        { "mix", "X-MIX", 50.0f },    { "lpf", "LPF", 20000.0f },   { "hpf", "HPF", 20.0f },
        { "srr", "WARP", 100.0f },    { "blendx", "X", 50.0f },     { "blendy", "Y", 50.0f },
        { "algoa", "ALGORITHM A", 4.0f }, { "algob", "ALGORITHM B", 5.0f }, { "algoc", "ALGORITHM C", 8.0f },
        { "algod", "ALGORITHM D", 9.0f }, { "mixlock", "MIX LOCK", 0.0f },
    };

    const auto& params = p.getParameters();
    // Fatal on a mismatch, because the loop below indexes both lists up to 13.
    ASSERT_EQ (params.size(), 14);

    for (int i = 0; i < 14; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), rows[i].id);
        EXPECT_EQ (ranged->getName (100), rows[i].name);
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getLabel(), "");
        EXPECT_EQ (p.getParameterState().getRawParameterValue (rows[i].id)->load(), rows[i].defaultValue) << rows[i].id;
    }

    // Comparing the bits pins the default to one exact float, the one nearest to 1.413.
    uint32_t levelBits = 0;
    std::memcpy (&levelBits, &Parameters::defaultLevel, sizeof (levelBits));
    EXPECT_EQ (levelBits, 0x3FB4DD30u);
    EXPECT_EQ (p.getAlgorithmIds().joinIntoString (","), "algoa,algob,algoc,algod");
    EXPECT_EQ (p.getAlgorithmNames().joinIntoString (","),
               "CELL,ROD,CAN,REVERDOX,SKYNET1,SKYNET2,SHIMUP1,SHIMUP2,SHIMDOWN,CLEAN CRUSH,WHITE NOISE,SILENCE");
}

TEST (Parameters, SkewedRangesPutTheirCentreAtHalfTravel)
{
    AfxProcessor p;
    // Half travel falls on the centre when ((centre - start) / (end - start)) ^ skew is 0.5. For
    // vol the skew is ln 0.5 / ln (0.75 / 3.75) = 0.430677, for lpf it is ln 0.5 / ln (980 /
    // 19980) = 0.229905.
    EXPECT_NEAR (parameter (p, "vol").getNormalisableRange().skew, 0.430677f, 1e-6f);
    EXPECT_NEAR (parameter (p, "lpf").getNormalisableRange().skew, 0.229905f, 1e-6f);
    EXPECT_NEAR (parameter (p, "vol").convertTo0to1 (1.0f), 0.5f, 1e-6f);
    EXPECT_NEAR (parameter (p, "hpf").convertTo0to1 (1000.0f), 0.5f, 1e-6f);
    EXPECT_FALSE (parameter (p, "hpf").getNormalisableRange().symmetricSkew);
}

TEST (Parameters, SkewedRangesMapLikeJucesOwnSkew)
{
    // The ranges do JUCE's skewed mapping with the engine's own functions. Every legal value of
    // the level and the filters takes the same way through the normalised travel and back as in
    // JUCE's own skewed range (whose glibc functions give the correctly rounded values there), and
    // so do normalised values across the travel.
    AfxProcessor p;
    struct Range { const char* id; float start, end, interval, centre; };
    for (auto r : { Range { "vol", 0.25f, 4.0f, 0.001f, 1.0f }, Range { "hpf", 20.0f, 20000.0f, 0.1f, 1000.0f } })
    {
        const auto& ours = parameter (p, r.id).getNormalisableRange();
        juce::NormalisableRange<float> juces (r.start, r.end, r.interval);
        juces.setSkewForCentre (r.centre);
        EXPECT_EQ (ours.skew, juces.skew) << r.id;

        // Mismatches are counted, so a broken mapping gives one failure with a total instead of up
        // to some 200000 messages for hpf.
        int differing = 0;
        for (int k = 0; r.start + r.interval * (float) k <= r.end; ++k)
        {
            // Snapped first, since start + interval * k computed in floats need not be a legal
            // value itself.
            const float v = ours.snapToLegalValue (r.start + r.interval * (float) k);
            const float normalised = ours.convertTo0to1 (v);
            differing += ours.snapToLegalValue (ours.convertFrom0to1 (normalised))
                         != juces.snapToLegalValue (juces.convertFrom0to1 (juces.convertTo0to1 (v))) ? 1 : 0;
        }
        EXPECT_EQ (differing, 0) << r.id;

        for (int i = 0; i <= 10000; ++i)
        {
            const float normalised = (float) i / 10000.0f;
            EXPECT_EQ (ours.snapToLegalValue (ours.convertFrom0to1 (normalised)),
                       juces.snapToLegalValue (juces.convertFrom0to1 (normalised))) << r.id << " " << normalised;
        }
    }
}

TEST (Parameters, TextForms)
{
    AfxProcessor p;
    struct Shown { const char* id; float value; const char* text; };
    // The level is shown as 20 log10 of the gain, so 0.25 gives -12.04 dB. Frequencies change from
    // Hz to kHz at 1000, and 99.96 rounds up to 100.0.
    for (auto c : { Shown { "vol", 0.25f, "-12.04 dB" }, Shown { "vol", 4.0f, "12.04 dB" },
                    Shown { "vol", Parameters::defaultLevel, "3.00 dB" }, Shown { "lpf", 1000.0f, "1.00 kHz" },
                    Shown { "lpf", 999.9f, "999.9 Hz" }, Shown { "hpf", 20.0f, "20.0 Hz" },
                    Shown { "hpf", 20000.0f, "20.00 kHz" }, Shown { "algoa", 11.0f, "SILENCE" },
                    // the percentages with one decimal
                    Shown { "dk", 50.0f, "50.0" }, Shown { "mix", 37.5f, "37.5" }, Shown { "srr", 100.0f, "100.0" },
                    Shown { "blendx", 0.0f, "0.0" }, Shown { "blendy", 66.66f, "66.7" }, Shown { "dk", 99.96f, "100.0" } })
    {
        auto& param = parameter (p, c.id);
        EXPECT_EQ (param.getText (param.convertTo0to1 (c.value), 100), c.text) << c.id << " " << c.value;
    }

    struct Typed { const char* id; const char* text; float value; };
    // Numbers outside the range end at its nearest limit: -100 dB becomes the lowest gain, 0.25.
    // "2.5kHz" without the space is not taken as 2500 and ends at the lower limit, 20. The NaN
    // texts give the start of each range.
    for (auto c : { Typed { "lpf", "2.5 kHz", 2500.0f }, Typed { "lpf", "2.5kHz", 20.0f }, Typed { "hpf", "440", 440.0f },
                    Typed { "vol", "-100 dB", 0.25f }, Typed { "vol", "-140", 0.25f }, Typed { "vol", "0 dB", 1.0f },
                    Typed { "algoc", "SHIMUP2", 7.0f }, Typed { "dk", "33", 33.0f }, Typed { "mix", "37.25 %", 37.25f },
                    Typed { "blendx", "12.345", 12.345f },
                    // JUCE reads these as NaN, which no parameter may take (found by fuzzing)
                    Typed { "lpf", "NANC", 20.0f }, Typed { "hpf", "nan kHz", 20.0f }, Typed { "dk", "nan", 0.0f },
                    Typed { "mix", "-NaN", 0.0f }, Typed { "srr", "NAN", 0.0f } })
        EXPECT_NEAR (parsed (p, c.id, c.text), c.value, 1e-3f) << c.id << " '" << c.text << "'";
}

TEST (Parameters, ChoiceRestoredWithElevenSelectsSilence)
{
    AfxProcessor p;
    auto& choice = parameter (p, "algob");
    // With twelve entries the last index, 11, lies at 11 / 11 = 1.0, the very end of the travel.
    choice.setValueNotifyingHost (choice.convertTo0to1 (11.0f));
    EXPECT_EQ (choice.getCurrentValueAsText(), "SILENCE");
    // The letters count from 0, so 1 is algob. No block is processed in between: the target has to
    // follow the parameter change itself.
    EXPECT_EQ (p.getTargetAlgorithm (1), 11);
}
