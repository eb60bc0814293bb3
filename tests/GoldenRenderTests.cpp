// Bit-exact fingerprints of rendered audio. The sound is fixed sample by sample, so any change to
// these hashes is a change of sound: an optimisation must leave every one of them untouched.
//
// To record new fingerprints after an intended change of sound:
//   QUORVELLE_UPDATE_GOLDEN=1 build/tests/quorvelle_tests --gtest_filter='GoldenRender*'

#include "ProcessorHarness.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>

namespace
{
    struct Step
    {
        int atBlock;         // applied before this block
        const char* id;
        float value;
    };

    struct GoldenCase
    {
        std::string name;
        double rate;
        std::vector<std::pair<const char*, float>> settings;
        std::vector<Step> steps;
    };

    /** A second of test signal: a noise burst, a decaying tone and a click, then silence. */
    float testInput (int channel, int i, double rate)
    {
        const double t = i / rate;
        uint32_t h = (uint32_t) i * 2654435761u + (uint32_t) channel * 40503u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        const float noise = (float) (h & 0xFFFF) / 32768.0f - 1.0f;

        float v = 0.0f;
        if (t < 0.05)
            v += 0.5f * noise;
        if (t >= 0.1 && t < 0.4)
            v += 0.4f * (float) (std::sin (2.0 * 3.141592653589793 * (channel == 0 ? 440.0 : 660.0) * t) * std::exp (-(t - 0.1) * 8.0));
        if (i == (int) (0.45 * rate))
            v += 0.9f;
        return v;
    }

    uint64_t render (const GoldenCase& c)
    {
        AfxProcessor p;
        for (auto& [id, value] : c.settings)
        {
            auto* param = p.getParameterState().getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        const int block = 512;
        p.prepareToPlay (c.rate, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const int total = (int) c.rate;
        uint64_t hash = 1469598103934665603ull; // FNV-1a over the output's bit patterns

        for (int pos = 0, blockIndex = 0; pos < total; pos += block, ++blockIndex)
        {
            for (auto& s : c.steps)
                if (s.atBlock == blockIndex)
                {
                    auto* param = p.getParameterState().getParameter (s.id);
                    param->setValueNotifyingHost (param->convertTo0to1 (s.value));
                }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, testInput (ch, pos + i, c.rate));

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    uint32_t bits;
                    const float v = buffer.getSample (ch, i);
                    std::memcpy (&bits, &v, sizeof (bits));
                    for (int b = 0; b < 4; ++b)
                    {
                        hash ^= (bits >> (8 * b)) & 0xFFu;
                        hash *= 1099511628211ull;
                    }
                }
        }
        return hash;
    }

    std::vector<GoldenCase> goldenCases()
    {
        std::vector<GoldenCase> cases;
        const char* names[] = { "CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2",
                                "SHIMUP1", "SHIMUP2", "SHIMDOWN", "CLEAN_CRUSH", "WHITE_NOISE", "SILENCE" };

        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const auto at = "@" + std::to_string ((int) rate);

            // Each algorithm alone in slot A (the pad's top-left corner), fully wet.
            for (int k = 0; k < 12; ++k)
                for (float decay : { 0.0f, 50.0f, 100.0f })
                    cases.push_back ({ std::string (names[k]) + "/dk" + std::to_string ((int) decay) + at, rate,
                                       { { "algoa", (float) k }, { "algob", 11.0f }, { "algoc", 11.0f }, { "algod", 11.0f },
                                         { "blendx", 0.0f }, { "blendy", 100.0f }, { "mix", 100.0f }, { "dk", decay } }, {} });

            cases.push_back ({ "defaults" + at, rate, {}, {} });
            cases.push_back ({ "warp30-filters" + at, rate, { { "srr", 30.0f }, { "lpf", 3500.0f }, { "hpf", 180.0f }, { "vol", 2.0f } }, {} });
            cases.push_back ({ "bypass-on-off" + at, rate, {}, { { 20, "bp", 1.0f }, { 40, "bp", 0.0f } } });
            cases.push_back ({ "switch-mid-render" + at, rate, {}, { { 30, "algob", 3.0f }, { 31, "algoc", 0.0f }, { 60, "algoa", 1.0f } } });
        }
        return cases;
    }

    juce::File goldenFile() { return juce::File (QUORVELLE_TEST_DATA).getChildFile ("golden_hashes.txt"); }
}

TEST (GoldenRender, EveryCaseMatchesItsRecordedFingerprint)
{
    std::map<std::string, std::string> recorded;
    juce::StringArray lines;
    lines.addLines (goldenFile().loadFileAsString());
    for (auto& line : lines)
    {
        if (line.contains (" "))
            recorded[line.upToFirstOccurrenceOf (" ", false, false).toStdString()] = line.fromFirstOccurrenceOf (" ", false, false).trim().toStdString();
    }

    const bool update = juce::SystemStats::getEnvironmentVariable ("QUORVELLE_UPDATE_GOLDEN", {}).isNotEmpty();
    juce::StringArray updated;

    for (const auto& c : goldenCases())
    {
        const auto hash = juce::String::toHexString ((juce::int64) render (c)).paddedLeft ('0', 16).toStdString();
        updated.add (juce::String (c.name) + " " + hash);
        if (! update)
        {
            EXPECT_EQ (recorded[c.name], hash) << c.name;
        }
    }

    if (update)
        goldenFile().replaceWithText (updated.joinIntoString ("\n") + "\n");
}
