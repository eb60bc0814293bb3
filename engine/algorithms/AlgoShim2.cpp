#include "AlgoShim2.h"

AlgoShim2::AlgoShim2() = default;

void AlgoShim2::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
}

void AlgoShim2::process (float, float)
{
    auto& s = slot();
    s.outL = 0.0f;
    s.outR = 0.0f;
}
