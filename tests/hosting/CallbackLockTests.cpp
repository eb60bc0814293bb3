// The plug-in wrappers' audio path never waits for the processor's callback lock: it only tries it,
// and while another thread holds it the block comes out silent. The lock lives inside the built
// module; the watch on the audio thread names the one mutex that the module tries while it
// processes, and another thread then holds that very mutex while a block is processed.

#include "../RealtimeWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    std::unique_ptr<juce::AudioPluginInstance> load (const std::string& formatName)
    {
        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::String location;

        if (formatName == "LV2")
        {
            format = std::make_unique<juce::LV2PluginFormat>();
            location = "urn:brellmark:quorvellefree";
        }
        else
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            location = juce::File (QUORVELLE_VST3_MODULE).getParentDirectory().getParentDirectory()
                           .getParentDirectory().getFullPathName();
        }

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, location);
        if (found.size() != 1)
            return {};

        juce::String error;
        auto instance = format->createInstanceFromDescription (*found[0], rate, blockSize, error);
        if (instance != nullptr)
            instance->prepareToPlay (rate, blockSize);

        return instance;
    }

    /** One block of a steady tone through the instance, watched; the loudest output sample. */
    float processTone (juce::AudioPluginInstance& instance, RealtimeWatch::Counts& counts)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i));

        juce::MidiBuffer midi;
        RealtimeWatch::arm();
        instance.processBlock (buffer, midi);
        counts = RealtimeWatch::disarm();
        return buffer.getMagnitude (0, blockSize);
    }

    /** Holds a mutex on a thread of its own until released, or for ten seconds at most (so that a
        wrapper that waits for it shows up as sound after a wait, not as a test that hangs).
    */
    class HeldElsewhere
    {
    public:
        explicit HeldElsewhere (void* mutexToHold) : thread ([this, mutexToHold]
        {
            auto* mutex = static_cast<pthread_mutex_t*> (mutexToHold);
            pthread_mutex_lock (mutex);
            std::unique_lock<std::mutex> lock (state);
            held = true;
            changed.notify_all();
            changed.wait_for (lock, std::chrono::seconds (10), [this] { return released; });
            pthread_mutex_unlock (mutex);
        })
        {
            std::unique_lock<std::mutex> lock (state);
            changed.wait (lock, [this] { return held; });
        }

        ~HeldElsewhere()
        {
            {
                const std::lock_guard<std::mutex> lock (state);
                released = true;
            }
            changed.notify_all();
            thread.join();
        }

    private:
        std::mutex state;
        std::condition_variable changed;
        bool held = false, released = false;
        std::thread thread;
    };

    class CallbackLock : public ::testing::TestWithParam<std::string> {};
}

TEST_P (CallbackLock, TheBlockIsSilentWhileAnotherThreadHoldsIt)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the sanitizer's runtime owns the locks";

    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);

    // Past the fade-in that follows preparation, the effect sounds.
    RealtimeWatch::Counts counts;
    for (int i = 0; i < 8; ++i)
        processTone (*instance, counts);

    // (Blocking locks counted here are JUCE's host side; the module's own are counted where the
    // VST3 module runs alone, in Vst3ProcessorTests.)
    ASSERT_GT (processTone (*instance, counts), 0.01f);
    ASSERT_EQ (counts.numTried, 1) << "the module tries one lock per block: the processor's callback lock";
    void* const callbackLock = counts.tried[0];

    {
        const HeldElsewhere held (callbackLock);
        EXPECT_EQ (processTone (*instance, counts), 0.0f) << "the block waited for the lock, or ignored it";
        EXPECT_EQ (counts.tried[0], callbackLock);
    }

    EXPECT_GT (processTone (*instance, counts), 0.01f) << "sound again once the lock is free";
}

INSTANTIATE_TEST_SUITE_P (Formats, CallbackLock, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return info.param; });
