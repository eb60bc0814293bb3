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
    void clearRunningState() noexcept override
    {
        shifted = Stereo::zero();
    }

    /** One tick on the working copy of the bound slot's record. */
    void tick (StereoSlot& s, Stereo in, float decay) noexcept;

    /** The shifter's output of the last tick, as it enters the tank (0 left, 1 right). */
    float getShifted (int channel) const noexcept { return channel == 0 ? shifted.left() : shifted.right(); }

private:
    Stereo shifted = Stereo::zero();
    Stereo shelfState = Stereo::zero(); // 1860 Hz low band of the shifter feedback
    float shelfCoeff = 0.0f;
    float shiftLowpassFreq1 = 5800.0f;
    float shiftLowpassCoeff1 = 0.0f;
    Stereo shiftLowpassState1 = Stereo::zero();
    float shiftLowpassFreq2 = 5800.0f;
    float shiftLowpassCoeff2 = 0.0f;
    Stereo shiftLowpassState2 = Stereo::zero();

    DelayLine shifterLine;
};
