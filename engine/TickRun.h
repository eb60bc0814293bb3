#pragma once

#include "SlotMemory.h"

#include <cstdint>

/** A run of samples that one slot's algorithm processes in one go: the engine's input and the
    smoothed decay of every sample, the clock's ticks, and where the slot's output of every sample
    goes (between ticks it holds its last value).
*/
struct TickRun
{
    const float* input;    // interleaved stereo engine input, indexed by sample
    const float* decay;    // smoothed decay, indexed by sample
    const uint8_t* ticks;  // 1 where the clock steps the algorithms
    float* output;         // interleaved stereo slot output, indexed by sample
    int begin, end;        // the samples of the run
};

#if defined (__GNUC__)
 #define QUORVELLE_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#else
 #define QUORVELLE_ALWAYS_INLINE inline
#endif

/** Steps `algo` over a run: the per-tick code of the algorithm is inlined into one loop, and the
    slot record is worked on in a local copy, so its registers, write point and modulators stay in
    machine registers instead of going through memory on every operation. The record is written
    back once at the end.
*/
template <typename Algo>
void runTicks (Algo& algo, SlotMemory& record, const TickRun& run) noexcept
{
    SlotMemory s = record;

    for (int i = run.begin; i < run.end; ++i)
    {
        if (run.ticks[i] != 0)
            algo.tick (s, run.input[2 * i], run.input[2 * i + 1], run.decay[i]);

        run.output[2 * i] = s.outL;
        run.output[2 * i + 1] = s.outR;
    }

    record = s;
}
