#include "processor/AfxProcessor.h"

#include <benchmark/benchmark.h>
#include <ctime>

namespace
{
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }

    /** Runs one processor with the given algorithms in all slots over noise, reporting ns per
        stereo sample and the realtime factor.
    */
    void runProcessor (benchmark::State& state, std::initializer_list<int> algorithms)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const double rate = (double) state.range (0);
        const int block = (int) state.range (1);

        AfxProcessor p;
        const char* ids[] = { "algoa", "algob", "algoc", "algod" };
        int k = 0;
        for (int a : algorithms)
        {
            auto* param = p.getParameterState().getParameter (ids[k++]);
            param->setValueNotifyingHost (param->convertTo0to1 ((float) a));
        }
        p.prepareToPlay (rate, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        juce::Random random (1);
        auto fill = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        };

        for (int i = 0; i < (int) (rate / block); ++i) // one second to settle the fades and the clock
        {
            fill();
            p.processBlock (buffer, midi);
        }

        double processingSeconds = 0.0;

        for (auto _ : state)
        {
            fill();
            const double start = threadCpuSeconds();
            p.processBlock (buffer, midi);
            processingSeconds += threadCpuSeconds() - start;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // Only processBlock is timed (not the input fill), on this thread's CPU clock.
        const double samples = (double) state.iterations() * block;
        state.counters["ns_per_sample"] = processingSeconds * 1e9 / samples;
        state.counters["realtime_x"] = (samples / rate) / processingSeconds;
    }

    void rates (benchmark::internal::Benchmark* b)
    {
        for (int rate : { 44100, 48000, 96000 })
            b->Args ({ rate, 512 });
    }
}

BENCHMARK_CAPTURE (runProcessor, defaults, { 4, 5, 8, 9 })->Apply (rates)->Unit (benchmark::kMillisecond);

#define QUORVELLE_BENCH_ALGORITHM(name, index) \
    BENCHMARK_CAPTURE (runProcessor, name, { index, index, index, index })->Apply (rates)->Unit (benchmark::kMillisecond);

QUORVELLE_BENCH_ALGORITHM (CELL, 0)
QUORVELLE_BENCH_ALGORITHM (ROD, 1)
QUORVELLE_BENCH_ALGORITHM (CAN, 2)
QUORVELLE_BENCH_ALGORITHM (REVERDOX, 3)
QUORVELLE_BENCH_ALGORITHM (SKYNET1, 4)
QUORVELLE_BENCH_ALGORITHM (SKYNET2, 5)
QUORVELLE_BENCH_ALGORITHM (SHIMUP1, 6)
QUORVELLE_BENCH_ALGORITHM (SHIMUP2, 7)
QUORVELLE_BENCH_ALGORITHM (SHIMDOWN, 8)
QUORVELLE_BENCH_ALGORITHM (CLEAN_CRUSH, 9)
QUORVELLE_BENCH_ALGORITHM (WHITE_NOISE, 10)
QUORVELLE_BENCH_ALGORITHM (SILENCE, 11)

BENCHMARK_MAIN();
