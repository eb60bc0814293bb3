// The built QuorvelleFree.clap through the project's own CLAP host: its descriptor and every
// extension, audio bit-identical to quorvelle-render (automation events inside the host's blocks
// included), state in the VST3's bytes through streams of any step, and the audio thread's rules.

#include "ClapHost.h"

#if ! JUCE_WINDOWS
 #include "../RealtimeWatch.h"
#endif
#include "../hosting/HostedReference.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>

using namespace HostedReference;

namespace
{
    // The module is loaded on the first call and then shared by the tests, because a
    // function-local static is built once. It lives until the process exits, so instances held in
    // a test's local variables are gone before it is.
    ClapHost::Module& module()
    {
        static ClapHost::Module loaded (QUORVELLE_CLAP_MODULE);
        return loaded;
    }

    double valueOf (const ClapHost::Instance& instance, clap_id id)
    {
        // Starting from NaN means that a get_value which fails without writing leaves a number
        // equal to nothing, so the caller's comparison fails as well as the expectation here.
        double value = std::nan ("");
        EXPECT_TRUE (instance.params->get_value (instance.plugin, id, &value));
        return value;
    }

    /** A value as a host's user types it ("ROD", "900"); switches as their plain 0 or 1. */
    double typedValue (const ClapHost::Instance& instance, const juce::String& id, const juce::String& text)
    {
        // These three ids return before the hostNames lookup and skip the plug-in's text parser:
        // "1" becomes 1.0 directly.
        if (id == "bp" || id == "mixlock" || id == hostBypass)
            return text.getDoubleValue();

        double value = 0.0;
        // The plug-in's own parser turns the text into the plain value, so the value sent is the
        // one its user would get by typing. An id that hostNames does not hold makes at() throw.
        EXPECT_TRUE (instance.params->text_to_value (instance.plugin, instance.idOf (hostNames.at (id)), text.toRawUTF8(), &value)) << text;
        return value;
    }

    /** The parameter flagged as the host's bypass. */
    clap_id bypassId (const ClapHost::Instance& instance)
    {
        // Looks for the flag rather than a name or id and stops at the first match.
        // CLAP_INVALID_ID comes back if no parameter carries the flag.
        for (uint32_t i = 0; i < instance.params->count (instance.plugin); ++i)
        {
            clap_param_info_t info {};
            instance.params->get_info (instance.plugin, i, &info);
            if ((info.flags & CLAP_PARAM_IS_BYPASS) != 0)
                return info.id;
        }

        return CLAP_INVALID_ID;
    }

    /** A value for the host to send: an event at its frame, or, at `beforeStart`, flushed before
        the instance is activated (as the renderer's --set applies it before it prepares).
    */
    struct TimedValue
    {
        // Counted from the start of the whole input, not of a block; processThroughClap makes it
        // relative when it sends the event.
        juce::int64 frame;
        clap_id id;
        double value;
    };

    // Being below frame 0, it sorts ahead of every real frame, so the flushed values form the
    // front of the list. A value at frame 0 is still an event in the first block.
    constexpr juce::int64 beforeStart = -1;

    /** The input through an activated instance in blocks of 512, each value an event inside the
        block that holds its frame.
    */
    juce::AudioBuffer<float> processThroughClap (const ClapHost::Instance& instance, const juce::AudioBuffer<float>& input,
                                                 std::vector<TimedValue> values = {})
    {
        // Both loops below walk the list once with the same iterator, and CLAP wants a block's
        // events in time order, so the values must ascend. The stable sort keeps the caller's
        // order within one frame, which decides the last value when a parameter is set twice
        // there.
        std::stable_sort (values.begin(), values.end(), [] (const auto& a, const auto& b) { return a.frame < b.frame; });
        auto* plugin = instance.plugin;
        auto next = values.begin();

        ClapHost::InputEvents events;
        ClapHost::OutputEvents out;
        for (; next != values.end() && next->frame == beforeStart; ++next)
            events.addValue (0, next->id, next->value);
        // Called while the plug-in is still inactive, which is when the renderer applies its own
        // settings. With no early values the list is empty and the flush changes nothing.
        instance.params->flush (plugin, events.get(), out.get());

        EXPECT_TRUE (plugin->activate (plugin, sampleRate, 1, blockSize));
        EXPECT_TRUE (plugin->start_processing (plugin));

        // Processing is in place: the copy carries the input into each block and holds the output
        // afterwards, so the caller's input stays intact for the reference render.
        juce::AudioBuffer<float> output (input);

        for (int position = 0; position < output.getNumSamples(); position += blockSize)
        {
            // The last block is shorter when the length is no multiple of 512: 1000 samples run as
            // 512 and then 488.
            const int frames = std::min (blockSize, output.getNumSamples() - position);
            events.clear();

            // Takes the values that fall before the block's end and turns each frame into an
            // offset: frame 700 in the block at 512 is sent at 188. A value at frame 1024 waits
            // for the next block, where its offset is 0. Values at or past the end of the input
            // are not sent.
            for (; next != values.end() && next->frame < position + frames; ++next)
                events.addValue ((uint32_t) (next->frame - position), next->id, next->value);

            float* channels[] = { output.getWritePointer (0, position), output.getWritePointer (1, position) };
            EXPECT_EQ (ClapHost::process (plugin, channels, 2, (uint32_t) frames, events, out, position), CLAP_PROCESS_CONTINUE);
        }

        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        return output;
    }

    /** The component state a VST3 host stores for the VST3 module, set up by `prepare`. */
    std::vector<char> vst3State (const std::function<void (juce::AudioPluginInstance&)>& prepare)
    {
        // Declared first so that it is destroyed last: the format and the hosted instance below
        // need JUCE's message manager for as long as they exist.
        juce::ScopedJuceInitialiser_GUI juceForTheVst3Host;
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        // Linux hosts take the bundle around the module, JUCE's Windows host the module itself.
       #if JUCE_WINDOWS
        const juce::File location (QUORVELLE_VST3_MODULE);
       #else
        // Climbs from the binary to its bundle, so Name.vst3/Contents/x86_64-linux/Name.so becomes
        // Name.vst3.
        const auto location = juce::File (QUORVELLE_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
       #endif
        format.findAllTypesForFile (found, location.getFullPathName());

        // Each failure in this function returns an empty vector instead of asserting, since
        // gtest's ASSERT macros need a void function. The caller has to check for empty.
        if (found.isEmpty())
            return {};

        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
        if (instance == nullptr)
            return {};

        // The caller's changes have to be made before the state is read below, or the bytes would
        // hold the defaults.
        prepare (*instance);

        juce::MemoryBlock hostState, component;
        instance->getStateInformation (hostState);

        // JUCE's host keeps the component's state in base64 inside its own XML.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        // The order matters: each check guards the pointer that the next one dereferences.
        if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr
            || ! component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()))
            return {};

        // Two pointers in the braces select the range constructor, which copies the bytes out of
        // the local MemoryBlock before it is destroyed.
        return { static_cast<const char*> (component.getData()), static_cast<const char*> (component.getData()) + component.getSize() };
    }

    std::string asText (const std::vector<char>& bytes)
    {
        // Built from iterators, not from a C string, so zero bytes in the binary header are kept
        // and do not end the text early.
        return { bytes.begin(), bytes.end() };
    }

    /** A stored state's bytes with the preset's "changed" marker blanked. Whether a host's changes
        have marked the preset changed when the VST3 saves depends on its listeners having heard of
        them: its wrapper tells them later, from a timer on the message thread.
    */
    std::string withoutChangedMarker (const std::vector<char>& bytes)
    {
        auto text = asText (bytes);
        const std::string marker = "changed=\"";

        // Overwrites one character after the first marker, so changed="0" and changed="1" both
        // become changed="?" and the length stays the same. Text without the marker, or ending
        // right after it, is returned as it is.
        if (const auto at = text.find (marker); at != std::string::npos && at + marker.size() < text.size())
            text[at + marker.size()] = '?';

        return text;
    }

    // Unwraps a state file from the test data directory in the same way as vst3State unwraps a
    // live one. A missing or unreadable file gives an empty vector, which the caller catches by
    // checking the size.
    std::vector<char> storedVst3Project (const char* name)
    {
        juce::MemoryBlock file, component;
        juce::File (QUORVELLE_TEST_DATA).getChildFile (name).loadFileAsData (file);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (file.getData(), (int) file.getSize());
        if (xml == nullptr || ! component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()))
            return {};

        return { static_cast<const char*> (component.getData()), static_cast<const char*> (component.getData()) + component.getSize() };
    }
}

//==============================================================================
TEST (ClapModule, OffersOnePluginWithTheProductsIdentity)
{
    // Has to stop the test on failure, because the factory pointer is dereferenced next.
    ASSERT_TRUE (module().isLoaded());
    const auto* factory = module().factory;
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    // Index 1 is the first one past the single plug-in, so this checks the bound and not just some
    // far-off number.
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);

    const auto* d = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, "com.brellmark.quorvellefree");
    EXPECT_STREQ (d->name, "Quorvelle Free");
    EXPECT_STREQ (d->vendor, "Brellmark");
    EXPECT_STREQ (d->version, "1.2");

    // No web pages are invented.
    for (const auto* url : { d->url, d->manual_url, d->support_url })
        EXPECT_STREQ (url, "");

    std::vector<std::string> features;
    // CLAP ends the feature list with a null pointer and gives no count. The comparison below
    // covers the order as well as the words.
    for (auto* const* feature = d->features; *feature != nullptr; ++feature)
        features.push_back (*feature);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "reverb", "stereo" }));

    ClapHost::Host host;
    // An unknown id has to give null even though there is only one plug-in it could have meant.
    EXPECT_EQ (factory->create_plugin (factory, host.get(), "com.brellmark.other"), nullptr);

    // What a host lists: the descriptor and the parameters.
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());
    // From here on the listing is printed for whoever reads the test log; nothing in it is
    // checked.
    std::cout << d->id << " | " << d->name << " | " << d->vendor << " | " << d->version << " | " << d->description << "\n";

    for (uint32_t i = 0; i < instance.params->count (instance.plugin); ++i)
    {
        clap_param_info_t info {};
        instance.params->get_info (instance.plugin, i, &info);
        char text[64] = {};
        instance.params->value_to_text (instance.plugin, info.id, info.default_value, text, sizeof (text));
        std::cout << "  " << info.id << " " << info.name << " [" << info.min_value << ", " << info.max_value << "] default "
                  << info.default_value << " (\"" << text << "\") flags " << info.flags << "\n";
    }
}

TEST (ClapModule, RunsWithAHostThatOffersNoExtension)
{
    // The plug-in has to cope when the host answers none of its extension requests; calling
    // through a missing one would crash in this test.
    ClapHost::Host host (ClapHost::Host::nothing);
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());

    const auto* ports = instance.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);
    EXPECT_EQ (instance.params->count (instance.plugin), 14u);

    const auto input = testInput();
    const auto output = processThroughClap (instance, input);
    // Shows only that the output is not near silence. The exact samples are compared with the
    // renderer in the ClapAudio tests.
    EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.01f);
    EXPECT_EQ (host.threadViolations, 0) << host.firstViolation;
}

TEST (ClapModule, HasNoLatencyAndOneStereoPortEachWay)
{
    ClapHost::Host host;
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());

    const auto* latency = instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_NE (latency, nullptr);
    EXPECT_EQ (latency->get (instance.plugin), 0u);

    const auto* ports = instance.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);

    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (ports->count (instance.plugin, isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (instance.plugin, 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        // CLAP names the paired port in the opposite direction by its id. Equality with the port's
        // own id in both directions means that input and output share one id and may use the same
        // buffer, which is how these tests process.
        EXPECT_EQ (info.in_place_pair, info.id);
        EXPECT_FALSE (ports->get (instance.plugin, 1, isInput, &info));
    }
}

// A host that hands one input channel gets both sides carrying the effect, exactly as from a
// stereo input with that channel twice.
TEST (ClapModule, AMonoInputFeedsBothSides)
{
    ClapHost::Host host;
    const auto input = testInput();
    // The reference input holds the left channel on both sides, so the right channel of the test
    // input plays no part in either run.
    juce::AudioBuffer<float> twice (2, input.getNumSamples());
    twice.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    twice.copyFrom (1, 0, input, 0, 0, input.getNumSamples());

    ClapHost::Instance stereo (module(), host);
    const auto reference = processThroughClap (stereo, twice);

    // A second instance is used so that no reverb tail or other state from the reference run can
    // reach this one.
    ClapHost::Instance mono (module(), host);
    auto* plugin = mono.plugin;
    ASSERT_TRUE (plugin->activate (plugin, sampleRate, 1, blockSize));
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    output.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    // The right side starts silent, so whatever is found there afterwards was written by the
    // plug-in and is not left over from the input.
    output.clear (1, 0, output.getNumSamples());
    ClapHost::InputEvents none;
    ClapHost::OutputEvents out;

    for (int position = 0; position < output.getNumSamples(); position += blockSize)
    {
        float* channels[] = { output.getWritePointer (0, position), output.getWritePointer (1, position) };
        // The count of 1 applies to the input; both channel pointers are still passed, because the
        // output stays stereo.
        ClapHost::process (plugin, channels, 1, (uint32_t) std::min (blockSize, output.getNumSamples() - position), none, out, position);
    }

    plugin->deactivate (plugin);
    expectBitIdentical (output, reference);
}

//==============================================================================
// The fourteen as the VST3 shows them: ids fixed for good (derived from the identifiers alone),
// plain ranges and defaults, the choices and switches stepped, BYPASS the host's bypass.
TEST (ClapParameters, EachWithItsFixedIdRangeDefaultAndFlags)
{
    // One row per parameter, in the order of the host's indices: row i is compared with get_info
    // for index i, so changing the order of the parameters fails the test too.
    struct Expected
    {
        const char* identifier;
        const char* name;
        double min, max, defaultValue;
        clap_param_info_flags flags;
    };

    // The flags are compared as a whole, so an extra flag fails just as a missing one does.
    constexpr clap_param_info_flags automatable = CLAP_PARAM_IS_AUTOMATABLE, stepped = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED;
    const Expected expected[] = {
        { "bp", "BYPASS", 0, 1, 0, stepped | CLAP_PARAM_IS_BYPASS },
        { "dk", "DECAY", 0, 100, 50, automatable },
        { "vol", "LEVEL", 0.25, 4, 1.4130001068115234, automatable },
        { "mix", "X-MIX", 0, 100, 50, automatable },
        { "lpf", "LPF", 20, 20000, 20000, automatable },
        { "hpf", "HPF", 20, 20000, 20, automatable },
        { "srr", "WARP", 0, 100, 100, automatable },
        { "blendx", "X", 0, 100, 50, automatable },
        { "blendy", "Y", 0, 100, 50, automatable },
        { "algoa", "ALGORITHM A", 0, 11, 4, stepped },
        { "algob", "ALGORITHM B", 0, 11, 5, stepped },
        { "algoc", "ALGORITHM C", 0, 11, 8, stepped },
        { "algod", "ALGORITHM D", 0, 11, 9, stepped },
        { "mixlock", "MIX LOCK", 0, 1, 0, stepped },
    };

    ClapHost::Host host;
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());
    ASSERT_EQ (instance.params->count (instance.plugin), std::size (expected));

    for (uint32_t i = 0; i < std::size (expected); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        clap_param_info_t info {};
        ASSERT_TRUE (instance.params->get_info (instance.plugin, i, &info));
        // The mask clears the top bit, so a negative hash such as -1 becomes 0x7fffffff and no id
        // can equal CLAP_INVALID_ID. Since the id comes from the identifier alone, renaming an
        // identifier changes the id, and hosts' stored automation would lose its parameter.
        EXPECT_EQ (info.id, (clap_id) juce::String (e.identifier).hashCode() & 0x7fffffffu);
        EXPECT_STREQ (info.name, e.name);
        EXPECT_STREQ (info.module, "");
        EXPECT_DOUBLE_EQ (info.min_value, e.min);
        EXPECT_DOUBLE_EQ (info.max_value, e.max);
        // Equality here allows only a few units in the last place. LEVEL's default is 1.413 held
        // as a float and widened to double; a plain 1.413 would be about 1.1e-7 away and fail.
        EXPECT_DOUBLE_EQ (info.default_value, e.defaultValue);
        EXPECT_EQ (info.flags, e.flags);
        // The current value of an untouched instance must agree with the default it reports.
        EXPECT_DOUBLE_EQ (valueOf (instance, info.id), e.defaultValue);
    }

    clap_param_info_t beyond {};
    // With fourteen parameters the last index is 13, so 14 is the first that must be refused.
    EXPECT_FALSE (instance.params->get_info (instance.plugin, 14, &beyond));
    double value = 0;
    EXPECT_FALSE (instance.params->get_value (instance.plugin, 12345, &value));
}

TEST (ClapParameters, TextsAsTheVst3ShowsThemBothWays)
{
    struct Text
    {
        const char* name;
        double value;
        const char* shown;
    };

    // The values are plain ones, and the text may use another scale. LEVEL is a linear gain shown
    // in decibels: 20 * log10 (0.25) is -12.04, and 1.413 gives 3.00.
    const Text texts[] = {
        { "DECAY", 50, "50.0" }, { "X-MIX", 37.5, "37.5" }, { "LEVEL", 1.4130001068115234, "3.00 dB" }, { "LEVEL", 0.25, "-12.04 dB" },
        { "LPF", 20000, "20.00 kHz" }, { "LPF", 1000, "1.00 kHz" }, { "HPF", 440, "440.0 Hz" }, { "ALGORITHM A", 4, "SKYNET1" },
        { "ALGORITHM D", 11, "SILENCE" }, { "BYPASS", 1, "On" }, { "MIX LOCK", 0, "Off" },
    };

    ClapHost::Host host;
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.shown);
        const auto id = instance.idOf (t.name);
        char shown[CLAP_NAME_SIZE] = {};
        ASSERT_TRUE (instance.params->value_to_text (instance.plugin, id, t.value, shown, sizeof (shown)));
        EXPECT_STREQ (shown, t.shown);

        double read = -1;
        ASSERT_TRUE (instance.params->text_to_value (instance.plugin, id, t.shown, &read));
        // The shown text is rounded, so it cannot give back the exact value: "3.00 dB" reads as
        // about 1.41254 against 1.41300. The tolerance is a thousandth of the value, and never
        // less than 0.001.
        EXPECT_NEAR (read, t.value, 1.0e-3 * std::max (1.0, std::abs (t.value)));
    }

    // Typed as the VST3 reads it, and a short buffer gets as much of the text as fits.
    double typed = 0;
    ASSERT_TRUE (instance.params->text_to_value (instance.plugin, instance.idOf ("LPF"), "2.5 kHz", &typed));
    EXPECT_NEAR (typed, 2500.0, 0.01);
    // Four bytes hold three characters and the terminator, so "3.00 dB" is cut to "3.0". The call
    // still has to report success.
    char small[4] = {};
    ASSERT_TRUE (instance.params->value_to_text (instance.plugin, instance.idOf ("LEVEL"), 1.4130001068115234, small, sizeof (small)));
    EXPECT_STREQ (small, "3.0");
}

// Outside processing the host flushes: the values apply at once and are stored.
TEST (ClapParameters, FlushAppliesValuesWhileInactive)
{
    ClapHost::Host host;
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());

    const auto sentBack = ClapHost::flush (instance, { { "DECAY", 75.0 }, { "ALGORITHM B", 2.0 } });
    // Gives the plug-in its requested main-thread callback before the values are read and saved.
    host.runMainThreadWork (instance.plugin);

    EXPECT_DOUBLE_EQ (valueOf (instance, instance.idOf ("DECAY")), 75.0);
    EXPECT_DOUBLE_EQ (valueOf (instance, instance.idOf ("ALGORITHM B")), 2.0);
    EXPECT_TRUE (sentBack.empty()) << "the host's own values are not sent back";

    // Reading the values back from the same instance would not show that they were stored, so the
    // saved state is loaded into a new one that starts from the defaults.
    ClapHost::Instance fresh (module(), host);
    ASSERT_TRUE (fresh.load (instance.save (4096), 4096));
    EXPECT_DOUBLE_EQ (valueOf (fresh, fresh.idOf ("DECAY")), 75.0);
    EXPECT_DOUBLE_EQ (valueOf (fresh, fresh.idOf ("ALGORITHM B")), 2.0);
}

//==============================================================================
TEST (ClapAudio, BitIdenticalToTheRendererForTheDefaultsAndEveryAlgorithm)
{
    const auto input = testInput();
    ClapHost::Host host;

    // Round -1 sets nothing and compares the defaults; 0 to 11 cover the full range of the four
    // algorithm parameters.
    for (int algorithm = -1; algorithm < 12; ++algorithm)
    {
        SCOPED_TRACE (algorithm < 0 ? juce::String ("defaults") : "algorithm " + juce::String (algorithm));
        ClapHost::Instance instance (module(), host);
        ASSERT_TRUE (instance.isReady());
        std::vector<TimedValue> settings;
        juce::StringArray arguments;

        if (algorithm >= 0)
            for (const auto* slot : { "algoa", "algob", "algoc", "algod" })
            {
                // Each setting goes to both sides: to the plug-in by the parameter's shown name
                // and to the renderer by its identifier. Setting only one of them would make the
                // comparison meaningless.
                settings.push_back ({ beforeStart, instance.idOf (hostNames.at (slot)), (double) algorithm });
                arguments.addArray ({ "--set", juce::String (slot) + "=" + juce::String (algorithm) });
            }

        const auto reference = renderInProcess (input, arguments);
        // Guards against two silent buffers passing as identical. Algorithm 11 is shown as
        // SILENCE, so its render only has to be above zero.
        EXPECT_GT (reference.getMagnitude (0, reference.getNumSamples()), algorithm == 11 ? 0.0f : 0.01f);
        expectBitIdentical (processThroughClap (instance, input, settings), reference);
    }
}

// The hosting tests' schedules as a CLAP host sends automation: events inside blocks of 512, which
// the plug-in cuts at their frames as the renderer does.
TEST (ClapAudio, EventsInsideBlocksMatchTheRenderersSchedulesBitForBit)
{
    const auto input = testInput();
    // One temporary file serves the schedules in turn, and JUCE deletes it when the object goes
    // out of scope.
    const juce::TemporaryFile lane (".txt");
    ClapHost::Host host;

    for (const auto& schedule : schedules)
    {
        SCOPED_TRACE (schedule.name);
        ClapHost::Instance instance (module(), host);
        ASSERT_TRUE (instance.isReady());
        std::vector<TimedValue> values;

        for (const auto& move : schedule.moves)
        {
            const juce::String id (move.id);
            // The host's bypass is found by its flag; the other ids go through hostNames to the
            // name the plug-in shows.
            const auto target = id == hostBypass ? bypassId (instance) : instance.idOf (hostNames.at (id));
            // An empty time means that the move applies before the start and is flushed; any other
            // time is converted to a frame and sent as an event inside its block.
            values.push_back ({ *move.time == 0 ? beforeStart : frameOf (move.time), target, typedValue (instance, id, move.value) });
        }

        const auto reference = renderInProcess (input, renderArguments (schedule, lane.getFile()));
        expectBitIdentical (processThroughClap (instance, input, values), reference);
    }
}

//==============================================================================
// Hosts may move a few bytes per call: every step gives the VST3's bytes, and takes them back.
TEST (ClapState, SavedAndLoadedThroughStreamsOfAnyStepAsTheVst3StoresIt)
{
    // A mix of kinds: two continuous values, a choice given by its name and a switch given as
    // text. They are non-default, so a load that did nothing would show.
    const std::pair<const char*, const char*> settings[] = { { "DECAY", "75" }, { "LPF", "5015" }, { "ALGORITHM C", "CAN" }, { "BYPASS", "On" } };

    const auto vst3 = vst3State ([&] (juce::AudioPluginInstance& instance)
    {
        // Parameters are matched by shown name and not by position. A name that matches nothing
        // sets nothing, and the byte comparison below would then fail.
        for (const auto& [name, text] : settings)
            for (auto* parameter : instance.getParameters())
                if (parameter->getName (100) == name)
                    parameter->setValueNotifyingHost (parameter->getValueForText (text));
    });
    ASSERT_FALSE (vst3.empty());

    ClapHost::Host host;
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());

    for (const auto& [name, text] : settings)
    {
        double value = 0;
        ASSERT_TRUE (instance.params->text_to_value (instance.plugin, instance.idOf (name), text, &value));
        ClapHost::flush (instance, { { name, value } });
    }

    // Each step is shorter than the eight-byte header in front of the text, so even the header
    // takes more than one call, and the odd steps also split its fields.
    for (size_t step = 1; step <= 7; ++step)
    {
        SCOPED_TRACE ("bytes per call: " + std::to_string (step));
        const auto saved = instance.save (step);
        // The marker is blanked on both sides; the remaining bytes, header included, must be
        // equal.
        EXPECT_EQ (withoutChangedMarker (saved), withoutChangedMarker (vst3));

        ClapHost::Instance fresh (module(), host);
        ASSERT_TRUE (fresh.load (saved, step));
        EXPECT_DOUBLE_EQ (valueOf (fresh, fresh.idOf ("DECAY")), 75.0);
        // CAN is choice 2 of ALGORITHM C, so this ties the text typed above to the stored index.
        EXPECT_DOUBLE_EQ (valueOf (fresh, fresh.idOf ("ALGORITHM C")), 2.0);
        // Here the marker is compared too, because both sides come from the CLAP. Saving at 4096
        // bytes per call also shows that the step leaves no trace in the bytes.
        EXPECT_EQ (asText (fresh.save (4096)), asText (saved));
    }

    EXPECT_GT (host.valueRescans, 0) << "a load tells the host to read the values again";
    EXPECT_EQ (host.threadViolations, 0) << host.firstViolation;
}

// A project saved through the VST3 while its wrapper kept the host's bypass (JUCE's private
// trailer behind the processor's state) opens bypassed through the CLAP.
TEST (ClapState, LoadsAVst3ProjectsStateWithTheWrappersTrailer)
{
    const auto stored = storedVst3Project ("host_bypassed_state_vst3.bin");
    // Stops the test if the file could not be read or unwrapped, as storedVst3Project then returns
    // an empty vector.
    ASSERT_GT (stored.size(), 100u);

    ClapHost::Host host;
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());
    ASSERT_TRUE (instance.load (stored, 3));
    EXPECT_DOUBLE_EQ (valueOf (instance, bypassId (instance)), 1.0);
}

// Truncated, foreign or unreadable data changes nothing and is reported.
TEST (ClapState, RefusesTruncatedOrForeignDataWithoutChange)
{
    ClapHost::Host host;
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());

    // A value away from the default makes a failed load visible if it resets the instance: DECAY
    // would fall from 75 to 50.
    ClapHost::flush (instance, { { "DECAY", 75.0 } });
    const auto before = instance.save (4096);

    ClapHost::Instance other (module(), host);
    // Taken from an instance at its defaults, so these bytes differ from `before`, and applying
    // even a part of them would show.
    const auto good = other.save (4096);
    const auto text = [] (const std::string& s) { return std::vector<char> (s.begin(), s.end()); };
    // The position is used below to cut the data five characters into the closing tag, just after
    // "</Fre". The check for npos keeps that arithmetic within the data.
    const auto rootEnd = asText (good).find ("</FreeQuorv1ident>");
    ASSERT_NE (rootEnd, std::string::npos);

    juce::MemoryBlock preset;
    // A well-formed container whose root has a different name, so it is the root that has to be
    // checked for this row to be refused.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("QuorvelleIdentifier2"), preset);

    const std::pair<const char*, std::vector<char>> refused[] = {
        { "nothing", {} },
        { "the header alone", { good.begin(), good.begin() + 8 } },
        { "cut inside the text", { good.begin(), good.begin() + (long) good.size() / 2 } },
        { "cut inside the root's end tag", { good.begin(), good.begin() + (long) rootEnd + 5 } },
        { "a preset file's root", { static_cast<const char*> (preset.getData()), static_cast<const char*> (preset.getData()) + preset.getSize() } },
        { "another plug-in's bytes", text ("VC2!\x10\0\0\0not xml at all!!") },
    };

    for (const auto& [what, data] : refused)
    {
        SCOPED_TRACE (what);
        EXPECT_FALSE (instance.load (data, 5));
        // Compares the whole saved state, which catches a side effect on any stored value and not
        // just on DECAY.
        EXPECT_EQ (instance.save (4096), before);
    }

    // A stream that fails half-way.
    struct Failing
    {
        // The reader's state sits in a struct reached through ctx, because a lambda that becomes a
        // C function pointer cannot capture.
        const std::vector<char>* bytes;
        size_t position = 0;
    } failing { &good };
    clap_istream_t stream { &failing, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& f = *static_cast<Failing*> (s->ctx);
        // With at most 50 bytes per call, full reads succeed at positions 0, 50 and 100, and the
        // one at 150 returns -1, CLAP's read error. The plug-in has real data in hand by then and
        // must drop it.
        if (f.position > 100)
            return -1;
        const auto n = std::min<uint64_t> (size, 50);
        std::memcpy (buffer, f.bytes->data() + f.position, n);
        f.position += n;
        return (int64_t) n;
    } };
    EXPECT_FALSE (instance.state->load (instance.plugin, &stream));
    EXPECT_EQ (instance.save (4096), before);
}

//==============================================================================
TEST (ClapLifecycle, AHundredInstancesCreatedRunAndDestroyedAcrossSampleRates)
{
    const double rates[] = { 44100, 48000, 88200, 96000, 176400, 192000 };
    std::vector<float> left (256), right (256);
    ClapHost::InputEvents none;
    ClapHost::OutputEvents out;

    for (int cycle = 0; cycle < 100; ++cycle)
    {
        // Declared before the instance so that it outlives it: the plug-in keeps calling its host
        // until it is destroyed.
        ClapHost::Host host;
        ClapHost::Instance instance (module(), host);
        ASSERT_TRUE (instance.isReady()) << "cycle " << cycle;
        auto* plugin = instance.plugin;
        // The six rates take turns by cycle, so consecutive instances run at different rates, and
        // each rate comes up 16 or 17 times.
        ASSERT_TRUE (plugin->activate (plugin, rates[cycle % std::size (rates)], 1, 256));
        ASSERT_TRUE (plugin->start_processing (plugin));

        for (int block = 0; block < 4; ++block)
        {
            // Only the left side of the first block carries signal; the other three blocks run on
            // the tail. The buffers are refilled each time because processing overwrites them.
            std::fill (left.begin(), left.end(), block == 0 ? 0.5f : 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            float* channels[] = { left.data(), right.data() };
            ASSERT_EQ (ClapHost::process (plugin, channels, 2, 256, none, out, block * 256), CLAP_PROCESS_CONTINUE);
        }

        // Looks at the left side of the last block, after the tail has run for three blocks.
        ASSERT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return std::isfinite (x); }));
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
    }
}

#if ! JUCE_WINDOWS
//==============================================================================
// The host processes on an audio thread of its own, with automation on every parameter, while its
// main thread serves the plug-in's callbacks and saves the state: the audio thread allocates and
// locks nothing, every host function is called from a thread that may call it, and the values
// set on the audio thread reach what the main thread stores.
TEST (ClapThreads, AutomationOnTheAudioThreadIsRealtimeSafeAndReachesTheMainThread)
{
    // Without a working watch the zero counts below would prove nothing.
    ASSERT_TRUE (RealtimeWatch::isAvailable());
    ClapHost::Host host;
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());
    auto* plugin = instance.plugin;
    // CLAP wants activate on the main thread and start_processing on the audio thread, so the two
    // calls are split between the threads here.
    ASSERT_TRUE (plugin->activate (plugin, sampleRate, 1, blockSize));

    // The infos are gathered in advance because get_info belongs to the main thread; the audio
    // thread only reads this copy.
    std::vector<std::pair<clap_id, clap_param_info_t>> parameters;
    for (uint32_t i = 0; i < instance.params->count (plugin); ++i)
    {
        clap_param_info_t info {};
        instance.params->get_info (plugin, i, &info);
        parameters.push_back ({ info.id, info });
    }

    constexpr int numBlocks = 400;
    // Only this flag is read while both threads run. The counts and the last DECAY are plain
    // variables, which is sound because the main thread reads them after join().
    std::atomic<bool> done { false };
    RealtimeWatch::Counts watched;
    double lastDecay = 0;

    std::thread audio ([&]
    {
        // Must come before the first call into the plug-in, since the host judges calls by the
        // thread they arrive on.
        host.becomeAudioThread();
        plugin->start_processing (plugin);
        std::array<std::vector<float>, 2> buffers { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        ClapHost::InputEvents events;
        // A block can hold more than 64 events, but the list grows outside the watched section, so
        // that is not counted against the plug-in.
        events.reserve (64);
        ClapHost::OutputEvents out;
        // A fixed seed repeats the same events and noise on every run.
        juce::Random random (7);

        for (int block = 0; block < numBlocks; ++block)
        {
            events.clear();
            // Eight frames per block of 512, from 0 to 448, each with fourteen parameters at a
            // chance of one in four: about 28 events a block. Frames are the outer loop, so the
            // events are added in time order.
            for (uint32_t frame = 0; frame < (uint32_t) blockSize; frame += 64)
                for (const auto& [id, info] : parameters)
                {
                    if (random.nextInt (4) == 0)
                    {
                        auto value = info.min_value + random.nextDouble() * (info.max_value - info.min_value);
                        // Stepped parameters get whole numbers, so 7.6 is sent as 8.
                        if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
                            value = std::round (value);
                        // Overwritten by each later DECAY event, so after the run it holds the
                        // last one sent.
                        if (std::strcmp (info.name, "DECAY") == 0)
                            lastDecay = value;
                        events.addValue (frame, id, value);
                    }
                }

            for (auto& buffer : buffers)
                for (auto& x : buffer)
                    x = random.nextFloat() - 0.5f;

            float* channels[] = { buffers[0].data(), buffers[1].data() };
            // Only the plug-in's process call is watched; building the events, filling the noise
            // and clearing the output stay outside.
            RealtimeWatch::arm();
            ClapHost::process (plugin, channels, 2, (uint32_t) blockSize, events, out, block * blockSize);
            const auto counts = RealtimeWatch::disarm();
            watched.allocations += counts.allocations;
            watched.frees += counts.frees;
            watched.locks += counts.locks;
            out.events.clear();
        }

        plugin->stop_processing (plugin);
        // Set after the last call into the plug-in, so the main thread serves callbacks for as
        // long as the audio thread is processing.
        done = true;
    });

    // Runs about once a millisecond and saves on every twentieth round, starting with the first,
    // so that saves overlap with processing.
    for (int saves = 0; ! done; ++saves)
    {
        host.runMainThreadWork (plugin);
        if (saves % 20 == 0)
        {
            EXPECT_FALSE (instance.save (4096).empty());
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    audio.join();
    // The audio thread may have asked for a callback after the loop's last round. Without this
    // call its final values might not be published yet.
    host.runMainThreadWork (plugin);

    EXPECT_EQ (watched.allocations, 0);
    EXPECT_EQ (watched.frees, 0);
    EXPECT_EQ (watched.locks, 0);
    EXPECT_EQ (host.threadViolations, 0) << host.firstViolation;
    EXPECT_GT (host.callbackRequests, 0) << "the main thread is asked to publish the values";

    // The last DECAY the audio thread set is what the host reads and what a save stores.
    const auto decay = instance.idOf ("DECAY");
    // The value was sent as a double, and a float near 100 can be off by about 4e-6, so exact
    // equality is too strict. The tolerance is still far below the distance between two random
    // values.
    EXPECT_NEAR (valueOf (instance, decay), lastDecay, 1.0e-4);
    ClapHost::Instance fresh (module(), host);
    ASSERT_TRUE (fresh.load (instance.save (4096), 4096));
    EXPECT_NEAR (valueOf (fresh, decay), lastDecay, 1.0e-4);
    // Back on the main thread and after the join, as CLAP requires; the save above was therefore
    // made while the plug-in was still active.
    plugin->deactivate (plugin);
}

//==============================================================================
// A real host's scanner, Qtractor's (Debian's qtractor package), which offers the plug-in no host
// extension: it reads "CLAP:path" lines and answers one line per plug-in found.
TEST (ClapInARealHost, QtractorsScannerFindsThePlugin)
{
    const juce::File scanner ("/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan");
    // A missing scanner fails the test instead of skipping it, so the package is required wherever
    // this test runs.
    ASSERT_TRUE (scanner.existsAsFile()) << "Debian's qtractor package is not installed";

    // The single quotes keep spaces in the paths intact, so neither path may contain a single
    // quote itself. The scanner's error output is dropped so that only its answer is read.
    const auto command = "echo 'CLAP:" + juce::String (QUORVELLE_CLAP_MODULE) + "' | '" + scanner.getFullPathName() + "' 2>/dev/null";
    // The deleter closes the pipe and waits for the scanner on every way out, including an early
    // return from an ASSERT.
    std::unique_ptr<FILE, decltype (&pclose)> pipe (popen (command.toRawUTF8(), "r"), pclose);
    ASSERT_NE (pipe, nullptr);

    std::string answer;
    char chunk[512];
    // Each read takes at most 511 characters, so a longer line arrives in pieces and is joined
    // here before it is split into lines.
    while (fgets (chunk, sizeof (chunk), pipe.get()) != nullptr)
        answer += chunk;

    std::cout << answer;
    const auto lines = juce::StringArray::fromLines (juce::String (answer).trim());
    ASSERT_EQ (lines.size(), 1) << answer;
    // The 2:2 and the 14 agree with the stereo ports and the parameter count tested above, this
    // time as another program reads them.
    EXPECT_TRUE (lines[0].startsWith ("CLAP|Quorvelle Free|2:2|0:0|14:0|")) << answer;
    EXPECT_TRUE (lines[0].contains ("|" + juce::String (QUORVELLE_CLAP_MODULE) + "|")) << answer;
}
#endif
