#include "AlgoShim2.h"

#include "../AfxEngine.h"

#include <cmath>

namespace
{
    constexpr FigureEightTank::Voicing tankVoicing {
        { 35.0f, 41.0f, 48.0f, 54.0f }, // right input allpasses shorter by these frames
        1.173f,                         // tank gain factor: 0.85 g is 0.997 per half at full decay
        2.5f,                           // output gain on the sum of the tank writes
        { 73.0f, 178062.19f },          // half A chorus: 73 frames at 1.99 Hz
        { 89.0f, 133322.94f },          // half B chorus: 89 frames at 1.49 Hz
    };

    constexpr float shifterLineLength = 5120.0f;
    constexpr float shelfOmega = 11686.725f;     // 2 pi 1860 Hz
    constexpr float doubleSpeedRamp = 1048576.0f; // the ramp falls one frame per tick

    constexpr float dryIntoShifter = 0.25f;
    constexpr float shiftedFeedback = 0.12f;
    constexpr float dryIntoTank = 0.6f;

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

AlgoShim2::AlgoShim2()
    : FigureEightTank (tankVoicing)
{
    registerTankLines();
    registerDelayLine (shifterLine, shifterLineLength);
    registerTankTaps();
}

void AlgoShim2::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);

    shelfCoeff = 1.0f - std::exp (-shelfOmega / engine->sampleRate);

    // The ramp falls, so the read delay shrinks and the pitch rises. Its phase offset is left as
    // it is.
    slot().rampLfos[0].increment = phaseIncrementFor (doubleSpeedRamp);

    prepareTank();

    shelfState = Stereo::zero();
}

QUORVELLE_ALWAYS_INLINE void AlgoShim2::tick (StereoSlot& s, Stereo in, float decay) noexcept
{
    const float g = tankGain (decay);

    s.stepWriteIndex();

    const float inputScale = inputGain (decay);
    const Stereo x = in * inputScale;

    // Read before this tick's write: the delay shrinks by one frame per tick, so the read point
    // moves at twice the input speed, an octave up.
    s.readPitchShifted (shifterLine.start, s.rampLfos[0].value);
    shifted = s.acc;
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
void AlgoShim2::process (float inL, float inR)
{
    auto& s = slot();
    const float decay = controls->decay;
    const float g = tankGain (decay);

    s.stepWriteIndex();

    const float inputScale = inputGain (decay);
    const float xL = inL * inputScale;
    const float xR = inR * inputScale;

    // Read before this tick's write: the delay shrinks by one frame per tick, so the read point
    // moves at twice the input speed, an octave up.
    s.readPitchShifted (shifterLine.start, s.rampLfos[0].value);
    shifted[0] = s.accL;
    shifted[1] = s.accR;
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

void AlgoShim2::processRun (const TickRun& run)
{
    runTicks (*this, slot(), run);
}
