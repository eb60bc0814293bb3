#pragma once

#include "CompilerHints.h"
#include "StereoSlot.h"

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

/** Steps `algo` over a run. The algorithm's tick is inlined into one loop over the samples, and
    its slot record is loaded into a `StereoSlot` once, so that the registers, the write point and
    the modulators stay in machine registers for the whole run; the record is written back at the
    end.
*/
template <typename Algo>
QUORVELLE_SIMD_CLONES void runTicks (Algo& algo, SlotMemory& record, const TickRun& run) noexcept
{
    StereoSlot s (record);

    for (int i = run.begin; i < run.end; ++i)
    {
        if (run.ticks[i] != 0)
            algo.tick (s, Stereo::load (run.input + 2 * i), run.decay[i * run.decayStride]);

        s.out.store (run.output + 2 * i);
    }

    s.storeTo (record);
}
