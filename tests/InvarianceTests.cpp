// The sound depends on the settings and the sample rate only: never on how the host cuts the audio
// into blocks, and at another sample rate every algorithm keeps its timing in seconds.

#include "EngineHarness.h"
#include "processor/AfxProcessor.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace
{
    /** Renders half a second of a noise burst and its tail with constant settings, cutting the
        audio into blocks of the sizes `nextBlockSize` gives.
    */
    std::vector<float> render (const std::vector<std::pair<const char*, float>>& settings,
                               const std::function<int()>& nextBlockSize)
    {
        constexpr double rate = 48000.0;
        constexpr int total = 24000;

        AfxProcessor processor;
        for (auto& [id, value] : settings)
        {
            auto* parameter = processor.getParameterState().getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // Hosts announce one size and then send blocks of any size up to it, or even larger.
        processor.setPlayConfigDetails (2, 2, rate, 512);
        processor.prepareToPlay (rate, 512);

        std::vector<float> output;
        juce::AudioBuffer<float> buffer (2, 8192);
        juce::MidiBuffer midi;
        juce::Random noise (7);

        for (int done = 0; done < total;)
        {
            const int n = std::min (nextBlockSize(), total - done);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            for (int i = 0; i < n; ++i)
            {
                const float burst = done + i < 2400 ? 0.5f : 0.0f;
                block.setSample (0, i, burst * (noise.nextFloat() - 0.5f));
                block.setSample (1, i, burst * (noise.nextFloat() - 0.5f));
            }

            processor.processBlock (block, midi);

            for (int i = 0; i < n; ++i)
            {
                output.push_back (block.getSample (0, i));
                output.push_back (block.getSample (1, i));
            }
            done += n;
        }

        return output;
    }

    bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }
}

TEST (Invariance, BlockSizesAndSplitsNeverChangeTheOutput)
{
    struct Setting { const char* name; std::vector<std::pair<const char*, float>> values; };
    const Setting settings[] = {
        { "defaults", {} },
        { "reverbs, warped and filtered", { { "algoa", 0 }, { "algob", 1 }, { "algoc", 2 }, { "algod", 3 },
                                            { "srr", 37 }, { "lpf", 2500 }, { "hpf", 300 }, { "dk", 90 } } },
        { "shimmers and skynets", { { "algoa", 4 }, { "algob", 5 }, { "algoc", 6 }, { "algod", 7 }, { "blendx", 20 } } },
    };

    struct Split { const char* name; std::function<std::function<int()>()> make; };
    const auto constant = [] (int n) { return [n] { return std::function<int()> ([n] { return n; }); }; };
    const Split splits[] = {
        { "1", constant (1) },
        { "13", constant (13) },
        { "256", constant (256) },
        { "257", constant (257) },
        { "4096 (larger than prepared)", constant (4096) },
        { "random 1..1024", [] { auto r = std::make_shared<juce::Random> (3); return std::function<int()> ([r] { return 1 + r->nextInt (1024); }); } },
        { "1 and 700 alternating", [] { auto flip = std::make_shared<bool> (false); return std::function<int()> ([flip] { *flip = ! *flip; return *flip ? 1 : 700; }); } },
    };

    for (const auto& setting : settings)
    {
        const auto reference = render (setting.values, constant (512)());

        for (const auto& split : splits)
            EXPECT_TRUE (bitIdentical (reference, render (setting.values, split.make())))
                << setting.name << ", blocks of " << split.name;
    }
}

namespace
{
    /** Seconds from a single click to the first output above -60 dB of the loudest, with one
        algorithm alone and fully wet at the given rate.
    */
    double arrivalTime (int algorithm, float sampleRate)
    {
        EngineHarness h (sampleRate, { algorithm, 11, 11, 11 });
        h.setPlainWetPath (0);
        h.controls.decay = 0.5f;

        const int n = (int) (sampleRate / 2);
        std::vector<float> energy ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const float in = i == 0 ? 1.0f : 0.0f;
            h.engine.process (in, in);
            energy[(size_t) i] = h.engine.outL * h.engine.outL + h.engine.outR * h.engine.outR;
        }

        const float peak = *std::max_element (energy.begin(), energy.end());
        const auto first = std::find_if (energy.begin(), energy.end(), [peak] (float e) { return e > peak * 1.0e-6f; });
        return (double) (first - energy.begin()) / sampleRate;
    }
}

TEST (Invariance, EveryAlgorithmsDelaysAndModulationKeepTheirTimeInSecondsAtEveryRate)
{
    const char* names[] = { "CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2",
                            "SHIMUP1", "SHIMUP2", "SHIMDOWN", "CLEAN CRUSH", "WHITE NOISE", "SILENCE" };

    for (int k = 0; k < AfxEngine::numAlgorithms; ++k)
    {
        EngineHarness reference (48000.0f, { k, 11, 11, 11 });
        const auto& at48 = reference.running (0);
        const auto& slot48 = reference.engine.slotMemories[0];
        const double arrival48 = arrivalTime (k, 48000.0f);

        for (float rate : { 22050.0f, 44100.0f, 96000.0f, 192000.0f })
        {
            SCOPED_TRACE (std::string (names[k]) + " at " + std::to_string ((int) rate));
            const double ratio = rate / 48000.0;

            EngineHarness h (rate, { k, 11, 11, 11 });
            const auto& algo = h.running (0);
            const auto& slot = h.engine.slotMemories[0];
            ASSERT_EQ (algo.getDelayLineCount(), at48.getDelayLineCount());
            ASSERT_EQ (algo.getTapOffsetCount(), at48.getTapOffsetCount());

            // Whole frames, rounded up at each rate: within a frame at 48000 Hz of the scaled length.
            const double frame = std::max (1.0, ratio);
            for (uint32_t i = 0; i < algo.getDelayLineCount(); ++i)
            {
                EXPECT_NEAR (algo.delayLine ((int) i).length, at48.delayLine ((int) i).length * ratio, frame) << "line " << i;
                EXPECT_LT ((uint32_t) algo.delayLine ((int) i).end, slot.bufferSize / 2) << "line " << i;
            }

            for (uint32_t i = 0; i < algo.getTapOffsetCount(); ++i)
                EXPECT_NEAR (algo.tapOffset ((int) i).offset, at48.tapOffset ((int) i).offset * ratio, frame) << "tap " << i;

            // Modulation depths in frames grow with the rate; rates in Hz stay (increments are
            // truncated at each rate).
            for (int m = 0; m < 4; ++m)
            {
                EXPECT_NEAR (slot.sineLfos[m].depth, slot48.sineLfos[m].depth * ratio, 1.0e-5 * slot.sineLfos[m].depth) << "LFO " << m;
                EXPECT_NEAR ((double) slot.sineLfos[m].increment * ratio, (double) slot48.sineLfos[m].increment, frame) << "LFO " << m;
            }

            // A ramp that rises has a negative increment, stored as its two's complement.
            for (int m = 0; m < 2; ++m)
                EXPECT_NEAR ((double) (int32_t) slot.rampLfos[m].increment * ratio, (double) (int32_t) slot48.rampLfos[m].increment, frame) << "ramp " << m;

            // And what comes out: the first sound after a click arrives after the same time.
            EXPECT_NEAR (arrivalTime (k, rate), arrival48, 2.0 / std::min (rate, 48000.0f));
        }
    }
}
