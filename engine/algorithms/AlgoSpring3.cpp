#include "AlgoSpring3.h"

#include <algorithm>

namespace
{
    // Base lengths in frames at 48000 Hz, in layout order: the input allpasses, the tank
    // (allpass, delay, allpass, delay), then the dispersion chain in processing order.
    constexpr float segmentLengths[AlgoSpring3::numSegments] = {
        80.0f, 40.0f, 20.0f, 10.0f,
        3823.0f, 1584.0f, 4731.0f, 1968.0f,
        51.0f, 48.0f, 46.0f, 44.0f, 42.0f, 40.0f, 38.0f, 36.0f, 34.0f, 32.0f,
        31.0f, 29.0f, 27.0f, 26.0f, 24.0f, 23.0f, 21.0f, 20.0f, 18.0f, 17.0f,
        16.0f, 14.0f, 13.0f, 12.0f, 11.0f, 10.0f, 9.0f, 8.0f, 7.0f, 6.0f,
        6.0f, 5.0f, 4.0f, 4.0f, 3.0f, 3.0f, 2.0f, 2.0f, 1.0f, 1.0f
    };

    // How much nearer the right channel reads in the input allpasses; fixed, not scaled.
    constexpr int32_t rightReadOffsets[AlgoSpring3::numInputAllpasses] = { 25, 21, 8, 4 };

    constexpr int tankAllpass1 = 4, tankDelay1 = 5, tankAllpass2 = 6, tankDelay2 = 7;

    constexpr float dispersionGain = 0.85f;
    constexpr float diffusionGain = 0.6f;
    constexpr float tankAllpassGain1 = -0.6f;
    constexpr float tankAllpassGain2 = 0.6f;
    constexpr float crossFeedGain = 0.85f;
    constexpr float outputGain = 1.75f;
    constexpr float smearOffsetFrames = 138.0f;

    /** The tank's gain per half at a decay setting. */
    inline float tankGain (float decay) noexcept { return (decay * 0.6375f + 0.3625f) * 1.157f; }
}

AlgoSpring3::AlgoSpring3()
{
    for (int k = 0; k < numSegments; ++k)
        segments[k].baseLength = segmentLengths[k];
}

void AlgoSpring3::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);

    struct LfoSetting { float depthFrames; float rateConstant; uint32_t phaseOffset; };
    static constexpr LfoSetting lfos[] = { { 47.0f, 113279.766f, 0 },
                                           { 43.0f, 153008.22f, 0 },
                                           { 47.0f, 113279.766f, sixthCycle },
                                           { 43.0f, 153008.22f, thirdCycle } };
    for (int k = 0; k < 4; ++k)
        configureSineLfo (k, lfos[k].depthFrames, lfos[k].rateConstant, lfos[k].phaseOffset);

    int32_t position = 0;

    for (int k = 0; k < numSegments; ++k)
    {
        auto& seg = segments[k];
        seg.start = position;
        seg.length = (int32_t) (rateRatio * seg.baseLength);
        seg.end = seg.start + seg.length;
        position = seg.end + 1;

        auto& line = allpassLines[k];
        line = seg;
        line.length = std::max (seg.length, 1);
        line.end = line.start + line.length;
    }

    memoryFrames = (uint32_t) position;

    // The lengths fall along the chain.
    wideSegmentsEnd = firstDispersionSegment;
    while (wideSegmentsEnd < numSegments && allpassLines[wideSegmentsEnd].length >= 4)
        ++wideSegmentsEnd;

    smearOffset = (int32_t) (smearOffsetFrames * rateRatio);

    diffusionPairs = true;

    for (int k = 0; k < numInputAllpasses; ++k)
    {
        rightShortenings[k] = std::min (rightReadOffsets[k], allpassLines[k].length - 1);
        diffusionPairs = diffusionPairs && allpassLines[k].length - rightShortenings[k] >= 2;
    }
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSpring3::disperse (Slot& s) const noexcept
{
    #pragma GCC unroll 40
    for (int seg = firstDispersionSegment; seg < numSegments; ++seg)
        s.allpass (allpassLines[seg], dispersionGain);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSpring3::tickAfterDispersion (Slot& s, Stereo in, float decay, const Stereo* tankFeedback) noexcept
{
    const float k = 1.0f - 0.92f * decay;

    s.acc = s.acc - (in * 0.25f) * k;

    // Input diffusion.
    for (int seg = 0; seg < numInputAllpasses; ++seg)
        s.allpass (allpassLines[seg], diffusionGain, rightShortenings[seg]);

    runTank (s, s.acc, decay, tankFeedback);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE Quad AlgoSpring3::diffusePair (Slot& s, Quad acc, Stereo in, float decay, Stereo nextIn, float nextDecay) const noexcept
{
    // The input diffusion of this tick and the next side by side, the next one in the low pair.
    // The next tick reads nothing this one writes when every diffuser delays both channels by
    // two frames or more (see diffusionPairs).
    const Quad k = Quad::gains (1.0f - 0.92f * nextDecay, 1.0f - 0.92f * decay);
    acc = acc - (Quad::of (nextIn, in) * 0.25f) * k;

    const Quad g = Quad::gains (diffusionGain, diffusionGain);

    for (int seg = 0; seg < numInputAllpasses; ++seg)
    {
        const auto& line = allpassLines[seg];
        const Quad read = s.laterFramePair (line.end, line.end - rightShortenings[seg], 0);
        acc = acc + g * read;
        s.writeLaterFramePair (line.start, 0, acc);
        acc = read - g * acc;
    }

    return acc;
}

template <typename Slot, typename Emit>
QUORVELLE_ALWAYS_INLINE void AlgoSpring3::runTankPair (Slot& s, Quad e, float decay, float nextDecay,
                                                       const Stereo* tankFeedback, Emit&& emitEach) noexcept
{
    // This tick's tank and the next one's side by side, the next one in the low pair, fed with
    // their diffused inputs `e` and their second delays' outputs, read before. The tank's lines
    // are long, so neither tick reads what the other writes at the same step; and the smears read
    // at or just after each delay's input (the LFO values are never negative), never where the
    // next tick writes, one frame before it. So both halves run paired, then each tick's smears.
    const Quad g = Quad::gains (tankGain (nextDecay), tankGain (decay));
    const auto& delay1 = allpassLines[tankDelay1];
    const auto& delay2 = allpassLines[tankDelay2];

    Quad read;
    const auto allpass = [&s, &read] (const DelayLine& line, float gain, Quad acc)
    {
        const Quad gains = Quad::gains (gain, gain);
        read = s.laterFramePair (line.end, 0);
        acc = acc + gains * read;
        s.writeLaterFramePair (line.start, 0, acc);
        return read - gains * acc;
    };

    // Half 1, fed by half 2.
    Quad acc = e + crossFeedGain * Quad::of (tankFeedback[1], tankFeedback[0]);
    const Quad h1 = g * allpass (allpassLines[tankAllpass1], tankAllpassGain1, acc);
    s.writeLaterFramePair (delay1.start, 0, h1);

    // Half 2, fed by half 1.
    acc = e + crossFeedGain * s.laterFramePair (delay1.end, 0);
    const Quad h2 = g * allpass (allpassLines[tankAllpass2], tankAllpassGain2, acc);
    s.writeLaterFramePair (delay2.start, 0, h2);

    const Quad out = (h1 + h2) * outputGain;

    for (int t = 0; t < 2; ++t)
    {
        if (t > 0)
            s.stepWriteIndex();

        smearTankDelays (s);
        s.out = t == 0 ? out.second() : out.first();
        emitEach (t);
    }

    s.read = read.first();
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSpring3::smearTankDelays (Slot& s) const noexcept
{
    // Modulation: smear both tank delays near their inputs. The two delays lie far apart (a tank
    // allpass between them), so neither smear reads where the other writes: both run at once.
    const int32_t m = smearOffset;
    const auto& delay1 = allpassLines[tankDelay1];
    const auto& delay2 = allpassLines[tankDelay2];
    s.smearPair (delay1.start, s.lfoPair (0, 2), delay1.start + m,
                 delay2.start, s.lfoPair (1, 3), delay2.start + m);

    s.stepSineLfos();
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSpring3::runTank (Slot& s, Stereo e, float decay, const Stereo* tankFeedback) noexcept
{
    const float g = tankGain (decay);

    // Tank half 1, fed by half 2.
    if (tankFeedback != nullptr)
        s.read = *tankFeedback;
    else
        s.delayRead (allpassLines[tankDelay2]);
    s.acc = e + crossFeedGain * s.read;
    s.allpass (allpassLines[tankAllpass1], tankAllpassGain1);
    const Stereo h1 = g * s.acc;
    s.acc = h1;
    s.delayWrite (allpassLines[tankDelay1]);

    // Tank half 2, fed by half 1.
    s.delayRead (allpassLines[tankDelay1]);
    s.acc = e + crossFeedGain * s.read;
    s.allpass (allpassLines[tankAllpass2], tankAllpassGain2);
    const Stereo h2 = g * s.acc;
    s.acc = h2;
    s.delayWrite (allpassLines[tankDelay2]);

    s.acc = (h1 + h2) * outputGain;
    s.out = s.acc;

    smearTankDelays (s);
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoSpring3::tick (Slot& s, Stereo in, float decay) noexcept
{
    const float k = 1.0f - 0.92f * decay;

    s.stepWriteIndex();

    // Dispersion, then a quarter of the gain-scaled input taken off.
    s.acc = k * in;
    disperse (s);
    tickAfterDispersion (s, in, decay, nullptr);
}

template <int ticks, typename Slot, typename Emit>
QUORVELLE_ALWAYS_INLINE void AlgoSpring3::tickGroup (Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept
{
    // The dispersion chain is one long dependency per tick, so the chains of `ticks`
    // consecutive ticks run side by side, the later ticks lower in each register (as their frames
    // lie in memory), the registers one after the other within each segment, segment by segment.
    // Tick t reads a segment's output from L ticks before (L its length), which an earlier tick
    // of the group has written at the same step, or an earlier group has. A tick's write to
    // segment k lands on the frame that the tick before it read from segment k - 1, one step
    // earlier. So no read can miss a write or see a later one, but for the tanks: the first
    // segment's write lands on the frame that the tick before reads from the second tank delay,
    // so every tick's tank input is read before the chains.
    constexpr int pairs = ticks / 2;
    s.stepWriteIndex();

    Stereo tankFeedback[ticks];
    for (int t = 0; t < ticks; ++t)
        tankFeedback[t] = Stereo::load (s.frameAddress (allpassLines[tankDelay2].end, t));

    Quad acc[pairs]; // acc[p]: ticks 2p + 1 (low pair) and 2p

    for (int p = 0; p < pairs; ++p)
        acc[p] = Quad::of ((1.0f - 0.92f * decay[2 * p + 1]) * in[2 * p + 1], (1.0f - 0.92f * decay[2 * p]) * in[2 * p]);

    int seg = firstDispersionSegment;

    if constexpr (ticks % 4 == 0 && ! Slot::wrapsPositions)
    {
        // The segments of four frames or more (the chain's first ones) take four ticks per
        // register, where a register holds eight floats.
        constexpr int quads = ticks / 4;
        Quad2 wide[quads]; // wide[q]: ticks 4q + 3 (lowest) to 4q

        for (int q = 0; q < quads; ++q)
            wide[q] = Quad2::of (acc[2 * q + 1], acc[2 * q]);

        for (; seg < wideSegmentsEnd; ++seg)
        {
            // Read once: the stores below may alias anything, as far as the compiler knows.
            const int32_t start = allpassLines[seg].start, end = allpassLines[seg].end, length = allpassLines[seg].length;

            for (int q = 0; q < quads; ++q)
            {
                const int latest = 4 * q + 3;
                Quad2 read;

                // Each load lies within one earlier store (of an earlier group, or of an earlier
                // register of this one), so that it can take its value straight from that store.
                if (length >= ticks || length % 4 == 0)
                    read = Quad2::load (s.frameAddress (end, latest));
                else if (length % 2 == 0)
                    read = Quad2::of (s.laterFramePair (end, latest - 1), s.laterFramePair (end, latest - 3));
                else
                    read = Quad2::of (Quad::load (s.frameAddress (end, latest), s.frameAddress (end, latest - 1)),
                                      Quad::load (s.frameAddress (end, latest - 2), s.frameAddress (end, latest - 3)));

                wide[q] = wide[q] + dispersionGain * read;
                wide[q].store (s.frameAddress (start, latest));
                wide[q] = read - dispersionGain * wide[q];
            }
        }

        for (int q = 0; q < quads; ++q)
        {
            acc[2 * q + 1] = wide[q].low();
            acc[2 * q] = wide[q].high();
        }
    }

    const Quad g = Quad::gains (dispersionGain, dispersionGain);

    for (; seg < numSegments; ++seg)
    {
        const int32_t start = allpassLines[seg].start, end = allpassLines[seg].end, length = allpassLines[seg].length;

        // What the two registers before this one wrote at this step: segments of one to three
        // frames read it from there, not through memory, as each tick waits for it.
        Quad written1 {}, written2 {};

        for (int p = 0; p < pairs; ++p)
        {
            const int later = 2 * p; // the earlier of the register's two ticks
            Quad read;

            if (length == 1)
            {
                // The later tick reads what the earlier one writes, passed across the register.
                const Stereo r = p > 0 ? written1.first() : Stereo::load (s.frameAddress (end, later));
                read = Quad::of (acc[p].second() + dispersionGain * r, r);
            }
            else if (length == 2 && p > 0)
                read = written1;
            else if (length == 3 && p > 1)
                read = Quad::of (written1.second(), written2.first());
            else if (length == 3 && p == 1)
                read = Quad::of (written1.second(), Stereo::load (s.frameAddress (end, later)));
            else if (length >= ticks || length % 2 == 0)
            {
                // Written by earlier groups, or by one register of this group (an even length
                // puts both frames in the same earlier register, whose store the load matches):
                // one load.
                read = s.laterFramePair (end, later);
            }
            else
            {
                // Written by this group by two different registers: two loads, each of which can
                // take its value straight from the store that wrote it.
                read = Quad::load (s.frameAddress (end, later + 1), s.frameAddress (end, later));
            }

            acc[p] = acc[p] + g * read;
            s.writeLaterFramePair (start, later, acc[p]);
            written2 = written1;
            written1 = acc[p];
            acc[p] = read - g * acc[p];
        }
    }

    // (The chain's last read is overwritten by the tank's first.) Where the diffusers allow,
    // the ticks' diffusion and tanks run two by two as well.
    if (diffusionPairs)
    {
        for (int t = 0; t < ticks; t += 2)
        {
            if (t > 0)
                s.stepWriteIndex();

            const Quad diffused = diffusePair (s, acc[t / 2], in[t], decay[t], in[t + 1], decay[t + 1]);
            runTankPair (s, diffused, decay[t], decay[t + 1], &tankFeedback[t], [&emit, t] (int j) { emit (t + j); });
        }

        return;
    }

    for (int t = 0; t < ticks; ++t)
    {
        if (t > 0)
            s.stepWriteIndex();

        s.acc = t % 2 == 0 ? acc[t / 2].second() : acc[t / 2].first();
        tickAfterDispersion (s, in[t], decay[t], &tankFeedback[t]);
        emit (t);
    }
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void AlgoSpring3::process (float inL, float inR)
{
    auto& s = slot();
    const float decay = controls->decay;

    const float g = (decay * 0.6375f + 0.3625f) * 1.157f;
    const float k = 1.0f - 0.92f * decay;

    s.stepWriteIndex();

    // Dispersion, then a quarter of the gain-scaled input taken off.
    s.accL = k * inL;
    s.accR = k * inR;

    for (int seg = firstDispersionSegment; seg < numSegments; ++seg)
        s.allpass (allpassLines[seg], dispersionGain);

    s.accL = s.accL - (inL * 0.25f) * k;
    s.accR = s.accR - (inR * 0.25f) * k;

    // Input diffusion.
    for (int seg = 0; seg < numInputAllpasses; ++seg)
        s.allpass (allpassLines[seg], diffusionGain, rightShortenings[seg]);

    const float eL = s.accL;
    const float eR = s.accR;

    // Tank half 1, fed by half 2.
    s.delayRead (allpassLines[tankDelay2]);
    s.accL = eL + crossFeedGain * s.readL;
    s.accR = eR + crossFeedGain * s.readR;
    s.allpass (allpassLines[tankAllpass1], tankAllpassGain1);
    const float h1L = g * s.accL;
    const float h1R = g * s.accR;
    s.accL = h1L;
    s.accR = h1R;
    s.delayWrite (allpassLines[tankDelay1]);

    // Tank half 2, fed by half 1.
    s.delayRead (allpassLines[tankDelay1]);
    s.accL = eL + crossFeedGain * s.readL;
    s.accR = eR + crossFeedGain * s.readR;
    s.allpass (allpassLines[tankAllpass2], tankAllpassGain2);
    const float h2L = g * s.accL;
    const float h2R = g * s.accR;
    s.accL = h2L;
    s.accR = h2R;
    s.delayWrite (allpassLines[tankDelay2]);

    s.accL = (h1L + h2L) * outputGain;
    s.accR = (h1R + h2R) * outputGain;
    s.outL = s.accL;
    s.outR = s.accR;

    // Modulation: smear both tank delays near their inputs.
    const int32_t m = smearOffset;
    const auto& delay1 = allpassLines[tankDelay1];
    const auto& delay2 = allpassLines[tankDelay2];
    s.smear (delay1.start, s.sineLfos[0].value, s.sineLfos[2].value, delay1.start + m);
    s.smear (delay2.start, s.sineLfos[1].value, s.sineLfos[3].value, delay2.start + m);

    for (int lfo = 0; lfo < 4; ++lfo)
        s.stepSineLfo (lfo);
}

void AlgoSpring3::processRun (const TickRun& run)
{
    runTickGroups<ticksPerGroup> (*this, slot(), run);
}
