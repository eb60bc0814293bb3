#pragma once

#include "../AbstractAlgo.h"

/** "CELL": an undamped stereo room. Four input allpass diffusers (the signal after the second also
    feeds a multi-tap early-reflection line), then a ring of four stages of two allpasses and a
    delay, the decay gain applied where each stage reads its predecessor. The diffused input enters
    the ring at two opposite stages. Left and right are two copies of the network; the right input
    diffusers are a little shorter.
*/
class AlgoRoom : public AbstractAlgo
{
public:
    static constexpr int numStages = 4;

    AlgoRoom();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
    void processRun (const TickRun& run) override;

    /** One tick on the working copy of the bound slot's record. */
    template <typename Slot> void tick (Slot& s, Stereo in, float decay) noexcept;

private:
    DelayLine inputAllpasses[4];
    DelayLine ringAllpasses[numStages][2];
    DelayLine ringDelays[numStages];
    DelayLine earlyReflections;

    TapOffset rightShortenings[4];
    TapOffset ringOutputTaps[numStages];
    TapOffset earlyOutputTaps[3];
    TapOffset smearOffset;
};
