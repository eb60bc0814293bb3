// The built VST3 and LV2 plug-ins as a host sees them, loaded with JUCE's own hosting: the one
// plug-in and its identity, its parameters as the host shows them, audio that is bit-identical to
// the processor run in-process (by quorvelle-render), and state that survives a fresh instance.

#include "../RendererProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <map>

#include "HostedReference.h"

using namespace HostedReference;

namespace
{
    /** What a VST3 host is given to load: on Linux the bundle around the module
        (.../QuorvelleFree.vst3/Contents/x86_64-linux/QuorvelleFree.so); on Windows, where JUCE's
        host takes the module file itself, ...\QuorvelleFree.vst3\Contents\x86_64-win\QuorvelleFree.vst3,
        the build tree's or, where QUORVELLE_INSTALLED_VST3 names one, an installed module.
    */
    juce::File vst3Location()
    {
       #if JUCE_WINDOWS
        if (const auto* installed = std::getenv ("QUORVELLE_INSTALLED_VST3"))
            return juce::File (installed);

        return juce::File (QUORVELLE_VST3_MODULE);
       #else
        return juce::File (QUORVELLE_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
       #endif
    }

    std::unique_ptr<juce::AudioPluginFormat> makeFormat (const std::string& name)
    {
       #if JUCE_PLUGINHOST_LV2
        if (name == "LV2")
            return std::make_unique<juce::LV2PluginFormat>();
       #endif

        (void) name;
        return std::make_unique<juce::VST3PluginFormat>();
    }

    /** Every plug-in the host finds where it looks: the VST3 module, or the LV2 bundles on its path. */
    juce::OwnedArray<juce::PluginDescription> scan (juce::AudioPluginFormat& format)
    {
        juce::OwnedArray<juce::PluginDescription> found;

        if (format.getName() == "VST3")
        {
            format.findAllTypesForFile (found, vst3Location().getFullPathName());
        }
        else
        {
            for (const auto& uri : format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true))
                format.findAllTypesForFile (found, uri);
        }

        return found;
    }

    /** The descriptions that carry our name or vendor. */
    std::vector<juce::PluginDescription> ours (const juce::OwnedArray<juce::PluginDescription>& found)
    {
        std::vector<juce::PluginDescription> result;

        for (auto* description : found)
            if (description->name == "Quorvelle Free" || description->manufacturerName == "Brellmark")
                result.push_back (*description);

        return result;
    }

    struct Host
    {
        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::PluginDescription description;

        explicit Host (const std::string& formatName) : format (makeFormat (formatName))
        {
            const auto found = ours (scan (*format));
            if (found.size() == 1)
                description = found.front();
        }

        std::unique_ptr<juce::AudioPluginInstance> instantiate() const
        {
            juce::String error;
            auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }
    };

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    }


    void apply (juce::AudioPluginInstance& instance, const std::string& formatName)
    {
        for (const auto& setting : customSettings)
        {
            auto* parameter = findParameter (instance, setting.name);
            ASSERT_NE (parameter, nullptr) << setting.name;
            parameter->setValueNotifyingHost (parameter->getValueForText (formatName == "VST3" ? setting.vst3Text
                                                                                                : setting.lv2Text));
        }
    }



    juce::AudioBuffer<float> processThroughHost (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int position = 0; position < input.getNumSamples(); position += blockSize)
        {
            const int length = juce::jmin (blockSize, input.getNumSamples() - position);
            block.setSize (2, length, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, input, channel, position, length);

            instance.processBlock (block, midi);

            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, position, block, channel, 0, length);
        }

        return output;
    }


    //==============================================================================
    /** What the host shows for a parameter at 0, at its default and at 1 (normalised). */
    struct ShownParameter
    {
        const char* name;
        const char* atZero;
        const char* atDefault;
        const char* atOne;
    };

    const std::vector<ShownParameter> vst3Parameters {
        { "BYPASS", "Off", "Off", "On" },
        { "DECAY", "0.0", "50.0", "100.0" },
        { "LEVEL", "-12.04 dB", "3.00 dB", "12.04 dB" },
        { "X-MIX", "0.0", "50.0", "100.0" },
        { "LPF", "20.0 Hz", "20.00 kHz", "20.00 kHz" },
        { "HPF", "20.0 Hz", "20.0 Hz", "20.00 kHz" },
        { "WARP", "0.0", "100.0", "100.0" },
        { "X", "0.0", "50.0", "100.0" },
        { "Y", "0.0", "50.0", "100.0" },
        { "ALGORITHM A", "CELL", "SKYNET1", "SILENCE" },
        { "ALGORITHM B", "CELL", "SKYNET2", "SILENCE" },
        { "ALGORITHM C", "CELL", "SHIMDOWN", "SILENCE" },
        { "ALGORITHM D", "CELL", "CLEAN CRUSH", "SILENCE" },
        { "MIX LOCK", "Off", "Off", "On" },
    };

    // LV2 hosts list parameters by identifier, show plain numbers and the scale points' labels, and
    // add the switch of the plug-in's "enabled" port as their bypass.
    const std::vector<ShownParameter> lv2Parameters {
        { "Bypass", "Off", "Off", "On" },
        { "ALGORITHM A", "CELL", "SKYNET1", "SILENCE" },
        { "ALGORITHM B", "CELL", "SKYNET2", "SILENCE" },
        { "ALGORITHM C", "CELL", "SHIMDOWN", "SILENCE" },
        { "ALGORITHM D", "CELL", "CLEAN CRUSH", "SILENCE" },
        { "X", "0", "50", "100" },
        { "Y", "0", "50", "100" },
        { "BYPASS", "Off", "Off", "On" },
        { "DECAY", "0", "50", "100" },
        { "HPF", "20", "20", "20000" },
        { "LPF", "20", "20000", "20000" },
        { "X-MIX", "0", "50", "100" },
        { "MIX LOCK", "Off", "Off", "On" },
        { "WARP", "0", "100", "100" },
        { "LEVEL", "0.25", "1.413", "4" },
    };

    class Hosting : public ::testing::TestWithParam<std::string>
    {
    protected:
        Host host { GetParam() };
        bool isVst3 = GetParam() == "VST3";
    };
}

TEST_P (Hosting, FindsExactlyOnePluginWithTheIdentity)
{
    const auto found = scan (*host.format);
    const auto mine = ours (found);
    ASSERT_EQ (mine.size(), 1u);

    if (isVst3)
        EXPECT_EQ (found.size(), 1) << "the module holds one plug-in";

    const auto& d = mine.front();
    EXPECT_EQ (d.name, "Quorvelle Free");
    EXPECT_EQ (d.descriptiveName, "Quorvelle Free");
    EXPECT_EQ (d.manufacturerName, "Brellmark");
    EXPECT_EQ (d.pluginFormatName, juce::String (GetParam()));
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    if (isVst3)
    {
        EXPECT_EQ (d.version, "1.2");
        EXPECT_EQ (d.category, "Fx");
        EXPECT_EQ (d.fileOrIdentifier, vst3Location().getFullPathName());
    }
    else
    {
        EXPECT_EQ (d.fileOrIdentifier, "urn:brellmark:quorvellefree");
    }

    auto instance = host.instantiate();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Quorvelle Free");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_EQ (instance->getLatencySamples(), 0);

    // VST3 carries the tail length: the reverb never asks to be cut off. LV2 has no such notion.
    if (isVst3)
        EXPECT_TRUE (std::isinf (instance->getTailLengthSeconds()));
}

TEST_P (Hosting, ShowsTheParametersWithTheirNamesAndTextForms)
{
    auto instance = host.instantiate();
    ASSERT_NE (instance, nullptr);

    const auto& expected = isVst3 ? vst3Parameters : lv2Parameters;
    const auto& parameters = instance->getParameters();
    ASSERT_EQ ((size_t) parameters.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto* parameter = parameters[(int) i];
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (parameter->getName (100), expected[i].name);
        EXPECT_EQ (parameter->getText (0.0f, 100), expected[i].atZero);
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected[i].atDefault);
        EXPECT_EQ (parameter->getText (1.0f, 100), expected[i].atOne);
    }

    // The host's bypass: BYPASS itself through the VST3, which adds none of its own; through the
    // LV2 the host's switch on the "enabled" port, which moves BYPASS.
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), isVst3 ? "BYPASS" : "Bypass");

    // Text typed into the host: VST3 hands it to the plug-in's own parsing, LV2 reads a plain
    // number or a scale point's label.
    struct Typed
    {
        const char* name;
        const char* text;
        const char* shown;
    };

    const std::vector<Typed> vst3Typed { { "LPF", "2.5 kHz", "2.50 kHz" }, { "HPF", "440", "440.0 Hz" },
                                         { "LEVEL", "-100 dB", "-12.04 dB" }, { "DECAY", "33", "33.0" },
                                         { "ALGORITHM A", "SHIMUP2", "SHIMUP2" }, { "MIX LOCK", "On", "On" } };
    const std::vector<Typed> lv2Typed { { "LPF", "2500", "2500" }, { "LEVEL", "2", "2" }, { "DECAY", "33", "33" },
                                        { "ALGORITHM A", "SHIMUP2", "SHIMUP2" }, { "MIX LOCK", "On", "On" } };

    for (const auto& typed : isVst3 ? vst3Typed : lv2Typed)
    {
        auto* parameter = findParameter (*instance, typed.name);
        ASSERT_NE (parameter, nullptr) << typed.name;
        EXPECT_EQ (parameter->getText (parameter->getValueForText (typed.text), 100), typed.shown) << typed.name;
    }
}

TEST_P (Hosting, AudioIsBitIdenticalToTheProcessorInProcess)
{
    const auto input = testInput();

    struct Case
    {
        const char* name;
        bool customised;
    };

    for (const auto& c : { Case { "defaults", false }, Case { "customised", true } })
    {
        SCOPED_TRACE (c.name);
        auto instance = host.instantiate();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (sampleRate, blockSize);

        if (c.customised)
            apply (*instance, GetParam());

        const auto hosted = processThroughHost (*instance, input);
        instance->releaseResources();

        const auto reference = renderInProcess (input, c.customised ? renderArguments() : juce::StringArray());
        EXPECT_GT (reference.getMagnitude (0, reference.getNumSamples()), 0.01f);
        expectBitIdentical (hosted, reference);
    }
}

namespace
{
    /** Runs the input through the host in blocks of the block size, cut where a move falls inside
        one; each move is set on the hosted parameter (through its text, as a host's user types it)
        before the block that starts at its frame, the values without a time before the first.
    */
    juce::AudioBuffer<float> processThroughHost (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                                 const Schedule& schedule)
    {
        std::vector<std::pair<juce::int64, Move>> timeline;
        for (const auto& move : schedule.moves)
            timeline.push_back ({ *move.time == 0 ? 0 : frameOf (move.time), move });
        std::stable_sort (timeline.begin(), timeline.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        auto next = timeline.begin();

        for (juce::int64 position = 0; position < input.getNumSamples();)
        {
            for (; next != timeline.end() && next->first == position; ++next)
            {
                const juce::String id (next->second.id), value (next->second.value);
                auto* parameter = id == hostBypass ? instance.getBypassParameter() : findParameter (instance, hostNames.at (id));
                if (parameter == nullptr)
                {
                    ADD_FAILURE() << "no parameter for " << id;
                    continue;
                }

                // The host's bypass is switched as a host's button does it, without text.
                const bool isSwitch = id == "bp" || id == "mixlock";
                if (id == hostBypass)
                    parameter->setValueNotifyingHost (value == "1" ? 1.0f : 0.0f);
                else
                    parameter->setValueNotifyingHost (parameter->getValueForText (isSwitch ? (value == "1" ? "On" : "Off") : value));
            }

            auto end = juce::jmin ((juce::int64) input.getNumSamples(), (position / blockSize + 1) * blockSize);
            if (next != timeline.end())
                end = juce::jmin (end, next->first);

            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, (int) position, (int) (end - position));
            instance.processBlock (block, midi);
            position = end;
        }

        return output;
    }
}

// The renderer's --at and --automation against a host that splits its blocks at the changes and
// sets the values between them: the same schedules give the same bits.
TEST_P (Hosting, ScheduledChangesMatchTheRendererBitForBit)
{
    const auto input = testInput();
    const juce::TemporaryFile lane (".txt");
    const auto still = renderInProcess (input, {});
    ASSERT_EQ (still.getNumSamples(), input.getNumSamples());

    for (const auto& schedule : schedules)
    {
        SCOPED_TRACE (schedule.name);
        auto instance = host.instantiate();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (sampleRate, blockSize);
        const auto hosted = processThroughHost (*instance, input, schedule);
        instance->releaseResources();

        const auto reference = renderInProcess (input, renderArguments (schedule, lane.getFile()));
        ASSERT_EQ (reference.getNumSamples(), input.getNumSamples());
        expectBitIdentical (hosted, reference);

        // The schedule moved the sound: it differs from the render without it.
        bool moved = false;
        for (int channel = 0; channel < 2; ++channel)
            moved = moved || std::memcmp (reference.getReadPointer (channel), still.getReadPointer (channel),
                                          sizeof (float) * (size_t) input.getNumSamples()) != 0;
        EXPECT_TRUE (moved);
    }
}

TEST_P (Hosting, StateSavedThroughTheHostRestoresInAFreshInstance)
{
    auto original = host.instantiate();
    ASSERT_NE (original, nullptr);
    original->prepareToPlay (sampleRate, blockSize);
    apply (*original, GetParam());
    processThroughHost (*original, juce::AudioBuffer<float> (2, blockSize)); // lets the settings arrive

    juce::MemoryBlock saved;
    original->getStateInformation (saved);

    auto restored = host.instantiate();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    restored->prepareToPlay (sampleRate, blockSize);
    processThroughHost (*restored, juce::AudioBuffer<float> (2, blockSize)); // LV2 reports values while running

    for (const auto& setting : customSettings)
        EXPECT_EQ (findParameter (*restored, setting.name)->getCurrentValueAsText(),
                   isVst3 ? setting.vst3Shown : setting.lv2Shown) << setting.name;

    // Saved again, the fresh instance gives the same state: the preset record, editor size and
    // mono switch travelled with the parameters.
    juce::MemoryBlock savedAgain;
    restored->getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain, saved);
}

// Projects saved by the build whose wrappers kept a host bypass apart from BYPASS (the VST3 in a
// private trailer behind the processor's state, the LV2 host on the "enabled" port), with that
// bypass on and DECAY at 75: they reopen bypassed from the first frame, the rest as it was.
TEST_P (Hosting, AProjectSavedWithTheHostsOwnBypassOnReopensBypassed)
{
    juce::MemoryBlock saved;
    const auto file = juce::File (QUORVELLE_TEST_DATA).getChildFile (isVst3 ? "host_bypassed_state_vst3.bin" : "host_bypassed_state_lv2.bin");
    ASSERT_TRUE (file.loadFileAsData (saved));

    auto instance = host.instantiate();
    ASSERT_NE (instance, nullptr);
    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    instance->prepareToPlay (sampleRate, blockSize);
    const auto input = testInput();
    const auto hosted = processThroughHost (*instance, input);
    instance->releaseResources();

    EXPECT_EQ (findParameter (*instance, "BYPASS")->getCurrentValueAsText(), "On");
    EXPECT_EQ (findParameter (*instance, "DECAY")->getCurrentValueAsText(), isVst3 ? "75.0" : "75");
    expectBitIdentical (hosted, renderInProcess (input, { "--set", "bp=1", "--set", "dk=75" }));
}

TEST (HostingMonoInput, BothSidesCarryTheEffectAsFromAStereoInputWithTheSignalTwice)
{
    // A mono track in front of a stereo output: the host gives the VST3 a mono input bus and a
    // stereo output bus. (The LV2 has fixed stereo ports.)
    const Host host ("VST3");
    const auto stereoInput = testInput();
    juce::AudioBuffer<float> twice (2, stereoInput.getNumSamples());
    twice.copyFrom (0, 0, stereoInput, 0, 0, stereoInput.getNumSamples());
    twice.copyFrom (1, 0, stereoInput, 0, 0, stereoInput.getNumSamples());

    const auto process = [&] (bool monoInput, const char* algorithm)
    {
        auto instance = host.instantiate();
        if (instance == nullptr)
            return juce::AudioBuffer<float>();

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_TRUE (instance->setBusesLayout (layout));
        instance->prepareToPlay (sampleRate, blockSize);

        if (algorithm != nullptr)
            for (const auto* slot : { "ALGORITHM A", "ALGORITHM B", "ALGORITHM C", "ALGORITHM D" })
                if (auto* parameter = findParameter (*instance, slot))
                    parameter->setValueNotifyingHost (parameter->getValueForText (algorithm));

        // The mono instance's second channel holds the other input, which it must not hear.
        auto output = processThroughHost (*instance, monoInput ? stereoInput : twice);
        instance->releaseResources();
        return output;
    };

    const char* const algorithms[] = { nullptr, "CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2", "SHIMUP1",
                                       "SHIMUP2", "SHIMDOWN", "CLEAN CRUSH", "WHITE NOISE", "SILENCE" };

    for (const auto* algorithm : algorithms)
    {
        const std::string name = algorithm != nullptr ? algorithm : "defaults";
        SCOPED_TRACE (name);

        const auto fromMono = process (true, algorithm);
        ASSERT_EQ (fromMono.getNumChannels(), 2);

        const auto energy = [&] (int channel)
        {
            double sum = 0.0;
            for (int i = 0; i < fromMono.getNumSamples(); ++i)
                sum += (double) fromMono.getSample (channel, i) * fromMono.getSample (channel, i);
            return sum;
        };

        const double left = energy (0), right = energy (1);
        RecordProperty ("energy " + name, juce::String (left, 3).toStdString() + " left, " + juce::String (right, 3).toStdString() + " right");
        ASSERT_GT (left, 1.0);
        EXPECT_LT (std::abs (10.0 * std::log10 (right / left)), 3.0) << left << " left, " << right << " right";

        expectBitIdentical (fromMono, process (false, algorithm));
    }
}

// Windows builds carry no LV2 plug-in.
#if JUCE_PLUGINHOST_LV2
 #define QUORVELLE_HOSTED_FORMATS "VST3", "LV2"
#else
 #define QUORVELLE_HOSTED_FORMATS "VST3"
#endif

INSTANTIATE_TEST_SUITE_P (Formats, Hosting, ::testing::Values (QUORVELLE_HOSTED_FORMATS),
                          [] (const auto& info) { return info.param; });

