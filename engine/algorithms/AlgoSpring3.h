#pragma once

#include "../AbstractAlgo.h"

/** "CAN": a spring imitation. A chain of forty short, high-gain allpasses whose lengths fall from
    51 to 1 frames smears the attack into a falling chirp; a quarter of the input is taken off,
    four short allpasses diffuse the result, and a tank of two cross-coupled halves (an allpass and
    a delay each) rings on. Left and right are two copies of the network; only the right input
    diffusers are shorter, by fixed frame counts.

    The class lays out its own segments (scaled lengths truncated, not rounded up) instead of using
    the delay-line registry.
*/
class AlgoSpring3 : public AbstractAlgo
{
public:
    static constexpr int numSegments = 48;
    static constexpr int numInputAllpasses = 4;
    static constexpr int firstDispersionSegment = 8;

    AlgoSpring3();

    void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) override;
    void process (float inL, float inR) override;
    void processRun (const TickRun& run) override;

    /** One tick on the working copy of the bound slot's record. */
    template <typename Slot> void tick (Slot& s, Stereo in, float decay) noexcept;

    /** `ticks` consecutive ticks (see runTickGroups). */
    template <int ticks, typename Slot, typename Emit>
    void tickGroup (Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept;

    static constexpr int ticksPerGroup = 16;

private:
    template <typename Slot> void disperse (Slot& s) const noexcept;
    template <typename Slot> void tickAfterDispersion (Slot& s, Stereo in, float decay, const Stereo* tankFeedback) noexcept;

    /** The input diffusion of a tick and the next one side by side (the next one in the low pair). */
    template <typename Slot> Quad diffusePair (Slot& s, Quad acc, Stereo in, float decay, Stereo nextIn, float nextDecay) const noexcept;

    /** The tank, fed with the diffused input `e`. */
    template <typename Slot> void runTank (Slot& s, Stereo e, float decay, const Stereo* tankFeedback) noexcept;

    /** The tanks of a tick and the next one side by side; `emitEach (0)` and `emitEach (1)` are
        called once each one's output is in `s.out`.
    */
    /** Both tank delays smeared near their inputs, and the LFOs stepped. */
    template <typename Slot> void smearTankDelays (Slot& s) const noexcept;

    template <typename Slot, typename Emit>
    void runTankPair (Slot& s, Quad e, float decay, float nextDecay, const Stereo* tankFeedback, Emit&& emitEach) noexcept;

public:

    /** Segment k as laid out: written at `start`, read at `end` = `start` + its truncated scaled length. */
    const DelayLine& segment (int k) const noexcept { return segments[k]; }

private:
    DelayLine segments[numSegments];

    /** The segments as the allpass steps read them. Below 48000 Hz a short segment can truncate to
        length 0, and a fixed right-channel offset can reach or pass a short segment's write point;
        such a read would return what the segment before it wrote, not this segment's own past.
        Every read is therefore kept at least one frame after the write point: the frame right
        after it holds this segment's own input of one tick ago (for a zero-length segment that is
        the spare frame, which the next segment only writes later in the tick). At 48000 Hz and
        above these equal the layout.
    */
    DelayLine allpassLines[numSegments];
    int32_t rightShortenings[numInputAllpasses] = {};

    /** Whether every input diffuser delays both channels by at least two frames, so that two
        consecutive ticks' diffusion can run side by side (true from about 32000 Hz up).
    */
    bool diffusionPairs = false;

    /** The dispersion segments from the first up to this one delay by four frames or more. */
    int wideSegmentsEnd = firstDispersionSegment;

    int32_t smearOffset = 0; // frames from each tank delay's input to where its smear writes
};
