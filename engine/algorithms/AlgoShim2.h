#pragma once

#include "../AbstractAlgo.h"

class AlgoShim2 : public AbstractAlgo
{
public:
    AlgoShim2();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
};
