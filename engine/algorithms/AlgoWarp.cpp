#include "AlgoWarp.h"

void AlgoWarp::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
    memoryFrames = 2;
}

QUORVELLE_ALWAYS_INLINE void AlgoWarp::tick (StereoSlot& s, Stereo in, float) noexcept
{
    s.stepWriteIndex();
    s.acc = in;
    s.writeAcc (0);
    s.readFrame (1);
    s.acc = s.read;
    s.out = s.acc;
}

void AlgoWarp::process (float inL, float inR)
{
    tickOnce (*this, slot(), inL, inR, controls->decay);
}

void AlgoWarp::processRun (const TickRun& run)
{
    runTicks (*this, slot(), run);
}
