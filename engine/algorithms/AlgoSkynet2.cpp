#include "AlgoSkynet2.h"

AlgoSkynet2::AlgoSkynet2() = default;

void AlgoSkynet2::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
}

void AlgoSkynet2::process (float, float)
{
    auto& s = slot();
    s.outL = 0.0f;
    s.outR = 0.0f;
}
