#pragma once

#include "DelayLine.h"
#include "SineTable.h"

#include <cstdint>

/** A slow sine modulator: a 32-bit phase accumulator reading the shared sine table. */
struct SineLfo
{
    uint32_t phaseOffset = 0;
    float value = 0.0f;
    uint32_t phase = 0;
    uint32_t increment = 0;
    float depth = 0.0f;
};

/** A sawtooth position generator for the pitch-shifting reads; output in [0, 4096). */
struct RampLfo
{
    uint32_t phaseOffset = 0;
    float value = 0.0f;
    uint32_t phase = 0;
    uint32_t increment = 0;
};

/** The working memory of one engine slot: an interleaved stereo circular buffer addressed relative
    to a write point that moves back one frame per tick, the registers the algorithms work in, the
    slot's output pair and its modulators.

    Frame position p means the frame written p ticks ago at position 0: its left sample lives at
    buffer[(writeIndex + 2p) mod bufferSize] and its right sample right after it. Unless an
    algorithm says otherwise, the left samples carry the left network and the right samples the
    right one, so every operation below works on the two channels side by side.
*/
struct SlotMemory
{
    float* buffer = nullptr;
    uint32_t bufferSize = 0;
    uint32_t addressableFloats = 0; // from buffer on: bufferSize, or twice that where the buffer is mirrored behind itself
    float rateRatio = 0.0f;

    float accL = 0.0f;
    float readL = 0.0f;
    float scratchL = 0.0f;
    float accR = 0.0f;
    float readR = 0.0f;
    float scratchR = 0.0f;
    float outL = 0.0f;
    float outR = 0.0f;

    uint32_t writeIndex = 0;
    SineLfo sineLfos[4];
    RampLfo rampLfos[2];
    uint32_t noiseState = 0x20021967u;

    //==============================================================================
    // Addressing

    /** Moves the write point back one frame; every algorithm that uses the buffer starts with it. */
    void stepWriteIndex() noexcept                     { writeIndex = (writeIndex - 2u) & (bufferSize - 1u); }

    /** Buffer index of the left sample of the frame at position p (the right one follows it). */
    uint32_t leftIndex (int32_t p) const noexcept      { return (writeIndex + 2u * (uint32_t) p) & (bufferSize - 1u); }

    float& left (int32_t p) noexcept                   { return buffer[leftIndex (p)]; }
    float& right (int32_t p) noexcept                  { return buffer[leftIndex (p) + 1u]; }

    //==============================================================================
    // Delay idioms

    /** Writes the accumulators into the frame at position p (a line's `start`, or a tap). */
    void writeAcc (int32_t p) noexcept
    {
        const auto i = leftIndex (p);
        buffer[i] = accL;
        buffer[i + 1u] = accR;
    }

    /** Reads the frame at position p into the read registers. */
    void readFrame (int32_t p) noexcept                { readFrame (p, p); }

    /** Reads the left sample at pL and the right sample at pR into the read registers. */
    void readFrame (int32_t pL, int32_t pR) noexcept
    {
        readL = buffer[leftIndex (pL)];
        readR = buffer[leftIndex (pR) + 1u];
    }

    /** Writes the accumulators into a line's input. */
    void delayWrite (const DelayLine& line) noexcept   { writeAcc (line.start); }

    /** Reads a line's output into the read registers. */
    void delayRead (const DelayLine& line) noexcept    { readFrame (line.end); }

    /** Allpass step with gain g on a line: r = output; acc += g r; write acc; acc = r - g acc.
        A right-channel tap makes the right allpass shorter: it reads at `end` - rightShortening.
    */
    void allpass (const DelayLine& line, float g, int32_t rightShortening = 0) noexcept
    {
        allpassStep (line.end, line.end - rightShortening, line.start, g);
    }

    /** Allpass step whose delay is split over two lines: it reads `readLine`'s output and writes
        `writeLine`'s input, and the algorithm carries the signal from the one to the other (usually
        by a modulated transfer, which lets the allpass delay vary).
    */
    void splitAllpass (const DelayLine& readLine, const DelayLine& writeLine, float g) noexcept
    {
        allpassStep (readLine.end, readLine.end, writeLine.start, g);
    }

    /** The allpass arithmetic on explicit frame positions. */
    void allpassStep (int32_t readPositionL, int32_t readPositionR, int32_t writePosition, float g) noexcept
    {
        readFrame (readPositionL, readPositionR);
        accL = accL + g * readL;
        accR = accR + g * readR;
        writeAcc (writePosition);
        accL = readL - g * accL;
        accR = readR - g * accR;
    }

    //==============================================================================
    // Modulators

    void stepSineLfo (int k) noexcept
    {
        auto& lfo = sineLfos[k];
        lfo.phase += lfo.increment;
        lfo.value = (float) SineTable::lookup ((lfo.phaseOffset + lfo.phase) >> 16) * lfo.depth;
    }

    void stepRampLfo (int j) noexcept
    {
        auto& lfo = rampLfos[j];
        lfo.phase -= lfo.increment;
        lfo.value = (float) (lfo.phaseOffset + lfo.phase) * 9.5367431640625e-07f; // 2^-20
    }

    //==============================================================================
    // Reads

    /** Fractional-delay read of the frame at start + delay, interpolated towards the next older
        frame; each channel has its own delay. Result in the accumulators.
    */
    void readInterpolated (int32_t start, float delayL, float delayR) noexcept
    {
        const auto mask = bufferSize - 1u;

        const auto nL = (int32_t) delayL;
        const float fL = delayL - (float) nL;
        const auto iL = (writeIndex + 2u * (uint32_t) nL + 2u * (uint32_t) start) & mask;
        accL = (1.0f - fL) * buffer[iL] + fL * buffer[(iL + 2u) & mask];

        const auto nR = (int32_t) delayR;
        const float fR = delayR - (float) nR;
        const auto iR = (writeIndex + 2u * (uint32_t) nR + 1u + 2u * (uint32_t) start) & mask;
        accR = (1.0f - fR) * buffer[iR] + fR * buffer[(iR + 2u) & mask];
    }

    /** Modulated smear: an interpolated read near a line's input, written back further on. */
    void smear (int32_t readStart, float delayL, float delayR, int32_t writePosition) noexcept
    {
        readInterpolated (readStart, delayL, delayR);
        writeAcc (writePosition);
    }

    /** Crossfaded sliding read of the shimmers. `position` sweeps the ramp range 0..4096; near the
        top of the sweep the read blends into a partner frame that sits where the read restarts, so
        a wrap of the ramp in either direction continues without a jump. Result in the accumulators.
    */
    void readPitchShifted (int32_t start, float position) noexcept
    {
        const float r = rateRatio;
        const float x = position * r;
        const float l = 3840.0f * r;
        const float w = 256.0f * r;
        const auto n = (int32_t) x;
        const float f = x - (float) n;
        const float d = x - l;

        const auto frameIndex = [this] (float q) { return (writeIndex + 2u * (uint32_t) q) & (bufferSize - 1u); };

        const auto ia = frameIndex ((float) start + w + (float) n);
        float aL = buffer[ia];
        float aR = buffer[ia + 1u];

        const auto ib = frameIndex ((float) start + w + (float) n + 1.0f);
        float bL = buffer[ib];
        float bR = buffer[ib + 1u];

        if (x >= l)
        {
            const auto ip = frameIndex ((float) start + d);
            const float partnerWeight = d / w;
            aL = partnerWeight * buffer[ip] + (1.0f - partnerWeight) * aL;
            aR = partnerWeight * buffer[ip + 1u] + (1.0f - partnerWeight) * aR;
            bL = partnerWeight * buffer[ip] + (1.0f - partnerWeight) * bL;
            bR = partnerWeight * buffer[ip + 1u] + (1.0f - partnerWeight) * bR;
        }

        accL = f * bL + (1.0f - f) * aL;
        accR = f * bR + (1.0f - f) * aR;
    }

    /** Clears the registers and outputs that carry signal from one tick to the next. */
    void resetWorkingRegisters() noexcept
    {
        accL = readL = scratchL = accR = readR = scratchR = outL = outR = 0.0f;
    }
};

/** One-pole low-pass step: s = s + (x - s) a; returns the new state. */
inline float onePole (float& state, float x, float coefficient) noexcept
{
    state = state + (x - state) * coefficient;
    return state;
}
