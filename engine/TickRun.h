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
    int decayStride;       // 0 where the decay holds still over the run
    const uint8_t* ticks;  // 1 where the clock steps the algorithms
    float* output;         // interleaved stereo slot output, indexed by sample
    int begin, end;        // the samples of the run
    bool everySampleTicks; // every one of ticks[begin..end) is 1
};

/** True when a run of at most `ticks` ticks on `record`, by an algorithm laid out over
    `memoryFrames` frames, keeps every access inside the buffer without the wrap: the write point
    steps back a frame per tick and stays clear of the buffer's start, and the furthest read stays
    short of its end, or of the mirror's end where the buffer is mapped a second time behind
    itself (there a read past the end finds the frame at the start, as the wrap would). The
    margin, 1024 frames at 48000 Hz and in proportion above, covers what a modulated or
    pitch-shifted read may reach beyond a line's ends (a few hundred frames at most). Where it
    holds, the run takes `BasicStereoSlot<false>`, which leaves out the wrap.
*/
inline bool runStaysClearOfTheWrap (const SlotMemory& record, uint32_t memoryFrames, int ticks) noexcept
{
    const uint64_t marginFloats = 2u * 1024u * (uint64_t) std::max (1.0f, std::ceil (record.rateRatio));
    const uint64_t w = record.writeIndex;
    return w >= 2u * (uint64_t) ticks + marginFloats
        && w + 2u * (uint64_t) memoryFrames + marginFloats <= record.addressableFloats;
}

/** The loop of `runTicks` on one kind of slot. */
template <typename Slot, typename Algo>
QUORVELLE_ALWAYS_INLINE void runTicksOn (Algo& algo, SlotMemory& record, const TickRun& run) noexcept
{
    Slot s (record);

    if (run.everySampleTicks)
    {
        for (int i = run.begin; i < run.end; ++i)
        {
            algo.tick (s, Stereo::load (run.input + 2 * i), run.decay[i * run.decayStride]);
            s.out.store (run.output + 2 * i);
        }
    }
    else
    {
        for (int i = run.begin; i < run.end; ++i)
        {
            if (run.ticks[i] != 0)
                algo.tick (s, Stereo::load (run.input + 2 * i), run.decay[i * run.decayStride]);

            s.out.store (run.output + 2 * i);
        }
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
    return simd::inBestEncoding ([&] QUORVELLE_INLINE_LAMBDA
    {
        if (runStaysClearOfTheWrap (record, algo.getMemoryFrames(), run.end - run.begin))
            runTicksOn<BasicStereoSlot<false>> (algo, record, run);
        else
            runTicksOn<StereoSlot> (algo, record, run);
    });
}

/** What a `tickGroup` does where its ticks cannot run side by side: one tick after another. */
template <int ticks, typename Algo, typename Slot, typename Emit>
QUORVELLE_ALWAYS_INLINE void runEachTick (Algo& algo, Slot& s, const Stereo* in, const float* decay, Emit&& emit) noexcept
{
    for (int t = 0; t < ticks; ++t)
    {
        algo.tick (s, in[t], decay[t]);
        emit (t);
    }
}

/** Runs the ticks of samples at[0] to at[group - 1] of a run, group being groupSize, 2 or 1. */
template <int groupSize, typename Algo, typename Slot, typename Emit>
QUORVELLE_ALWAYS_INLINE void runTickGroup (Algo& algo, Slot& s, const TickRun& run, int group, const int* at, Emit&& emit) noexcept
{
    Stereo in[groupSize];
    float decay[groupSize];

    for (int t = 0; t < group; ++t)
    {
        in[t] = Stereo::load (run.input + 2 * at[t]);
        decay[t] = run.decay[at[t] * run.decayStride];
    }

    if (group == groupSize)
        algo.template tickGroup<groupSize> (s, in, decay, emit);
    else if (group == 2)
        algo.template tickGroup<2> (s, in, decay, emit);
    else
    {
        algo.tick (s, in[0], decay[0]);
        emit (0);
    }
}

/** The loop of `runTickGroupsOn` in pairs where every sample ticks: the groups are consecutive
    samples, and each tick's output is its own sample's. `decayAt (i)` is sample i's decay.
*/
template <typename Algo, typename Slot, typename DecayAt>
QUORVELLE_ALWAYS_INLINE void runEveryTickInPairs (Algo& algo, Slot& s, const TickRun& run, DecayAt&& decayAt) noexcept
{
    int i = run.begin;

    for (; i + 2 <= run.end; i += 2)
    {
        const Stereo in[2] = { Stereo::load (run.input + 2 * i), Stereo::load (run.input + 2 * i + 2) };
        const float decay[2] = { decayAt (i), decayAt (i + 1) };
        algo.template tickGroup<2> (s, in, decay, [&] (int t) { s.out.store (run.output + 2 * (i + t)); });
    }

    if (i < run.end)
    {
        algo.tick (s, Stereo::load (run.input + 2 * i), decayAt (i));
        s.out.store (run.output + 2 * i);
    }
}

/** The loop of `runTickGroups` on one kind of slot. */
template <int groupSize, typename Slot, typename Algo>
QUORVELLE_ALWAYS_INLINE void runTickGroupsOn (Algo& algo, SlotMemory& record, const TickRun& run,
                                              std::ptrdiff_t writePointShift = 0) noexcept
{
    static_assert (groupSize >= 2 && groupSize % 2 == 0);

    Slot s (record, writePointShift);

    const auto holdUntil = [&] (int from, int to)
    {
        for (int i = from; i < to; ++i)
            s.out.store (run.output + 2 * i);
    };

    int at[groupSize + 1]; // one more than used, which keeps GCC's bounds warning quiet

    // Where every sample ticks (the clock at full rate) the groups are consecutive samples, taken
    // without searching the ticks, and each tick's output is its own sample's. Pairs, the small
    // groups, have a loop of their own for it; larger groups share the loop below, as a second
    // copy of their code costs more than it saves (CAN's eight ticks ran a third slower).
    if constexpr (groupSize == 2)
    {
        if (run.everySampleTicks)
        {
            // Where the decay holds still, every tick takes the same value, and the loop works out
            // what a tick derives from it (its gains) once for the run rather than once per tick.
            if (run.decayStride == 0)
                runEveryTickInPairs (algo, s, run, [decay = run.decay[0]] (int) { return decay; });
            else
                runEveryTickInPairs (algo, s, run, [&run] (int i) { return run.decay[i * run.decayStride]; });

            s.storeTo (record);
            return;
        }
    }

    const bool everySampleTicks = groupSize > 2 && run.everySampleTicks;
    int i = run.begin;

    while (i < run.end)
    {
        int found = 0;

        if (everySampleTicks)
        {
            for (; found < groupSize && i + found < run.end; ++found)
                at[found] = i + found;
        }
        else
        {
            for (int j = i; j < run.end && found < groupSize; ++j)
                if (run.ticks[j] != 0)
                    at[found++] = j;

            if (found == 0)
            {
                holdUntil (i, run.end);
                break;
            }

            holdUntil (i, at[0]);
        }

        const int group = found == groupSize ? groupSize : (found >= 2 ? 2 : 1);

        // Each tick's output is held until the next tick (the last one's for its own sample).
        runTickGroup<groupSize> (algo, s, run, group, at, [&] (int t)
        {
            if (everySampleTicks)
                s.out.store (run.output + 2 * at[t]);
            else
                holdUntil (at[t], t + 1 < group ? at[t + 1] : at[t] + 1);
        });

        i = at[group - 1] + 1;
    }

    s.storeTo (record);
}

/** Steps `algo` over a run like `runTicks`, for an algorithm whose ticks run faster side by side:
    `groupSize` ticks at a time through its `tickGroup<groupSize>`, what is left at the end of
    the run through `tickGroup<2>` and `tick`. `tickGroup<n> (slot, in, decay, emit)` takes the
    ticks' inputs and decays and calls `emit (t)` once tick t's output is in `slot.out`. An
    algorithm whose ticks can pair only in some layouts chooses between this and `runTicks` once
    per run, so that its `tickGroup` needs no branch of its own.
*/
template <int groupSize, typename Algo>
QUORVELLE_SIMD_CLONES void runTickGroups (Algo& algo, SlotMemory& record, const TickRun& run) noexcept
{
    return simd::inBestEncoding ([&] QUORVELLE_INLINE_LAMBDA
    {
        if (runStaysClearOfTheWrap (record, algo.getMemoryFrames(), run.end - run.begin))
            runTickGroupsOn<groupSize, BasicStereoSlot<false>> (algo, record, run);
        else
            runTickGroupsOn<groupSize, StereoSlot> (algo, record, run);
    });
}
