#include "AlgoWarp.h"

void AlgoWarp::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
    memoryFrames = 2;
}

QUORVELLE_ALWAYS_INLINE void AlgoWarp::tick (SlotMemory& s, float inL, float inR, float) noexcept
{
    s.stepWriteIndex();
    s.accL = inL;
    s.accR = inR;
    s.writeAcc (0);
    s.readFrame (1);
    s.accL = s.readL;
    s.accR = s.readR;
    s.outL = s.accL;
    s.outR = s.accR;
}

void AlgoWarp::process (float inL, float inR)
{
    tick (slot(), inL, inR, controls->decay);
}

void AlgoWarp::processRun (const TickRun& run)
{
    runTicks (*this, slot(), run);
}
