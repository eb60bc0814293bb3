// The built VST3 driven through JUCE's VST3 hosting the way strict plug-in validators drive it:
// every common sample rate, blocks of 1 to 4096 samples changing every call, preparing again
// without releasing, processing after release, mono and stereo layouts, and automation, state
// traffic and the editor on other threads while the audio runs. Nothing may crash, and no output
// sample may be NaN, infinite or subnormal.
//
// A VST3 host never sends more samples than the maximum it set up (JUCE's wrapper writes past its
// scratch buffer if one does), so blocks larger than the prepared size are tested in-process, on
// the processor itself (ConcurrencyTests, InvarianceTests).

#include "../RealtimeWatch.h"
#include "../X11Capture.h"
#include "../XvfbServer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace
{
    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate, int block)
    {
        // .../QuorvelleFree.vst3/Contents/x86_64-linux/QuorvelleFree.so
        const auto bundle = juce::File (QUORVELLE_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());
        if (found.size() != 1)
            return {};

        juce::String error;
        return format.createInstanceFromDescription (*found[0], rate, block, error);
    }

    /** What the output held: samples that are not finite, subnormal ones, and the loudest. */
    struct OutputScan
    {
        int64_t samples = 0, nonFinite = 0, subnormal = 0;
        float peak = 0.0f;

        void add (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < numSamples; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    nonFinite += std::isfinite (x) ? 0 : 1;
                    subnormal += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
                    peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : peak;
                }
            samples += (int64_t) numChannels * numSamples;
        }

        void expectClean (const std::string& where) const
        {
            EXPECT_GT (samples, 0) << where;
            EXPECT_EQ (nonFinite, 0) << where;
            EXPECT_EQ (subnormal, 0) << where;
        }
    };

    /** Runs one block of noise through the instance and adds its output to `scan`. */
    void processNoise (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int numSamples,
                       juce::Random& random, OutputScan& scan)
    {
        const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        if (buffer.getNumChannels() < channels || buffer.getNumSamples() < numSamples)
            buffer.setSize (channels, numSamples, false, false, true);

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, numSamples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (ch, i, random.nextFloat() - 0.5f);

        juce::MidiBuffer midi;
        instance.processBlock (block, midi);
        scan.add (block, instance.getTotalNumOutputChannels(), numSamples);
    }

    juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state;
    }
}

TEST (HostValidation, EveryRateAndBlockSizeAsHostsSendThem)
{
    const int fixedSizes[] = { 1, 2, 3, 5, 16, 31, 64, 100, 256, 511, 512, 513, 1024, 4095, 4096 };
    juce::Random random (11);

    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        auto instance = loadVst3 (rate, 4096);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (rate, 4096);

        juce::AudioBuffer<float> buffer (2, 4096);
        OutputScan scan;

        for (int n : fixedSizes)
            processNoise (*instance, buffer, n, random, scan);

        // Then a quarter of a second of blocks whose size changes every call.
        for (int done = 0; done < (int) rate / 4;)
        {
            const int n = 1 + random.nextInt (4096);
            processNoise (*instance, buffer, n, random, scan);
            done += n;
        }

        // And prepared for tiny blocks, as some hosts run automation-heavy sections.
        instance->prepareToPlay (rate, 8);
        for (int i = 0; i < 2000; ++i)
            processNoise (*instance, buffer, 1 + random.nextInt (8), random, scan);

        scan.expectClean ("at " + std::to_string ((int) rate) + " Hz");
        EXPECT_GT (scan.peak, 0.01f) << "the effect is running at " << rate;
        instance->releaseResources();
    }
}

TEST (HostValidation, PreparingAgainReleasingAndEveryLayoutKeepTheOutputClean)
{
    auto instance = loadVst3 (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::Random random (12);
    OutputScan scan;

    // Prepared again without a release in between, at another rate and block size.
    instance->prepareToPlay (48000.0, 512);
    processNoise (*instance, buffer, 512, random, scan);
    instance->prepareToPlay (96000.0, 64);
    for (int i = 0; i < 40; ++i)
        processNoise (*instance, buffer, 64, random, scan);
    scan.expectClean ("prepared twice");

    // Processing after a release (within the last prepared size, which JUCE's wrapper still
    // holds), and again after preparing once more.
    instance->releaseResources();
    OutputScan afterRelease;
    processNoise (*instance, buffer, 64, random, afterRelease);
    instance->prepareToPlay (44100.0, 256);
    processNoise (*instance, buffer, 256, random, afterRelease);
    afterRelease.expectClean ("after release");

    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    const std::pair<juce::AudioChannelSet, juce::AudioChannelSet> layouts[] = {
        { mono, mono }, { mono, stereo }, { stereo, mono }, { stereo, stereo }
    };

    for (const auto& [in, out] : layouts)
    {
        const auto name = in.getDescription().toStdString() + " in, " + out.getDescription().toStdString() + " out";
        instance->releaseResources();

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        ASSERT_TRUE (instance->setBusesLayout (layout)) << name;
        instance->prepareToPlay (48000.0, 512);

        OutputScan layoutScan;
        for (int i = 0; i < 40; ++i)
            processNoise (*instance, buffer, 1 + random.nextInt (512), random, layoutScan);
        layoutScan.expectClean (name);
        EXPECT_GT (layoutScan.peak, 0.01f) << name;
    }
}

TEST (HostValidation, AutomationStateAndEditorOnOtherThreadsWhileAudioRuns)
{
    ASSERT_TRUE (useOwnXvfb()) << "could not start Xvfb";

    constexpr double rate = 48000.0;
    constexpr int preparedBlock = 256;
    auto instance = loadVst3 (rate, preparedBlock);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (rate, preparedBlock);

    // The automation keeps within this many samples of the audio: on a busy machine the audio
    // thread waits for it.
    constexpr int64_t largestAutomationLag = 2048;

    std::atomic<int64_t> samplesDone { 0 }, automatedAt { 0 };
    std::atomic<bool> stop { false };
    std::atomic<int> automationChanges { 0 }, stateRestores { 0 };
    std::atomic<bool> stateThreadDone { false };
    OutputScan scan;
    RealtimeWatch::Counts watched;

    std::thread audio ([&]
    {
        juce::Random random (13);
        juce::AudioBuffer<float> buffer (2, preparedBlock);

        while (! stop.load())
        {
            if (samplesDone.load() - automatedAt.load() > largestAutomationLag)
            {
                std::this_thread::yield();
                continue;
            }

            const int n = 1 + random.nextInt (preparedBlock);
            RealtimeWatch::arm();
            processNoise (*instance, buffer, n, random, scan);
            const auto counts = RealtimeWatch::disarm();
            watched.allocations += counts.allocations;
            watched.locks += counts.locks;
            samplesDone += n;
        }
    });

    // The host's automation: a random parameter to a random value every 32 samples.
    std::thread automation ([&]
    {
        juce::Random random (14);
        const auto& parameters = instance->getParameters();
        int64_t due = 0;

        while (! stop.load())
        {
            if (samplesDone.load() < due)
            {
                std::this_thread::yield();
                continue;
            }

            parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
            automatedAt.store (samplesDone.load());
            due = automatedAt.load() + 32;
            ++automationChanges;
        }
    });

    // The host saving and restoring the project.
    std::thread stateThread ([&]
    {
        while (! stop.load())
        {
            const auto state = stateOf (*instance);
            instance->setStateInformation (state.getData(), (int) state.getSize());
            ++stateRestores;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        stateThreadDone.store (true);
    });

    // The editor opened and closed on the message thread, this one.
    int editorsShown = 0;
    for (int round = 0; round < 4; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
        editorsShown += editor->isShowing() ? 1 : 0;
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    // JUCE's host takes the message manager's lock to read the state: keep the message loop
    // running until the state thread has seen the stop.
    stop.store (true);
    while (! stateThreadDone.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    audio.join();
    automation.join();
    stateThread.join();

    scan.expectClean ("while the other threads ran");
    EXPECT_EQ (editorsShown, 4);
    EXPECT_GE (automationChanges.load(), samplesDone.load() / (2 * largestAutomationLag));
    EXPECT_GT (samplesDone.load(), 48000);
    EXPECT_GT (stateRestores.load(), 10);
    RecordProperty ("hostPathAllocations", watched.allocations);
    RecordProperty ("hostPathLocks", watched.locks);

    // Once the traffic stops, the state reads back byte for byte, here and in a fresh instance.
    const auto saved = stateOf (*instance);
    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateOf (*instance), saved);

    auto fresh = loadVst3 (rate, preparedBlock);
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateOf (*fresh), saved);
}
