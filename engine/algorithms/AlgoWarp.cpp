#include "AlgoWarp.h"

void AlgoWarp::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
    memoryFrames = 2;
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoWarp::tick (Slot& s, Stereo in, float) noexcept
{
    s.stepWriteIndex();
    s.acc = in;
    s.writeAcc (0);
    s.readFrame (1);
    s.acc = s.read;
    s.out = s.acc;
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void AlgoWarp::process (float inL, float inR)
{
    auto& s = slot();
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

void AlgoWarp::processRun (const TickRun& run)
{
    runTicks (*this, slot(), run);
}
