#include "AlgoSilence.h"

void AlgoSilence::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
    memoryFrames = 0;
}

QUORVELLE_ALWAYS_INLINE void AlgoSilence::tick (StereoSlot& s, Stereo in, float) noexcept
{
    s.out = in * 0.0f;
}

void AlgoSilence::process (float inL, float inR)
{
    tickOnce (*this, slot(), inL, inR, controls->decay);
}

void AlgoSilence::processRun (const TickRun& run)
{
    runTicks (*this, slot(), run);
}
