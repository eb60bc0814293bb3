#pragma once

#include "SlotMemory.h"
#include "Stereo.h"

/** The working copy of a slot record that an algorithm's tick runs on: the same operations as
    `SlotMemory`, with each register a left/right pair in one SIMD register and the buffer mask
    held once. An algorithm loads it from its slot's record, runs one tick (or a run of ticks) and
    stores it back; in between the registers, the write point and the modulators never need to go
    through memory.

    Operations that treat both channels alike work on both at once; where the channels read
    different frames (a shorter right allpass, a modulated read) the two samples are gathered.
*/
struct StereoSlot
{
    explicit StereoSlot (const SlotMemory& record) noexcept
        : buffer (record.buffer),
          mask (record.bufferSize - 1u),
          writeIndex (record.writeIndex),
          rateRatio (record.rateRatio),
          acc (Stereo::of (record.accL, record.accR)),
          read (Stereo::of (record.readL, record.readR)),
          scratch (Stereo::of (record.scratchL, record.scratchR)),
          out (Stereo::of (record.outL, record.outR)),
          noiseState (record.noiseState)
    {
        for (int k = 0; k < 4; ++k)
            sineLfos[k] = record.sineLfos[k];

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

        for (int k = 0; k < 4; ++k)
            record.sineLfos[k] = sineLfos[k];

        for (int j = 0; j < 2; ++j)
            record.rampLfos[j] = rampLfos[j];
    }

    //==============================================================================
    // Addressing

    void stepWriteIndex() noexcept                         { writeIndex = (writeIndex - 2u) & mask; }
    uint32_t leftIndex (int32_t p) const noexcept          { return (writeIndex + 2u * (uint32_t) p) & mask; }

    /** The frame at position p; the left sample at pL with the right sample at pR. */
    Stereo frame (int32_t p) const noexcept                { return Stereo::load (buffer + leftIndex (p)); }
    Stereo frame (int32_t pL, int32_t pR) const noexcept   { return Stereo::of (buffer[leftIndex (pL)], buffer[leftIndex (pR) + 1u]); }

    void writeFrame (int32_t p, Stereo x) noexcept         { x.store (buffer + leftIndex (p)); }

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

    //==============================================================================
    // Modulators

    void stepSineLfo (int k) noexcept
    {
        auto& lfo = sineLfos[k];
        lfo.phase += lfo.increment;
        lfo.value = SineTable::cycle[(lfo.phaseOffset + lfo.phase) >> 16] * lfo.depth;
    }

    void stepRampLfo (int j) noexcept
    {
        auto& lfo = rampLfos[j];
        lfo.phase -= lfo.increment;
        lfo.value = (float) (lfo.phaseOffset + lfo.phase) * 9.5367431640625e-07f; // 2^-20
    }

    //==============================================================================
    // Reads

    void readInterpolated (int32_t start, float delayL, float delayR) noexcept
    {
        const auto nL = (int32_t) delayL;
        const auto nR = (int32_t) delayR;
        const Stereo f = Stereo::of (delayL, delayR) - Stereo::of ((float) nL, (float) nR);

        const auto iL = (writeIndex + 2u * (uint32_t) nL + 2u * (uint32_t) start) & mask;
        const auto iR = (writeIndex + 2u * (uint32_t) nR + 1u + 2u * (uint32_t) start) & mask;
        const Stereo near = Stereo::of (buffer[iL], buffer[iR]);
        const Stereo far = Stereo::of (buffer[(iL + 2u) & mask], buffer[(iR + 2u) & mask]);

        acc = (1.0f - f) * near + f * far;
    }

    void smear (int32_t readStart, float delayL, float delayR, int32_t writePosition) noexcept
    {
        readInterpolated (readStart, delayL, delayR);
        writeAcc (writePosition);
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

        const auto frameAt = [this] (float q) { return Stereo::load (buffer + ((writeIndex + 2u * (uint32_t) q) & mask)); };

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
    float rateRatio;

    Stereo acc, read, scratch, out;

    SineLfo sineLfos[4];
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
