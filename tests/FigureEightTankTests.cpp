// The figure-eight tank reverb and the two shimmers built on it.

#include "EngineHarness.h"

#include "engine/algorithms/AlgoShim2.h"
#include "engine/algorithms/AlgoShimdown.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int skynet1 = 4, shimUp2 = 7, shimDown = 8, silence = 11;
    constexpr double pi = 3.14159265358979323846;

    /** One algorithm running alone in slot A of a freshly prepared engine, driven tick by tick. */
    struct Solo
    {
        Solo (int algorithm, float rate, float decay)
            : h (rate, { algorithm, silence, silence, silence })
        {
            h.controls.decay = decay;
        }

        void tick (float inL, float inR)
        {
            algo.process (inL, inR);
            left.push_back (slot.outL);
            right.push_back (slot.outR);
        }

        EngineHarness h;
        AbstractAlgo& algo = h.running (0);
        SlotMemory& slot = h.engine.slotMemories[0];
        std::vector<float> left, right;
    };

    /** A small deterministic noise source in -0.5..0.5. */
    struct Noise
    {
        uint32_t state = 12345;
        float next() { state = state * 1664525u + 1013904223u; return (float) (state >> 8) / 16777216.0f - 0.5f; }
    };

    /** Magnitude of the Hann-windowed signal at frequency f. */
    double magnitudeAt (const std::vector<float>& x, double f, double rate)
    {
        const double w = 2.0 * pi * f / rate;
        const double coefficient = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        const auto n = x.size();

        for (size_t i = 0; i < n; ++i)
        {
            const double window = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) (n - 1));
            const double s0 = x[i] * window + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }

        return std::sqrt (s1 * s1 + s2 * s2 - coefficient * s1 * s2);
    }

    /** Root of the summed squared magnitudes over a band: robust against the tank's dense peaks
        and notches, which make a single frequency's level a matter of luck.
    */
    double bandLevel (const std::vector<float>& x, double centre, double rate)
    {
        double sum = 0.0;
        for (double f = centre - 30.0; f <= centre + 30.0; f += 1.0)
            sum += std::pow (magnitudeAt (x, f, rate), 2.0);
        return std::sqrt (sum);
    }

    double dominantFrequency (const std::vector<float>& x, double rate, double low, double high, double step)
    {
        double best = low, bestMagnitude = -1.0;
        for (double f = low; f <= high; f += step)
        {
            const double m = magnitudeAt (x, f, rate);
            if (m > bestMagnitude)
            {
                bestMagnitude = m;
                best = f;
            }
        }
        return best;
    }

    double rms (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / (double) (to - from));
    }

    float shiftedUp (AbstractAlgo& a)    { return static_cast<AlgoShim2&> (a).getShifted (0); }
    float shiftedDown (AbstractAlgo& a)  { return static_cast<AlgoShimdown&> (a).getShifted (0); }
}

TEST (FigureEightReverbs, MemoryAndGeometryScaleWithTheRate)
{
    struct Case { int algorithm; uint32_t framesAt48k; uint32_t lines; int32_t rightShortening[4]; };
    const Case cases[] = { { skynet1, 46720, 8, { 25, 31, 38, 44 } },
                           { shimUp2, 51841, 9, { 35, 41, 48, 54 } },
                           { shimDown, 51841, 9, { 35, 41, 48, 64 } } };

    for (const auto& c : cases)
    {
        Solo base (c.algorithm, 48000.0f, 0.5f);
        Solo doubled (c.algorithm, 96000.0f, 0.5f);
        EXPECT_EQ (base.algo.getMemoryFrames(), c.framesAt48k) << c.algorithm;
        EXPECT_EQ (base.algo.getDelayLineCount(), c.lines);
        EXPECT_EQ (doubled.algo.getMemoryFrames(), 2u * (c.framesAt48k - c.lines) + c.lines);

        for (uint32_t i = 0; i < c.lines; ++i)
            EXPECT_EQ (doubled.algo.delayLine ((int) i).length, 2 * base.algo.delayLine ((int) i).length) << i;

        ASSERT_EQ (base.algo.getTapOffsetCount(), 5u);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (base.algo.tapOffset (k).offset, c.rightShortening[k]) << c.algorithm << " T" << k;
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (doubled.algo.tapOffset (k).offset, 2 * base.algo.tapOffset (k).offset);
        EXPECT_EQ (base.algo.tapOffset (4).offset, 138);
    }
}

TEST (FigureEightReverbs, ShimmerGrainTimeIsTheSameAtEveryRate)
{
    struct Case { int algorithm; double grainSeconds; bool rising; };
    for (auto c : { Case { shimUp2, 4096.0 / 48000.0, false }, Case { shimDown, 8192.0 / 48000.0, true } })
        for (float rate : { 48000.0f, 96000.0f })
        {
            Solo s (c.algorithm, rate, 0.5f);
            std::vector<int> wraps;
            s.tick (0.0f, 0.0f); // the ramp's value is fresh only after its first step
            float previous = s.slot.rampLfos[0].value;

            for (int t = 0; t < (int) (rate * 0.6f); ++t)
            {
                s.tick (0.0f, 0.0f);
                const float value = s.slot.rampLfos[0].value;
                if (std::abs (value - previous) > 2048.0f)
                    wraps.push_back (t);
                else
                    ASSERT_EQ (value > previous, c.rising) << t;
                previous = value;
            }

            ASSERT_GE (wraps.size(), 3u);
            for (size_t i = 1; i < wraps.size(); ++i)
                EXPECT_NEAR ((wraps[i] - wraps[i - 1]) / (double) rate, c.grainSeconds, 2.0 / rate) << c.algorithm << " at " << rate;
        }
}

TEST (FigureEightReverbs, ShimmersMoveASineByAnOctaveAndTheReverbDoesNot)
{
    // Each grain restarts the read 4096 frames (at 48 kHz) away; at a frequency with a whole number
    // of cycles in that span the grains join in phase, so the shifted peak sits exactly an octave
    // away instead of between the grain-rate sidebands.
    struct Case { int algorithm; double factor; float (*shifted) (AbstractAlgo&); };
    const double f0 = 38.0 * 48000.0 / 4096.0; // 445.3 Hz

    for (auto c : { Case { shimUp2, 2.0, shiftedUp }, Case { shimDown, 0.5, shiftedDown }, Case { skynet1, 2.0, nullptr } })
        for (float rate : { 48000.0f, 96000.0f })
        {
            Solo s (c.algorithm, rate, 0.5f);
            std::vector<float> shifted;
            const int settle = (int) (rate * 0.5f);
            const int measured = (int) (rate * 0.5f);

            for (int t = 0; t < settle + measured; ++t)
            {
                const float x = 0.5f * (float) std::sin (2.0 * pi * f0 * t / rate);
                s.tick (x, x);
                if (t >= settle && c.shifted != nullptr)
                    shifted.push_back (c.shifted (s.algo));
            }

            const std::vector<float> out (s.left.begin() + settle, s.left.end());
            const double atShift = bandLevel (out, f0 * c.factor, rate);
            const double atDry = bandLevel (out, f0, rate);

            if (c.shifted == nullptr)
            {
                EXPECT_LT (atShift, 0.01 * atDry) << "a linear tank makes no new pitches";
                continue;
            }

            EXPECT_NEAR (dominantFrequency (shifted, rate, 50.0, 2000.0, 2.0), f0 * c.factor, 3.0) << c.algorithm << " at " << rate;
            EXPECT_GT (atShift, 0.25 * atDry) << c.algorithm << " at " << rate;
        }
}

TEST (FigureEightReverbs, SkynetTailHoldsAtFullDecayAndDiesAtNone)
{
    struct Case { float decay; double minRatio, maxRatio; };
    for (auto c : { Case { 1.0f, 0.25, 1.0 }, Case { 0.0f, 0.0, 1.0e-4 } })
    {
        Solo s (skynet1, 48000.0f, c.decay);
        Noise noise;
        for (int t = 0; t < 48000 * 10; ++t)
        {
            const float x = t < 2400 ? noise.next() : 0.0f;
            s.tick (x, x);
        }

        const double early = rms (s.left, 48000, 96000);
        const double late = rms (s.left, 9 * 48000, 10 * 48000);
        ASSERT_GT (early, 1.0e-3);
        EXPECT_GE (late / early, c.minRatio) << "decay " << c.decay;
        EXPECT_LE (late / early, c.maxRatio) << "decay " << c.decay;
    }
}

TEST (FigureEightReverbs, ChannelsDifferOnlyByTheShorterRightAllpassesAndTheirLfos)
{
    // With the same input on both channels, the first place where the channels part is the echo of
    // the right's first input allpass: 179 frames less its shortening.
    struct Case { int algorithm; int shortenedEcho; };
    for (auto c : { Case { skynet1, 179 - 25 }, Case { shimUp2, 179 - 35 }, Case { shimDown, 179 - 35 } })
    {
        const auto firstDifference = [&c] (bool alignLfos)
        {
            Solo s (c.algorithm, 48000.0f, 0.7f);
            if (alignLfos)
            {
                s.slot.sineLfos[2].phaseOffset = s.slot.sineLfos[0].phaseOffset;
                s.slot.sineLfos[3].phaseOffset = s.slot.sineLfos[1].phaseOffset;
            }

            for (int t = 0; t < 400; ++t)
            {
                s.tick (t == 0 ? 1.0f : 0.0f, t == 0 ? 1.0f : 0.0f);
                for (uint32_t i = 0; i < s.slot.bufferSize; i += 2)
                    if (s.slot.buffer[i] != s.slot.buffer[i + 1])
                        return t;
                if (s.left.back() != s.right.back())
                    return t;
            }
            return -1;
        };

        EXPECT_EQ (firstDifference (true), c.shortenedEcho) << c.algorithm;
        const int withOwnLfos = firstDifference (false);
        EXPECT_GT (withOwnLfos, 0) << c.algorithm;
        EXPECT_LT (withOwnLfos, c.shortenedEcho) << c.algorithm;

        // The channels never meet: sound on the left alone leaves the right silent.
        Solo s (c.algorithm, 48000.0f, 1.0f);
        Noise noise;
        for (int t = 0; t < 48000; ++t)
            s.tick (t < 4800 ? noise.next() : 0.0f, 0.0f);
        EXPECT_GT (rms (s.left, 24000, 48000), 1.0e-3);
        EXPECT_EQ (rms (s.right, 0, 48000), 0.0) << c.algorithm;
    }
}

TEST (FigureEightReverbs, SilenceStaysSilentAndSoundStaysFiniteAtTheExtremeRates)
{
    for (int algorithm : { skynet1, shimUp2, shimDown })
        for (float rate : { 22050.0f, 192000.0f })
        {
            Solo s (algorithm, rate, 1.0f);
            const int second = (int) rate;
            for (int t = 0; t < second; ++t)
                s.tick (0.0f, 0.0f);
            EXPECT_EQ (rms (s.left, 0, (size_t) second) + rms (s.right, 0, (size_t) second), 0.0);

            Noise noise;
            for (int t = 0; t < 4 * second; ++t)
                s.tick (t < second / 4 ? noise.next() : 0.0f, t < second / 4 ? noise.next() : 0.0f);

            EXPECT_TRUE (allFinite (s.left) && allFinite (s.right)) << algorithm << " at " << rate;
            EXPECT_GT (rms (s.left, 4 * (size_t) second, 5 * (size_t) second), 1.0e-3) << algorithm << " at " << rate;
        }
}

TEST (FigureEightReverbs, OutputIsExactToTheBit)
{
    // Pins the exact float sound at a rate whose ratio is not a whole number (rounded-up lengths,
    // fractional grain crossfades). The values were checked against a separate plain implementation
    // of the same steps; any reordering of the arithmetic changes them. The shimmers' grain phase
    // starts from the ramp offset that the engine's measuring pass leaves in slot 0 (the one
    // up-shifter that sets it, SHIMUP1, is measured before them).
    struct Case { int algorithm; float expected[6]; };
    const Case cases[] = {
        { skynet1, { -0x1.6f8fb4p-4f, -0x1.1cfe3p-6f, -0x1.c7454cp-4f, 0x1.2d9b98p-4f, -0x1.73cc78p-5f, -0x1.92af2cp-5f } },
        { shimUp2, { -0x1.6b54f6p-4f, 0x1.0a97c8p-5f, 0x1.cb69d4p-7f, 0x1.062804p-4f, 0x1.b89e16p-9f, -0x1.df0b2ap-6f } },
        { shimDown, { -0x1.c7b0a8p-5f, 0x1.c02a0ap-9f, -0x1.0158p-6f, 0x1.6d6928p-5f, 0x1.716eb2p-9f, 0x1.176fc2p-7f } },
    };

    for (const auto& c : cases)
    {
        Solo s (c.algorithm, 44100.0f, 0.8f);
        Noise noise;
        for (int t = 0; t <= 60000; ++t)
        {
            const float inL = t < 4410 ? noise.next() : 0.0f;
            const float inR = t < 4410 ? noise.next() : 0.0f;
            s.tick (inL, inR);
        }

        const int ticks[] = { 20000, 40000, 60000 };
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (s.left[(size_t) ticks[i]], c.expected[2 * i]) << c.algorithm << " tick " << ticks[i] << std::hexfloat << " " << s.left[(size_t) ticks[i]];
            EXPECT_EQ (s.right[(size_t) ticks[i]], c.expected[2 * i + 1]) << c.algorithm << " tick " << ticks[i] << std::hexfloat << " " << s.right[(size_t) ticks[i]];
        }
    }
}
