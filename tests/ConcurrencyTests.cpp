// The processor under the traffic a host makes: audio on one thread in blocks of changing size,
// parameter automation from a second thread every 32 samples, the state saved and restored from a
// third, and the editor opening and closing on the message thread. The audio thread must neither
// allocate nor lock, its output must stay clean, and the threads must leave the parameter state's
// tree intact (the ThreadSanitizer build runs these tests too).

#include "RealtimeWatch.h"
#include "XvfbServer.h"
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

TEST (Concurrency, StateSavedAndRestoredOnAWorkerThreadWhileTheEditorOpensAndCloses)
{
    // The parameter state writes its tree on the message thread (its timer, the editor), the host
    // saves and restores on a thread of its own: the tree must come through both intact, and the
    // processor must go away cleanly afterwards.
    ASSERT_TRUE (useOwnXvfb()) << "could not start Xvfb";

    constexpr double rate = 48000.0;
    constexpr int block = 256;

    juce::MemoryBlock otherState;
    {
        AfxProcessor other;
        other.getParameterState().getParameter ("algob")->setValueNotifyingHost (0.0f);
        other.getParameterState().getParameter ("lpf")->setValueNotifyingHost (0.3f);
        other.setPresetName ("Other");
        other.getStateInformation (otherState);
    }

    auto processor = std::make_unique<AfxProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, block);
    processor->prepareToPlay (rate, block);

    std::atomic<bool> stop { false };
    std::atomic<int> stateRestores { 0 };
    OutputScan scan;

    std::thread audio ([&]
    {
        juce::Random random (3);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            processor->processBlock (buffer, midi);
            scan.add (buffer, block);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::thread automation ([&]
    {
        juce::Random random (4);
        const auto& parameters = processor->getParameters();

        while (! stop.load())
        {
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    std::thread stateThread ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            const auto& restore = (stateRestores.load() % 3 == 0) ? otherState : saved;
            processor->setStateInformation (restore.getData(), (int) restore.getSize());
            ++stateRestores;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // This thread is the message thread: the editor opens and closes while the parameter state's
    // timer writes pending values into the tree.
    auto& messageManager = *juce::MessageManager::getInstance();
    for (int round = 0; round < 4; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        messageManager.runDispatchLoopUntil (300);
        editor.reset();
        messageManager.runDispatchLoopUntil (100);
    }

    stop.store (true);
    audio.join();
    automation.join();
    stateThread.join();
    messageManager.runDispatchLoopUntil (50);

    EXPECT_EQ (scan.nonFinite, 0);
    EXPECT_EQ (scan.subnormal, 0);
    EXPECT_GT (stateRestores.load(), 10);

    // Once the traffic stops, the state reads back byte for byte, here and in a fresh instance.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    processor->getStateInformation (again);
    EXPECT_EQ (again, saved);

    AfxProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock fromFresh;
    fresh.getStateInformation (fromFresh);
    EXPECT_EQ (fromFresh, saved);

    processor.reset();
}
