#pragma once

#include "SlotMemory.h"
#include "Stereo.h"

#include <cstddef>

/** The working copy of a slot record that an algorithm's tick runs on: the same operations as
    `SlotMemory`, with each register a left/right pair in one SIMD register and the buffer mask
    held once. An algorithm loads it from its slot's record, runs one tick (or a run of ticks) and
    stores it back; in between the registers, the write point and the modulators never need to go
    through memory.

    Operations that treat both channels alike work on both at once; where the channels read
    different frames (a shorter right allpass, a modulated read) the two samples are gathered.

    `wraps` false is for a run of ticks in which no access reaches below the buffer's start or
    past its end (past the end of its mirror, where it is mapped a second time behind itself; see
    `runStaysClearOfTheWrap`): the indices are then the same without the power-of-two wrap, which
    is left out. `positionsWrap` false with `wraps` true is for a run in which the frames the algorithm
    addresses by position all lie on one side of the buffer's end for the whole run (while the
    indices it computes itself may wrap): positions are then addressed from the write point's
    frame moved by `writePointShift` samples (minus the buffer's length where they all lie beyond
    the end), without the wrap.
*/
template <bool wraps, bool positionsWrap = wraps>
struct BasicStereoSlot
{
    explicit BasicStereoSlot (const SlotMemory& record, std::ptrdiff_t writePointShift = 0) noexcept
        : buffer (record.buffer),
          mask (record.bufferSize - 1u),
          writeIndex (record.writeIndex),
          writePoint (record.buffer + record.writeIndex + writePointShift),
          rateRatio (record.rateRatio),
          acc (Stereo::of (record.accL, record.accR)),
          read (Stereo::of (record.readL, record.readR)),
          scratch (Stereo::of (record.scratchL, record.scratchR)),
          out (Stereo::of (record.outL, record.outR)),
          noiseState (record.noiseState)
    {
        const auto& l = record.sineLfos;
        lfoPhase = lanes::of ((int) l[0].phase, (int) l[1].phase, (int) l[2].phase, (int) l[3].phase);
        lfoIncrement = lanes::of ((int) l[0].increment, (int) l[1].increment, (int) l[2].increment, (int) l[3].increment);
        lfoPhaseOffset = lanes::of ((int) l[0].phaseOffset, (int) l[1].phaseOffset, (int) l[2].phaseOffset, (int) l[3].phaseOffset);
        lfoDepth = lanes::of (l[0].depth, l[1].depth, l[2].depth, l[3].depth);
        lfoValue = lanes::of (l[0].value, l[1].value, l[2].value, l[3].value);

        for (int j = 0; j < 2; ++j)
            rampLfos[j] = record.rampLfos[j];
    }

    void storeTo (SlotMemory& record) const noexcept
    {
        record.writeIndex = writeIndex;
        record.accL = acc.left();
        record.accR = acc.right();
        record.readL = read.left();
        record.readR = read.right();
        record.scratchL = scratch.left();
        record.scratchR = scratch.right();
        record.outL = out.left();
        record.outR = out.right();
        record.noiseState = noiseState;

        alignas (16) uint32_t phases[4];
        alignas (16) float values[4];
        lanes::storeAligned (phases, lfoPhase);
        lanes::storeAligned (values, lfoValue);

        for (int k = 0; k < 4; ++k)
        {
            record.sineLfos[k].phase = phases[k];
            record.sineLfos[k].value = values[k];
        }

        for (int j = 0; j < 2; ++j)
            record.rampLfos[j] = rampLfos[j];
    }

    //==============================================================================
    // Addressing

    static constexpr bool wrapsIndices = wraps;
    static constexpr bool wrapsPositions = positionsWrap;

    void stepWriteIndex() noexcept
    {
        writeIndex = (writeIndex - 2u) & mask;
        writePoint -= 2;
    }
    uint32_t leftIndex (int32_t p) const noexcept          { return wrap (writeIndex + 2u * (uint32_t) p); }

    /** A buffer index brought into the buffer, one at a time or four side by side. */
    uint32_t wrap (uint32_t index) const noexcept
    {
        if constexpr (wraps)
            return index & mask;
        else
            return index;
    }

    lanes::Ints wrap (lanes::Ints indices) const noexcept
    {
        if constexpr (wraps)
            return lanes::bitAnd (indices, lanes::all ((int) mask));
        else
            return indices;
    }

    /** The left sample of the frame at position p, `later` frames on in time (lower in the
        buffer). Without the wrap this is an offset from the write point's frame, so a constant
        `later` becomes part of the address.
    */
    float* frameAddress (int32_t p, int later = 0) const noexcept
    {
        if constexpr (positionsWrap)
            return buffer + wrap (writeIndex + 2u * (uint32_t) p - 2u * (uint32_t) later);
        else
            return writePoint + 2 * ((std::ptrdiff_t) p - later);
    }

    /** The frame at position p `later` frames on and the frame one tick after it side by side,
        the later one in the low pair; one load where no wrap can part them.
    */
    Quad laterFramePair (int32_t p, int later) const noexcept
    {
        if constexpr (positionsWrap)
            return Quad::load (frameAddress (p, later + 1), frameAddress (p, later));
        else
            return Quad::loadAdjacent (frameAddress (p, later + 1));
    }

    /** As `laterFramePair`, with the left samples from position pL and the right ones from pR. */
    Quad laterFramePair (int32_t pL, int32_t pR, int later) const noexcept
    {
        if constexpr (positionsWrap)
            return Quad::of (Stereo::of (frameAddress (pL, later + 1)[0], frameAddress (pR, later + 1)[1]),
                             Stereo::of (frameAddress (pL, later)[0], frameAddress (pR, later)[1]));
        else
            return Quad::leftsWithRights (laterFramePair (pL, later), laterFramePair (pR, later));
    }

    void writeLaterFramePair (int32_t p, int later, Quad x) noexcept
    {
        if constexpr (positionsWrap)
            x.store (frameAddress (p, later + 1), frameAddress (p, later));
        else
            x.storeAdjacent (frameAddress (p, later + 1));
    }

    /** The frame at position p; the left sample at pL with the right sample at pR. */
    Stereo frame (int32_t p) const noexcept                { return Stereo::load (frameAddress (p)); }
    Stereo frame (int32_t pL, int32_t pR) const noexcept   { return Stereo::of (frameAddress (pL)[0], frameAddress (pR)[1]); }

    void writeFrame (int32_t p, Stereo x) noexcept         { x.store (frameAddress (p)); }

    /** Two frames side by side, and writing two frames. */
    Quad frames (int32_t pFirst, int32_t pSecond) const noexcept         { return Quad::load (frameAddress (pFirst), frameAddress (pSecond)); }
    void writeFrames (int32_t pFirst, int32_t pSecond, Quad x) noexcept  { x.store (frameAddress (pFirst), frameAddress (pSecond)); }

    //==============================================================================
    // Delay idioms, as in SlotMemory

    void writeAcc (int32_t p) noexcept                     { writeFrame (p, acc); }
    void readFrame (int32_t p) noexcept                    { read = frame (p); }
    void readFrame (int32_t pL, int32_t pR) noexcept       { read = frame (pL, pR); }
    void delayWrite (const DelayLine& line) noexcept       { writeAcc (line.start); }
    void delayRead (const DelayLine& line) noexcept        { readFrame (line.end); }

    void allpass (const DelayLine& line, float g) noexcept
    {
        read = frame (line.end);
        allpassAround (line.start, g);
    }

    void allpass (const DelayLine& line, float g, int32_t rightShortening) noexcept
    {
        read = frame (line.end, line.end - rightShortening);
        allpassAround (line.start, g);
    }

    void splitAllpass (const DelayLine& readLine, const DelayLine& writeLine, float g) noexcept
    {
        read = frame (readLine.end);
        allpassAround (writeLine.start, g);
    }

    /** Allpass steps on two independent lines side by side, each reading at its line's output and
        writing at its input: r = read; acc += g r; write acc; returns r - g acc. `read` receives r.
    */
    Quad allpassPair (const DelayLine& first, const DelayLine& second, Quad g, Quad acc, Quad& read) noexcept
    {
        return allpassPair (first.end, second.end, first.start, second.start, g, acc, read);
    }

    Quad allpassPair (int32_t readFirst, int32_t readSecond, int32_t writeFirst, int32_t writeSecond, Quad g, Quad acc, Quad& read) noexcept
    {
        read = frames (readFirst, readSecond);
        acc = acc + g * read;
        writeFrames (writeFirst, writeSecond, acc);
        return read - g * acc;
    }

    //==============================================================================
    // Modulators

    /** Steps all four sine LFOs, side by side. */
    QUORVELLE_ALWAYS_INLINE void stepSineLfos() noexcept
    {
        lfoPhase = lanes::add (lfoPhase, lfoIncrement);
        alignas (16) uint32_t index[4];
        lanes::storeAligned (index, lanes::shiftRight16 (lanes::add (lfoPhaseOffset, lfoPhase)));

        const float* table = SineTable::cycle.data();
        lfoValue = lanes::mul (lanes::of (table[index[0]], table[index[1]], table[index[2]], table[index[3]]), lfoDepth);
    }

    /** The values of sine LFOs `left` and `right` as a pair. The algorithms pair 0 with 2 and 1
        with 3, which take one shuffle.
    */
    QUORVELLE_ALWAYS_INLINE Stereo lfoPair (int left, int right) const noexcept
    {
        if (left == 0 && right == 2)
            return { lanes::shuffle<0, 2, 1, 3> (lfoValue, lfoValue) };

        if (left == 1 && right == 3)
            return { lanes::shuffle<1, 3, 0, 2> (lfoValue, lfoValue) };

        alignas (16) float values[4];
        lanes::storeAligned (values, lfoValue);
        return Stereo::of (values[left], values[right]);
    }

    void stepRampLfo (int j) noexcept
    {
        auto& lfo = rampLfos[j];
        lfo.phase -= lfo.increment;
        lfo.value = (float) (lfo.phaseOffset + lfo.phase) * 9.5367431640625e-07f; // 2^-20
    }

    //==============================================================================
    // Reads

    /** Each channel's delay in its lane; the four sample indices are computed side by side. */
    void readInterpolated (int32_t start, Stereo delay) noexcept
    {
        const lanes::Ints n = lanes::truncate (delay.v);
        const Stereo f = delay - Stereo { lanes::toFloats (n) };

        // Left and right of the frame at start + n, then of the next older frame.
        const lanes::Ints twiceN = lanes::lowHalfTwice (lanes::add (n, n));
        const lanes::Ints base = lanes::add (lanes::all ((int) (writeIndex + 2u * (uint32_t) start)), lanes::of (0, 1, 2, 3));
        alignas (16) uint32_t index[4];
        lanes::storeAligned (index, wrap (lanes::add (base, twiceN)));

        const Stereo near = Stereo::of (buffer[index[0]], buffer[index[1]]);
        const Stereo far = Stereo::of (buffer[index[2]], buffer[index[3]]);

        acc = (1.0f - f) * near + f * far;
    }

    void smear (int32_t readStart, Stereo delay, int32_t writePosition) noexcept
    {
        readInterpolated (readStart, delay);
        writeAcc (writePosition);
    }

    /** Two smears side by side, the first one's result in the low pair: both reads come before
        both writes, so neither smear may read where the other writes. `acc` is left holding the
        second result, as after the two smears one after the other.
    */
    QUORVELLE_ALWAYS_INLINE void smearPair (int32_t firstReadStart, Stereo firstDelay, int32_t firstWrite,
                    int32_t secondReadStart, Stereo secondDelay, int32_t secondWrite) noexcept
    {
        const Quad delay = Quad::of (firstDelay, secondDelay);
        const lanes::Ints n = lanes::truncate (delay.v);
        const Quad f = delay - Quad { lanes::toFloats (n) };

        // Per lane: left and right of the frame at start + n (near) and of the next older frame (far).
        const uint32_t first = writeIndex + 2u * (uint32_t) firstReadStart;
        const uint32_t second = writeIndex + 2u * (uint32_t) secondReadStart;
        Quad near, far;

        if constexpr (wraps)
        {
            const lanes::Ints nearUnwrapped = lanes::add (lanes::of ((int) first, (int) first + 1, (int) second, (int) second + 1),
                                                         lanes::add (n, n));
            alignas (16) uint32_t nearIndex[4], farIndex[4];
            lanes::storeAligned (nearIndex, wrap (nearUnwrapped));
            lanes::storeAligned (farIndex, wrap (lanes::add (nearUnwrapped, lanes::all (2))));

            near = Quad { lanes::of (buffer[nearIndex[0]], buffer[nearIndex[1]], buffer[nearIndex[2]], buffer[nearIndex[3]]) };
            far = Quad { lanes::of (buffer[farIndex[0]], buffer[farIndex[1]], buffer[farIndex[2]], buffer[farIndex[3]]) };
        }
        else
        {
            // Without the wrap a lane's near frame and the far one after it are read in one go:
            // the left lanes take lanes 0 and 2 of their four floats, the right lanes 1 and 3.
            alignas (16) uint32_t frameIndex[4];
            lanes::storeAligned (frameIndex,
                                 lanes::add (lanes::of ((int) first, (int) first, (int) second, (int) second), lanes::add (n, n)));

            const lanes::Floats firstLine = lanes::shuffle<0, 2, 1, 3> (lanes::load (buffer + frameIndex[0]), lanes::load (buffer + frameIndex[1]));
            const lanes::Floats secondLine = lanes::shuffle<0, 2, 1, 3> (lanes::load (buffer + frameIndex[2]), lanes::load (buffer + frameIndex[3]));
            near = Quad { lanes::shuffle<0, 2, 0, 2> (firstLine, secondLine) };
            far = Quad { lanes::shuffle<1, 3, 1, 3> (firstLine, secondLine) };
        }

        const Quad result = (1.0f - f) * near + f * far;

        writeFrames (firstWrite, secondWrite, result);
        acc = result.second();
    }

    void readPitchShifted (int32_t start, float position) noexcept
    {
        const float r = rateRatio;
        const float x = position * r;
        const float l = 3840.0f * r;
        const float w = 256.0f * r;
        const auto n = (int32_t) x;
        const float f = x - (float) n;
        const float d = x - l;

        const auto frameAt = [this] (float q) { return Stereo::load (buffer + wrap (writeIndex + 2u * (uint32_t) q)); };

        Stereo a = frameAt ((float) start + w + (float) n);
        Stereo b = frameAt ((float) start + w + (float) n + 1.0f);

        if (x >= l)
        {
            const Stereo partner = frameAt ((float) start + d);
            const float partnerWeight = d / w;
            a = partnerWeight * partner + (1.0f - partnerWeight) * a;
            b = partnerWeight * partner + (1.0f - partnerWeight) * b;
        }

        acc = f * b + (1.0f - f) * a;
    }

    //==============================================================================
    float* buffer;
    uint32_t mask;
    uint32_t writeIndex;
    float* writePoint; // buffer + writeIndex, for addressing without the wrap
    float rateRatio;

    Stereo acc, read, scratch, out;

    // The four sine LFOs, one per lane (their phase offsets, increments and depths are fixed for a run).
    lanes::Ints lfoPhase, lfoIncrement, lfoPhaseOffset;
    lanes::Floats lfoDepth, lfoValue;

    RampLfo rampLfos[2];
    uint32_t noiseState;

private:
    /** The allpass arithmetic once `read` holds the line's output: acc += g r; write; acc = r - g acc. */
    void allpassAround (int32_t writePosition, float g) noexcept
    {
        acc = acc + g * read;
        writeAcc (writePosition);
        acc = read - g * acc;
    }
};

/** The slot as a tick sees it where the run may reach past the buffer's ends. */
using StereoSlot = BasicStereoSlot<true>;
