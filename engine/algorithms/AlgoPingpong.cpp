#include "AlgoPingpong.h"

AlgoPingpong::AlgoPingpong() = default;

void AlgoPingpong::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
}

void AlgoPingpong::process (float, float)
{
    auto& s = slot();
    s.outL = 0.0f;
    s.outR = 0.0f;
}
