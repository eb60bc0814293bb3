#include "FigureEightTank.h"

namespace
{
    constexpr float inputAllpassLengths[4] = { 179.0f, 443.0f, 810.0f, 1351.0f };
    constexpr float allpassALength = 6039.0f;
    constexpr float delayALength = 16845.0f;
    constexpr float allpassBLength = 7519.0f;
    constexpr float delayBLength = 13526.0f;
    constexpr float chorusTapOffset = 138.0f;

    constexpr uint32_t noPhaseOffset = 0;
}

void FigureEightTank::registerTankLines() noexcept
{
    for (int k = 0; k < 4; ++k)
        registerDelayLine (inputAllpasses[k], inputAllpassLengths[k]);

    registerDelayLine (allpassA, allpassALength);
    registerDelayLine (delayA, delayALength);
    registerDelayLine (allpassB, allpassBLength);
    registerDelayLine (delayB, delayBLength);
}

void FigureEightTank::registerTankTaps() noexcept
{
    for (int k = 0; k < 4; ++k)
        registerTapOffset (rightShortening[k], voicing.rightShortening[k]);

    registerTapOffset (chorusTap, chorusTapOffset);
}

void FigureEightTank::prepareTank() noexcept
{
    // The right-hand LFO of each pair runs a sixth (half A) or a third (half B) of a cycle ahead.
    configureSineLfo (0, voicing.chorusA.depthFrames, voicing.chorusA.rateConstant, noPhaseOffset);
    configureSineLfo (2, voicing.chorusA.depthFrames, voicing.chorusA.rateConstant, sixthCycle);
    configureSineLfo (1, voicing.chorusB.depthFrames, voicing.chorusB.rateConstant, noPhaseOffset);
    configureSineLfo (3, voicing.chorusB.depthFrames, voicing.chorusB.rateConstant, thirdCycle);

    layoutDelays (rateRatio);
    scaleTaps (rateRatio);

    for (int k = 0; k < 4; ++k)
        rightInputEnds[k] = inputAllpasses[k].end - rightShortening[k].offset;

    chorusWriteA = delayA.start + chorusTap.offset;
    chorusWriteB = delayB.start + chorusTap.offset;

    ticksPair = ticksCanPair (inputAllpasses, rightShortening, 4);
}

void FigureEightTank::runTank (SlotMemory& s, float g) noexcept
{
    for (int k = 0; k < 4; ++k)
        s.allpass (inputAllpasses[k], inputAllpassGain, rightShortening[k].offset);

    const float dL = s.accL;
    const float dR = s.accR;

    // One half: the diffused input plus the other half's delay output, through the half's
    // allpass, scaled by g and written into the half's delay. Returns what was written.
    const auto runHalf = [&s, g, dL, dR] (const DelayLine& feedback, const DelayLine& allpass, float allpassGain,
                                          const DelayLine& delay, float& writtenL, float& writtenR)
    {
        s.delayRead (feedback);
        s.accL = dL + crossFeed * s.readL;
        s.accR = dR + crossFeed * s.readR;
        s.allpass (allpass, allpassGain);
        s.accL = g * s.accL;
        s.accR = g * s.accR;
        s.delayWrite (delay);
        writtenL = s.accL;
        writtenR = s.accR;
    };

    float aL, aR, bL, bR;
    runHalf (delayB, allpassA, allpassAGain, delayA, aL, aR);
    runHalf (delayA, allpassB, allpassBGain, delayB, bL, bR);

    s.outL = voicing.outputGain * (aL + bL);
    s.outR = voicing.outputGain * (aR + bR);

    // Chorus: the frame a little way into each tank delay is replaced by the frame at the LFO's
    // delay from the delay's input (the LFO values themselves, so a delay of 0 reaches the frame
    // just written), which sweeps the delay's effective length.
    s.smear (delayA.start, s.sineLfos[0].value, s.sineLfos[2].value, delayA.start + chorusTap.offset);
    s.smear (delayB.start, s.sineLfos[1].value, s.sineLfos[3].value, delayB.start + chorusTap.offset);
}

void FigureEightTank::stepChorusLfos (SlotMemory& s) noexcept
{
    for (int k = 0; k < 4; ++k)
        s.stepSineLfo (k);
}
