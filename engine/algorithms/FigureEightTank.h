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

    /** Two consecutive ticks of an algorithm that is its tank behind a per-tick front end:
        `tankInput (t)` runs tick t's front end on the slot stepped to that tick and returns the
        tank's input; the two tanks then run side by side. `emit (t)` is called once tick t's
        output is in the slot. Call it only where `tankTicksPair` holds.
    */
    template <typename Slot, typename TankInput, typename Emit>
    void runTickPair (Slot& s, const float* decay, TankInput&& tankInput, Emit&& emit) noexcept;

    /** True where every line of the tank delays both channels by two frames or more, so that
        the next tick reads nothing a tick writes and the two can run side by side.
    */
    bool tankTicksPair() const noexcept { return ticksPair; }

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

    int32_t rightInputEnds[4] = {}; // where the right channel reads each input allpass: its end less the shortening
    int32_t chorusWriteA = 0, chorusWriteB = 0; // where the chorus rewrite lands in delays A and B

    bool ticksPair = false;

    /** The chorus rewrites of both tank delays, for the tick `ticksBack` ticks before the slot's
        write point.
    */
    template <typename Slot> void smearTankDelays (Slot& s, int ticksBack) const noexcept;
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

    smearTankDelays (s, 0);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void FigureEightTank::smearTankDelays (Slot& s, int ticksBack) const noexcept
{
    // Chorus: the frame a little way into each tank delay is replaced by the frame at the LFO's
    // delay from the delay's input (the LFO values themselves, so a delay of 0 reaches the frame
    // just written), which sweeps the delay's effective length.
    s.smearPair (delayA.start + ticksBack, s.lfoPair (0, 2), chorusWriteA + ticksBack,
                 delayB.start + ticksBack, s.lfoPair (1, 3), chorusWriteB + ticksBack);
}

template <typename Slot, typename TankInput, typename Emit>
QUORVELLE_ALWAYS_INLINE void FigureEightTank::runTickPair (Slot& s, const float* decay, TankInput&& tankInput, Emit&& emit) noexcept
{
    // Both ticks' front ends first, then both tanks side by side from the later tick's write
    // point, the later tick in the low pair (as their frames lie in memory): one load or store
    // serves both. A line's last frame is where the line after it takes its input a tick later,
    // so the delays' outputs, which the later tick's front end may overwrite, are read first.
    // Then each tick's smears in turn: they read at or after their delay's input (the LFO values
    // are never negative), never where the later tick writes, a frame before it.
    constexpr int firstTick = -1; // the earlier tick's frames, from the later tick's write point
    Stereo input[2];
    Quad outputOfB, outputOfA;

    for (int t = 0; t < 2; ++t)
    {
        s.stepWriteIndex();

        if (t == 0)
        {
            outputOfB = s.laterFramePair (delayB.end, 0);
            outputOfA = s.laterFramePair (delayA.end, 0);
        }

        input[t] = tankInput (t);
    }

    Quad acc = Quad::of (input[1], input[0]);

    for (int k = 0; k < 4; ++k)
    {
        const auto& line = inputAllpasses[k];
        const Quad read = s.laterFramePair (line.end, rightInputEnds[k], firstTick);
        acc = acc + inputAllpassGain * read;
        s.writeLaterFramePair (line.start, firstTick, acc);
        acc = read - inputAllpassGain * acc;
    }

    // Each half: the diffused input plus the other half's delay output, through its allpass,
    // scaled by g, into its delay.
    const Quad g = Quad::gains (tankGain (decay[1]), tankGain (decay[0]));
    const Quad diffused = acc;
    Quad read;

    const auto runHalf = [&] (Quad otherOutput, const DelayLine& allpass, float allpassGain, const DelayLine& delay)
    {
        Quad h = diffused + crossFeed * otherOutput;
        read = s.laterFramePair (allpass.end, firstTick);
        h = h + allpassGain * read;
        s.writeLaterFramePair (allpass.start, firstTick, h);
        h = g * (read - allpassGain * h);
        s.writeLaterFramePair (delay.start, firstTick, h);
        return h;
    };

    const Quad a = runHalf (outputOfB, allpassA, allpassAGain, delayA);
    const Quad b = runHalf (outputOfA, allpassB, allpassBGain, delayB);
    const Quad out = voicing.outputGain * (a + b);

    for (int t = 0; t < 2; ++t)
    {
        smearTankDelays (s, 1 - t);
        s.out = t == 0 ? out.second() : out.first();
        emit (t);
        stepChorusLfos (s);
    }

    s.read = read.first();
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void FigureEightTank::stepChorusLfos (Slot& s) noexcept
{
    s.stepSineLfos();
}
