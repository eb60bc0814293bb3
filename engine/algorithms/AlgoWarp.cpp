#include "AlgoWarp.h"

void AlgoWarp::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
    memoryFrames = 2;
}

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
