/*
 * Makes a stereo reverb by sending the input through diffusers into an early-reflection line and a
 * ring of four stages, then summing taps from both. The constructor registers the lines and taps,
 * and prepare binds a slot, sets the LFOs and scales the layout; both come before the first
 * sample. Samples then go through process one at a time, or through processRun, which uses tick.
 * The stages hand their signal on only through the ring delays, so the class has no feedback
 * member to carry between ticks.
 */
#include "AlgoRoom.h"

namespace
{
    constexpr float inputAllpassLengths[] = { 228.0f, 326.0f, 487.0f, 802.0f };
    constexpr float ringAllpassLengths[][2] = { { 1817.0f, 2074.0f },
                                                { 1437.0f, 1746.0f },
                                                { 1885.0f, 2049.0f },
                                                { 1681.0f, 1965.0f } };
    constexpr float ringDelayLengths[] = { 4146.0f, 3562.0f, 4548.0f, 5113.0f };
    constexpr float earlyReflectionLength = 4500.0f;

    // The right channel reads this many frames before the line's end: the first diffuser lasts 228
    // frames on the left and 228 - 35 = 193 on the right.
    constexpr float rightShorteningFrames[] = { 35.0f, 41.0f, 48.0f, 64.0f };
    // Each offset has to stay below the length of its own ring delay. The first comes closest, at
    // 3750 of 4146 frames.
    constexpr float ringOutputTapOffsets[] = { 3750.0f, 2899.0f, 1875.0f, 2999.0f };
    constexpr float earlyOutputTapOffsets[] = { 194.0f, 926.5f, 1659.0f };
    constexpr float smearOffsetFrames = 501.0f;

    // With this gain, a 1 entering an empty allpass comes out at once as 0.1625, and one line
    // length later as 1 - 0.1625 * 0.1625 = 0.9736.
    constexpr float diffusionGain = -0.1625f;
    constexpr float ringAllpassGains[] = { -0.1625f, -0.5f };
    constexpr float ringOutputTapGains[] = { 0.8f, 0.7f, 0.6f, 0.5f };
    constexpr float earlyOutputTapGains[] = { 0.8f, 0.6f, 0.5f };
    constexpr float outputGain = 0.6f;

    // Stages A and C take the diffused input; each stage reads the delay of the one before it.
    constexpr bool takesInput[] = { true, false, true, false };
    constexpr int previousStage[] = { 3, 0, 1, 2 };

    // The first allpass of stages A and C is smeared, by LFOs 0/2 and 1/3 (left/right).
    struct Smear { int stage; int lfoLeft; int lfoRight; };
    constexpr Smear smears[] = { { 0, 0, 2 }, { 2, 1, 3 } };
}

AlgoRoom::AlgoRoom()
{
    // A new line or tap must be registered here too, because layoutDelays and scaleTaps in prepare
    // are given only a ratio.
    for (int k = 0; k < 4; ++k)
        registerDelayLine (inputAllpasses[k], inputAllpassLengths[k]);
    for (int stage = 0; stage < numStages; ++stage)
        for (int k = 0; k < 2; ++k)
            registerDelayLine (ringAllpasses[stage][k], ringAllpassLengths[stage][k]);
    for (int stage = 0; stage < numStages; ++stage)
        registerDelayLine (ringDelays[stage], ringDelayLengths[stage]);
    registerDelayLine (earlyReflections, earlyReflectionLength);

    for (int k = 0; k < 4; ++k)
        registerTapOffset (rightShortenings[k], rightShorteningFrames[k]);
    for (int stage = 0; stage < numStages; ++stage)
        registerTapOffset (ringOutputTaps[stage], ringOutputTapOffsets[stage]);
    for (int k = 0; k < 3; ++k)
        registerTapOffset (earlyOutputTaps[k], earlyOutputTapOffsets[k]);
    registerTapOffset (smearOffset, smearOffsetFrames);
}

void AlgoRoom::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);

    struct LfoSetting { float depthFrames; float rateConstant; uint32_t phaseOffset; };
    // The rates are 0.43 Hz and 1.39 Hz. Left and right share depth and rate within a pair, and
    // only the phase offset sets them apart.
    static constexpr LfoSetting lfos[] = { { 59.0f, 38475.75f, 0 },
                                           { 31.0f, 124375.09f, 0 },
                                           { 59.0f, 38475.75f, sixthCycle },
                                           { 31.0f, 124375.09f, thirdCycle } };
    for (int k = 0; k < 4; ++k)
        configureSineLfo (k, lfos[k].depthFrames, lfos[k].rateConstant, lfos[k].phaseOffset);

    // Lines and taps take the same ratio, so a tap keeps its relative place in its line at any
    // sample rate.
    layoutDelays (rateRatio);
    scaleTaps (rateRatio);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoRoom::tick (Slot& s, Stereo in, float decay) noexcept
{
    // Applied once per stage, so four times per trip round the ring: about 0.001 at decay 0,
    // 0.2507 at 0.5 and 0.99998 at 1. It stays below 1 even at full decay, so the ring loses level
    // on each trip.
    const float g = (decay * decay * 0.999f + 0.001f) * 0.9999777f;

    s.stepWriteIndex();

    // Falls from 1 at decay 0 to 0.3 at decay 1, offsetting the greater build-up in a ring that
    // loses less per pass.
    const float inputGain = 1.0f - 0.7f * decay;
    s.acc = inputGain * in;

    s.allpass (inputAllpasses[0], diffusionGain, rightShortenings[0].offset);
    s.allpass (inputAllpasses[1], diffusionGain, rightShortenings[1].offset);
    s.delayWrite (earlyReflections);
    s.allpass (inputAllpasses[2], diffusionGain, rightShortenings[2].offset);
    s.allpass (inputAllpasses[3], diffusionGain, rightShortenings[3].offset);

    // Kept aside because the ring loop overwrites the accumulators at every stage.
    const Stereo early = s.acc;

    for (int stage = 0; stage < numStages; ++stage)
    {
        s.delayRead (ringDelays[previousStage[stage]]);
        s.acc = g * s.read;

        // Added after the gain, so at decay 0 the input still enters at full level while the
        // recirculated signal is almost gone.
        if (takesInput[stage])
            s.acc = s.acc + early;

        s.allpass (ringAllpasses[stage][0], ringAllpassGains[0]);
        s.allpass (ringAllpasses[stage][1], ringAllpassGains[1]);
        s.delayWrite (ringDelays[stage]);
    }

    s.acc = Stereo::zero();

    const auto addTap = [&s] (int32_t position, float gain)
    {
        s.readFrame (position);
        s.acc = s.acc + gain * s.read;
    };

    for (int stage = 0; stage < numStages; ++stage)
        addTap (ringDelays[stage].start + ringOutputTaps[stage].offset, ringOutputTapGains[stage]);
    for (int k = 0; k < 3; ++k)
        addTap (earlyReflections.start + earlyOutputTaps[k].offset, earlyOutputTapGains[k]);

    s.acc = s.acc * outputGain;
    s.out = s.acc;

    for (const auto& smear : smears)
    {
        const auto& line = ringAllpasses[smear.stage][0];
        // Rewrites the frame at the smear offset with one read near the line's start, which varies
        // the allpass delay. For stage A's left channel at ratio 1 that is 1817 - 501 + 1 = 1317
        // frames plus the LFO value. The added 1 keeps the read behind the newest frame when the
        // LFO is at zero.
        s.smear (line.start, s.lfoPair (smear.lfoLeft, smear.lfoRight) + 1.0f, line.start + smearOffset.offset);
    }

    s.stepSineLfos();
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void AlgoRoom::process (float inL, float inR)
{
    auto& s = slot();
    const float decay = controls->decay;
    // Float rounding depends on the order of operations, so any change to the arithmetic here or
    // below must be matched in tick.
    const float g = (decay * decay * 0.999f + 0.001f) * 0.9999777f;

    s.stepWriteIndex();

    const float inputGain = 1.0f - 0.7f * decay;
    s.accL = inputGain * inL;
    s.accR = inputGain * inR;

    s.allpass (inputAllpasses[0], diffusionGain, rightShortenings[0].offset);
    s.allpass (inputAllpasses[1], diffusionGain, rightShortenings[1].offset);
    s.delayWrite (earlyReflections);
    s.allpass (inputAllpasses[2], diffusionGain, rightShortenings[2].offset);
    s.allpass (inputAllpasses[3], diffusionGain, rightShortenings[3].offset);

    const float eL = s.accL;
    const float eR = s.accR;

    for (int stage = 0; stage < numStages; ++stage)
    {
        s.delayRead (ringDelays[previousStage[stage]]);
        s.accL = g * s.readL;
        s.accR = g * s.readR;

        if (takesInput[stage])
        {
            s.accL = s.accL + eL;
            s.accR = s.accR + eR;
        }

        s.allpass (ringAllpasses[stage][0], ringAllpassGains[0]);
        s.allpass (ringAllpasses[stage][1], ringAllpassGains[1]);
        s.delayWrite (ringDelays[stage]);
    }

    s.accL = 0.0f;
    s.accR = 0.0f;

    const auto addTap = [&s] (int32_t position, float gain)
    {
        s.readFrame (position);
        s.accL = s.accL + gain * s.readL;
        s.accR = s.accR + gain * s.readR;
    };

    for (int stage = 0; stage < numStages; ++stage)
        addTap (ringDelays[stage].start + ringOutputTaps[stage].offset, ringOutputTapGains[stage]);
    for (int k = 0; k < 3; ++k)
        addTap (earlyReflections.start + earlyOutputTaps[k].offset, earlyOutputTapGains[k]);

    s.accL = s.accL * outputGain;
    s.accR = s.accR * outputGain;
    s.outL = s.accL;
    s.outR = s.accR;

    for (const auto& smear : smears)
    {
        const auto& line = ringAllpasses[smear.stage][0];
        s.smear (line.start,
                 s.sineLfos[smear.lfoLeft].value + 1.0f,
                 s.sineLfos[smear.lfoRight].value + 1.0f,
                 line.start + smearOffset.offset);
    }

    // Stepped last, so both smears of a tick use the same LFO values.
    for (int k = 0; k < 4; ++k)
        s.stepSineLfo (k);
}

void AlgoRoom::processRun (const TickRun& run)
{
    runTicks (*this, slot(), run);
}
