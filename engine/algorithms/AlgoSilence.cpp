#include "AlgoSilence.h"

void AlgoSilence::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
    memoryFrames = 0;
}

void AlgoSilence::process (float inL, float inR)
{
    auto& s = slot();
    s.outL = inL * 0.0f;
    s.outR = inR * 0.0f;
}
