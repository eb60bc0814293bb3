#pragma once

#include "../AbstractAlgo.h"

/** "SHIMUP1": a shimmer reverb. Two cascaded pitch-shifting lines lift the scaled input one and two
    octaves; a blend of both is added to the low-cut input, diffused by four allpasses and sent into
    a ring of four modulated allpass-and-delay stages, tapped for the output. The shifters see only
    the input (or the first shifter's output), never the ring, so the shift stays at one and two
    octaves.
*/
class AlgoShimnew : public AbstractAlgo
{
public:
    static constexpr int numStages = 4;

    AlgoShimnew();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
    void processRun (const TickRun& run) override;

    /** One tick on the working copy of the bound slot's record. */
    template <typename Slot> void tick (Slot& s, Stereo in, float decay) noexcept;

    /** Two consecutive ticks (see runTickGroups). */
    template <int ticks, typename Slot, typename Emit>
    void tickGroup (Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept;

private:
    /** The two shifters and the low-cut input of one tick: returns the diffusers' input. */
    template <typename Slot> Stereo shiftInput (Slot& s, Stereo in, float decay) noexcept;

    /** The stages' decay gain. */
    static float stageGain (float decay) noexcept { return (decay * 0.11f + 0.89f) * 0.99999994f; }

    /** Every stage's transfer smear, for the tick `ticksBack` ticks before the write point. */
    template <typename Slot> void smearTransfers (Slot& s, int ticksBack) const noexcept;

    // True where two ticks can run side by side (see ticksCanPair).
    bool ticksPair = false;

    float outputLowpassCoeff = 0.0f;
    float lowCutCoeff = 0.0f;
    Stereo outputLowpassState = Stereo::zero();
    Stereo lowCutState = Stereo::zero();

    // Registered in this order, which fixes the layout in the slot buffer.
    DelayLine inputAllpass[4];
    DelayLine transferRegion[numStages];    // each stage's allpass writes here ...
    DelayLine transferAllpass[numStages];   // ... and reads here, after a modulated transfer
    DelayLine ringDelay[numStages];         // ringDelay[k] is written by stage k and feeds stage k + 1
    DelayLine shifterLine[2];
    TapOffset rightShortening[4];           // of the input allpasses
    TapOffset outputTap[numStages];         // one inside each ring delay

    int32_t rightInputEnds[4] = {};         // where the right channel reads each input allpass
};
