#pragma once

#include "../AbstractAlgo.h"

class AlgoPingpong : public AbstractAlgo
{
public:
    AlgoPingpong();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
};
