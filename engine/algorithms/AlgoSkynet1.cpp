#include "AlgoSkynet1.h"

AlgoSkynet1::AlgoSkynet1() = default;

void AlgoSkynet1::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
}

void AlgoSkynet1::process (float, float)
{
    auto& s = slot();
    s.outL = 0.0f;
    s.outR = 0.0f;
}
