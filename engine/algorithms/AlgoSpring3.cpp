#include "AlgoSpring3.h"

#include <algorithm>

namespace
{
    // Base lengths in frames at 48000 Hz, in layout order: the input allpasses, the tank
    // (allpass, delay, allpass, delay), then the dispersion chain in processing order.
    constexpr float segmentLengths[AlgoSpring3::numSegments] = {
        80.0f, 40.0f, 20.0f, 10.0f,
        3823.0f, 1584.0f, 4731.0f, 1968.0f,
        51.0f, 48.0f, 46.0f, 44.0f, 42.0f, 40.0f, 38.0f, 36.0f, 34.0f, 32.0f,
        31.0f, 29.0f, 27.0f, 26.0f, 24.0f, 23.0f, 21.0f, 20.0f, 18.0f, 17.0f,
        16.0f, 14.0f, 13.0f, 12.0f, 11.0f, 10.0f, 9.0f, 8.0f, 7.0f, 6.0f,
        6.0f, 5.0f, 4.0f, 4.0f, 3.0f, 3.0f, 2.0f, 2.0f, 1.0f, 1.0f
    };

    // How much nearer the right channel reads in the input allpasses; fixed, not scaled.
    constexpr int32_t rightReadOffsets[AlgoSpring3::numInputAllpasses] = { 25, 21, 8, 4 };

    constexpr int tankAllpass1 = 4, tankDelay1 = 5, tankAllpass2 = 6, tankDelay2 = 7;

    constexpr float dispersionGain = 0.85f;
    constexpr float diffusionGain = 0.6f;
    constexpr float tankAllpassGain1 = -0.6f;
    constexpr float tankAllpassGain2 = 0.6f;
    constexpr float crossFeedGain = 0.85f;
    constexpr float outputGain = 1.75f;
    constexpr float smearOffsetFrames = 138.0f;
}

AlgoSpring3::AlgoSpring3()
{
    for (int k = 0; k < numSegments; ++k)
        segments[k].baseLength = segmentLengths[k];
}

void AlgoSpring3::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);

    struct LfoSetting { float depthFrames; float rateConstant; uint32_t phaseOffset; };
    static constexpr LfoSetting lfos[] = { { 47.0f, 113279.766f, 0 },
                                           { 43.0f, 153008.22f, 0 },
                                           { 47.0f, 113279.766f, sixthCycle },
                                           { 43.0f, 153008.22f, thirdCycle } };
    for (int k = 0; k < 4; ++k)
        configureSineLfo (k, lfos[k].depthFrames, lfos[k].rateConstant, lfos[k].phaseOffset);

    int32_t position = 0;

    for (int k = 0; k < numSegments; ++k)
    {
        auto& seg = segments[k];
        seg.start = position;
        seg.length = (int32_t) (rateRatio * seg.baseLength);
        seg.end = seg.start + seg.length;
        position = seg.end + 1;

        auto& line = allpassLines[k];
        line = seg;
        line.length = std::max (seg.length, 1);
        line.end = line.start + line.length;
    }

    memoryFrames = (uint32_t) position;

    for (int k = 0; k < numInputAllpasses; ++k)
        rightShortenings[k] = std::min (rightReadOffsets[k], allpassLines[k].length - 1);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSpring3::disperse (Slot& s) const noexcept
{
    #pragma GCC unroll 40
    for (int seg = firstDispersionSegment; seg < numSegments; ++seg)
        s.allpass (allpassLines[seg], dispersionGain);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSpring3::tickAfterDispersion (Slot& s, Stereo in, float decay, const Stereo* tankFeedback) noexcept
{
    const float g = (decay * 0.6375f + 0.3625f) * 1.157f;
    const float k = 1.0f - 0.92f * decay;

    s.acc = s.acc - (in * 0.25f) * k;

    // Input diffusion.
    for (int seg = 0; seg < numInputAllpasses; ++seg)
        s.allpass (allpassLines[seg], diffusionGain, rightShortenings[seg]);

    const Stereo e = s.acc;

    // Tank half 1, fed by half 2.
    if (tankFeedback != nullptr)
        s.read = *tankFeedback;
    else
        s.delayRead (allpassLines[tankDelay2]);
    s.acc = e + crossFeedGain * s.read;
    s.allpass (allpassLines[tankAllpass1], tankAllpassGain1);
    const Stereo h1 = g * s.acc;
    s.acc = h1;
    s.delayWrite (allpassLines[tankDelay1]);

    // Tank half 2, fed by half 1.
    s.delayRead (allpassLines[tankDelay1]);
    s.acc = e + crossFeedGain * s.read;
    s.allpass (allpassLines[tankAllpass2], tankAllpassGain2);
    const Stereo h2 = g * s.acc;
    s.acc = h2;
    s.delayWrite (allpassLines[tankDelay2]);

    s.acc = (h1 + h2) * outputGain;
    s.out = s.acc;

    // Modulation: smear both tank delays near their inputs.
    const auto m = (int32_t) (smearOffsetFrames * rateRatio);
    const auto& delay1 = allpassLines[tankDelay1];
    const auto& delay2 = allpassLines[tankDelay2];
    s.smear (delay1.start, s.lfoPair (0, 2), delay1.start + m);
    s.smear (delay2.start, s.lfoPair (1, 3), delay2.start + m);

    s.stepSineLfos();
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSpring3::tick (Slot& s, Stereo in, float decay) noexcept
{
    const float k = 1.0f - 0.92f * decay;

    s.stepWriteIndex();

    // Dispersion, then a quarter of the gain-scaled input taken off.
    s.acc = k * in;
    disperse (s);
    tickAfterDispersion (s, in, decay, nullptr);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSpring3::tickPair (Slot& s, Stereo in, float decay, Stereo nextIn, float nextDecay,
                                                    float* firstOutput, int heldSamples) noexcept
{
    // The dispersion chain is one long dependency per tick: the two ticks' chains run side by side
    // in one register (this tick first, the next one second), segment by segment. The next tick
    // reads from a segment only what this tick wrote there at the same step or earlier (at the
    // same step for a segment of length 1, whose value is passed across in the register), and
    // writes only frames this tick no longer reads, but one: the first segment's write lands on
    // the frame that this tick's tank reads, which is therefore read before.
    s.stepWriteIndex();
    const Stereo tankFeedback = s.frame (allpassLines[tankDelay2].end);

    Quad acc = Quad::of ((1.0f - 0.92f * decay) * in, (1.0f - 0.92f * nextDecay) * nextIn);
    Quad read {};
    const Quad g = Quad::gains (dispersionGain, dispersionGain);

    #pragma GCC unroll 40
    for (int seg = firstDispersionSegment; seg < numSegments; ++seg)
    {
        const auto& line = allpassLines[seg];
        const uint32_t readIndex = s.leftIndex (line.end);
        const uint32_t writeIndex = s.leftIndex (line.start);
        const uint32_t nextWriteIndex = s.wrap (writeIndex - 2u);

        if (line.length == 1)
        {
            const Stereo r = Stereo::load (s.buffer + readIndex);
            read = Quad::of (r, acc.first() + dispersionGain * r);
        }
        else
        {
            read = Quad::load (s.buffer + readIndex, s.buffer + s.wrap (readIndex - 2u));
        }

        acc = acc + g * read;
        acc.store (s.buffer + writeIndex, s.buffer + nextWriteIndex);
        acc = read - g * acc;
    }

    s.acc = acc.first();
    s.read = read.first();
    tickAfterDispersion (s, in, decay, &tankFeedback);

    for (int i = 0; i < heldSamples; ++i)
        s.out.store (firstOutput + 2 * i);

    s.stepWriteIndex();
    s.acc = acc.second();
    s.read = read.second();
    tickAfterDispersion (s, nextIn, nextDecay, nullptr);
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void AlgoSpring3::process (float inL, float inR)
{
    auto& s = slot();
    const float decay = controls->decay;

    const float g = (decay * 0.6375f + 0.3625f) * 1.157f;
    const float k = 1.0f - 0.92f * decay;

    s.stepWriteIndex();

    // Dispersion, then a quarter of the gain-scaled input taken off.
    s.accL = k * inL;
    s.accR = k * inR;

    for (int seg = firstDispersionSegment; seg < numSegments; ++seg)
        s.allpass (allpassLines[seg], dispersionGain);

    s.accL = s.accL - (inL * 0.25f) * k;
    s.accR = s.accR - (inR * 0.25f) * k;

    // Input diffusion.
    for (int seg = 0; seg < numInputAllpasses; ++seg)
        s.allpass (allpassLines[seg], diffusionGain, rightShortenings[seg]);

    const float eL = s.accL;
    const float eR = s.accR;

    // Tank half 1, fed by half 2.
    s.delayRead (allpassLines[tankDelay2]);
    s.accL = eL + crossFeedGain * s.readL;
    s.accR = eR + crossFeedGain * s.readR;
    s.allpass (allpassLines[tankAllpass1], tankAllpassGain1);
    const float h1L = g * s.accL;
    const float h1R = g * s.accR;
    s.accL = h1L;
    s.accR = h1R;
    s.delayWrite (allpassLines[tankDelay1]);

    // Tank half 2, fed by half 1.
    s.delayRead (allpassLines[tankDelay1]);
    s.accL = eL + crossFeedGain * s.readL;
    s.accR = eR + crossFeedGain * s.readR;
    s.allpass (allpassLines[tankAllpass2], tankAllpassGain2);
    const float h2L = g * s.accL;
    const float h2R = g * s.accR;
    s.accL = h2L;
    s.accR = h2R;
    s.delayWrite (allpassLines[tankDelay2]);

    s.accL = (h1L + h2L) * outputGain;
    s.accR = (h1R + h2R) * outputGain;
    s.outL = s.accL;
    s.outR = s.accR;

    // Modulation: smear both tank delays near their inputs.
    const auto m = (int32_t) (smearOffsetFrames * rateRatio);
    const auto& delay1 = allpassLines[tankDelay1];
    const auto& delay2 = allpassLines[tankDelay2];
    s.smear (delay1.start, s.sineLfos[0].value, s.sineLfos[2].value, delay1.start + m);
    s.smear (delay2.start, s.sineLfos[1].value, s.sineLfos[3].value, delay2.start + m);

    for (int lfo = 0; lfo < 4; ++lfo)
        s.stepSineLfo (lfo);
}

void AlgoSpring3::processRun (const TickRun& run)
{
    runInPairs (run);
}

QUORVELLE_SIMD_CLONES void AlgoSpring3::runInPairs (const TickRun& run) noexcept
{
    auto& record = slot();

    if (runStaysClearOfTheWrap (record, memoryFrames, run.end - run.begin))
        runInPairsOn<BasicStereoSlot<false>> (record, run);
    else
        runInPairsOn<StereoSlot> (record, run);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSpring3::runInPairsOn (SlotMemory& record, const TickRun& run) noexcept
{
    // Ticks two at a time (see tickPair), the last one of an odd count alone.
    Slot s (record);
    const auto input = [&run] (int i) { return Stereo::load (run.input + 2 * i); };
    const auto decayAt = [&run] (int i) { return run.decay[i * run.decayStride]; };

    for (int i = run.begin; i < run.end;)
    {
        if (run.ticks[i] == 0)
        {
            s.out.store (run.output + 2 * i++);
            continue;
        }

        int next = i + 1;
        while (next < run.end && run.ticks[next] == 0)
            ++next;

        if (next == run.end)
        {
            tick (s, input (i), decayAt (i));

            for (; i < run.end; ++i)
                s.out.store (run.output + 2 * i);

            break;
        }

        tickPair (s, input (i), decayAt (i), input (next), decayAt (next), run.output + 2 * i, next - i);
        s.out.store (run.output + 2 * next);
        i = next + 1;
    }

    s.storeTo (record);
}
