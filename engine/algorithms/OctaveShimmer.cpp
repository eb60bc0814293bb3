#include "OctaveShimmer.h"

#include "../AfxEngine.h"
#include "../ExactMath.h"


namespace
{
    constexpr float shifterLineLength = 5120.0f;
    constexpr float twoPi = 6.2831855f;
    constexpr float shelfOmega = 11686.725f; // 2 pi 1860 Hz

    constexpr float dryIntoShifter = 0.25f;
    constexpr float shiftedFeedback = 0.12f;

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

OctaveShimmer::OctaveShimmer (const Voicing& voicing, const Shifter& s)
    : FigureEightTank (voicing), shifter (s)
{
    registerTankLines();
    registerDelayLine (shifterLine, shifterLineLength);
    registerTankTaps();
}

void OctaveShimmer::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);

    shelfCoeff = 1.0f - ExactMath::exp (-shelfOmega / engine->sampleRate);
    shelfState = Stereo::zero();

    // A falling ramp shrinks the read delay and raises the pitch; a rising one (a negative
    // increment) does the opposite. The ramp's phase offset is left as it is.
    const uint32_t speed = phaseIncrementFor (shifter.rampRateConstant);
    slot().rampLfos[0].increment = shifter.rampRises ? 0u - speed : speed;

    // The shifter's low-passes follow the host's sample rate, which the processor keeps in the
    // controls (set by hand when the engine is driven on its own).
    if (shifter.darkened)
    {
        const float hostRate = controls->sampleRate;
        shiftLowpassCoeff1 = 1.0f - ExactMath::exp (-twoPi * shiftLowpassFreq1 / hostRate);
        shiftLowpassCoeff2 = 1.0f - ExactMath::exp (-twoPi * shiftLowpassFreq2 / hostRate);
    }

    shiftLowpassState1 = Stereo::zero();
    shiftLowpassState2 = Stereo::zero();

    prepareTank();
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE Stereo OctaveShimmer::shift (Slot& s, Stereo in, float decay) noexcept
{
    const float inputScale = inputGain (decay);
    const Stereo x = in * inputScale;

    // Read before this tick's write, at the ramp's point in the shifter line.
    s.readPitchShifted (shifterLine.start, s.rampLfos[0].value);

    if (shifter.darkened)
    {
        onePole (shiftLowpassState1, s.acc, shiftLowpassCoeff1);
        shifted = onePole (shiftLowpassState2, shiftLowpassState1, shiftLowpassCoeff2);
    }
    else
    {
        shifted = s.acc;
    }

    const Stereo y = shifted;

    s.acc = shelvedFeedback (x, y, shelfState, shelfCoeff);
    s.delayWrite (shifterLine);
    s.stepRampLfo (0);

    return shifter.dryIntoTank * x + y;
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void OctaveShimmer::tick (Slot& s, Stereo in, float decay) noexcept
{
    const float g = tankGain (decay);

    s.stepWriteIndex();
    s.acc = shift (s, in, decay);
    runTank (s, g);
    stepChorusLfos (s);
}

template <int ticks, typename Slot, typename Emit>
QUORVELLE_ALWAYS_INLINE void OctaveShimmer::tickGroup (Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept
{
    static_assert (ticks == 2); // only where tankTicksPair() holds (see processRun)

    runTickPair (s, decay, [this, &s, in, decay] (int t) { return shift (s, in[t], decay[t]); }, emit);
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void OctaveShimmer::process (float inL, float inR)
{
    auto& s = slot();
    const float decay = controls->decay;
    const float g = tankGain (decay);

    s.stepWriteIndex();

    const float inputScale = inputGain (decay);
    const float xL = inL * inputScale;
    const float xR = inR * inputScale;

    // Read before this tick's write, at the ramp's point in the shifter line.
    s.readPitchShifted (shifterLine.start, s.rampLfos[0].value);

    if (shifter.darkened)
    {
        onePole (shiftLowpassState1[0], s.accL, shiftLowpassCoeff1);
        onePole (shiftLowpassState1[1], s.accR, shiftLowpassCoeff1);
        shifted[0] = onePole (shiftLowpassState2[0], shiftLowpassState1[0], shiftLowpassCoeff2);
        shifted[1] = onePole (shiftLowpassState2[1], shiftLowpassState1[1], shiftLowpassCoeff2);
    }
    else
    {
        shifted[0] = s.accL;
        shifted[1] = s.accR;
    }

    const float yL = shifted[0];
    const float yR = shifted[1];

    s.accL = shelvedFeedback (xL, yL, shelfState[0], shelfCoeff);
    s.accR = shelvedFeedback (xR, yR, shelfState[1], shelfCoeff);
    s.delayWrite (shifterLine);

    s.accL = shifter.dryIntoTank * xL + yL;
    s.accR = shifter.dryIntoTank * xR + yR;
    runTank (s, g);

    stepChorusLfos (s);
    s.stepRampLfo (0);
}

void OctaveShimmer::processRun (const TickRun& run)
{
    // Tick by tick where the lines are too short for two ticks side by side: decided once per
    // run, which leaves the pair loop without a branch of its own.
    if (tankTicksPair())
        runTickGroups<2> (*this, slot(), run);
    else
        runTicks (*this, slot(), run);
}
