#pragma once

// The host's side of the VST3 interfaces, for driving the built module as a host does: plain
// structs with fixed capacity, so that every allocation counted while the module processes is the
// module's own. The interfaces' identifiers are defined in Vst3Host.cpp.

#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <string>
#include <vector>

namespace Vst3Host
{
    using namespace Steinberg;

    inline std::string narrow (const char16* text)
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
        std::array<Point, 64> points {};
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

    /** What a host hands a stereo effect for each block: one bus each way over the channel
        pointers it sets, its automation in and the plug-in's changes out. Refers to itself, so it
        stays where it was made.
    */
    struct StereoBlock
    {
        explicit StereoBlock (Vst::ProcessModes mode)
        {
            input.numChannels = output.numChannels = 2;
            input.channelBuffers32 = inputChannels.data();
            output.channelBuffers32 = outputChannels.data();

            data.processMode = mode;
            data.symbolicSampleSize = Vst::kSample32;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &input;
            data.outputs = &output;
            data.inputParameterChanges = &automation;
            data.outputParameterChanges = &outputChanges;
        }

        StereoBlock (const StereoBlock&) = delete;
        StereoBlock& operator= (const StereoBlock&) = delete;

        /** Empties both change lists for the next block of `numSamples`. */
        void startBlock (int32 numSamples)
        {
            automation.clear();
            outputChanges.clear();
            data.numSamples = numSamples;
        }

        std::array<float*, 2> inputChannels {}, outputChannels {};
        Vst::AudioBusBuffers input {}, output {};
        ParameterChanges automation, outputChanges;
        Vst::ProcessData data;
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
}
