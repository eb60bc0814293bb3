#pragma once

#include "../AbstractAlgo.h"

class AlgoPlate : public AbstractAlgo
{
public:
    AlgoPlate();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
};
