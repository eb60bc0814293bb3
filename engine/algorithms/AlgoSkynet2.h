#pragma once

#include "../AbstractAlgo.h"

#include <array>

/** "SKYNET2": a dense, dark reverb. Four input allpasses diffuse the scaled input into a ring of
    four stages; each stage is a slowly modulated allpass, a second allpass, the decay gain, a
    damping low-pass, a cut of the band below 100 Hz and a delay that feeds the next stage. The
    output mixes the two newest stage outputs with three taps inside the stage delays.

    The filters keep every stage's gain below 1 even at full decay, so the tail always dies away.
*/
class AlgoSkynet2 : public AbstractAlgo
{
public:
    static constexpr int numStages = 4;

    AlgoSkynet2();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
    void processRun (const TickRun& run) override;

    /** One tick on the working copy of the bound slot's record. */
    template <typename Slot> void tick (Slot& s, Stereo in, float decay) noexcept;

    /** Two consecutive ticks (see runTickGroups). */
    template <int ticks, typename Slot, typename Emit>
    void tickGroup (Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept;

private:
    /** Each stage's gain, and the scale of the input, for a decay setting. */
    static float stageGain (float decay) noexcept  { return ((decay * 0.5f + 0.5f) * 0.63f + 0.47f) * 0.926f; }
    static float inputGain (float decay) noexcept  { return 1.0f - 0.65f * decay; }

    /** The modulated transfers that refill every stage's first allpass delay. */
    template <typename Slot> void smearModulatedDelays (Slot& s) const noexcept;

    /** An output tap: a frame position and its gain. */
    struct OutputTap
    {
        int32_t position;
        float gain;
    };

    std::array<OutputTap, 5> outputTaps() const noexcept;

    /** The sum of the output taps, each read by `readTap (position)` (a frame, or a pair of frames). */
    template <typename Sample, typename ReadTap> Sample sumOutputTaps (ReadTap&& readTap) const noexcept;

    // True where every line delays both channels by two frames or more: then two consecutive
    // ticks run side by side.
    bool ticksPair = false;

    float dampState[numStages][2] = {};     // per stage, left then right
    float lowCutState[numStages][2] = {};
    float dampCoeff = 0.0f;
    float lowCutCoeff = 0.0f;

    // Registered in this order, which fixes the layout in the slot buffer.
    DelayLine inputAllpass[4];
    DelayLine modulatedDelay[numStages];    // first allpass of each stage: read here ...
    DelayLine secondAllpass[numStages];
    DelayLine modulationRegion[numStages];  // ... written here, carried across by a modulated transfer
    DelayLine ringDelay[numStages];         // ringDelay[k] feeds stage k; stage k writes ringDelay[k + 1]
    TapOffset outputTap[3];                 // inside ringDelay 3, 1 and 0
    TapOffset rightShortening[4];           // of the input allpasses

    int32_t rightInputEnds[4] = {};         // where the right channel reads each input allpass
};
