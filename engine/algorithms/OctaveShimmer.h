#pragma once

#include "FigureEightTank.h"

/** The shimmers built on an octave shifter in front of the figure-eight tank (up 2 and down). A
    pitch-shifting line, read at a speed other than the input's, feeds part of its output back
    into itself, so every pass adds a further octave; the shifted signal joins the dry input in the
    tank. The two differ only in the settings of `Shifter` and the tank's voicing.
*/
class OctaveShimmer : public FigureEightTank
{
public:
    struct Shifter
    {
        float rampRateConstant;  // the ramp's speed, as a rate constant (one frame per tick: 1048576)
        bool rampRises;          // a rising ramp grows the read delay and lowers the pitch
        float dryIntoTank;       // the dry share beside the shifted signal in the tank
        bool darkened;           // the shifted signal passes two low-passes at the host's rate
    };

    OctaveShimmer (const Voicing& voicing, const Shifter& shifter);

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
    void processRun (const TickRun& run) override;
    void clearRunningState() noexcept override
    {
        shifted = Stereo::zero();
    }

    /** One tick on the working copy of the bound slot's record. */
    template <typename Slot> void tick (Slot& s, Stereo in, float decay) noexcept;

    /** Two consecutive ticks (see runTickGroups). */
    template <int ticks, typename Slot, typename Emit>
    void tickGroup (Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept;

    /** The shifter's output of the last tick, as it enters the tank (0 left, 1 right). */
    float getShifted (int channel) const noexcept { return channel == 0 ? shifted.left() : shifted.right(); }

private:
    /** The shifter's part of a tick: reads and feeds the shifter line, steps its ramp and
        returns the tank's input.
    */
    template <typename Slot> Stereo shift (Slot& s, Stereo in, float decay) noexcept;

    const Shifter shifter;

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
