// The standalone application's audio path: JUCE's AudioProcessorPlayer, which the standalone wrapper
// drives from the sound card's callback, takes no callback lock (only suspendProcessing would, which
// the processor never calls): while another thread holds it, the effect plays on.

#include "RealtimeWatch.h"
#include "processor/AfxProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    /** A device that no sound card stands behind: it only tells the player its rate, block size and
        channels, as a real one does when it starts. The test calls the player's callback itself.
    */
    class DeviceWithoutHardware : public juce::AudioIODevice
    {
    public:
        DeviceWithoutHardware() : juce::AudioIODevice ("none", "none") {}

        juce::StringArray getOutputChannelNames() override      { return { "L", "R" }; }
        juce::StringArray getInputChannelNames() override       { return { "L", "R" }; }
        juce::Array<double> getAvailableSampleRates() override  { return { rate }; }
        juce::Array<int> getAvailableBufferSizes() override     { return { blockSize }; }
        int getDefaultBufferSize() override                     { return blockSize; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override                                   {}
        bool isOpen() override                                  { return true; }
        void start (juce::AudioIODeviceCallback*) override      {}
        void stop() override                                    {}
        bool isPlaying() override                               { return true; }
        juce::String getLastError() override                    { return {}; }
        int getCurrentBufferSizeSamples() override              { return blockSize; }
        double getCurrentSampleRate() override                  { return rate; }
        int getCurrentBitDepth() override                       { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override  { return 3; }
        int getOutputLatencyInSamples() override                { return 0; }
        int getInputLatencyInSamples() override                 { return 0; }
    };

    /** The loudest sample of one block of a steady tone through the player, as the device calls it. */
    float playTone (juce::AudioProcessorPlayer& player)
    {
        std::array<std::array<float, blockSize>, 4> channels {};
        for (int i = 0; i < blockSize; ++i)
            channels[0][(size_t) i] = channels[1][(size_t) i] = 0.5f * std::sin (0.05f * (float) i);

        const float* inputs[] = { channels[0].data(), channels[1].data() };
        float* outputs[] = { channels[2].data(), channels[3].data() };
        player.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, blockSize, {});

        float peak = 0.0f;
        for (auto* output : outputs)
            for (int i = 0; i < blockSize; ++i)
                peak = std::max (peak, std::abs (output[i]));
        return peak;
    }
}

TEST (CallbackLock, TheStandalonePlayerNeitherTakesNorTriesIt)
{
    AfxProcessor processor;
    juce::AudioProcessorPlayer player;
    DeviceWithoutHardware device;
    player.setProcessor (&processor);
    player.audioDeviceAboutToStart (&device);

    // Past the fade-in that follows preparation, the effect sounds.
    for (int i = 0; i < 8; ++i)
        playTone (player);
    ASSERT_GT (playTone (player), 0.01f);

    if (RealtimeWatch::isAvailable())
    {
        RealtimeWatch::arm();
        playTone (player);
        const auto counts = RealtimeWatch::disarm();
        EXPECT_EQ (counts.tries, 0) << "the player tries a lock";
        // The player's own locks (its state, its MIDI collector) are taken still.
        RecordProperty ("playerLocksPerBlock", counts.locks);
    }

    {
        std::mutex state;
        std::condition_variable changed;
        bool held = false, released = false, releasedByTheTest = false;

        // Held until the block has been played, or for ten seconds at most: a player that waited
        // for it would play only once the holder gave up.
        std::thread holder ([&]
        {
            const juce::ScopedLock callbackLock (processor.getCallbackLock());
            std::unique_lock<std::mutex> lock (state);
            held = true;
            changed.notify_all();
            releasedByTheTest = changed.wait_for (lock, std::chrono::seconds (10), [&] { return released; });
        });

        {
            std::unique_lock<std::mutex> lock (state);
            changed.wait (lock, [&] { return held; });
        }

        EXPECT_GT (playTone (player), 0.01f) << "the block went silent";

        {
            const std::lock_guard<std::mutex> lock (state);
            released = true;
        }
        changed.notify_all();
        holder.join();
        EXPECT_TRUE (releasedByTheTest) << "the block waited for the lock";
    }

    player.audioDeviceStopped();
    player.setProcessor (nullptr);
}
