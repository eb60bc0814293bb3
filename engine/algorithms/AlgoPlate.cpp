#include "AlgoPlate.h"

AlgoPlate::AlgoPlate() = default;

void AlgoPlate::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
}

void AlgoPlate::process (float, float)
{
    auto& s = slot();
    s.outL = 0.0f;
    s.outR = 0.0f;
}
