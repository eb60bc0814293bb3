// The built modules' audio path does nothing that could wait: while the host automates every
// parameter from its audio thread, with the editor open or closed, the code inside the module
// allocates, frees, locks, unlocks, tries and writes nothing (JUCE's host side, in this program, is
// not watched). The host's changes still reach the parameter state, on the message thread.

#include "../RealtimeWatch.h"
#include "../XvfbServer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    struct Format
    {
        const char* name;
        const char* modulePathEnd; // as the loader names the module's shared object
    };

    const Format vst3 { "VST3", "QuorvelleFree.vst3/Contents/x86_64-linux/QuorvelleFree.so" };
    const Format lv2 { "LV2", "QuorvelleFree.lv2/libQuorvelleFree.so" };

    std::unique_ptr<juce::AudioPluginInstance> load (const Format& f)
    {
        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::String location;

        if (std::string (f.name) == lv2.name)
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

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (32) == name)
                return p;

        return nullptr;
    }

    /** DECAY as a fresh instance shows it after the host saved `instance` and restored the state there. */
    float decayRestoredFrom (juce::AudioPluginInstance& instance, const Format& format)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);

        auto restored = load (format);
        restored->setStateInformation (state.getData(), (int) state.getSize());
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        restored->processBlock (buffer, midi); // an LV2 reports its values while running
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        return findParameter (*restored, "DECAY")->getValue();
    }

    void add (RealtimeWatch::Counts& sum, const RealtimeWatch::Counts& c)
    {
        sum.allocations += c.allocations;
        sum.frees += c.frees;
        sum.locks += c.locks;
        sum.unlocks += c.unlocks;
        sum.tries += c.tries;
        sum.writes += c.writes;
    }

    struct Case
    {
        Format format;
        bool editorOpen;
    };

    void PrintTo (const Case& c, std::ostream* os)
    {
        *os << c.format.name << (c.editorOpen ? ", editor open" : ", editor closed");
    }

    class RealtimeAutomation : public ::testing::TestWithParam<Case> {};
}

TEST_P (RealtimeAutomation, NothingInsideTheModuleWaitsAllocatesOrLocks)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the sanitizer's runtime owns malloc and the locks";

    const auto [format, editorOpen] = GetParam();
    ASSERT_TRUE (useOwnXvfb()) << "could not start Xvfb";

    auto instance = load (format);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (RealtimeWatch::onlyCallsFrom (format.modulePathEnd)) << format.modulePathEnd << " is not loaded";

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (editorOpen)
    {
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    // Two seconds of audio; the host moves every parameter, from its audio thread, every second
    // block, and ends with DECAY at a value of its own.
    const auto& parameters = instance->getParameters();
    auto* decay = findParameter (*instance, "DECAY");
    ASSERT_NE (decay, nullptr);
    constexpr float finalDecay = 0.375f;
    RealtimeWatch::Counts watched;
    std::atomic<bool> done { false };
    float peak = 0.0f;

    std::thread audio ([&]
    {
        juce::Random random (31);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        constexpr int numBlocks = (int) (2 * rate) / blockSize;

        for (int block = 0; block < numBlocks; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            RealtimeWatch::arm();

            if (block % 2 == 0)
                for (auto* p : parameters)
                    p->setValue (p == decay && block + 2 >= numBlocks ? finalDecay : random.nextFloat());

            instance->processBlock (buffer, midi);
            add (watched, RealtimeWatch::disarm());
            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
        }

        done = true;
    });

    // Meanwhile the message thread runs: the editor paints, the host's changes are delivered.
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    audio.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    RealtimeWatch::onlyCallsFrom ("");

    const auto where = std::string (format.name) + (editorOpen ? ", editor open" : ", editor closed");
    RecordProperty ("moduleCallsOnTheAudioThread", RealtimeWatch::total (watched));
    EXPECT_EQ (RealtimeWatch::total (watched), 0)
        << where << ": " << watched.allocations << " allocations, " << watched.frees << " frees, " << watched.locks
        << " locks, " << watched.unlocks << " unlocks, " << watched.tries << " tries, " << watched.writes << " writes";
    EXPECT_GT (peak, 0.01f) << where << ": the effect ran";
    EXPECT_NEAR (decayRestoredFrom (*instance, format), finalDecay, 1.0e-6) << where << ": the host's last change is stored";

    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (Formats, RealtimeAutomation,
                          ::testing::Values (Case { vst3, true }, Case { vst3, false }, Case { lv2, true }, Case { lv2, false }),
                          [] (const auto& info)
                          {
                              return std::string (info.param.format.name) + (info.param.editorOpen ? "EditorOpen" : "EditorClosed");
                          });
