#pragma once

#include "CompilerHints.h"
#include "StereoSlot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/** A run of samples that one slot's algorithm processes in one go: the engine's input and the
    smoothed decay of every sample, the clock's ticks, and where the slot's output of every sample
    goes (between ticks it holds its last value).
*/
struct TickRun
{
    const float* input;    // interleaved stereo engine input, indexed by sample
    const float* decay;    // smoothed decay, at decay[i * decayStride]
    int decayStride;
    const uint8_t* ticks;  // 1 where the clock steps the algorithms
    float* output;         // interleaved stereo slot output, indexed by sample
    int begin, end;        // the samples of the run
};

/** True when a run of at most `ticks` ticks on `record`, by an algorithm laid out over
    `memoryFrames` frames, keeps every access inside the buffer without the wrap: the write point
    steps back a frame per tick and stays clear of the buffer's start, and the furthest read stays
    short of its end. The margin, 1024 frames at 48000 Hz and in proportion above, covers what a
    modulated or pitch-shifted read may reach beyond a line's ends (a few hundred frames at most).
    Where it holds, the run takes `BasicStereoSlot<false>`, which leaves out the wrap.
*/
inline bool runStaysClearOfTheWrap (const SlotMemory& record, uint32_t memoryFrames, int ticks) noexcept
{
    const uint64_t marginFloats = 2u * 1024u * (uint64_t) std::max (1.0f, std::ceil (record.rateRatio));
    const uint64_t w = record.writeIndex;
    return w >= 2u * (uint64_t) ticks + marginFloats
        && w + 2u * (uint64_t) memoryFrames + marginFloats <= record.bufferSize;
}

/** The loop of `runTicks` on one kind of slot. */
template <typename Slot, typename Algo>
QUORVELLE_ALWAYS_INLINE void runTicksOn (Algo& algo, SlotMemory& record, const TickRun& run) noexcept
{
    Slot s (record);

    for (int i = run.begin; i < run.end; ++i)
    {
        if (run.ticks[i] != 0)
            algo.tick (s, Stereo::load (run.input + 2 * i), run.decay[i * run.decayStride]);

        s.out.store (run.output + 2 * i);
    }

    s.storeTo (record);
}

/** Steps `algo` over a run. The algorithm's tick is inlined into one loop over the samples, and
    its slot record is loaded into a working copy once, so that the registers, the write point and
    the modulators stay in machine registers for the whole run; the record is written back at the
    end.
*/
template <typename Algo>
QUORVELLE_SIMD_CLONES void runTicks (Algo& algo, SlotMemory& record, const TickRun& run) noexcept
{
    if (runStaysClearOfTheWrap (record, algo.getMemoryFrames(), run.end - run.begin))
        runTicksOn<BasicStereoSlot<false>> (algo, record, run);
    else
        runTicksOn<StereoSlot> (algo, record, run);
}
