#include "AlgoShimnew.h"

AlgoShimnew::AlgoShimnew() = default;

void AlgoShimnew::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
}

void AlgoShimnew::process (float, float)
{
    auto& s = slot();
    s.outL = 0.0f;
    s.outR = 0.0f;
}
