#pragma once

#include "../AbstractAlgo.h"

/** "SILENCE": outputs zero and leaves the slot buffer alone. */
class AlgoSilence : public AbstractAlgo
{
public:
    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
};
