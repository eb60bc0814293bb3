#pragma once

#include "FigureEightTank.h"

/** "SHIMDOWN": a downward shimmer. A pitch-shifting line read at half the input speed shifts its
    input down an octave and feeds part of its output back into itself, so every pass adds a
    further octave down; the shifted signal, darkened by two low-passes, joins the dry input in the
    figure-eight tank.
*/
class AlgoShimdown : public FigureEightTank
{
public:
    AlgoShimdown();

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
    float shiftLowpassFreq1 = 5800.0f;
    float shiftLowpassCoeff1 = 0.0f;
    float shiftLowpassState1[2] = {};
    float shiftLowpassFreq2 = 5800.0f;
    float shiftLowpassCoeff2 = 0.0f;
    float shiftLowpassState2[2] = {};

    DelayLine shifterLine;
};
