// The built VST3 plug-in driven through the SDK's interfaces alone, as a host drives it: the edit
// controller's parameters as a host's generic editor and automation lanes see them, and the audio
// processor on a host's audio thread, where nothing inside the module may allocate. The host side
// (Vst3Host.h) is plain structs with fixed capacity, so every allocation counted is the module's own.

#include "../RealtimeWatch.h"
#include "Vst3Host.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

using namespace Vst3Host;

namespace
{
    // Listed in step order, as the test uses the step number as the index: step 0 is CELL and step
    // 11 is SILENCE.
    const char* const algorithmNames[] = { "CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2",
                                           "SHIMUP1", "SHIMUP2", "SHIMDOWN", "CLEAN CRUSH", "WHITE NOISE", "SILENCE" };
}

TEST (Vst3Processor, TheAlgorithmChoicesAreListsOfTheirNamesAndNothingElseIs)
{
    Plugin plugin;
    ASSERT_TRUE (plugin.isReady());

    int lists = 0;

    for (auto& info : plugin.parameters())
    {
        const auto title = narrow (info.title);
        SCOPED_TRACE (title);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        const bool isAlgorithm = title.rfind ("ALGORITHM ", 0) == 0;
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsList) != 0, isAlgorithm);

        if (! isAlgorithm)
            continue;

        ++lists;
        // A step count of 11 means 12 values, one for each name. The assertion stops the test
        // before a larger count could index past the end of algorithmNames.
        ASSERT_EQ (info.stepCount, 11);

        // A host lists the steps by their text, and sets a step by its text.
        for (int step = 0; step <= info.stepCount; ++step)
        {
            Vst::String128 text {};
            // The cast makes this a floating-point division: step 3 gives 3 / 11 = 0.2727, which
            // has to read as REVERDOX.
            const auto normalised = (Vst::ParamValue) step / info.stepCount;
            ASSERT_EQ (plugin.controller->getParamStringByValue (info.id, normalised, text), kResultOk);
            EXPECT_EQ (narrow (text), algorithmNames[step]);

            // Starts outside the normalised range 0 to 1, so a parser that reports success without
            // writing a value fails the comparison.
            Vst::ParamValue parsed = -1.0;
            ASSERT_EQ (plugin.controller->getParamValueByString (info.id, text, parsed), kResultOk);
            EXPECT_NEAR (parsed, normalised, 1.0e-6);
        }
    }

    // Without this count, the test would pass with no list checked if no title began with the
    // prefix.
    EXPECT_EQ (lists, 4);
}

// A host's bypass switch moves the parameter flagged as the bypass: that is BYPASS, and the
// wrapper adds no bypass of its own beside it.
TEST (Vst3Processor, BypassIsTheHostsBypassAndTheOnlyOne)
{
    Plugin plugin;
    ASSERT_TRUE (plugin.isReady());

    const auto parameters = plugin.parameters();
    std::vector<std::string> titles, bypasses;

    for (const auto& info : parameters)
    {
        titles.push_back (narrow (info.title));
        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            bypasses.push_back (titles.back());
    }

    EXPECT_EQ (parameters.size(), 14u);
    EXPECT_EQ (bypasses, std::vector<std::string> { "BYPASS" });
    EXPECT_EQ (std::count (titles.begin(), titles.end(), "Bypass"), 0);
}

TEST (Vst3Processor, NothingInsideTheModuleAllocatesOrLocksWhileItProcesses)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the sanitizer's runtime owns malloc";

    Plugin plugin;
    ASSERT_TRUE (plugin.isReady());

    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (plugin.component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor), kResultOk);

    constexpr int32 maxBlock = 512;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, 48000.0 };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    // Activation prepares the processor and allocates inside the module: the watch must see that,
    // or it would see nothing while processing either.
    RealtimeWatch::arm();
    ASSERT_EQ (plugin.component->setActive (true), kResultOk);
    EXPECT_GT (RealtimeWatch::disarm().allocations, 0) << "the watch does not see into the module";
    ASSERT_EQ (processor->setProcessing (true), kResultOk);

    std::array<std::array<float, maxBlock>, 4> channels {};
    StereoBlock block (Vst::kRealtime);
    block.inputChannels = { channels[0].data(), channels[1].data() };
    block.outputChannels = { channels[2].data(), channels[3].data() };

    Vst::ProcessContext context {};
    context.state = Vst::ProcessContext::kPlaying;
    context.sampleRate = setup.sampleRate;
    block.data.processContext = &context;

    const auto parameters = plugin.parameters();
    std::mt19937 random (21);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    RealtimeWatch::Counts watched;
    float peak = 0.0f;
    int blocks = 0;

    // Three seconds in blocks of every size, from the first block on; every fourth block moves
    // a parameter (algorithm switches and the host's bypass included) at two points in the block.
    for (int64_t done = 0; done < 3 * 48000;)
    {
        const auto numSamples = (int32) (1 + random() % maxBlock);

        for (auto* channel : block.inputChannels)
            for (int32 i = 0; i < numSamples; ++i)
                channel[i] = noise (random);

        block.startBlock (numSamples);

        if (random() % 4 == 0)
        {
            int32 index = 0;
            auto* queue = block.automation.addParameterData (parameters[random() % parameters.size()].id, index);
            queue->addPoint (0, (Vst::ParamValue) (random() % 1000) / 999.0, index);
            queue->addPoint (numSamples - 1, (Vst::ParamValue) (random() % 1000) / 999.0, index);
        }

        context.projectTimeSamples = done;

        RealtimeWatch::arm();
        const auto result = processor->process (block.data);
        const auto counts = RealtimeWatch::disarm();
        ASSERT_EQ (result, kResultOk);

        watched.allocations += counts.allocations;
        watched.frees += counts.frees;
        watched.locks += counts.locks;
        watched.tries += counts.tries;
        watched.writes += counts.writes;

        for (auto* channel : block.outputChannels)
            for (int32 i = 0; i < numSamples; ++i)
                peak = std::max (peak, std::abs (channel[i]));

        done += numSamples;
        ++blocks;
    }

    EXPECT_EQ (watched.allocations, 0) << "in " << blocks << " blocks";
    EXPECT_EQ (watched.frees, 0) << "in " << blocks << " blocks";
    EXPECT_GT (peak, 0.01f) << "the effect ran";
    EXPECT_EQ (watched.locks, 0) << "in " << blocks << " blocks";
    EXPECT_EQ (watched.tries, 0) << "in " << blocks << " blocks";
    EXPECT_EQ (watched.writes, 0) << "in " << blocks << " blocks";

    processor->setProcessing (false);
    plugin.component->setActive (false);
    processor->release();
}
