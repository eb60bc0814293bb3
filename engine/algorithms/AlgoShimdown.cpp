#include "AlgoShimdown.h"

#include "../AfxEngine.h"

#include <cmath>

namespace
{
    constexpr FigureEightTank::Voicing tankVoicing {
        { 35.0f, 41.0f, 48.0f, 64.0f }, // right input allpasses shorter by these frames
        1.1686f,                        // tank gain factor: 0.85 g is 0.993 per half at full decay
        3.3000002f,                     // the float just above 3.3, not the nearest one
        { 73.0f, 176272.61f },          // half A chorus: 73 frames at 1.97 Hz
        { 87.0f, 142270.8f },           // half B chorus: 87 frames at 1.59 Hz
    };

    constexpr float shifterLineLength = 5120.0f;
    constexpr float twoPi = 6.2831855f;
    constexpr float shelfOmega = 11686.725f;   // 2 pi 1860 Hz
    constexpr float halfSpeedRamp = 524288.0f; // the ramp rises half a frame per tick

    constexpr float dryIntoShifter = 0.25f;
    constexpr float shiftedFeedback = 0.12f;
    constexpr float dryIntoTank = 0.2f;

    /** The shifter's feedback: dry and shifted signal, with the band below the shelf doubled. */
    float shelvedFeedback (float x, float y, float& shelfState, float shelfCoeff) noexcept
    {
        const float f = dryIntoShifter * x + shiftedFeedback * y;
        return f + onePole (shelfState, f, shelfCoeff);
    }

    Stereo shelvedFeedback (Stereo x, Stereo y, Stereo& shelfState, float shelfCoeff) noexcept
    {
        const Stereo f = dryIntoShifter * x + shiftedFeedback * y;
        return f + onePole (shelfState, f, shelfCoeff);
    }
}

AlgoShimdown::AlgoShimdown()
    : FigureEightTank (tankVoicing)
{
    registerTankLines();
    registerDelayLine (shifterLine, shifterLineLength);
    registerTankTaps();
}

void AlgoShimdown::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);

    shelfCoeff = 1.0f - std::exp (-shelfOmega / engine->sampleRate);
    shelfState = Stereo::zero();

    // A negative increment: the ramp rises, so the read delay grows and the pitch falls. The
    // ramp's phase offset is left as it is.
    slot().rampLfos[0].increment = 0u - phaseIncrementFor (halfSpeedRamp);

    // The shifter's low-passes follow the host's sample rate, which the processor keeps in the
    // controls (set by hand when the engine is driven on its own).
    const float hostRate = controls->sampleRate;
    shiftLowpassCoeff1 = 1.0f - std::exp (-twoPi * shiftLowpassFreq1 / hostRate);
    shiftLowpassCoeff2 = 1.0f - std::exp (-twoPi * shiftLowpassFreq2 / hostRate);
    shiftLowpassState1 = Stereo::zero();
    shiftLowpassState2 = Stereo::zero();

    prepareTank();
}

QUORVELLE_ALWAYS_INLINE void AlgoShimdown::tick (StereoSlot& s, Stereo in, float decay) noexcept
{
    const float g = tankGain (decay);

    s.stepWriteIndex();

    const float inputScale = inputGain (decay);
    const Stereo x = in * inputScale;

    // Read before this tick's write: the delay grows by half a frame per tick, so the read point
    // moves at half the input speed, an octave down.
    s.readPitchShifted (shifterLine.start, s.rampLfos[0].value);

    onePole (shiftLowpassState1, s.acc, shiftLowpassCoeff1);
    shifted = onePole (shiftLowpassState2, shiftLowpassState1, shiftLowpassCoeff2);
    const Stereo y = shifted;

    s.acc = shelvedFeedback (x, y, shelfState, shelfCoeff);
    s.delayWrite (shifterLine);

    s.acc = dryIntoTank * x + y;
    runTank (s, g);

    stepChorusLfos (s);
    s.stepRampLfo (0);
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void AlgoShimdown::process (float inL, float inR)
{
    auto& s = slot();
    const float decay = controls->decay;
    const float g = tankGain (decay);

    s.stepWriteIndex();

    const float inputScale = inputGain (decay);
    const float xL = inL * inputScale;
    const float xR = inR * inputScale;

    // Read before this tick's write: the delay grows by half a frame per tick, so the read point
    // moves at half the input speed, an octave down.
    s.readPitchShifted (shifterLine.start, s.rampLfos[0].value);

    onePole (shiftLowpassState1[0], s.accL, shiftLowpassCoeff1);
    onePole (shiftLowpassState1[1], s.accR, shiftLowpassCoeff1);
    shifted[0] = onePole (shiftLowpassState2[0], shiftLowpassState1[0], shiftLowpassCoeff2);
    shifted[1] = onePole (shiftLowpassState2[1], shiftLowpassState1[1], shiftLowpassCoeff2);
    const float yL = shifted[0];
    const float yR = shifted[1];

    s.accL = shelvedFeedback (xL, yL, shelfState[0], shelfCoeff);
    s.accR = shelvedFeedback (xR, yR, shelfState[1], shelfCoeff);
    s.delayWrite (shifterLine);

    s.accL = dryIntoTank * xL + yL;
    s.accR = dryIntoTank * xR + yR;
    runTank (s, g);

    stepChorusLfos (s);
    s.stepRampLfo (0);
}

void AlgoShimdown::processRun (const TickRun& run)
{
    runTicks (*this, slot(), run);
}
