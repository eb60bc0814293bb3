#include "AlgoSpring3.h"

AlgoSpring3::AlgoSpring3() = default;

void AlgoSpring3::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
}

void AlgoSpring3::process (float, float)
{
    auto& s = slot();
    s.outL = 0.0f;
    s.outR = 0.0f;
}
