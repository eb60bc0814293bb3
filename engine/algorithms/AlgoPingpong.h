#pragma once

#include "../AbstractAlgo.h"

/** "REVERDOX": a multi-tap echo. The diffused input, with the low-passed output fed back, is
    written into a two-second line; the output is the low-passed sum of 51 taps of that line with
    fixed gains, 25 pairs of equal and opposite gain and a last tap of gain 1. The smoothed decay
    setting scales all tap positions together (from nothing to the whole line) and sets the
    feedback, so moving it stretches the pattern and bends the pitch of what is in the line.
    Feedback is only enabled once input has been heard, and stays on for minutes after it stops.
*/
class AlgoPingpong : public AbstractAlgo
{
public:
    static constexpr int numTaps = 51;
    static constexpr int paddedTaps = 52; // numTaps in whole groups of four, for the block path

    AlgoPingpong();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
    void processRun (const TickRun& run) override;
    void clearRunningState() noexcept override
    {
        decaySmooth = 0.0f;
        feedback = Stereo::zero();
        envelope = gate = 0.0f;
    }

    /** One tick on the working copy of the bound slot's record. */
    template <typename Slot> void tick (Slot& s, Stereo in, float decay) noexcept;

    /** Two consecutive ticks (see runTickGroups). */
    template <int ticks, typename Slot, typename Emit>
    void tickGroup (Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept;

    float getGate() const noexcept { return gate; }

private:
    void runPairs (const TickRun& run) noexcept;

    /** The smoothed decay one tick on from `smoothed`. */
    static float glide (float smoothed, float decay) noexcept;

    /** Tap positions in pattern units times this are frames from the line's start. */
    float tapScale (float smoothedDecay) const noexcept;

    /** Floats from the line's start to taps i to i + 3 at pattern scale `scales`. */
    static lanes::Ints tapDistances (lanes::Floats scales, int i) noexcept;

    /** The buffer indices of all taps, `later` ticks after the current write point; false if
        one of them is the buffer's top frame (the frame a tick earlier then wraps to the bottom).
    */
    template <typename Slot> bool findTaps (const Slot& s, float scale, int later, uint32_t* tapIndex) const noexcept;

    /** The gate, the input diffusion and the write of input plus feedback into the line. */
    template <typename Slot> void writeLine (Slot& s, Stereo in, float decay) noexcept;

    /** Follows the input level and returns the gate of this tick. */
    float stepGate (Stereo in) noexcept;

    /** Writes the diffused input plus the gated feedback into the line. */
    template <typename Slot> void feedLine (Slot& s, Stereo diffused, float gateNow, float decay) noexcept;

    /** The input diffusion of two consecutive ticks (the next one's in the low pair); the next
        tick's write into the first diffuser is left in `heldWrite`.
    */
    template <typename Slot> Quad diffusePair (Slot& s, const Stereo* in, const float* decay, Stereo& heldWrite) const noexcept;

    // True where every input diffuser delays both channels by two frames or more.
    bool diffusionPairs = false;

    /** The low-passed tap sum becomes the feedback and (scaled) the output. */
    template <typename Slot> void finish (Slot& s, Stereo tapSum) noexcept;

    float decaySmooth = 0.0f;
    Stereo feedback = Stereo::zero();
    float lowpassCoeff = 0.0f;
    Stereo lowpassState = Stereo::zero();

    DelayLine multiTapLine;
    DelayLine inputAllpasses[4];
    TapOffset rightShortenings[4];
    int32_t rightInputEnds[4] = {}; // where the right channel reads each input allpass

    float envelope = 0.0f;
    float gate = 0.0f;

    alignas (16) float scaledTapPositions[paddedTaps] = {};

    // The block path's tap distances for the last settled pattern scale, kept while it holds.
    alignas (16) uint32_t settledTapDistances[paddedTaps] = {};
    float distancesScale = -1.0f;

public:
    /** Tap positions in pattern units (padded with a zero) and tap gains. */
    alignas (16) static const float tapPositions[paddedTaps];
    static const float tapGains[numTaps];
};
