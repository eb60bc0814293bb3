// The room, plate and spring reverbs (CELL, ROD, CAN) and the multi-tap echo (REVERDOX).

#include "EngineHarness.h"

#include "engine/algorithms/AlgoPingpong.h"
#include "engine/algorithms/AlgoPlate.h"
#include "engine/algorithms/AlgoRoom.h"
#include "engine/algorithms/AlgoSpring3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
    // The values index the engine's algorithm table and are passed as plain ints, so they must
    // keep its numbering. Index 11 fills slots B to D in Solo, leaving slot A as the only one
    // under test.
    enum Algorithm { cell = 0, rod = 1, can = 2, reverdox = 3, silence = 11 };

    const char* nameOf (int algorithm)
    {
        switch (algorithm)
        {
            case cell:     return "CELL";
            case rod:      return "ROD";
            case can:      return "CAN";
            case reverdox: return "REVERDOX";
            default:       return "?";
        }
    }

    /** One algorithm running alone in slot A, stepped tick by tick. */
    struct Solo
    {
        // Must stay declared before `algo` and `slot`: members initialise in declaration order,
        // and both references bind to objects inside the harness.
        EngineHarness harness;
        AbstractAlgo& algo;
        const SlotMemory& slot;

        Solo (int algorithm, float sampleRate, float decay)
            : harness (sampleRate, { algorithm, silence, silence, silence }),
              algo (harness.running (0)),
              slot (harness.engine.slotMemories[0])
        {
            harness.controls.decay = decay;
        }

        /** Runs `ticks` ticks of input(t) and returns the outputs. */
        std::pair<std::vector<float>, std::vector<float>> run (int ticks, const std::function<std::pair<float, float> (int)>& input)
        {
            // State carries over from one call to the next, but `t` restarts at 0. A second call
            // can therefore send an impulse at its own tick 0 into an algorithm that is already
            // warmed up.
            std::vector<float> left ((size_t) ticks), right ((size_t) ticks);
            for (int t = 0; t < ticks; ++t)
            {
                const auto in = input (t);
                // Steps the algorithm directly rather than through the engine, so the outputs read
                // below come from the slot itself, before any mixing or filtering.
                algo.process (in.first, in.second);
                left[(size_t) t] = slot.outL;
                right[(size_t) t] = slot.outR;
            }
            return { left, right };
        }
    };

    /** A 10 ms sine burst on the chosen sides, then silence. */
    std::function<std::pair<float, float> (int)> burst (float sampleRate, bool left, bool right, float amplitude = 0.5f)
    {
        // Truncated to whole ticks: 480 at 48000 Hz, 220 at 22050 Hz. The sine advances 0.05 rad
        // per tick whatever the rate, so its pitch scales with the rate: about 382 Hz at 48000 Hz.
        const int length = (int) (sampleRate * 0.01f);
        return [=] (int t)
        {
            const float x = t < length ? amplitude * std::sin (0.05f * (float) t) : 0.0f;
            // The right side is inverted, so when both sides are driven the two channels carry
            // different signals.
            return std::make_pair (left ? x : 0.0f, right ? -x : 0.0f);
        };
    }

    double energy (const std::vector<float>& v, size_t from, size_t to)
    {
        // Summed in double because a float total over long runs would lose the small squares of a
        // quiet tail.
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) v[i] * v[i];
        return sum;
    }

    float peak (const std::vector<float>& v, size_t from, size_t to)
    {
        // Returns 0 for an empty range. A NaN sample is passed over, because std::max keeps its
        // first argument when the comparison is false.
        float p = 0.0f;
        for (size_t i = from; i < to; ++i)
            p = std::max (p, std::abs (v[i]));
        return p;
    }

    const int allFour[] = { cell, rod, can, reverdox };
}

TEST (Reverbs, MemoryFramesFollowTheLayout)
{
    struct Case { int algorithm; float rate; uint32_t frames; };
    // CAN does not simply double with the rate: 13088 is 13040 + 48 and 26128 is 2 * 13040 + 48.
    // That fits 48 segments, 0 to 47, each taking one frame beyond its scaled length.
    const Case cases[] = { { cell, 48000.0f, 38383 }, { rod, 48000.0f, 27565 }, { can, 48000.0f, 13088 },
                           { reverdox, 48000.0f, 100806 }, { can, 96000.0f, 26128 }, { can, 44100.0f, 12004 } };

    for (auto c : cases)
    {
        Solo solo (c.algorithm, c.rate, 0.0f);
        EXPECT_EQ (solo.algo.getMemoryFrames(), c.frames) << nameOf (c.algorithm) << " at " << c.rate;
    }
}

TEST (Reverbs, LengthsAt44100RoundPlateAndRoomUpAndTruncateTheSpring)
{
    Solo plate (rod, 44100.0f, 0.0f);
    EXPECT_EQ (plate.algo.delayLine (0).length, 166);
    EXPECT_EQ (plate.algo.delayLine (4).length, 3526);

    Solo room (cell, 44100.0f, 0.0f);
    // The 48000 Hz offset of 927, checked below, scales to 927 * 44100 / 48000 = 851.68 and rounds
    // up to 852.
    EXPECT_EQ (room.algo.tapOffset (9).offset, 852);
    Solo room48 (cell, 48000.0f, 0.0f);
    EXPECT_EQ (room48.algo.tapOffset (9).offset, 927);

    Solo solo (can, 44100.0f, 0.0f);
    // The cast is valid because slot A was built with `can`; segments are reached through the
    // concrete type.
    const auto& spring = static_cast<const AlgoSpring3&> (solo.algo);
    EXPECT_EQ (spring.segment (0).end - spring.segment (0).start, 73);
    EXPECT_EQ (spring.segment (4).end - spring.segment (4).start, 3512);
    // Truncation can leave a segment with no delay at all: a length of 1 frame scales to 0.92 and
    // becomes 0.
    EXPECT_EQ (spring.segment (46).end, spring.segment (46).start);
    EXPECT_EQ (spring.segment (47).end, spring.segment (47).start);
    // `end` is the index of a segment's last frame, not one past it, so a segment of zero length
    // still occupies one frame.
    EXPECT_EQ (spring.segment (47).end + 1, (int32_t) spring.getMemoryFrames());
}

TEST (Reverbs, SilenceInGivesSilenceOutFromAClearedState)
{
    for (int algorithm : allFour)
    {
        // Full decay keeps whatever is in the loop circulating, so a stray value left in the
        // memory would have the best chance of reaching the output.
        Solo solo (algorithm, 48000.0f, 1.0f);
        const auto out = solo.run (20000, [] (int) { return std::make_pair (0.0f, 0.0f); });
        EXPECT_EQ (peak (out.first, 0, out.first.size()), 0.0f) << nameOf (algorithm);
        EXPECT_EQ (peak (out.second, 0, out.second.size()), 0.0f) << nameOf (algorithm);
    }
}

TEST (Reverbs, LeftAndRightNeverMix)
{
    for (int algorithm : allFour)
        for (bool leftSide : { true, false })
        {
            Solo solo (algorithm, 44100.0f, 0.8f);
            const auto out = solo.run (60000, burst (44100.0f, leftSide, ! leftSide));
            const auto& driven = leftSide ? out.first : out.second;
            const auto& other = leftSide ? out.second : out.first;
            // Shows that the driven side really sounded; without it, an algorithm that outputs
            // nothing would pass the exact zero check on the other side.
            EXPECT_GT (peak (driven, 0, driven.size()), 0.01f) << nameOf (algorithm) << (leftSide ? " left" : " right");
            EXPECT_EQ (peak (other, 0, other.size()), 0.0f) << nameOf (algorithm) << (leftSide ? " left" : " right");
        }
}

TEST (Reverbs, DecayTurnsAShortBurstIntoALongTail)
{
    // Energy between 1.5 s and 2 s after a burst, relative to the first half second.
    const size_t half = 24000;

    // REVERDOX is left out because its feedback depends on a gate, which has its own test below.
    for (int algorithm : { cell, rod, can })
        for (float decay : { 0.0f, 1.0f })
        {
            Solo solo (algorithm, 48000.0f, decay);
            const auto out = solo.run (4 * (int) half, burst (48000.0f, true, true));
            const double early = energy (out.first, 0, half) + energy (out.second, 0, half);
            const double late = energy (out.first, 3 * half, 4 * half) + energy (out.second, 3 * half, 4 * half);

            // As energy ratios, 1e-5 is 50 dB down and 0.1 is 10 dB down, so the two decay ends
            // are held far apart.
            if (decay == 0.0f)
                EXPECT_LT (late, 1e-5 * early) << nameOf (algorithm);
            else
                EXPECT_GT (late, 0.1 * early) << nameOf (algorithm);
        }
}

TEST (Reverbs, EverySlotSoundsAtTheExtremeRates)
{
    for (int algorithm : allFour)
        for (float rate : { 22050.0f, 192000.0f })
        {
            EngineHarness h (rate, { algorithm, algorithm, algorithm, algorithm });
            h.setPlainWetPath();
            h.engine.lpfOnePlusAlpha = 1.0f; // a finite low-pass, faded out at the top of its range
            // Four slots run the same algorithm, so weights of 0.25 add up to the level of a
            // single slot.
            for (auto& w : h.controls.slotWeight)
                w = 0.25f;
            h.controls.decay = 0.5f;

            const auto input = burst (rate, true, true);
            const int ticks = (int) rate;
            std::vector<float> left ((size_t) ticks), right ((size_t) ticks);
            for (int t = 0; t < ticks; ++t)
            {
                const auto in = input (t);
                h.engine.process (in.first, in.second);
                left[(size_t) t] = h.engine.outL;
                right[(size_t) t] = h.engine.outR;
            }

            // Checked apart from the energy, since an infinite sample would give infinite energy
            // and pass the lower limits below.
            EXPECT_TRUE (allFinite (left) && allFinite (right)) << nameOf (algorithm) << " at " << rate;
            EXPECT_GT (energy (left, 0, left.size()), 1e-3) << nameOf (algorithm) << " at " << rate;
            EXPECT_GT (energy (right, 0, right.size()), 1e-3) << nameOf (algorithm) << " at " << rate;
        }
}

TEST (Plate, TailAtFullDecayDiesAwayAtEveryRate)
{
    // A minute after a burst, in 5 s windows: the peak never rises and ends well below the start.
    for (float rate : { 22050.0f, 48000.0f, 192000.0f })
    {
        Solo solo (rod, rate, 1.0f);
        const auto window = (size_t) (rate * 5.0f);
        // At 192000 Hz this is 11520000 ticks, with a float stored per side for each, so memory
        // use grows quickly with longer windows.
        const auto out = solo.run (12 * (int) window, burst (rate, true, true));

        // The first window holds the burst and the build-up of the reverb, so the comparison
        // starts from the second, 5 s to 10 s.
        float previous = peak (out.first, window, 2 * window);
        const float second = previous;
        for (size_t w = 2; w < 12; ++w)
        {
            const float current = peak (out.first, w * window, (w + 1) * window);
            EXPECT_LE (current, previous) << rate << " Hz, window " << w;
            previous = current;
        }
        EXPECT_LT (previous, 0.5f * second) << rate << " Hz";
        // The tail must still be sounding after a minute, so a loop that is simply cut off does
        // not count as dying away.
        EXPECT_GT (previous, 0.0f) << rate << " Hz";
    }
}

TEST (Spring, BelowTheReferenceRateEverySegmentKeepsItsOwnDelay)
{
    struct Response { std::vector<float> left, right; size_t bufferCycle; };
    const auto impulseResponse = [] (float rate)
    {
        Solo solo (can, rate, 0.0f);
        auto out = solo.run ((int) (rate * 8.0f), [] (int t) { return std::make_pair (t == 0 ? 1.0f : 0.0f, t == 0 ? 1.0f : 0.0f); });
        // `bufferSize` counts floats over both channels, so half of it is the number of frames
        // before the buffer wraps. It is copied out here because `solo` ends with the lambda.
        return Response { std::move (out.first), std::move (out.second), solo.slot.bufferSize / 2u };
    };

    // The dispersion chain and the input diffusers are allpasses, so the energy of the impulse
    // response hardly depends on the rate, unless a segment loses its delay and reads another's data.
    const auto reference = impulseResponse (48000.0f);
    const double referenceLeft = energy (reference.left, 0, reference.left.size());
    const double referenceRight = energy (reference.right, 0, reference.right.size());

    for (float rate : { 22050.0f, 44100.0f })
    {
        const auto r = impulseResponse (rate);
        EXPECT_NEAR (energy (r.left, 0, r.left.size()), referenceLeft, 0.03 * referenceLeft) << rate;
        EXPECT_NEAR (energy (r.right, 0, r.right.size()), referenceRight, 0.03 * referenceRight) << rate;

        // Nothing comes back a buffer cycle later: the tail keeps falling through it.
        const size_t quarter = r.bufferCycle / 4;
        // Each window is compared with the one before it, and a partial window at the end is
        // skipped. The comparison is strict, so two equal peaks in a row fail.
        for (size_t from = quarter; from + quarter <= r.left.size(); from += quarter)
            EXPECT_LT (peak (r.left, from, from + quarter), peak (r.left, from - quarter, from)) << rate << " Hz from " << from;
    }
}

TEST (Pingpong, PairedTapsCancelAtDecayZero)
{
    // With the pattern squeezed to nothing every tap reads the frame just written: the 25 pairs
    // cancel exactly and the output is 1.25 times the low-passed newest frame.
    Solo solo (reverdox, 48000.0f, 0.0f);
    // Coefficient of a one-pole low-pass at 1440 Hz, about 0.172 at 48000 Hz. The model below runs
    // in double, so its own rounding stays far under the 1e-5 tolerance.
    const double a = 1.0 - std::exp (-2.0 * 3.14159265358979 * 1440.0 / 48000.0);
    double lowL = 0.0, lowR = 0.0;
    uint32_t noise = 12345;

    for (int t = 0; t < 20000; ++t)
    {
        // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same sequence on
        // every run.
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly; dividing by 2^24 and subtracting 0.5 gives a range
        // from -0.5 up to, but not including, 0.5.
        const float x = (float) (noise >> 8) / 16777216.0f - 0.5f;
        // The right input is half the left, so exchanged channels would fail the comparison.
        solo.algo.process (x, 0.5f * x);

        auto& slot = solo.harness.engine.slotMemories[0];
        // Follows the frame the algorithm wrote this tick, not `x`, so the check covers the taps
        // and the low-pass whatever was done to the input before writing. It must therefore come
        // after process().
        lowL += ((double) slot.left (0) - lowL) * a;
        lowR += ((double) slot.right (0) - lowR) * a;
        ASSERT_NEAR (slot.outL, 1.25 * lowL, 1e-5) << t;
        ASSERT_NEAR (slot.outR, 1.25 * lowR, 1e-5) << t;
    }
}

TEST (Pingpong, FeedbackWaitsForAudibleInputAndHoldsAfterIt)
{
    // At full decay, once the pattern has passed, only the fed-back pattern is left.
    const auto recirculated = [] (float amplitude)
    {
        Solo solo (reverdox, 48000.0f, 1.0f);
        solo.run (60000, [] (int) { return std::make_pair (0.0f, 0.0f); }); // let the pattern spread
        const auto out = solo.run (190000, [=] (int t) { return std::make_pair (t == 0 ? amplitude : 0.0f, t == 0 ? amplitude : 0.0f); });
        // Dividing by the early energy removes the input level, so the two amplitudes can be
        // compared directly. The late window starts at tick 140000, well past the 100806 frames of
        // memory, when the impulse itself has left the pattern.
        return energy (out.first, 140000, 190000) / energy (out.first, 0, 100000);
    };

    EXPECT_LT (recirculated (1.0e-5f), 1e-8); // below 2^-16: the gate never opens
    EXPECT_GT (recirculated (1.0f), 1e-3);

    // After a full-scale input the gate holds while the envelope falls (about 111000 ticks), then
    // fades very slowly.
    Solo solo (reverdox, 48000.0f, 1.0f);
    const auto& pingpong = static_cast<const AlgoPingpong&> (solo.algo);
    solo.algo.process (1.0f, 1.0f);
    // Stops about 6000 ticks before the envelope has fallen far enough, so the gate must still be
    // exactly 1. The 20000 ticks that follow end about 14000 after that point, when the fade has
    // begun but has taken less than 0.01.
    solo.run (105000, [] (int) { return std::make_pair (0.0f, 0.0f); });
    EXPECT_EQ (pingpong.getGate(), 1.0f);
    solo.run (20000, [] (int) { return std::make_pair (0.0f, 0.0f); });
    EXPECT_LT (pingpong.getGate(), 1.0f);
    EXPECT_GT (pingpong.getGate(), 0.99f);
}
