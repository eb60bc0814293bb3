#include "AlgoSkynet2.h"

#include "../AfxEngine.h"
#include "../ExactMath.h"

#include <array>

namespace
{
    // Frames at 48000 Hz.
    constexpr float inputAllpassLengths[]   = { 216.0f, 325.0f, 487.0f, 650.0f };
    constexpr float modulatedDelayLengths[] = { 1727.0f, 1873.0f, 2170.0f, 1721.0f };
    constexpr float secondAllpassLengths[]  = { 2578.0f, 1885.0f, 2898.0f, 2022.0f };
    constexpr float modulationRegionLength  = 145.0f;
    constexpr float ringDelayLengths[]      = { 5828.0f, 5204.0f, 4290.0f, 6509.0f };
    constexpr float outputTapOffsets[]      = { 4212.0f, 3065.0f, 1807.0f };
    constexpr float rightShorteningOffsets[] = { 35.0f, 41.0f, 48.0f, 54.0f };

    // Stages 1 and 2 are modulated by the slower, deeper pair of LFOs, stages 3 and 4 by the faster pair.
    struct TransferLfos { int left, right; };
    constexpr TransferLfos transferLfos[AlgoSkynet2::numStages] = { { 0, 2 }, { 0, 2 }, { 1, 3 }, { 1, 3 } };

    constexpr float twoPiTimesDamping = 16738.406f;  // 2664 Hz
    constexpr float twoPiTimesLowCut  = 628.31854f;  // 100 Hz

    /** One channel of a stage's filters: the damping low-pass, then the band below 100 Hz halved. */
    template <typename Sample>
    QUORVELLE_ALWAYS_INLINE Sample dampAndCut (Sample t, Sample& dampState, float dampCoeff, Sample& lowCutState, float lowCutCoeff) noexcept
    {
        onePole (dampState, t, dampCoeff);
        const Sample damped = t - (t - dampState); // not simply dampState: this rounding is part of the sound
        onePole (lowCutState, damped, lowCutCoeff);
        return damped - 0.5f * lowCutState;
    }
}

AlgoSkynet2::AlgoSkynet2()
{
    for (int k = 0; k < 4; ++k)
        registerDelayLine (inputAllpass[k], inputAllpassLengths[k]);
    for (int k = 0; k < numStages; ++k)
        registerDelayLine (modulatedDelay[k], modulatedDelayLengths[k]);
    for (int k = 0; k < numStages; ++k)
        registerDelayLine (secondAllpass[k], secondAllpassLengths[k]);
    for (int k = 0; k < numStages; ++k)
        registerDelayLine (modulationRegion[k], modulationRegionLength);
    for (int k = 0; k < numStages; ++k)
        registerDelayLine (ringDelay[k], ringDelayLengths[k]);

    for (int k = 0; k < 3; ++k)
        registerTapOffset (outputTap[k], outputTapOffsets[k]);
    for (int k = 0; k < 4; ++k)
        registerTapOffset (rightShortening[k], rightShorteningOffsets[k]);
}

void AlgoSkynet2::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);

    configureSineLfo (0, 101.0f, 43844.457f, 0);           // 0.49 Hz
    configureSineLfo (2, 101.0f, 43844.457f, sixthCycle);
    configureSineLfo (1, 97.0f, 97531.555f, 0);            // 1.09 Hz
    configureSineLfo (3, 97.0f, 97531.555f, thirdCycle);

    const float sampleRate = engine->sampleRate;
    dampCoeff = 1.0f - ExactMath::exp (-twoPiTimesDamping / sampleRate);
    lowCutCoeff = 1.0f - ExactMath::exp (-twoPiTimesLowCut / sampleRate);

    for (int k = 0; k < numStages; ++k)
        for (int channel = 0; channel < 2; ++channel)
            dampState[k][channel] = lowCutState[k][channel] = 0.0f;

    layoutDelays (rateRatio);
    scaleTaps (rateRatio);

    for (int k = 0; k < 4; ++k)
        rightInputEnds[k] = inputAllpass[k].end - rightShortening[k].offset;

    ticksPair = ticksCanPair (inputAllpass, rightShortening, 4);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSkynet2::smearModulatedDelays (Slot& s) const noexcept
{
    for (int k = 0; k < numStages; k += 2)
        s.smearPair (modulationRegion[k].start + 1, s.lfoPair (transferLfos[k].left, transferLfos[k].right), modulatedDelay[k].start,
                     modulationRegion[k + 1].start + 1, s.lfoPair (transferLfos[k + 1].left, transferLfos[k + 1].right), modulatedDelay[k + 1].start);
}

QUORVELLE_ALWAYS_INLINE std::array<AlgoSkynet2::OutputTap, 5> AlgoSkynet2::outputTaps() const noexcept
{
    // The two newest stage outputs and three older taps; summed in this order.
    return { { { ringDelay[1].start, 0.8f },
               { ringDelay[2].start, 0.8f },
               { ringDelay[3].start + outputTap[0].offset, 1.5f },
               { ringDelay[1].start + outputTap[1].offset, 1.1f },
               { ringDelay[0].start + outputTap[2].offset, 1.1f } } };
}

template <typename Sample, typename ReadTap>
QUORVELLE_ALWAYS_INLINE Sample AlgoSkynet2::sumOutputTaps (ReadTap&& readTap) const noexcept
{
    Sample sum {};

    for (const auto& tap : outputTaps())
        sum = sum + tap.gain * readTap (tap.position);

    return sum;
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSkynet2::tick (Slot& s, Stereo in, float decay) noexcept
{
    const float g = stageGain (decay);

    s.stepWriteIndex();

    s.acc = in * inputGain (decay);

    for (int k = 0; k < 4; ++k)
        s.allpass (inputAllpass[k], -0.5f, rightShortening[k].offset);

    const Stereo diffused = s.acc;

    // Every stage's modulated allpass delay is refilled before any ring line is written.
    smearModulatedDelays (s);

    // Two stages side by side: each reads only its own lines and the ring delay before it, so no
    // stage depends on what another writes in this tick.
    for (int k = 0; k < numStages; k += 2)
    {
        Quad read = s.frames (ringDelay[k].end, ringDelay[k + 1].end);
        Quad acc = k == 0 ? Quad::of (diffused + read.first(), read.second()) : read;

        acc = s.allpassPair (modulatedDelay[k].end, modulatedDelay[k + 1].end,
                             modulationRegion[k].start, modulationRegion[k + 1].start, Quad::gains (0.5f, 0.5f), acc, read);
        acc = s.allpassPair (secondAllpass[k], secondAllpass[k + 1], Quad::gains (0.6f, 0.6f), acc, read);

        acc = g * acc;
        Quad damp { lanes::load (dampState[k]) };
        Quad lowCut { lanes::load (lowCutState[k]) };
        acc = dampAndCut (acc, damp, dampCoeff, lowCut, lowCutCoeff);
        lanes::store (dampState[k], damp.v);
        lanes::store (lowCutState[k], lowCut.v);

        s.writeFrames (ringDelay[k + 1].start, ringDelay[(k + 2) % numStages].start, acc);
    }

    s.acc = sumOutputTaps<Stereo> ([&s] (int32_t p) { s.readFrame (p); return s.read; });
    s.out = 1.25f * s.acc;

    s.stepSineLfos();
}

template <int ticks, typename Slot, typename Emit>
QUORVELLE_ALWAYS_INLINE void AlgoSkynet2::tickGroup (Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept
{
    static_assert (ticks == 2); // only where ticksPair holds (see processRun)

    // This tick and the next side by side, the next one in the low pair (as their frames lie in
    // memory): one load or store serves both. Every line delays both channels by two frames or
    // more, so the next tick reads nothing this one writes, but for the smears, which read what
    // the modulated allpasses wrote a tick before: the next tick's smears run after both ticks'
    // stages (they read a frame or more behind the next tick's own writes). Nor may the next
    // tick's writes come before this tick's reads of the same frame (see below). The damping
    // filters carry their state from tick to tick, so each stage pair's two ticks are turned into
    // two ticks' stage pairs for them, and back.
    s.stepWriteIndex();

    Quad acc = Quad::of (in[1] * inputGain (decay[1]), in[0] * inputGain (decay[0]));

    for (int k = 0; k < 4; ++k)
    {
        const auto& line = inputAllpass[k];
        const Quad read = s.laterFramePair (line.end, rightInputEnds[k], 0);
        acc = acc + -0.5f * read;
        s.writeLaterFramePair (line.start, 0, acc);
        acc = read - -0.5f * acc;
    }

    const Quad diffused = acc;

    smearModulatedDelays (s);

    const Quad g = Quad::gains (stageGain (decay[1]), stageGain (decay[0]));

    // A line's last frame is the frame where the line after it takes its input a tick later. The
    // last stage's two allpass delays end where the first stage's next lines begin, which the
    // next tick writes first: so their outputs are read before.
    constexpr int last = numStages - 1;
    const Quad lastModulatedRead = s.laterFramePair (modulatedDelay[last].end, 0);
    const Quad lastSecondRead = s.laterFramePair (secondAllpass[last].end, 0);

    for (int k = 0; k < numStages; k += 2)
    {
        Quad stage[2]; // stages k and k + 1, each for both ticks

        for (int j = 0; j < 2; ++j)
        {
            const int m = k + j;
            Quad a = s.laterFramePair (ringDelay[m].end, 0);
            if (m == 0)
                a = diffused + a;

            Quad read = m == last ? lastModulatedRead : s.laterFramePair (modulatedDelay[m].end, 0);
            a = a + 0.5f * read;
            s.writeLaterFramePair (modulationRegion[m].start, 0, a);
            a = read - 0.5f * a;

            read = m == last ? lastSecondRead : s.laterFramePair (secondAllpass[m].end, 0);
            a = a + 0.6f * read;
            s.writeLaterFramePair (secondAllpass[m].start, 0, a);
            a = read - 0.6f * a;

            stage[j] = g * a;
        }

        Quad damp { lanes::load (dampState[k]) };
        Quad lowCut { lanes::load (lowCutState[k]) };
        const Quad thisTick = dampAndCut (Quad::seconds (stage[0], stage[1]), damp, dampCoeff, lowCut, lowCutCoeff);
        const Quad nextTick = dampAndCut (Quad::firsts (stage[0], stage[1]), damp, dampCoeff, lowCut, lowCutCoeff);
        lanes::store (dampState[k], damp.v);
        lanes::store (lowCutState[k], lowCut.v);

        s.writeLaterFramePair (ringDelay[k + 1].start, 0, Quad::firsts (nextTick, thisTick));
        s.writeLaterFramePair (ringDelay[(k + 2) % numStages].start, 0, Quad::seconds (nextTick, thisTick));
    }

    Quad read;
    const Quad sums = sumOutputTaps<Quad> ([&s, &read] (int32_t p) { return read = s.laterFramePair (p, 0); });
    const Quad out = 1.25f * sums;

    s.out = out.second();
    emit (0);
    s.stepSineLfos();

    s.stepWriteIndex();
    smearModulatedDelays (s);
    s.acc = sums.first();
    s.read = read.first();
    s.out = out.first();
    emit (1);
    s.stepSineLfos();
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void AlgoSkynet2::process (float inL, float inR)
{
    auto& s = slot();
    const float decay = controls->decay;
    const float g = stageGain (decay);

    s.stepWriteIndex();

    s.accL = inL * inputGain (decay);
    s.accR = inR * inputGain (decay);

    for (int k = 0; k < 4; ++k)
        s.allpass (inputAllpass[k], -0.5f, rightShortening[k].offset);

    const float diffusedL = s.accL;
    const float diffusedR = s.accR;

    // Every stage's modulated allpass delay is refilled before any ring line is written.
    for (int k = 0; k < numStages; ++k)
        s.smear (modulationRegion[k].start + 1,
                 s.sineLfos[transferLfos[k].left].value,
                 s.sineLfos[transferLfos[k].right].value,
                 modulatedDelay[k].start);

    for (int k = 0; k < numStages; ++k)
    {
        s.delayRead (ringDelay[k]);

        if (k == 0)
        {
            s.accL = diffusedL + s.readL;
            s.accR = diffusedR + s.readR;
        }
        else
        {
            s.accL = s.readL;
            s.accR = s.readR;
        }

        s.splitAllpass (modulatedDelay[k], modulationRegion[k], 0.5f);
        s.allpass (secondAllpass[k], 0.6f);

        s.accL = g * s.accL;
        s.accR = g * s.accR;
        s.accL = dampAndCut (s.accL, dampState[k][0], dampCoeff, lowCutState[k][0], lowCutCoeff);
        s.accR = dampAndCut (s.accR, dampState[k][1], dampCoeff, lowCutState[k][1], lowCutCoeff);

        s.delayWrite (ringDelay[(k + 1) % numStages]);
    }

    s.accL = 0.0f;
    s.accR = 0.0f;

    for (const auto& tap : outputTaps())
    {
        s.readFrame (tap.position);
        s.accL = s.accL + tap.gain * s.readL;
        s.accR = s.accR + tap.gain * s.readR;
    }

    s.outL = 1.25f * s.accL;
    s.outR = 1.25f * s.accR;

    for (int k = 0; k < 4; ++k)
        s.stepSineLfo (k);
}

void AlgoSkynet2::processRun (const TickRun& run)
{
    // Tick by tick where the lines are too short for two ticks side by side: decided once per
    // run, which leaves the pair loop without a branch of its own.
    if (ticksPair)
        runTickGroups<2> (*this, slot(), run);
    else
        runTicks (*this, slot(), run);
}
