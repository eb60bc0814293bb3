#pragma once

#include "../AbstractAlgo.h"

/** "SILENCE": outputs zero and leaves the slot buffer alone. */
class AlgoSilence : public AbstractAlgo
{
public:
    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
    void processRun (const TickRun& run) override;

    /** One tick on the working copy of the bound slot's record. */
    template <typename Slot> void tick (Slot& s, Stereo in, float decay) noexcept;
};
