#include "AlgoSkynet1.h"

namespace
{
    constexpr FigureEightTank::Voicing tankVoicing {
        { 25.0f, 31.0f, 38.0f, 44.0f }, // right input allpasses shorter by these frames
        1.157f,                         // tank gain factor: 0.85 g is 0.983 per half at full decay
        2.0f,                           // (a + b) + (a + b), exactly
        { 83.0f, 178062.19f },          // half A chorus: 83 frames at 1.99 Hz
        { 98.0f, 142270.8f },           // half B chorus: 98 frames at 1.59 Hz
    };
}

AlgoSkynet1::AlgoSkynet1()
    : FigureEightTank (tankVoicing)
{
    registerTankLines();
    registerTankTaps();
}

void AlgoSkynet1::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
    prepareTank();
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSkynet1::tick (Slot& s, Stereo in, float decay) noexcept
{
    const float g = tankGain (decay);

    s.stepWriteIndex();

    const float inputScale = inputGain (decay);
    s.acc = in * inputScale;

    runTank (s, g);
    stepChorusLfos (s);
}

template <int ticks, typename Slot, typename Emit>
QUORVELLE_ALWAYS_INLINE void AlgoSkynet1::tickGroup (Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept
{
    static_assert (ticks == 2); // only where tankTicksPair() holds (see processRun)

    runTickPair (s, decay, [in, decay] (int t) { return in[t] * inputGain (decay[t]); }, emit);
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void AlgoSkynet1::process (float inL, float inR)
{
    auto& s = slot();
    const float decay = controls->decay;
    const float g = tankGain (decay);

    s.stepWriteIndex();

    const float inputScale = inputGain (decay);
    s.accL = inL * inputScale;
    s.accR = inR * inputScale;

    runTank (s, g);
    stepChorusLfos (s);
}

void AlgoSkynet1::processRun (const TickRun& run)
{
    // Tick by tick where the lines are too short for two ticks side by side: decided once per
    // run, which leaves the pair loop without a branch of its own.
    if (tankTicksPair())
        runTickGroups<2> (*this, slot(), run);
    else
        runTicks (*this, slot(), run);
}
