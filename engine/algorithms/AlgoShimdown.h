#pragma once

#include "../AbstractAlgo.h"

class AlgoShimdown : public AbstractAlgo
{
public:
    AlgoShimdown();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
};
