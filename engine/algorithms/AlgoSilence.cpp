#include "AlgoSilence.h"

void AlgoSilence::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
    memoryFrames = 0;
}

QUORVELLE_ALWAYS_INLINE void AlgoSilence::tick (SlotMemory& s, float inL, float inR, float) noexcept
{
    s.outL = inL * 0.0f;
    s.outR = inR * 0.0f;
}

void AlgoSilence::process (float inL, float inR)
{
    tick (slot(), inL, inR, controls->decay);
}

void AlgoSilence::processRun (const TickRun& run)
{
    runTicks (*this, slot(), run);
}
