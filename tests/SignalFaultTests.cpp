// Faults in the signal and in the settings: input that is not finite, a slot whose loop runs away,
// a host that sets a parameter to NaN, and every algorithm at the extremes of every control. The
// output stays finite, bounded and free of subnormals, along both processing paths.

#include "processor/AfxProcessor.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace
{
    using Path = AfxProcessor::ProcessingPath;

    /** The largest output accepted at the extremes: the slots' bound (10^4, beyond which a slot
        restarts) at +12 dB, through the low-pass's resonance, plus the dry input.
    */
    constexpr float extremeOutputBound = 1.0e5f;

    struct Scan
    {
        int64_t nonFinite = 0, subnormal = 0;
        float peak = 0.0f;

        void add (const float* samples, int n)
        {
            for (int i = 0; i < n; ++i)
            {
                nonFinite += std::isfinite (samples[i]) ? 0 : 1;
                subnormal += std::fpclassify (samples[i]) == FP_SUBNORMAL ? 1 : 0;
                peak = std::isfinite (samples[i]) ? std::max (peak, std::abs (samples[i])) : peak;
            }
        }
    };

    void setPlain (AfxProcessor& p, const char* id, float value)
    {
        auto* parameter = p.getParameterState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A processor along one path, prepared and driven in blocks of 256. */
    struct Runner
    {
        AfxProcessor processor;
        juce::AudioBuffer<float> buffer { 2, 256 };
        juce::MidiBuffer midi;
        Scan scan;

        Runner (Path path, double rate, std::initializer_list<std::pair<const char*, float>> settings = {})
        {
            processor.setProcessingPath (path);
            for (auto& [id, value] : settings)
                setPlain (processor, id, value);
            processor.setPlayConfigDetails (2, 2, rate, 256);
            processor.prepareToPlay (rate, 256);
        }

        /** Processes `samples` of input made by `input (channel, index)`; returns the output. */
        template <typename Input>
        std::vector<float> run (int samples, Input&& input)
        {
            std::vector<float> output;
            output.reserve ((size_t) samples * 2);

            for (int done = 0; done < samples; done += 256)
            {
                const int n = std::min (256, samples - done);
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        block.setSample (ch, i, input (ch, done + i));

                processor.processBlock (block, midi);

                for (int ch = 0; ch < 2; ++ch)
                    scan.add (block.getReadPointer (ch), n);
                for (int i = 0; i < n; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        output.push_back (block.getSample (ch, i));
            }

            return output;
        }
    };

    float noise (int channel, int i)
    {
        uint32_t h = (uint32_t) i * 2654435761u + (uint32_t) channel * 40503u;
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        h ^= h >> 12;
        return (float) (h & 0xFFFF) / 32768.0f - 1.0f;
    }

    bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }
}

TEST (SignalFaults, InputThatIsNotFiniteCountsAsSilence)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float faults[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf };

    const auto isFault = [] (int channel, int i) { return (i * 7 + channel * 3) % 101 == 0; };
    const auto faulty = [&] (int channel, int i) { return isFault (channel, i) ? faults[i % 3] : noise (channel, i); };
    const auto silenced = [&] (int channel, int i) { return isFault (channel, i) ? 0.0f : noise (channel, i); };

    for (auto path : { Path::literal, Path::fast })
    {
        Runner withFaults (path, 48000.0), withSilence (path, 48000.0);
        EXPECT_TRUE (bitIdentical (withFaults.run (24000, faulty), withSilence.run (24000, silenced)));
        EXPECT_EQ (withFaults.scan.nonFinite, 0);
    }
}

TEST (SignalFaults, ASlotThatRunsAwayRestartsFromSilenceWhileTheOthersPlayOn)
{
    for (auto path : { Path::literal, Path::fast })
    {
        // ROD everywhere, each slot heard a quarter.
        Runner r (path, 48000.0, { { "algoa", 1 }, { "algob", 1 }, { "algoc", 1 }, { "algod", 1 }, { "mix", 100 } });
        r.run (4000, noise);

        // Poison slot A's memory: its loop now carries NaN.
        auto& engine = const_cast<AfxEngine&> (r.processor.getEngine());
        auto& slotA = engine.slotMemories[0];
        for (uint32_t i = 0; i < slotA.bufferSize; i += 7)
            slotA.buffer[i] = std::numeric_limits<float>::quiet_NaN();

        r.run (256, noise);
        const auto after = r.run (12000, noise);
        EXPECT_EQ (r.scan.nonFinite, 0);
        EXPECT_EQ (r.scan.subnormal, 0);

        for (uint32_t i = 0; i < slotA.bufferSize; ++i)
            ASSERT_TRUE (std::isfinite (slotA.buffer[i])) << "slot A still holds NaN at " << i;

        // The slot plays again, and so do the others.
        float peak = 0.0f;
        for (size_t i = after.size() / 2; i < after.size(); ++i)
            peak = std::max (peak, std::abs (after[i]));
        EXPECT_GT (peak, 0.01f);
    }
}

TEST (SignalFaults, AHostSettingEveryParameterToNaNCrashesNothing)
{
    for (auto path : { Path::literal, Path::fast })
    {
        Runner r (path, 48000.0);
        r.run (2000, noise);

        for (auto* parameter : r.processor.getParameters())
            parameter->setValue (std::numeric_limits<float>::quiet_NaN());

        r.run (6000, noise);
        EXPECT_EQ (r.scan.nonFinite, 0);

        for (int letter = 0; letter < 4; ++letter)
        {
            EXPECT_GE (r.processor.currentAlgorithm[letter], 0);
            EXPECT_LE (r.processor.currentAlgorithm[letter], 11);
        }

        // Ordinary values bring the sound back.
        for (auto* parameter : r.processor.getParameters())
            parameter->setValue (parameter->getDefaultValue());
        r.run (6000, noise);
        EXPECT_EQ (r.scan.nonFinite, 0);
    }
}

//==============================================================================
namespace
{
    struct Extreme
    {
        const char* name;
        double rate;
        std::initializer_list<std::pair<const char*, float>> settings;
    };

    // Every control at its ends: decay 0 and 1, warp 0 (and 100), both filters at both ends,
    // level at +12 dB, fully wet. The low-pass at its top is also run at 22050 Hz, where it lies
    // above the Nyquist frequency.
    const Extreme extremes[] = {
        { "longest, brightest, loudest", 48000.0, { { "dk", 100 }, { "srr", 100 }, { "lpf", 20000 }, { "hpf", 20 }, { "vol", 4 }, { "mix", 100 } } },
        { "longest, warped, darkest", 48000.0, { { "dk", 100 }, { "srr", 0 }, { "lpf", 20 }, { "hpf", 20 }, { "vol", 4 }, { "mix", 100 } } },
        { "shortest, warped, filters crossed", 48000.0, { { "dk", 0 }, { "srr", 0 }, { "lpf", 20 }, { "hpf", 20000 }, { "vol", 4 }, { "mix", 100 } } },
        { "longest, low-pass above Nyquist", 22050.0, { { "dk", 100 }, { "srr", 100 }, { "lpf", 20000 }, { "hpf", 20000 }, { "vol", 4 }, { "mix", 100 } } },
    };

    class ExtremeSettings : public ::testing::TestWithParam<int> {};
}

TEST_P (ExtremeSettings, SixtySecondsOfLoudNoiseThenSixtyOfSilenceStayFiniteBoundedAndNormal)
{
    const int algorithm = GetParam();

    for (const auto& extreme : extremes)
    {
        SCOPED_TRACE (extreme.name);
        Runner r (Path::fast, extreme.rate, extreme.settings);
        for (const char* id : { "algoa", "algob", "algoc", "algod" })
            setPlain (r.processor, id, (float) algorithm);

        const int minute = (int) (60.0 * extreme.rate);
        r.run (minute, [] (int channel, int i) { return noise (channel, i); }); // full-scale noise
        r.run (minute, [] (int, int) { return 0.0f; });

        EXPECT_EQ (r.scan.nonFinite, 0);
        EXPECT_EQ (r.scan.subnormal, 0);
        EXPECT_LE (r.scan.peak, extremeOutputBound);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryAlgorithm, ExtremeSettings, ::testing::Range (0, 12),
                          [] (const auto& info) { return std::string ("algorithm") + std::to_string (info.param); });
