#pragma once

#include "../AbstractAlgo.h"

/** Base of the algorithms built around the figure-eight tank: four input allpasses feed two
    cross-coupled halves, each a long allpass, a decay gain and a long delay whose length a sine LFO
    sweeps (a chorus inside the tank). Nothing in the loop filters, so the tail keeps its full band.

    The tank's geometry and constants are the same for every user; a `Voicing` holds what differs:
    the right channel's shorter input allpasses, the gain scale, the output gain and the chorus LFOs.

    The tank's lines are registered first and its taps last; an algorithm that needs lines of its
    own registers them in between, so its constructor reads
        registerTankLines(); registerDelayLine (...); registerTankTaps();
*/
class FigureEightTank : public AbstractAlgo
{
public:
    /** One chorus LFO pair: depth in frames and phase-increment constant at 48000 Hz. */
    struct ChorusLfo
    {
        float depthFrames;
        float rateConstant;
    };

    struct Voicing
    {
        float rightShortening[4]; // frames the right input allpasses are shorter, at 48000 Hz
        float gainFactor;         // scales the decay-mapped tank gain
        float outputGain;         // applied to the sum of the two tank writes
        ChorusLfo chorusA;        // sweeps half A's delay: LFO 0 left, LFO 2 right
        ChorusLfo chorusB;        // sweeps half B's delay: LFO 1 left, LFO 3 right
    };

protected:
    explicit FigureEightTank (const Voicing& v) noexcept : voicing (v) {}

    void registerTankLines() noexcept;
    void registerTankTaps() noexcept;

    /** Sets the four chorus LFOs of the bound slot, then lays out every registered line and tap. */
    void prepareTank() noexcept;

    /** Gain of each half: `decay` 0..1 mapped to 0.3625..1 times the voicing's factor. */
    float tankGain (float decay) const noexcept        { return (decay * 0.6375f + 0.3625f) * voicing.gainFactor; }

    /** Scale of the dry input into the tank: quieter as the tail gets longer. */
    static float inputGain (float decay) noexcept      { return 1.0f - 0.92f * decay; }

    /** Runs the tank on the slot's accumulators (the tank input): the input allpasses, the two
        halves with gain g, the output pair, and the chorus rewrites of both tank delays.
    */
    void runTank (SlotMemory& s, float g) noexcept;
    template <typename Slot> void runTank (Slot& s, float g) noexcept;

    /** Advances the four chorus LFOs, once per tick after the tank has run. */
    static void stepChorusLfos (SlotMemory& s) noexcept;
    template <typename Slot> static void stepChorusLfos (Slot& s) noexcept;

private:
    static constexpr float inputAllpassGain = 0.6f;
    static constexpr float allpassAGain = -0.6f;
    static constexpr float allpassBGain = 0.6f;
    static constexpr float crossFeed = 0.85f; // each half's share of the other half's delay output

    const Voicing voicing;

    DelayLine inputAllpasses[4];
    DelayLine allpassA, delayA; // half A: allpass, then the chorused delay
    DelayLine allpassB, delayB; // half B

    TapOffset rightShortening[4];
    TapOffset chorusTap; // where the chorus rewrite lands inside each tank delay
};

//==============================================================================
// Inline, so that the tank runs in the registers of a run of ticks.

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void FigureEightTank::runTank (Slot& s, float g) noexcept
{
    for (int k = 0; k < 4; ++k)
        s.allpass (inputAllpasses[k], inputAllpassGain, rightShortening[k].offset);

    const Stereo diffused = s.acc;

    // The two halves side by side (A first, B second): each reads only the other half's delay
    // output, so neither depends on what the other writes in this tick. Each takes the diffused
    // input plus the other half's delay output through its allpass, scaled by g, into its delay.
    Quad read;
    Quad acc = Quad::of (diffused, diffused) + crossFeed * s.frames (delayB.end, delayA.end);
    acc = s.allpassPair (allpassA, allpassB, Quad::gains (allpassAGain, allpassBGain), acc, read);
    acc = g * acc;
    s.writeFrames (delayA.start, delayB.start, acc);

    const Stereo a = acc.first();
    const Stereo b = acc.second();
    s.acc = b;
    s.read = read.second();

    s.out = voicing.outputGain * (a + b);

    // Chorus: the frame a little way into each tank delay is replaced by the frame at the LFO's
    // delay from the delay's input (the LFO values themselves, so a delay of 0 reaches the frame
    // just written), which sweeps the delay's effective length.
    s.smearPair (delayA.start, s.lfoPair (0, 2), delayA.start + chorusTap.offset,
                 delayB.start, s.lfoPair (1, 3), delayB.start + chorusTap.offset);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void FigureEightTank::stepChorusLfos (Slot& s) noexcept
{
    s.stepSineLfos();
}
