#include "AlgoPingpong.h"

#include "../AfxEngine.h"
#include "../ExactMath.h"

#include <algorithm>
#include <cmath>

// Tap positions in pattern units (the last one, 23438, lands on the end of the line at decay 1).
alignas (16) const float AlgoPingpong::tapPositions[paddedTaps] = {
    1.0f, 444.0f, 833.0f, 1334.0f, 1840.0f, 2165.0f, 2663.0f, 3060.0f, 3454.0f, 3970.0f,
    4421.0f, 4900.0f, 5225.0f, 5745.0f, 6104.0f, 6624.0f, 6964.0f, 7553.0f, 7825.0f, 8287.0f,
    8801.0f, 9204.0f, 9702.0f, 10027.0f, 10575.0f, 10967.0f, 11473.0f, 11814.0f, 12311.0f, 12763.0f,
    13135.0f, 13633.0f, 14027.0f, 14537.0f, 15085.0f, 15495.0f, 15872.0f, 16417.0f, 16879.0f, 17234.0f,
    17744.0f, 18053.0f, 18655.0f, 19047.0f, 19434.0f, 19937.0f, 20427.0f, 20698.0f, 21313.0f, 21680.0f,
    23438.0f
};

// Pairs of equal and opposite gain (they cancel while the pattern is squeezed to nothing), then 1.
const float AlgoPingpong::tapGains[numTaps] = {
    0.05f, -0.05f, -0.06f, 0.06f, 0.008f, -0.008f, -0.01f, 0.01f, 0.012f, -0.012f,
    -0.012f, 0.012f, 0.015f, -0.015f, -0.02f, 0.02f, 0.04f, -0.04f, -0.04f, 0.04f,
    0.035f, -0.035f, -0.05f, 0.05f, 0.06f, -0.06f, -0.065f, 0.065f, 0.07f, -0.07f,
    -0.08f, 0.08f, 0.1f, -0.1f, -0.11f, 0.11f, 0.12f, -0.12f, -0.16f, 0.16f,
    0.15f, -0.15f, -0.19f, 0.19f, 0.14f, -0.14f, -0.2f, 0.2f, 0.25f, -0.25f,
    1.0f
};

namespace
{
    constexpr float multiTapLength = 96000.0f;
    constexpr float inputAllpassLengths[] = { 1808.0f, 1402.0f, 1121.0f, 470.0f };
    constexpr float rightShorteningFrames[] = { 235.0f, 231.0f, 128.0f, 124.0f };

    constexpr float diffusionGain = 0.6f;
    constexpr float twoPiLowpass = 9047.787f;          // 2 pi 1440 Hz
    constexpr float decayGlide = 4.0f * 8.2e-05f;      // 0.000328 per tick
    constexpr float gateThreshold = 1.52587890625e-05f; // 2^-16
    constexpr float lastTapPosition = 23438.0f;

    /** Every tap gain in all four lanes, ready to scale a stereo read. */
    struct TapGainVectors
    {
        TapGainVectors (const float* gains) noexcept
        {
            for (int i = 0; i < AlgoPingpong::numTaps; ++i)
                for (auto& lane : vectors[i])
                    lane = gains[i];
        }

        alignas (16) float vectors[AlgoPingpong::numTaps][4] {};
    };

    const TapGainVectors tapGainVectors (AlgoPingpong::tapGains);
}

AlgoPingpong::AlgoPingpong()
{
    registerDelayLine (multiTapLine, multiTapLength);
    for (int k = 0; k < 4; ++k)
        registerDelayLine (inputAllpasses[k], inputAllpassLengths[k]);
    for (int k = 0; k < 4; ++k)
        registerTapOffset (rightShortenings[k], rightShorteningFrames[k]);
}

void AlgoPingpong::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);

    // The smoothed decay, the feedback pair, the envelope and the gate run on across preparations.
    lowpassCoeff = 1.0f - ExactMath::exp (-twoPiLowpass / engine->sampleRate);
    lowpassState = Stereo::zero();
    distancesScale = -1.0f; // no pattern found yet

    layoutDelays (rateRatio);
    scaleTaps (rateRatio);

    for (int k = 0; k < 4; ++k)
        rightInputEnds[k] = inputAllpasses[k].end - rightShortenings[k].offset;

    diffusionPairs = ticksCanPair (inputAllpasses, rightShortenings, 4);
}

QUORVELLE_ALWAYS_INLINE float AlgoPingpong::glide (float smoothed, float decay) noexcept
{
    return smoothed + decayGlide * (decay - smoothed);
}

QUORVELLE_ALWAYS_INLINE float AlgoPingpong::tapScale (float smoothedDecay) const noexcept
{
    return (2.0f * smoothedDecay) * 48000.0f / lastTapPosition * rateRatio;
}

QUORVELLE_ALWAYS_INLINE lanes::Ints AlgoPingpong::tapDistances (lanes::Floats scales, int i) noexcept
{
    // The scaled positions of taps i to i + 3 truncated to frames, as floats from the line's start.
    const lanes::Ints frames = lanes::truncate (lanes::mul (scales, lanes::loadAligned (tapPositions + i)));
    return lanes::add (frames, frames);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE bool AlgoPingpong::findTaps (const Slot& s, float scale, int later, uint32_t* tapIndex) const noexcept
{
    // The taps' buffer indices, four at a time, addressed from the line's start `later` ticks
    // on from the write point.
    const lanes::Floats scales = lanes::all (scale);
    const lanes::Ints lineStart = lanes::all ((int) (s.writeIndex + 2u * (uint32_t) multiTapLine.start - 2u * (uint32_t) later));
    const lanes::Ints topFrame = lanes::all ((int) (s.mask - 1u));
    lanes::Ints atTop = lanes::zeroInts();

    for (int i = 0; i < paddedTaps; i += 4)
    {
        const lanes::Ints index = s.wrap (lanes::add (lineStart, tapDistances (scales, i)));
        lanes::storeAligned (tapIndex + i, index);

        if constexpr (Slot::wrapsIndices)
            atTop = lanes::bitOr (atTop, lanes::equal (index, topFrame));
    }

    // Whether every tap's frame has the frame one tick earlier right above it in memory.
    return ! lanes::anyMarked (atTop);
}

QUORVELLE_ALWAYS_INLINE float AlgoPingpong::stepGate (Stereo in) noexcept
{
    const float mono = 0.5f * (in.left() + in.right());
    envelope = std::max (std::abs (mono), 0.9999f * envelope);
    gate = envelope > gateThreshold ? 1.0f : 0.99999988f * gate;
    return gate;
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoPingpong::feedLine (Slot& s, Stereo diffused, float gateNow, float decay) noexcept
{
    s.acc = diffused + gateNow * feedback * (0.456f * decay);

    // Where the slot addresses positions from a moved frame (see runPairs), the line's input is
    // written by index.
    if constexpr (Slot::wrapsPositions == Slot::wrapsIndices)
        s.delayWrite (multiTapLine);
    else
        s.acc.store (s.buffer + s.wrap (s.writeIndex + 2u * (uint32_t) multiTapLine.start));
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoPingpong::writeLine (Slot& s, Stereo in, float decay) noexcept
{
    const float gateNow = stepGate (in);

    const float inputGain = 1.0f - 0.6f * decay;
    s.acc = in * inputGain;

    for (int k = 0; k < 4; ++k)
        s.allpass (inputAllpasses[k], diffusionGain, rightShortenings[k].offset);

    feedLine (s, s.acc, gateNow, decay);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE Quad AlgoPingpong::diffusePair (Slot& s, const Stereo* in, const float* decay, Stereo& heldWrite) const noexcept
{
    // Both ticks' input diffusion side by side, the next tick's in the low pair: the diffusers
    // delay both channels by two frames or more, so the next tick reads nothing this one writes.
    // The first diffuser begins right after the line's last frame, which a tap of this tick may
    // still read, so the next tick's write there is held back (see tickGroup).
    Quad acc = Quad::of (in[1] * (1.0f - 0.6f * decay[1]), in[0] * (1.0f - 0.6f * decay[0]));

    for (int k = 0; k < 4; ++k)
    {
        const auto& line = inputAllpasses[k];
        const Quad read = s.laterFramePair (line.end, rightInputEnds[k], 0);
        acc = acc + diffusionGain * read;

        if (k == 0)
        {
            acc.second().store (s.frameAddress (line.start));
            heldWrite = acc.first();
        }
        else
            s.writeLaterFramePair (line.start, 0, acc);

        acc = read - diffusionGain * acc;
    }

    return acc;
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoPingpong::finish (Slot& s, Stereo tapSum) noexcept
{
    feedback = onePole (lowpassState, tapSum, lowpassCoeff);
    s.out = 1.25f * lowpassState;
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoPingpong::tick (Slot& s, Stereo in, float decay) noexcept
{
    s.stepWriteIndex();
    decaySmooth = glide (decaySmooth, decay);

    alignas (16) uint32_t tapIndex[paddedTaps];
    findTaps (s, tapScale (decaySmooth), 0, tapIndex);
    writeLine (s, in, decay);

    s.acc = Stereo::zero();

    #pragma GCC unroll 51
    for (int i = 0; i < numTaps; ++i)
    {
        s.read = Stereo::load (s.buffer + tapIndex[i]);
        s.acc = s.acc + Stereo { lanes::loadAligned (tapGainVectors.vectors[i]) } * s.read;
    }

    finish (s, s.acc);
}

template <int ticks, typename Slot, typename Emit>
QUORVELLE_ALWAYS_INLINE void AlgoPingpong::tickGroup (Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept
{
    static_assert (ticks == 2);

    // The 51-tap sum is one long chain of additions. The next tick's taps read nothing this tick
    // writes once its nearest tap lies a whole frame back (the pattern is not squeezed below a
    // frame per unit): then both ticks' sums run side by side in one register, this tick's in the
    // low pair, and the next tick writes its line (which needs this tick's feedback) afterwards.
    const float smooth = glide (decaySmooth, decay[0]);
    const float nextSmooth = glide (smooth, decay[1]);
    const float nextScale = tapScale (nextSmooth);

    if (! diffusionPairs || (int32_t) (nextScale * tapPositions[0]) < 1)
        return runEachTick<ticks> (*this, s, in, decay, emit);

    s.stepWriteIndex();
    decaySmooth = smooth;

    const float gates[2] = { stepGate (in[0]), stepGate (in[1]) };
    Stereo heldWrite;
    const Quad diffused = diffusePair (s, in, decay, heldWrite);
    const float scale = tapScale (smooth);
    alignas (16) uint32_t tapIndex[paddedTaps];
    Quad sums {};
    Quad read {};

    // The next tick's taps, from `tapBase`, where the pattern stands still (the decay has settled).
    const float* tapBase = s.buffer;
    const uint32_t* tapAt = tapIndex;
    bool settled = false;

    if (scale == nextScale)
    {
        if constexpr (Slot::wrapsIndices)
            settled = findTaps (s, scale, 1, tapIndex);
        else
        {
            // Without the wrap each tap lies a fixed distance from the line's start, found once
            // per pattern.
            if (scale != distancesScale)
            {
                const lanes::Floats scales = lanes::all (scale);
                for (int i = 0; i < paddedTaps; i += 4)
                    lanes::storeAligned (settledTapDistances + i, tapDistances (scales, i));
                distancesScale = scale;
            }

            tapBase = s.frameAddress (multiTapLine.start, 1);
            tapAt = settledTapDistances;
            settled = true;
        }
    }

    if (settled)
    {
        // Every tap of this tick lies one frame above the same tap of the next tick, so one load
        // reads both, the next tick's in the low pair. The nearest tap reads frames written a
        // tick or two ago, still on their way to the cache as two separate stores: it takes two
        // loads.
        feedLine (s, diffused.second(), gates[0], decay[0]);

        // Where the nearest tap lies one frame back, the next tick's read of it is what this
        // tick has just written: taken as it is, not through memory (the sums wait for it).
        if (tapAt == settledTapDistances && tapAt[0] == 2u)
            read = Quad::of (s.acc, Stereo::load (tapBase + s.wrap (tapAt[0] + 2u)));
        else
            read = Quad::load (tapBase + tapAt[0], tapBase + s.wrap (tapAt[0] + 2u));
        sums = sums + Quad { lanes::loadAligned (tapGainVectors.vectors[0]) } * read;

        #pragma GCC unroll 50
        for (int i = 1; i < numTaps; ++i)
        {
            read = Quad::loadAdjacent (tapBase + tapAt[i]);
            sums = sums + Quad { lanes::loadAligned (tapGainVectors.vectors[i]) } * read;
        }

        sums = sums.swapped();
        read = read.swapped();
    }
    else
    {
        alignas (16) uint32_t nextTapIndex[paddedTaps];
        findTaps (s, scale, 0, tapIndex);
        findTaps (s, nextScale, 1, nextTapIndex);
        feedLine (s, diffused.second(), gates[0], decay[0]);

        #pragma GCC unroll 51
        for (int i = 0; i < numTaps; ++i)
        {
            read = Quad::load (s.buffer + tapIndex[i], s.buffer + nextTapIndex[i]);
            sums = sums + Quad { lanes::loadAligned (tapGainVectors.vectors[i]) } * read;
        }
    }

    heldWrite.store (s.frameAddress (inputAllpasses[0].start, 1));

    s.acc = sums.first();
    s.read = read.first();
    finish (s, sums.first());
    emit (0);

    s.stepWriteIndex();
    decaySmooth = nextSmooth;
    feedLine (s, diffused.first(), gates[1], decay[1]);
    s.acc = sums.second();
    s.read = read.second();
    finish (s, sums.second());
    emit (1);
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void AlgoPingpong::process (float inL, float inR)
{
    auto& s = slot();
    const float decay = controls->decay;
    const float feedbackGain = 0.456f * decay;

    s.stepWriteIndex();

    const float mono = 0.5f * (inL + inR);
    envelope = std::max (std::abs (mono), 0.9999f * envelope);
    gate = envelope > gateThreshold ? 1.0f : 0.99999988f * gate;

    decaySmooth = decaySmooth + decayGlide * (decay - decaySmooth);

    const float scale = (2.0f * decaySmooth) * 48000.0f / lastTapPosition * rateRatio;
    for (int i = 0; i < numTaps; ++i)
        scaledTapPositions[i] = scale * tapPositions[i];

    const float inputGain = 1.0f - 0.6f * decay;
    s.accL = inL * inputGain;
    s.accR = inR * inputGain;

    for (int k = 0; k < 4; ++k)
        s.allpass (inputAllpasses[k], diffusionGain, rightShortenings[k].offset);

    s.accL = s.accL + gate * feedback[0] * feedbackGain;
    s.accR = s.accR + gate * feedback[1] * feedbackGain;
    s.delayWrite (multiTapLine);

    s.accL = 0.0f;
    s.accR = 0.0f;

    for (int i = 0; i < numTaps; ++i)
    {
        s.readFrame (multiTapLine.start + (int32_t) scaledTapPositions[i]);
        s.accL = s.accL + tapGains[i] * s.readL;
        s.accR = s.accR + tapGains[i] * s.readR;
    }

    onePole (lowpassState[0], s.accL, lowpassCoeff);
    onePole (lowpassState[1], s.accR, lowpassCoeff);
    feedback[0] = lowpassState[0];
    feedback[1] = lowpassState[1];

    s.outL = 1.25f * lowpassState[0];
    s.outR = 1.25f * lowpassState[1];
}

void AlgoPingpong::processRun (const TickRun& run)
{
    runPairs (run);
}

QUORVELLE_SIMD_CLONES void AlgoPingpong::runPairs (const TickRun& run) noexcept
{
    return simd::inBestEncoding ([&] QUORVELLE_INLINE_LAMBDA
    {
        auto& record = slot();
        const int ticks = run.end - run.begin;

        if (runStaysClearOfTheWrap (record, memoryFrames, ticks))
        {
            runTickGroupsOn<2, BasicStereoSlot<false>> (*this, record, run);
            return;
        }

        // The line spans most of the buffer, so most runs reach across its end. The input diffusers,
        // the only lines the ticks address by position, lie together at the line's far end: while
        // the write point does not wrap and they lie wholly on one side of the buffer's end, they
        // are addressed from the write point's frame (moved back by the buffer's length if they lie
        // beyond it); the taps and the line's input are addressed by wrapped index throughout.
        const int64_t w = record.writeIndex, size = record.bufferSize;
        const int64_t first = 2 * (int64_t) inputAllpasses[0].start, last = 2 * (int64_t) inputAllpasses[3].end + 1;

        if (w >= 2 * (int64_t) ticks)
        {
            if (w - 2 * (int64_t) ticks + first >= size && w + last < 2 * size)
            {
                runTickGroupsOn<2, BasicStereoSlot<true, false>> (*this, record, run, -(std::ptrdiff_t) size);
                return;
            }

            if (w + last < size)
            {
                runTickGroupsOn<2, BasicStereoSlot<true, false>> (*this, record, run);
                return;
            }
        }

        runTickGroupsOn<2, StereoSlot> (*this, record, run);
    });
}
