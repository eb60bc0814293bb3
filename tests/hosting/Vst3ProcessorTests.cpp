// The built VST3 plug-in driven through the SDK's interfaces alone, as a host drives it: the edit
// controller's parameters as a host's generic editor and automation lanes see them, and the audio
// processor on a host's audio thread, where nothing inside the module may allocate. The host side
// here is plain structs with fixed capacity, so every allocation counted is the module's own.

#include "../RealtimeWatch.h"
#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Steinberg::Vst
{
    DEF_CLASS_IID (IComponent)
    DEF_CLASS_IID (IAudioProcessor)
    DEF_CLASS_IID (IEditController)
    DEF_CLASS_IID (IConnectionPoint)
}

using namespace Steinberg;

namespace
{
    std::string narrow (const char16* text)
    {
        std::string result;
        for (; *text != 0; ++text)
            result += *text < 128 ? (char) *text : '?';
        return result;
    }

    /** An interface that lives on the host's side for as long as the test: no reference counting. */
    template <typename Interface>
    struct HostObject : public Interface
    {
        tresult PLUGIN_API queryInterface (const TUID, void** object) override
        {
            *object = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override  { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };

    /** One parameter's changes within a block. */
    class ValueQueue : public HostObject<Vst::IParamValueQueue>
    {
    public:
        void reset (Vst::ParamID id) { parameter = id; count = 0; }

        Vst::ParamID PLUGIN_API getParameterId() override { return parameter; }
        int32 PLUGIN_API getPointCount() override { return count; }

        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
        {
            if (index < 0 || index >= count)
                return kInvalidArgument;

            offset = points[(size_t) index].offset;
            value = points[(size_t) index].value;
            return kResultOk;
        }

        tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
        {
            if (count == (int32) points.size())
                return kResultFalse;

            points[(size_t) count] = { offset, value };
            index = count++;
            return kResultOk;
        }

    private:
        struct Point
        {
            int32 offset;
            Vst::ParamValue value;
        };

        Vst::ParamID parameter = 0;
        std::array<Point, 4> points {};
        int32 count = 0;
    };

    /** The parameter changes of a block, either way between host and plug-in. */
    class ParameterChanges : public HostObject<Vst::IParameterChanges>
    {
    public:
        void clear() { used = 0; }

        int32 PLUGIN_API getParameterCount() override { return used; }

        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
        }

        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
        {
            for (index = 0; index < used; ++index)
                if (queues[(size_t) index].getParameterId() == id)
                    return &queues[(size_t) index];

            if (used == (int32) queues.size())
                return nullptr;

            queues[(size_t) used].reset (id);
            index = used;
            return &queues[(size_t) used++];
        }

    private:
        std::array<ValueQueue, 32> queues;
        int32 used = 0;
    };

    /** The plug-in's two halves, created, initialised and connected as a host does it. */
    struct Plugin
    {
        LoadedVst3Module module { QUORVELLE_VST3_MODULE };
        Vst::IComponent* component = module.create<Vst::IComponent> (Vst3ClassIds::component);
        Vst::IEditController* controller = module.create<Vst::IEditController> (Vst3ClassIds::controller);
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;

        Plugin()
        {
            if (component == nullptr || controller == nullptr)
                return;

            component->initialize (nullptr);
            controller->initialize (nullptr);
            component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
            controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);

            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->connect (controllerPoint);
                controllerPoint->connect (componentPoint);
            }
        }

        ~Plugin()
        {
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }

            for (auto* point : { componentPoint, controllerPoint })
                if (point != nullptr)
                    point->release();

            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }

            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }
        }

        bool isReady() const { return componentPoint != nullptr && controllerPoint != nullptr; }

        std::vector<Vst::ParameterInfo> parameters() const
        {
            std::vector<Vst::ParameterInfo> result ((size_t) controller->getParameterCount());

            for (size_t i = 0; i < result.size(); ++i)
                controller->getParameterInfo ((int32) i, result[i]);

            return result;
        }
    };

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
        const bool isAlgorithm = title.rfind ("ALGORITHM ", 0) == 0;
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsList) != 0, isAlgorithm);

        if (! isAlgorithm)
            continue;

        ++lists;
        ASSERT_EQ (info.stepCount, 11);

        // A host lists the steps by their text, and sets a step by its text.
        for (int step = 0; step <= info.stepCount; ++step)
        {
            Vst::String128 text {};
            const auto normalised = (Vst::ParamValue) step / info.stepCount;
            ASSERT_EQ (plugin.controller->getParamStringByValue (info.id, normalised, text), kResultOk);
            EXPECT_EQ (narrow (text), algorithmNames[step]);

            Vst::ParamValue parsed = -1.0;
            ASSERT_EQ (plugin.controller->getParamValueByString (info.id, text, parsed), kResultOk);
            EXPECT_NEAR (parsed, normalised, 1.0e-6);
        }
    }

    EXPECT_EQ (lists, 4);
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
    std::array<float*, 2> inputChannels { channels[0].data(), channels[1].data() };
    std::array<float*, 2> outputChannels { channels[2].data(), channels[3].data() };
    Vst::AudioBusBuffers input {}, output {};
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = inputChannels.data();
    output.channelBuffers32 = outputChannels.data();

    ParameterChanges automation, outputChanges;
    Vst::ProcessContext context {};
    context.state = Vst::ProcessContext::kPlaying;
    context.sampleRate = setup.sampleRate;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = &automation;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;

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

        for (auto* channel : inputChannels)
            for (int32 i = 0; i < numSamples; ++i)
                channel[i] = noise (random);

        automation.clear();
        outputChanges.clear();

        if (random() % 4 == 0)
        {
            int32 index = 0;
            auto* queue = automation.addParameterData (parameters[random() % parameters.size()].id, index);
            queue->addPoint (0, (Vst::ParamValue) (random() % 1000) / 999.0, index);
            queue->addPoint (numSamples - 1, (Vst::ParamValue) (random() % 1000) / 999.0, index);
        }

        data.numSamples = numSamples;
        context.projectTimeSamples = done;

        RealtimeWatch::arm();
        const auto result = processor->process (data);
        const auto counts = RealtimeWatch::disarm();
        ASSERT_EQ (result, kResultOk);

        watched.allocations += counts.allocations;
        watched.frees += counts.frees;
        watched.locks += counts.locks;
        watched.tries += counts.tries;
        watched.writes += counts.writes;

        for (auto* channel : outputChannels)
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
