#pragma once

#include "../AbstractAlgo.h"

/** "ROD": a dense stereo plate. Four input allpass diffusers feed a ring of four stages (a
    modulated allpass, a delay, a 155 Hz high-pass, a 12.3 kHz damping low-pass and the ring gain),
    the fourth stage feeding the first. Left and right are two copies of the network: the right
    diffusers are a little shorter and the diffused input enters the ring at different stages for
    the two channels. The output sums four taps inside the ring delays.
*/
class AlgoPlate : public AbstractAlgo
{
public:
    static constexpr int numStages = 4;

    AlgoPlate();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
    void processRun (const TickRun& run) override;
    void clearRunningState() noexcept override
    {
        feedback = Stereo::zero();
    }

    /** One tick on the working copy of the bound slot's record. */
    template <typename Slot> void tick (Slot& s, Stereo in, float decay) noexcept;

private:
    /** High-pass, damping and ring gain on the output of a stage's delay; result in the accumulators. */
    void filterStage (SlotMemory& s, int stage, float g) noexcept;
    template <typename Slot> void filterStage (Slot& s, int stage, float g) noexcept;

    Stereo dampState[numStages] = {};
    Stereo lowState[numStages] = {};
    float dampCoeff = 0.0f;
    float lowCoeff = 0.0f;
    Stereo feedback = Stereo::zero();

    DelayLine inputAllpasses[4];
    DelayLine ringDelays[numStages];
    DelayLine ringAllpasses[numStages];

    TapOffset smearOffset;
    TapOffset outputTaps[numStages];
    TapOffset rightShortenings[4];
};
