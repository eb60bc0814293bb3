#include "AlgoSilence.h"

void AlgoSilence::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
    memoryFrames = 0;
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSilence::tick (Slot& s, Stereo in, float) noexcept
{
    s.out = in * 0.0f;
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void AlgoSilence::process (float inL, float inR)
{
    auto& s = slot();
    s.outL = inL * 0.0f;
    s.outR = inR * 0.0f;
}

void AlgoSilence::processRun (const TickRun& run)
{
    runTicks (*this, slot(), run);
}
