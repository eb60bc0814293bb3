#pragma once

#include "FigureEightTank.h"

/** "SHIMUP2": the upward counterpart of the downward shimmer. A pitch-shifting line read at twice
    the input speed shifts its input up an octave and feeds part of its output back into itself, so
    every pass adds a further octave up; the shifted signal, unfiltered, joins the dry input in the
    figure-eight tank.
*/
class AlgoShim2 : public FigureEightTank
{
public:
    AlgoShim2();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
    void processRun (const TickRun& run) override;

    /** One tick on `s`: the bound slot's record, or a working copy of it for a run. */
    void tick (SlotMemory& s, float inL, float inR, float decay) noexcept;

    /** The shifter's output of the last tick, as it enters the tank (0 left, 1 right). */
    float getShifted (int channel) const noexcept { return shifted[channel]; }

private:
    float shifted[2] = {};
    float shelfState[2] = {}; // 1860 Hz low band of the shifter feedback, left and right
    float shelfCoeff = 0.0f;

    DelayLine shifterLine;
};
