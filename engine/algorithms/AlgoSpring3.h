#pragma once

#include "../AbstractAlgo.h"

class AlgoSpring3 : public AbstractAlgo
{
public:
    AlgoSpring3();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
};
