#pragma once

#include "../AbstractAlgo.h"

class AlgoSkynet1 : public AbstractAlgo
{
public:
    AlgoSkynet1();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
};
