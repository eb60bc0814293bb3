// The reverbs built on a ring of four modulated allpass-and-delay stages: SKYNET2 and SHIMUP1.

#include "EngineHarness.h"

#include "engine/algorithms/AlgoShimnew.h"
#include "engine/algorithms/AlgoSkynet2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr int skynet2 = 5;
    constexpr int shimnew = 6;
    constexpr int silence = 11;
    constexpr double pi = 3.14159265358979323846;

    struct ClassFigures
    {
        int algorithm;
        uint32_t memoryFrames48k;
        int rightShorteningTaps[4];        // tap indices of the shorter right-hand input allpasses
        std::vector<float> lineLengths;    // at 48000 Hz, in the order that lays out the slot buffer
    };

    const ClassFigures skynet2Figures { skynet2, 40983, { 3, 4, 5, 6 },
                                        { 216, 325, 487, 650, 1727, 1873, 2170, 1721, 2578, 1885,
                                          2898, 2022, 145, 145, 145, 145, 5828, 5204, 4290, 6509 } };
    const ClassFigures shimnewFigures { shimnew, 30311, { 0, 1, 2, 3 },
                                        { 449, 471, 619, 801, 1463, 115, 1463, 169, 1170,
                                          414, 1463, 640, 2799, 2485, 2673, 2859, 5120, 5120 } };
    const ClassFigures* const bothClasses[] = { &skynet2Figures, &shimnewFigures };

    /** One algorithm in slot A of an otherwise silent engine, stepped directly (no clock, no mix). */
    struct Solo
    {
        EngineHarness h;
        AbstractAlgo& algo;
        const SlotMemory& slot;

        Solo (int algorithm, float rate, float decay)
            : h (rate, { algorithm, silence, silence, silence }), algo (h.running (0)), slot (h.engine.slotMemories[0])
        {
            h.controls.decay = decay;
        }

        void tick (float l, float r) { algo.process (l, r); }
    };

    /** An instance whose right channel can be given exactly the left channel's path. */
    template <typename Algo>
    struct ChannelProbe : Algo
    {
        void giveRightTheLeftPath (const int (&shorteningTaps)[4])
        {
            for (int k : shorteningTaps)
                this->tapOffsets[k]->offset = 0;

            auto& lfos = this->slot().sineLfos;
            lfos[2] = lfos[0];
            lfos[3] = lfos[1];
        }
    };

    /** Energy of `x` at frequency f (a single DFT bin by Goertzel's recurrence), per sample. */
    double powerAt (const std::vector<float>& x, double rate, double f)
    {
        const double c = 2.0 * std::cos (2.0 * pi * f / rate);
        double s1 = 0.0, s2 = 0.0;
        for (float v : x)
        {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return (s1 * s1 + s2 * s2 - c * s1 * s2) / ((double) x.size() * (double) x.size());
    }

    /** The strongest frequency of `x` between lo and hi, scanned in steps of `step` Hz. */
    double dominantFrequency (const std::vector<float>& x, double rate, double lo, double hi, double step)
    {
        double best = lo, bestPower = -1.0;
        for (double f = lo; f <= hi; f += step)
            if (const double p = powerAt (x, rate, f); p > bestPower)
            {
                best = f;
                bestPower = p;
            }
        return best;
    }

    double meanSquare (const std::vector<float>& x)
    {
        double sum = 0.0;
        for (float v : x)
            sum += (double) v * v;
        return sum / (double) x.size();
    }

    /** A repeatable noise source in [-1, 1). */
    struct Noise
    {
        uint32_t state = 1;

        float next()
        {
            state = state * 1664525u + 1013904223u;
            return (float) (state >> 8) / 8388608.0f - 1.0f;
        }
    };

    /** Runs a mono burst and a second of its tail through a fresh instance, optionally with the
        right channel given the left channel's path; returns how many samples differ between L and R.
    */
    template <typename Algo>
    int countSamplesWhereChannelsDiffer (const ClassFigures& figures, bool rightGivenLeftPath)
    {
        EngineHarness h (48000.0f, { silence, silence, silence, silence });
        h.controls.decay = 0.7f;
        ChannelProbe<Algo> algo;
        algo.prepare (&h.engine, h.engine.slotMemories, 0, &h.controls);
        if (rightGivenLeftPath)
            algo.giveRightTheLeftPath (figures.rightShorteningTaps);

        const auto& slot = h.engine.slotMemories[0];
        Noise noise;
        int differing = 0;
        for (int t = 0; t < 48000; ++t)
        {
            const float x = t < 4800 ? noise.next() : 0.0f;
            algo.process (x, x);
            differing += slot.outL != slot.outR ? 1 : 0;
        }
        return differing;
    }
}

TEST (FourStageRingReverbs, MemoryLayoutAt48kAndDoubledAt96k)
{
    for (const auto* figures : bothClasses)
    {
        const auto& c = *figures;
        Solo at48 (c.algorithm, 48000.0f, 0.0f);
        Solo at96 (c.algorithm, 96000.0f, 0.0f);
        const auto& a = at48.algo;
        const auto& b = at96.algo;
        EXPECT_EQ (a.getMemoryFrames(), c.memoryFrames48k) << c.algorithm;
        ASSERT_EQ (a.getDelayLineCount(), c.lineLengths.size()) << c.algorithm;

        for (uint32_t i = 0; i < a.getDelayLineCount(); ++i)
        {
            EXPECT_EQ ((float) a.delayLine ((int) i).length, c.lineLengths[i]) << c.algorithm << " D" << i;
            EXPECT_EQ (b.delayLine ((int) i).length, 2 * a.delayLine ((int) i).length) << c.algorithm << " D" << i;
        }
        for (uint32_t i = 0; i < a.getTapOffsetCount(); ++i)
            EXPECT_EQ (b.tapOffset ((int) i).offset, 2 * a.tapOffset ((int) i).offset) << c.algorithm << " T" << i;

        EXPECT_EQ (b.getMemoryFrames(), 2 * c.memoryFrames48k - a.getDelayLineCount()) << c.algorithm;
    }
}

TEST (Shimnew, GrainsLast85MillisecondsAtEveryRate)
{
    for (float rate : { 48000.0f, 96000.0f })
    {
        Solo solo (shimnew, rate, 0.5f);
        const auto& ramps = solo.slot.rampLfos;

        std::vector<int> wraps;
        for (int t = 0; t < (int) (rate * 0.4f); ++t)
        {
            const float before = ramps[0].value;
            solo.tick (0.0f, 0.0f);
            if (t == 0) // in a fresh slot the two shifters run half a grain apart
                EXPECT_NEAR (std::fmod (ramps[0].value - ramps[1].value + 4096.0f, 4096.0f), 2048.0f, 0.01f) << rate;
            else if (ramps[0].value > before)
                wraps.push_back (t);
        }

        ASSERT_GE (wraps.size(), 3u) << rate;
        for (size_t i = 1; i < wraps.size(); ++i)
            EXPECT_NEAR ((wraps[i] - wraps[i - 1]) / rate, 4096.0 / 48000.0, 1.0 / rate) << rate;
    }
}

TEST (Shimnew, ShiftsASineUpOneAndTwoOctaves)
{
    constexpr double f0 = 750.0;

    for (float rate : { 48000.0f, 96000.0f })
    {
        Solo solo (shimnew, rate, 0.5f);
        const int32_t firstShifterOutput = solo.algo.delayLine (17).start; // the second shifter's input

        std::vector<float> shifted, out;
        const int settle = (int) (rate * 0.5f);
        const int length = (int) (rate * 1.0f);
        for (int t = 0; t < settle + length; ++t)
        {
            const float x = 0.5f * (float) std::sin (2.0 * pi * f0 * t / rate);
            solo.tick (x, x);
            if (t >= settle)
            {
                shifted.push_back (solo.h.engine.slotMemories[0].left (firstShifterOutput));
                out.push_back (solo.slot.outL);
            }
        }

        EXPECT_NEAR (dominantFrequency (shifted, rate, 100.0, 8000.0, 5.0), 2.0 * f0, 5.0) << rate;

        // Besides the input's own frequency the output carries both octaves, and nothing in between.
        const double between = powerAt (out, rate, 3.0 * f0);
        EXPECT_GT (powerAt (out, rate, 2.0 * f0), 100.0 * between) << rate;
        EXPECT_GT (powerAt (out, rate, 4.0 * f0), 100.0 * between) << rate;
    }
}

TEST (FourStageRingReverbs, TailAtFullDecay)
{
    // SKYNET2's stage filters keep its ring below unity gain, most nearly so around 480 Hz, so even a
    // tone there keeps dying away (slowly: about 3.5 dB per 5 s); SHIMUP1's ring has no damping and
    // holds it.
    struct Case { int algorithm; float rate; bool diesAway; };
    for (auto c : { Case { skynet2, 48000.0f, true }, Case { skynet2, 192000.0f, true }, Case { shimnew, 48000.0f, false } })
    {
        Solo solo (c.algorithm, c.rate, 1.0f);
        const int second = (int) c.rate;

        for (int t = 0; t < second; ++t)
        {
            const float x = (float) std::sin (2.0 * pi * 480.0 * t / c.rate);
            solo.tick (x, x);
        }

        std::vector<double> windows; // mean square of each 5-second window of the tail
        std::vector<float> window;
        for (int w = 0; w < (c.diesAway ? 8 : 2); ++w)
        {
            window.clear();
            for (int t = 0; t < 5 * second; ++t)
            {
                solo.tick (0.0f, 0.0f);
                window.push_back (solo.slot.outL);
            }
            windows.push_back (meanSquare (window));
        }

        ASSERT_GT (windows[0], 1e-4) << c.algorithm;
        if (c.diesAway)
        {
            for (size_t w = 1; w < windows.size(); ++w)
                EXPECT_LT (windows[w], 0.7 * windows[w - 1]) << c.rate << " window " << w;
            EXPECT_LT (windows.back(), 0.01 * windows.front()) << c.rate;
        }
        else
        {
            EXPECT_GT (windows[1], 0.5 * windows[0]);
        }
    }
}

TEST (FourStageRingReverbs, RightChannelDiffersOnlyByItsInputAllpassesAndModulation)
{
    // A mono burst: with its own allpass lengths and LFOs the right channel differs almost
    // everywhere; given the left channel's, it is the left channel exactly.
    EXPECT_GT (countSamplesWhereChannelsDiffer<AlgoSkynet2> (skynet2Figures, false), 40000);
    EXPECT_EQ (countSamplesWhereChannelsDiffer<AlgoSkynet2> (skynet2Figures, true), 0);
    EXPECT_GT (countSamplesWhereChannelsDiffer<AlgoShimnew> (shimnewFigures, false), 40000);
    EXPECT_EQ (countSamplesWhereChannelsDiffer<AlgoShimnew> (shimnewFigures, true), 0);
}

TEST (FourStageRingReverbs, SilentWhenFedSilenceAndFiniteAtExtremeRates)
{
    for (const auto* figures : bothClasses)
        for (float rate : { 22050.0f, 48000.0f, 192000.0f })
        {
            const auto& c = *figures;
            Solo solo (c.algorithm, rate, 1.0f);
            const int second = (int) rate;

            for (int t = 0; t < second; ++t)
            {
                solo.tick (0.0f, 0.0f);
                ASSERT_EQ (solo.slot.outL, 0.0f) << c.algorithm << " " << rate << " " << t;
                ASSERT_EQ (solo.slot.outR, 0.0f) << c.algorithm << " " << rate << " " << t;
            }

            Noise noise;
            std::vector<float> out;
            for (int t = 0; t < 2 * second; ++t)
            {
                const float x = t < second / 4 ? noise.next() : 0.0f;
                solo.tick (x, -x);
                out.push_back (solo.slot.outL);
                out.push_back (solo.slot.outR);
            }
            EXPECT_TRUE (allFinite (out)) << c.algorithm << " " << rate;
            EXPECT_GT (meanSquare (out), 1e-6) << c.algorithm << " " << rate;
        }
}
