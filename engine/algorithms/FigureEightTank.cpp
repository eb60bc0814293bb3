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
}
