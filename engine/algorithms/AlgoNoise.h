#pragma once

#include "../AbstractAlgo.h"

/** "WHITE NOISE": unipolar stereo noise from a shift register, gated open by the input and fading
    out about two seconds after the input has gone.
*/
class AlgoNoise : public AbstractAlgo
{
public:
    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
    void processRun (const TickRun& run) override;
    void clearRunningState() noexcept override
    {
        envelope = gate = 0.0f;
    }

    /** One tick on the working copy of the bound slot's record. */
    template <typename Slot> void tick (Slot& s, Stereo in, float decay) noexcept;

    float getEnvelope() const noexcept { return envelope; }
    float getGate() const noexcept     { return gate; }

private:
    float envelope = 0.0f;
    float gate = 0.0f;
};
