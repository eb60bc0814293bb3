#include "AlgoPlate.h"

#include "../AfxEngine.h"
#include "../ExactMath.h"

#include <algorithm>

namespace
{
    constexpr float inputAllpassLengths[] = { 180.0f, 328.0f, 799.0f, 1271.0f };
    constexpr float ringDelayLengths[] = { 3837.0f, 3795.0f, 3496.0f, 3924.0f };
    constexpr float ringAllpassLengths[] = { 1905.0f, 2786.0f, 3180.0f, 2052.0f };

    constexpr float smearOffsetFrames = 60.0f;
    constexpr float outputTapOffsets[] = { 2778.0f, 1823.0f, 713.0f, 1142.0f };
    constexpr float rightShorteningFrames[] = { 35.0f, 41.0f, 48.0f, 64.0f };

    constexpr float diffusionGain = 0.65f;
    constexpr float outputTapGains[] = { 0.45f, 0.45f, 0.45f, 0.35f };
    constexpr float outputGain = 1.4f;

    // Where the diffused input re-enters the ring after stages 1..3, per channel.
    constexpr bool injectLeftAfter[] = { false, true, true };
    constexpr bool injectRightAfter[] = { true, true, false };

    // Sine LFOs of the left and right smear of each ring allpass.
    constexpr int smearLfoLeft[] = { 0, 0, 1, 1 };
    constexpr int smearLfoRight[] = { 2, 2, 3, 3 };

    constexpr float twoPiDamping = 77253.02f; // 2 pi 12295.2 Hz
    constexpr float twoPiLowCut = 973.89374f; // 2 pi 155 Hz

    /** Gain of every ring stage: 0.1538 at decay 0, rising linearly, capped at 1.01.

        One pass through a stage multiplies by this gain times the high-pass and damping responses,
        whose product peaks between 1.4 and 1.8 kHz at 0.9705 (22050 Hz), 0.9788 (48000 Hz) and
        0.9851 (192000 Hz), and stays below 0.9875 (its limit at very high rates). Uncapped, the
        gain reaches 1.02537 at decay 1 and the ring grows without end (from decay 0.996 on at
        48000 Hz, 0.988 at 192000 Hz). Capped at 1.01, a pass stays below 0.9975 at any rate, so
        the tail always dies away. The cap only takes effect above decay 0.982.
    */
    float ringGain (float decay) noexcept
    {
        constexpr float maxRingGain = 1.01f;
        return std::min ((decay * 0.85f + 0.15f) * 1.02537f, maxRingGain);
    }
}

AlgoPlate::AlgoPlate()
{
    for (int k = 0; k < 4; ++k)
        registerDelayLine (inputAllpasses[k], inputAllpassLengths[k]);
    for (int k = 0; k < numStages; ++k)
        registerDelayLine (ringDelays[k], ringDelayLengths[k]);
    for (int k = 0; k < numStages; ++k)
        registerDelayLine (ringAllpasses[k], ringAllpassLengths[k]);

    registerTapOffset (smearOffset, smearOffsetFrames);
    for (int k = 0; k < numStages; ++k)
        registerTapOffset (outputTaps[k], outputTapOffsets[k]);
    for (int k = 0; k < 4; ++k)
        registerTapOffset (rightShortenings[k], rightShorteningFrames[k]);
}

void AlgoPlate::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);

    // The feedback pair deliberately survives a re-preparation.
    std::fill (std::begin (dampState), std::end (dampState), Stereo::zero());
    std::fill (std::begin (lowState), std::end (lowState), Stereo::zero());

    struct LfoSetting { float depthFrames; float rateConstant; uint32_t phaseOffset; };
    static constexpr LfoSetting lfos[] = { { 53.0f, 2084.8486f, 0 },
                                           { 47.0f, 2621.7197f, 0 },
                                           { 53.0f, 2084.8486f, sixthCycle },
                                           { 47.0f, 2621.7197f, thirdCycle } };
    for (int k = 0; k < 4; ++k)
        configureSineLfo (k, lfos[k].depthFrames, lfos[k].rateConstant, lfos[k].phaseOffset);

    layoutDelays (rateRatio);
    scaleTaps (rateRatio);

    dampCoeff = 1.0f - ExactMath::exp (-twoPiDamping / engine->sampleRate);
    lowCoeff = 1.0f - ExactMath::exp (-twoPiLowCut / engine->sampleRate);
}

void AlgoPlate::filterStage (SlotMemory& s, int stage, float g) noexcept
{
    s.delayRead (ringDelays[stage]);
    s.accL = s.readL;
    s.accR = s.readR;
    s.scratchL = s.accL;
    s.scratchR = s.accR;

    auto& low = lowState[stage];
    onePole (low[0], s.accL, lowCoeff);
    onePole (low[1], s.accR, lowCoeff);
    s.accL = s.scratchL - low[0];
    s.accR = s.scratchR - low[1];
    s.scratchL = s.accL;
    s.scratchR = s.accR;

    auto& damp = dampState[stage];
    s.accL = onePole (damp[0], s.accL, dampCoeff);
    s.accR = onePole (damp[1], s.accR, dampCoeff);

    s.accL = s.accL * g;
    s.accR = s.accR * g;
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoPlate::filterStage (Slot& s, int stage, float g) noexcept
{
    s.delayRead (ringDelays[stage]);
    s.acc = s.read;
    s.scratch = s.acc;

    auto& low = lowState[stage];
    onePole (low, s.acc, lowCoeff);
    s.acc = s.scratch - low;
    s.scratch = s.acc;

    s.acc = onePole (dampState[stage], s.acc, dampCoeff);
    s.acc = s.acc * g;
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoPlate::tick (Slot& s, Stereo in, float decay) noexcept
{
    const float g = ringGain (decay);

    s.stepWriteIndex();

    const float inputGain = 1.0f - 0.7f * decay;
    s.acc = inputGain * in;

    for (int k = 0; k < 4; ++k)
        s.allpass (inputAllpasses[k], diffusionGain, rightShortenings[k].offset);

    const Stereo e = s.acc;
    s.acc = e + feedback;

    for (int stage = 0; stage < numStages; ++stage)
    {
        s.allpass (ringAllpasses[stage], diffusionGain);
        s.delayWrite (ringDelays[stage]);
        filterStage (s, stage, g);

        if (stage < numStages - 1)
        {
            // The channels take the diffused input back at different stages.
            const Stereo injected = s.acc + e;

            if (injectLeftAfter[stage] && injectRightAfter[stage])
                s.acc = injected;
            else if (injectLeftAfter[stage])
                s.acc = withLeftOf (s.acc, injected);
            else if (injectRightAfter[stage])
                s.acc = withLeftOf (injected, s.acc);
        }
    }

    feedback = s.acc;

    for (int k = 0; k < numStages; ++k)
    {
        s.readFrame (ringDelays[k].start + outputTaps[k].offset);
        const Stereo tap = outputTapGains[k] * s.read;
        s.acc = k == 0 ? tap : s.acc + tap;
    }

    s.acc = s.acc * outputGain;
    s.out = s.acc;

    for (int k = 0; k < numStages; ++k)
    {
        const auto& line = ringAllpasses[k];
        s.smear (line.start, s.lfoPair (smearLfoLeft[k], smearLfoRight[k]) + 1.0f, line.start + smearOffset.offset);
    }

    s.stepSineLfos();
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void AlgoPlate::process (float inL, float inR)
{
    auto& s = slot();
    const float decay = controls->decay;
    const float g = ringGain (decay);

    s.stepWriteIndex();

    const float inputGain = 1.0f - 0.7f * decay;
    s.accL = inputGain * inL;
    s.accR = inputGain * inR;

    for (int k = 0; k < 4; ++k)
        s.allpass (inputAllpasses[k], diffusionGain, rightShortenings[k].offset);

    const float eL = s.accL;
    const float eR = s.accR;

    s.accL = eL + feedback[0];
    s.accR = eR + feedback[1];

    for (int stage = 0; stage < numStages; ++stage)
    {
        s.allpass (ringAllpasses[stage], diffusionGain);
        s.delayWrite (ringDelays[stage]);
        filterStage (s, stage, g);

        if (stage < numStages - 1)
        {
            if (injectLeftAfter[stage])
                s.accL = s.accL + eL;
            if (injectRightAfter[stage])
                s.accR = s.accR + eR;
        }
    }

    feedback[0] = s.accL;
    feedback[1] = s.accR;

    for (int k = 0; k < numStages; ++k)
    {
        s.readFrame (ringDelays[k].start + outputTaps[k].offset);
        const float tapL = outputTapGains[k] * s.readL;
        const float tapR = outputTapGains[k] * s.readR;
        s.accL = k == 0 ? tapL : s.accL + tapL;
        s.accR = k == 0 ? tapR : s.accR + tapR;
    }

    s.accL = s.accL * outputGain;
    s.accR = s.accR * outputGain;
    s.outL = s.accL;
    s.outR = s.accR;

    for (int k = 0; k < numStages; ++k)
    {
        const auto& line = ringAllpasses[k];
        s.smear (line.start,
                 s.sineLfos[smearLfoLeft[k]].value + 1.0f,
                 s.sineLfos[smearLfoRight[k]].value + 1.0f,
                 line.start + smearOffset.offset);
    }

    for (int k = 0; k < 4; ++k)
        s.stepSineLfo (k);
}

void AlgoPlate::processRun (const TickRun& run)
{
    runTicks (*this, slot(), run);
}
