/*
 * Steps a shift register kept in the slot's record twice per tick, once per channel, and scales
 * the result by a gate that follows the input's level. A block goes through processRun to tick;
 * process repeats the same arithmetic for one sample, so the two must change together. Envelope
 * and gate live in the object and carry over between runs.
 */
#include "AlgoNoise.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** One step of the 24-bit Galois shift register. */
    uint32_t stepRegister (uint32_t s) noexcept
    {
        uint32_t next = (s >> 1) & 0x7FFFFFu;
        // A zero state has no low bit to feed back and stays zero; 1 becomes 0xD80000.
        if ((s & 1u) != 0)
            next ^= 0xD80000u;
        return next;
    }

    constexpr float noiseScale = 1.1920928955078125e-07f; // 2^-23
    constexpr float openThreshold = 1.52587890625e-05f;   // 2^-16
}

void AlgoNoise::prepare (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c)
{
    bind (e, memories, index, c);
    memoryFrames = 0;
}

template <typename Slot>
QUORVELLE_ALWAYS_INLINE void AlgoNoise::tick (Slot& s, Stereo in, float) noexcept
{
    const uint32_t u1 = stepRegister (s.noiseState);
    const uint32_t u2 = stepRegister (u1);
    s.noiseState = u2;

    // A 24-bit value converts to float exactly, so the result runs from 0 to just under 2 / 64 =
    // 0.03125.
    const float nL = (float) u1 * noiseScale * 0.015625f;
    const float nR = (float) u2 * noiseScale * 0.015625f;

    const float mono = (in.left() + in.right()) * 0.5f;
    envelope = std::max (std::abs (mono), 0.9999f * envelope);

    // After a peak of 1.0, about 110,900 silent ticks pass before the gate starts to fade.
    gate = envelope > openThreshold ? 1.0f : 0.99999f * gate;
    s.acc = Stereo::of (gate, s.acc.right());

    s.out = gate * Stereo::of (nL, nR) + in * 0.0f;
}

// The literal per-sample reading: one channel at a time, on the slot's record. The engine's block
// path runs `tick` instead, which gives the same floats.
void AlgoNoise::process (float inL, float inR)
{
    auto& s = slot();

    const uint32_t u1 = stepRegister (s.noiseState);
    const uint32_t u2 = stepRegister (u1);
    s.noiseState = u2;

    const float nL = (float) u1 * noiseScale * 0.015625f;
    const float nR = (float) u2 * noiseScale * 0.015625f;

    s.accL = (inL + inR) * 0.5f;
    envelope = std::max (std::abs (s.accL), 0.9999f * envelope);

    gate = envelope > openThreshold ? 1.0f : 0.99999f * gate;
    // Leaves the gate in the left accumulator, as tick does.
    s.accL = gate;

    s.outL = gate * nL + inL * 0.0f;
    s.outR = gate * nR + inR * 0.0f;
}

void AlgoNoise::processRun (const TickRun& run)
{
    runTicks (*this, slot(), run);
}
