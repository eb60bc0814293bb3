// The processor under the traffic a host makes: audio on one thread in blocks of changing size,
// parameter automation from a second thread every 32 samples, the state saved and restored from a
// third. The audio thread must neither allocate nor lock, and its output must stay clean.

#include "RealtimeWatch.h"
#include "processor/AfxProcessor.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace
{
    struct OutputScan
    {
        int64_t nonFinite = 0, subnormal = 0;

        void add (const juce::AudioBuffer<float>& buffer, int numSamples)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < numSamples; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    nonFinite += std::isfinite (x) ? 0 : 1;
                    subnormal += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
                }
        }
    };
}

TEST (Concurrency, RealtimeWatchSeesAllocationsAndLocks)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the sanitizer runtime owns malloc and the locks";

    std::mutex mutex;
    RealtimeWatch::arm();
    float* volatile viaNew = new float[64]; // volatile: the compiler may not leave the allocation out
    delete[] viaNew;
    {
        juce::HeapBlock<float> viaMalloc (64);
        float* volatile escaped = viaMalloc.get();
        juce::ignoreUnused (escaped);
    }
    { const std::lock_guard<std::mutex> lock (mutex); }
    const auto counts = RealtimeWatch::disarm();

    EXPECT_EQ (counts.allocations, 2);
    EXPECT_EQ (counts.frees, 2);
    EXPECT_EQ (counts.locks, 1);
}

TEST (Concurrency, AudioStaysCleanAndRealtimeWhileAutomationAndStateChangeOnOtherThreads)
{
    constexpr double rate = 48000.0;
    constexpr int preparedBlock = 256;
    constexpr int64_t totalSamples = 30 * 48000;

    AfxProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, preparedBlock);
    processor.prepareToPlay (rate, preparedBlock);

    juce::MemoryBlock otherState;
    {
        AfxProcessor other;
        other.getParameterState().getParameter ("algoa")->setValueNotifyingHost (0.0f);
        other.getParameterState().getParameter ("dk")->setValueNotifyingHost (1.0f);
        other.getStateInformation (otherState);
    }

    // The automation keeps within this many samples of the audio (on a busy machine the audio
    // thread waits for it), and the audio runs until the state has been restored this often.
    constexpr int64_t largestAutomationLag = 2048;
    constexpr int leastStateRestores = 20;

    std::atomic<int64_t> samplesDone { 0 }, automatedAt { 0 };
    std::atomic<bool> audioFinished { false };
    std::atomic<int> automationChanges { 0 }, stateRestores { 0 };

    std::thread automation ([&]
    {
        juce::Random random (2);
        const auto& parameters = processor.getParameters();
        int64_t due = 0;

        while (! audioFinished.load())
        {
            if (samplesDone.load() < due)
            {
                std::this_thread::yield();
                continue;
            }

            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            automatedAt.store (samplesDone.load());
            due = automatedAt.load() + 32;
            ++automationChanges;
        }
    });

    std::thread stateThread ([&]
    {
        while (! audioFinished.load())
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            const auto& restore = (stateRestores.load() % 2 == 0) ? otherState : saved;
            processor.setStateInformation (restore.getData(), (int) restore.getSize());
            ++stateRestores;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    juce::Random random (1);
    juce::AudioBuffer<float> buffer (2, 2 * preparedBlock);
    juce::MidiBuffer midi;
    OutputScan scan;
    RealtimeWatch::Counts watched;

    for (int64_t done = 0; done < totalSamples || stateRestores.load() < leastStateRestores;)
    {
        while (done - automatedAt.load() > largestAutomationLag)
            std::this_thread::yield();

        // Mostly within the prepared size, now and then twice as large, as some hosts do.
        const int n = random.nextInt (10) == 0 ? 2 * preparedBlock : 1 + random.nextInt (preparedBlock);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        RealtimeWatch::arm();
        processor.processBlock (buffer, midi);
        const auto counts = RealtimeWatch::disarm();
        watched.allocations += counts.allocations;
        watched.frees += counts.frees;
        watched.locks += counts.locks;

        scan.add (buffer, n);
        done += n;
        samplesDone.store (done);
    }

    audioFinished.store (true);
    automation.join();
    stateThread.join();

    EXPECT_EQ (scan.nonFinite, 0);
    EXPECT_EQ (scan.subnormal, 0);
    EXPECT_GE (automationChanges.load(), totalSamples / (2 * largestAutomationLag));

    if (RealtimeWatch::isAvailable())
    {
        EXPECT_EQ (watched.allocations, 0);
        EXPECT_EQ (watched.frees, 0);
        EXPECT_EQ (watched.locks, 0);
    }
}
