#include "AlgoShimnew.h"

#include "../AfxEngine.h"
#include "../ExactMath.h"


namespace
{
    // Frames at 48000 Hz.
    constexpr float inputAllpassLengths[]    = { 449.0f, 471.0f, 619.0f, 801.0f };
    constexpr float transferRegionLengths[]  = { 1463.0f, 1463.0f, 1170.0f, 1463.0f };
    constexpr float transferAllpassLengths[] = { 115.0f, 169.0f, 414.0f, 640.0f };
    constexpr float ringDelayLengths[]       = { 2799.0f, 2485.0f, 2673.0f, 2859.0f };
    constexpr float shifterLineLength        = 5120.0f;
    constexpr float rightShorteningOffsets[] = { 35.0f, 41.0f, 48.0f, 54.0f };
    constexpr float outputTapOffsets[]       = { 1807.0f, 1946.0f, 1498.0f, 2784.0f };

    // Stages 1 and 2 are modulated by the faster, shallower pair of LFOs, stages 3 and 4 by the slower pair.
    struct TransferLfos { int left, right; };
    constexpr TransferLfos transferLfos[AlgoShimnew::numStages] = { { 0, 2 }, { 0, 2 }, { 1, 3 }, { 1, 3 } };

    constexpr float twoPiTimesOutputLowpass = 58062.918f; // 9241 Hz
    constexpr float twoPiTimesLowCut        = 1269.2035f; // 202 Hz

    // Each ramp falls by one frame of delay per sample at every rate: the read point moves through
    // its line at twice the input speed, one octave up, in grains of 85.3 ms.
    constexpr float rampRateConstant = 1048576.0f;
    constexpr uint32_t halfCycle = 0x80000000u;
}

AlgoShimnew::AlgoShimnew()
{
    for (int k = 0; k < 4; ++k)
        registerDelayLine (inputAllpass[k], inputAllpassLengths[k]);

    for (int k = 0; k < numStages; ++k)
    {
        registerDelayLine (transferRegion[k], transferRegionLengths[k]);
        registerDelayLine (transferAllpass[k], transferAllpassLengths[k]);
    }

    for (int k = 0; k < numStages; ++k)
        registerDelayLine (ringDelay[k], ringDelayLengths[k]);
    for (auto& line : shifterLine)
        registerDelayLine (line, shifterLineLength);

    for (int k = 0; k < 4; ++k)
        registerTapOffset (rightShortening[k], rightShorteningOffsets[k]);
    for (int k = 0; k < numStages; ++k)
        registerTapOffset (outputTap[k], outputTapOffsets[k]);
}

void AlgoShimnew::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);

    const float sampleRate = engine->sampleRate;
    outputLowpassCoeff = 1.0f - ExactMath::exp (-twoPiTimesOutputLowpass / sampleRate);
    lowCutCoeff = 1.0f - ExactMath::exp (-twoPiTimesLowCut / sampleRate);

    outputLowpassState = lowCutState = Stereo::zero();

    configureSineLfo (0, 41.0f, 39638.97f, 0);             // 0.443 Hz
    configureSineLfo (2, 41.0f, 39638.97f, sixthCycle);
    configureSineLfo (1, 67.0f, 24633.426f, 0);            // 0.2753 Hz
    configureSineLfo (3, 67.0f, 24633.426f, thirdCycle);

    // Only ramp 0 gets a phase offset (ramp 1's stays zero), so in a fresh slot the two shifters run
    // half a grain apart.
    auto& s = slot();
    s.rampLfos[0].increment = phaseIncrementFor (rampRateConstant);
    s.rampLfos[1].increment = phaseIncrementFor (rampRateConstant);
    s.rampLfos[0].phaseOffset = halfCycle;

    layoutDelays (rateRatio);
    scaleTaps (rateRatio);

    for (int k = 0; k < 4; ++k)
        rightInputEnds[k] = inputAllpass[k].end - rightShortening[k].offset;

    ticksPair = ticksCanPair (inputAllpass, rightShortening, 4);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE Stereo AlgoShimnew::shiftInput (Slot& s, Stereo in, float decay) noexcept
{
    const float dryGain = 1.0f - 0.7f * decay;
    const Stereo dry = in * 0.5f * dryGain;

    // Octave up, then a further octave up from the first shifter's output.
    s.acc = dry;
    s.delayWrite (shifterLine[0]);
    s.readPitchShifted (shifterLine[0].start, s.rampLfos[0].value);

    s.delayWrite (shifterLine[1]);
    const Stereo shiftMix = 0.7f * s.acc;
    s.readPitchShifted (shifterLine[1].start, s.rampLfos[1].value);

    const Stereo shimmer = 0.8f * s.acc + shiftMix;

    onePole (lowCutState, dry, lowCutCoeff);
    return (dry - lowCutState) + 0.25f * shimmer;
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoShimnew::smearTransfers (Slot& s, int ticksBack) const noexcept
{
    // Two smears side by side, as each reads and writes only its own stage's lines.
    for (int k = 0; k < numStages; k += 2)
        s.smearPair (transferRegion[k].start + ticksBack, s.lfoPair (transferLfos[k].left, transferLfos[k].right) + 1.0f,
                     transferAllpass[k].start + ticksBack,
                     transferRegion[k + 1].start + ticksBack, s.lfoPair (transferLfos[k + 1].left, transferLfos[k + 1].right) + 1.0f,
                     transferAllpass[k + 1].start + ticksBack);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoShimnew::tick (Slot& s, Stereo in, float decay) noexcept
{
    const float g = stageGain (decay);

    s.stepWriteIndex();
    s.acc = shiftInput (s, in, decay);

    for (int k = 0; k < 4; ++k)
        s.allpass (inputAllpass[k], -0.5f, rightShortening[k].offset);

    const Stereo diffused = s.acc;

    // Every stage's allpass delay is refilled before any ring line is written.
    smearTransfers (s, 0);

    // Two stages side by side: each reads the ring delay before it, long enough that it never
    // reads what the stage before it writes in this tick.
    for (int k = 0; k < numStages; k += 2)
    {
        Quad read = s.frames (ringDelay[(k + numStages - 1) % numStages].end, ringDelay[k].end);
        Quad acc = g * read;

        acc = s.allpassPair (transferAllpass[k].end, transferAllpass[k + 1].end,
                             transferRegion[k].start, transferRegion[k + 1].start, Quad::gains (-0.5f, -0.5f), acc, read);

        if (k == 0)
            acc = Quad::of (acc.first() + diffused, acc.second());

        s.writeFrames (ringDelay[k].start, ringDelay[k + 1].start, acc);
    }

    s.acc = Stereo::zero();

    for (int k = 0; k < numStages; ++k)
    {
        s.readFrame (ringDelay[k].start + outputTap[k].offset);
        s.acc = s.acc + 0.45f * s.read;
    }

    onePole (outputLowpassState, s.acc, outputLowpassCoeff);
    s.acc = 1.4f * outputLowpassState;

    s.out = s.acc + s.acc;

    s.stepSineLfos();

    s.stepRampLfo (0);
    s.stepRampLfo (1);
}

template <int ticks, typename Slot, typename Emit>
QUORVELLE_ALWAYS_INLINE void AlgoShimnew::tickGroup (Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept
{
    static_assert (ticks == 2); // only where ticksPair holds (see processRun)

    // Both ticks' shifters first, one after the other (the shifted reads may reach what the tick
    // has just written), then the rest of both ticks side by side from the later tick's write
    // point, the later tick in the low pair (as their frames lie in memory): one load or store
    // serves both. A line's last frame is where the line after it takes its input a tick later:
    // the last ring delay's output, where the later tick's first shifter writes, is read before
    // the shifters, and the last transfer allpass's output, where the later tick's first stage
    // writes, before the stages. The earlier tick's smears come before the stages, the later
    // tick's after them: each reads a frame or more behind its stage's write (the LFO values are
    // never negative), so neither sees the other tick's stage write.
    constexpr int firstTick = -1; // the earlier tick's frames, from the later tick's write point
    constexpr int last = numStages - 1;
    Stereo input[2];
    Quad lastRingOutput;

    for (int t = 0; t < 2; ++t)
    {
        s.stepWriteIndex();

        if (t == 0)
            lastRingOutput = s.laterFramePair (ringDelay[last].end, 0);

        input[t] = shiftInput (s, in[t], decay[t]);
        s.stepRampLfo (0);
        s.stepRampLfo (1);
    }

    Quad acc = Quad::of (input[1], input[0]);

    for (int k = 0; k < 4; ++k)
    {
        const auto& line = inputAllpass[k];
        const Quad read = s.laterFramePair (line.end, rightInputEnds[k], firstTick);
        acc = acc + -0.5f * read;
        s.writeLaterFramePair (line.start, firstTick, acc);
        acc = read - -0.5f * acc;
    }

    const Quad diffused = acc;

    smearTransfers (s, 1);
    s.stepSineLfos();

    const Quad g = Quad::gains (stageGain (decay[1]), stageGain (decay[0]));
    const Quad lastTransferOutput = s.laterFramePair (transferAllpass[last].end, firstTick);

    for (int k = 0; k < numStages; k += 2)
    {
        Quad stage[2];

        for (int j = 0; j < 2; ++j)
        {
            const int m = k + j;
            Quad read = m == 0 ? lastRingOutput : s.laterFramePair (ringDelay[m - 1].end, firstTick);
            Quad a = g * read;

            read = m == last ? lastTransferOutput : s.laterFramePair (transferAllpass[m].end, firstTick);
            a = a + -0.5f * read;
            s.writeLaterFramePair (transferRegion[m].start, firstTick, a);
            a = read - -0.5f * a;

            stage[j] = m == 0 ? a + diffused : a;
        }

        s.writeLaterFramePair (ringDelay[k].start, firstTick, stage[0]);
        s.writeLaterFramePair (ringDelay[k + 1].start, firstTick, stage[1]);
    }

    Quad sums {};
    Quad read;

    for (int k = 0; k < numStages; ++k)
    {
        read = s.laterFramePair (ringDelay[k].start + outputTap[k].offset, firstTick);
        sums = sums + 0.45f * read;
    }

    for (int t = 0; t < 2; ++t)
    {
        if (t == 1)
        {
            smearTransfers (s, 0);
            s.stepSineLfos();
        }

        onePole (outputLowpassState, t == 0 ? sums.second() : sums.first(), outputLowpassCoeff);
        s.acc = 1.4f * outputLowpassState;
        s.out = s.acc + s.acc;
        emit (t);
    }

    s.read = read.first();
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void AlgoShimnew::process (float inL, float inR)
{
    auto& s = slot();
    const float decay = controls->decay;
    const float g = (decay * 0.11f + 0.89f) * 0.99999994f;

    s.stepWriteIndex();

    const float dryGain = 1.0f - 0.7f * decay;
    const float dryL = inL * 0.5f * dryGain;
    const float dryR = inR * 0.5f * dryGain;

    // Octave up, then a further octave up from the first shifter's output.
    s.accL = dryL;
    s.accR = dryR;
    s.delayWrite (shifterLine[0]);
    s.readPitchShifted (shifterLine[0].start, s.rampLfos[0].value);

    s.delayWrite (shifterLine[1]);
    const float shiftMixL = 0.7f * s.accL;
    const float shiftMixR = 0.7f * s.accR;
    s.readPitchShifted (shifterLine[1].start, s.rampLfos[1].value);

    const float shimmerL = 0.8f * s.accL + shiftMixL;
    const float shimmerR = 0.8f * s.accR + shiftMixR;

    onePole (lowCutState[0], dryL, lowCutCoeff);
    onePole (lowCutState[1], dryR, lowCutCoeff);
    s.accL = (dryL - lowCutState[0]) + 0.25f * shimmerL;
    s.accR = (dryR - lowCutState[1]) + 0.25f * shimmerR;

    for (int k = 0; k < 4; ++k)
        s.allpass (inputAllpass[k], -0.5f, rightShortening[k].offset);

    const float diffusedL = s.accL;
    const float diffusedR = s.accR;

    // Every stage's allpass delay is refilled before any ring line is written.
    for (int k = 0; k < numStages; ++k)
        s.smear (transferRegion[k].start,
                 s.sineLfos[transferLfos[k].left].value + 1.0f,
                 s.sineLfos[transferLfos[k].right].value + 1.0f,
                 transferAllpass[k].start);

    for (int k = 0; k < numStages; ++k)
    {
        s.delayRead (ringDelay[(k + numStages - 1) % numStages]);
        s.accL = g * s.readL;
        s.accR = g * s.readR;

        s.splitAllpass (transferAllpass[k], transferRegion[k], -0.5f);

        if (k == 0)
        {
            s.accL = s.accL + diffusedL;
            s.accR = s.accR + diffusedR;
        }

        s.delayWrite (ringDelay[k]);
    }

    s.accL = 0.0f;
    s.accR = 0.0f;

    for (int k = 0; k < numStages; ++k)
    {
        s.readFrame (ringDelay[k].start + outputTap[k].offset);
        s.accL = s.accL + 0.45f * s.readL;
        s.accR = s.accR + 0.45f * s.readR;
    }

    onePole (outputLowpassState[0], s.accL, outputLowpassCoeff);
    onePole (outputLowpassState[1], s.accR, outputLowpassCoeff);
    s.accL = 1.4f * outputLowpassState[0];
    s.accR = 1.4f * outputLowpassState[1];

    s.outL = s.accL + s.accL;
    s.outR = s.accR + s.accR;

    for (int k = 0; k < 4; ++k)
        s.stepSineLfo (k);

    s.stepRampLfo (0);
    s.stepRampLfo (1);
}

void AlgoShimnew::processRun (const TickRun& run)
{
    // Tick by tick where the lines are too short for two ticks side by side: decided once per
    // run, which leaves the pair loop without a branch of its own.
    if (ticksPair)
        runTickGroups<2> (*this, slot(), run);
    else
        runTicks (*this, slot(), run);
}
