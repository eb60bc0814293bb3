#pragma once

#include "FigureEightTank.h"

/** "SKYNET1": a large, echoing reverb. The scaled input runs straight into the figure-eight tank;
    the output is twice the sum of the two tank writes.
*/
class AlgoSkynet1 : public FigureEightTank
{
public:
    AlgoSkynet1();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
    void processRun (const TickRun& run) override;

    /** One tick on the working copy of the bound slot's record. */
    template <typename Slot> void tick (Slot& s, Stereo in, float decay) noexcept;

    /** Two consecutive ticks (see runTickGroups). */
    template <int ticks, typename Slot, typename Emit>
    void tickGroup (Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept;
};
