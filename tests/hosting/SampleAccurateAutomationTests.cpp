// Automation points inside the host's blocks, as DAWs send them, through the built modules: the
// VST3 driven through the SDK's interfaces (points in each parameter's queue at their offsets),
// the LV2 loaded with lilv (patch:Set messages stamped with their frames). Either gives the bits
// that quorvelle-render gives for the same schedule, whose blocks are cut at the points.

#include "Vst3Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace Vst3Host;

namespace
{
    // At this rate the 72000 frames last 1.5 seconds. They make 140 full blocks of 512 and a last
    // one of 320, so both hosts also process a block shorter than the maximum they announced.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int length = 72000;

    using Channels = std::vector<std::vector<float>>;

    /** A point of a lane: the frame it takes effect at, the parameter and its plain value. */
    struct Point
    {
        // Counted from the start of the input; forEachPointInBlock turns it into an offset within
        // a block.
        int frame;
        // Key into `parameters`, name in the renderer's --at option and last part of the LV2
        // property's URI. The VST3 is matched by the parameter's title instead.
        const char* id;
        float value;
    };

    /** Points inside blocks of 512 and on their first frames: several parameters at one frame,
        several points of one parameter in one block, consecutive frames, an algorithm change and
        BYPASS. (None on a block's last frame, where the LV2 takes a value as the block's own.)
    */
    const std::vector<Point> schedule {
        { 0, "blendx", 0.0f }, { 0, "blendy", 100.0f }, { 700, "dk", 90.0f }, { 1022, "dk", 20.0f }, { 1024, "dk", 60.0f },
        { 1030, "mix", 100.0f }, { 5000, "algoa", 1.0f }, { 5000, "dk", 70.0f }, { 9001, "blendx", 100.0f },
        { 9001, "blendy", 0.0f }, { 12345, "srr", 40.0f }, { 12346, "srr", 90.0f }, { 20000, "bp", 1.0f },
        { 20100, "bp", 0.0f }, { 30000, "dk", 100.0f }, { 30100, "dk", 10.0f }, { 30200, "dk", 55.0f },
        { 40000, "algob", 3.0f }, { 50000, "blendx", 50.0f }, { 50000, "blendy", 50.0f }, { 60000, "mix", 40.0f },
    };

    /** The range's top of each scheduled parameter (all start at 0 and are linear), and its name. */
    const std::map<std::string, std::pair<float, const char*>> parameters {
        { "bp", { 1.0f, "BYPASS" } }, { "dk", { 100.0f, "DECAY" } }, { "mix", { 100.0f, "X-MIX" } },
        { "srr", { 100.0f, "WARP" } }, { "blendx", { 100.0f, "X" } }, { "blendy", { 100.0f, "Y" } },
        { "algoa", { 11.0f, "ALGORITHM A" } }, { "algob", { 11.0f, "ALGORITHM B" } },
    };

    /** The normalised value, as the plug-in's range computes it from the plain one. */
    double normalised (const Point& point)
    {
        // Both operands are floats, so the quotient is rounded to float before it widens to
        // double: 90 of 100 gives the double nearest to 0.9f, not 0.9. An id that is missing from
        // `parameters` makes at() throw.
        return point.value / parameters.at (point.id).first;
    }

    /** A second and a half of stereo input: decaying noise bursts over a low tone, then silence. */
    Channels testInput()
    {
        Channels input (2, std::vector<float> (length));
        // A fixed seed makes the input the same on every run, so a reported first difference can
        // be reproduced.
        uint32_t noise = 1234;

        for (int i = 0; i < length; ++i)
        {
            // A burst restarts every 12000 frames, four in the first second. It falls to about
            // 0.37 after 1500 frames and to about 0.0003 by its end.
            const float burst = i < 48000 ? std::exp (-(float) (i % 12000) / 1500.0f) : 0.0f;
            const float tone = i < 48000 ? 0.2f * std::sin (0.01f * (float) i) : 0.0f;

            for (int c = 0; c < 2; ++c)
            {
                // Unsigned arithmetic wraps, which the generator relies on. It advances once per
                // channel, so left and right get different noise.
                noise = noise * 1664525u + 1013904223u;
                // The upper 24 bits, 0 to 16777215, fit a float exactly; dividing by 2^23 and
                // subtracting 1 gives values from -1 up to just below 1.
                const float random = (float) (noise >> 8) / 8388608.0f - 1.0f;
                // The tone has opposite signs in the two channels, so swapped or merged channels
                // change the result. The sum stays within 0.2 + 0.5 = 0.7.
                input[(size_t) c][(size_t) i] = (c == 0 ? tone : -tone) + 0.5f * burst * random;
            }
        }

        return input;
    }

    //==============================================================================
    // 32-bit float WAV files, for the renderer

    void writeWav (const std::filesystem::path& path, const Channels& channels)
    {
        // Needs at least one channel, and all of them as long as the first.
        const auto frames = (uint32_t) channels[0].size(), numChannels = (uint32_t) channels.size();
        const uint32_t dataSize = frames * numChannels * 4;
        std::ofstream out (path, std::ios::binary);

        // Bytes go out in the machine's own order, so this relies on a little-endian machine, as
        // WAV requires.
        const auto u32 = [&] (uint32_t v) { out.write (reinterpret_cast<const char*> (&v), 4); };
        const auto u16 = [&] (uint16_t v) { out.write (reinterpret_cast<const char*> (&v), 2); };

        out.write ("RIFF", 4);
        // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 8 + 16 for the format
        // chunk and 8 for the data chunk's header make 36.
        u32 (36 + dataSize);
        out.write ("WAVEfmt ", 8);
        u32 (16);
        u16 (3); // IEEE float
        u16 ((uint16_t) numChannels);
        u32 ((uint32_t) sampleRate);
        u32 ((uint32_t) sampleRate * numChannels * 4);
        u16 ((uint16_t) (numChannels * 4));
        u16 (32);
        out.write ("data", 4);
        u32 (dataSize);

        // Samples are interleaved: the frame is the outer loop, the channel the inner one.
        for (uint32_t i = 0; i < frames; ++i)
            for (const auto& channel : channels)
                out.write (reinterpret_cast<const char*> (&channel[i]), 4);
    }

    Channels readWav (const std::filesystem::path& path)
    {
        // An unreadable file, or one without a data chunk, gives no channels, which the test's
        // size checks then report.
        std::ifstream in (path, std::ios::binary);
        const std::vector<char> data ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        // memcpy, because a field's offset need not be aligned for its type.
        const auto u32 = [&] (size_t at) { uint32_t v; std::memcpy (&v, data.data() + at, 4); return v; };
        const auto u16 = [&] (size_t at) { uint16_t v; std::memcpy (&v, data.data() + at, 2); return v; };
        Channels channels;
        size_t numChannels = 0;

        // Chunks start after the 12 bytes of RIFF, size and WAVE. Each step skips the 8-byte
        // header, the content and the padding byte after an odd size: a 16-byte format chunk at 12
        // leads to the next one at 36.
        for (size_t at = 12; data.size() >= 12 && at + 8 <= data.size(); at += 8 + u32 (at + 4) + (u32 (at + 4) & 1))
        {
            if (std::memcmp (data.data() + at, "fmt ", 4) == 0)
                numChannels = u16 (at + 10);

            // The channel count must be known first; without it the division below would be by
            // zero.
            if (std::memcmp (data.data() + at, "data", 4) == 0 && numChannels > 0)
            {
                // The smaller of the declared size and the bytes really present keeps the copy
                // inside the file's data. The division drops an incomplete last frame.
                const size_t frames = std::min<size_t> (u32 (at + 4), data.size() - at - 8) / (4 * numChannels);
                channels.assign (numChannels, std::vector<float> (frames));

                for (size_t i = 0; i < frames; ++i)
                    for (size_t c = 0; c < numChannels; ++c)
                        std::memcpy (&channels[c][i], data.data() + at + 8 + 4 * (i * numChannels + c), 4);
            }
        }

        return channels;
    }

    /** quorvelle-render's output for the input and the schedule, given as --at changes. */
    Channels render (const Channels& input, const std::vector<Point>& points)
    {
        // mkdtemp replaces the X's in this very string, so afterwards it holds the folder's real
        // name. Each call gets a folder of its own.
        auto pattern = (std::filesystem::temp_directory_path() / "quorvelle-automation-XXXXXX").string();
        if (mkdtemp (pattern.data()) == nullptr)
        {
            ADD_FAILURE() << "no temporary folder";
            return {};
        }
        const std::filesystem::path folder (pattern);
        writeWav (folder / "in.wav", input);

        std::string command = std::string ("'") + QUORVELLE_RENDER_PATH + "' --tail 0 --block " + std::to_string (blockSize);
        for (const auto& point : points)
        {
            char value[32];
            // Nine significant digits are enough to bring any float back exactly, so the text form
            // cannot cost a bit.
            std::snprintf (value, sizeof (value), "%.9g", (double) point.value);
            // The point at 700 becomes: --at @700 dk=90
            command += " --at @" + std::to_string (point.frame) + " " + point.id + "=" + value;
        }
        command += " '" + (folder / "in.wav").string() + "' '" + (folder / "out.wav").string() + "' > /dev/null";

        const auto status = std::system (command.c_str());
        // Not fatal, so that the folder is still removed below; the caller notices missing output
        // by its size.
        EXPECT_EQ (status, 0) << command;
        auto output = readWav (folder / "out.wav");
        std::filesystem::remove_all (folder);
        return output;
    }

    // A fatal assertion leaves only this function, so a difference in one format does not keep the
    // next from being tested.
    void expectBitIdentical (const Channels& actual, const Channels& expected)
    {
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t c = 0; c < actual.size(); ++c)
        {
            ASSERT_EQ (actual[c].size(), expected[c].size());

            // Comparing bytes is stricter than ==: it tells -0.0 from 0.0, and accepts a NaN only
            // if its bits match.
            for (size_t i = 0; i < actual[c].size(); ++i)
                if (std::memcmp (&actual[c][i], &expected[c][i], sizeof (float)) != 0)
                    FAIL() << "first difference on channel " << c << " at frame " << i << ": " << actual[c][i]
                           << " through the host, " << expected[c][i] << " rendered";
        }
    }

    /** The points of the block that starts at `start`. */
    template <typename Callback>
    void forEachPointInBlock (int start, int numFrames, Callback&& callback)
    {
        // The range excludes its end, so a point belongs to one block only: 1022 is offset 510 of
        // the block at 512, 1024 is offset 0 of the next. The schedule is sorted by frame, so
        // offsets arrive in ascending order, as event lists need them.
        for (const auto& point : schedule)
            if (point.frame >= start && point.frame < start + numFrames)
                callback (point, point.frame - start);
    }

    //==============================================================================
    /** The input through the VST3 in blocks of 512, the points in the queues at their offsets. */
    Channels processThroughVst3 (const Channels& input)
    {
        Plugin plugin;
        if (! plugin.isReady())
        {
            ADD_FAILURE() << "the VST3 did not load";
            return {};
        }

        // Identifiers are looked up by title. A title that is not found leaves no entry, and
        // ids.at() below then throws.
        std::map<std::string, Vst::ParamID> ids;
        for (const auto& info : plugin.parameters())
            for (const auto& [id, parameter] : parameters)
                if (narrow (info.title) == parameter.second)
                    ids[id] = info.id;

        Vst::IAudioProcessor* processor = nullptr;
        // The query adds a reference, which the release() at the end gives back before `plugin` is
        // destroyed.
        plugin.component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);
        Vst::ProcessSetup setup { Vst::kOffline, Vst::kSample32, blockSize, sampleRate };
        // VST3 prescribes this order: set up while inactive, then activate, then start processing.
        // The end of the function undoes it in reverse.
        processor->setupProcessing (setup);
        plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        plugin.component->setActive (true);
        processor->setProcessing (true);

        Channels output (2, std::vector<float> ((size_t) length));
        StereoBlock block (Vst::kOffline);

        for (int start = 0; start < length; start += blockSize)
        {
            block.startBlock (std::min (blockSize, length - start));

            forEachPointInBlock (start, block.data.numSamples, [&] (const Point& point, int offset)
            {
                int32 index = 0;
                // Returns the queue already in use for this parameter in the block, so the points
                // at 700 and 1022 share one queue.
                auto* queue = block.automation.addParameterData (ids.at (point.id), index);
                // Fails once a queue holds 64 points, so an overfull schedule shows up here rather
                // than losing points silently.
                EXPECT_EQ (queue->addPoint (offset, normalised (point), index), kResultOk);
            });

            for (size_t c = 0; c < 2; ++c)
            {
                // The cast is needed because the interface's buffers are not const. The LV2 run
                // and the reference use the same input, so the plug-in must not write to it.
                block.inputChannels[c] = const_cast<float*> (input[c].data()) + start;
                block.outputChannels[c] = output[c].data() + start;
            }

            EXPECT_EQ (processor->process (block.data), kResultOk);
        }

        processor->setProcessing (false);
        plugin.component->setActive (false);
        processor->release();
        return output;
    }

    //==============================================================================
    /** The host's side of the URID feature. */
    struct UridMap
    {
        std::vector<std::string> uris;

        static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& self = *static_cast<UridMap*> (handle);

            // The same URI must give the same number to host and plug-in alike. Numbers start at 1
            // because 0 means no URID.
            for (size_t i = 0; i < self.uris.size(); ++i)
                if (self.uris[i] == uri)
                    return (LV2_URID) i + 1;

            self.uris.emplace_back (uri);
            return (LV2_URID) self.uris.size();
        }

        LV2_URID operator() (const char* uri) { return map (this, uri); }
    };

    /** The input through the LV2, loaded with lilv, in blocks of 512; the points as patch:Set
        messages on the input sequence, stamped with their frames.
    */
    Channels processThroughLv2 (const Channels& input)
    {
        Channels output (2, std::vector<float> ((size_t) length));

        LilvWorld* world = lilv_world_new();
        // The added slash matters: a bundle's URI names a folder and must end in one.
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, QUORVELLE_LV2_BUNDLE "/");
        // Loads this bundle alone, so an installed copy of the plug-in is not picked up instead.
        lilv_world_load_bundle (world, bundle);
        LilvNode* uri = lilv_new_uri (world, "urn:brellmark:quorvellefree");
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);

        UridMap uridMap;
        LV2_URID_Map mapFeatureData { &uridMap, &UridMap::map };
        int32_t maxBlock = blockSize;
        // The entry of zeros ends the list. The options point to `maxBlock`, which therefore has
        // to outlive the instance.
        const LV2_Options_Option options[] = {
            { LV2_OPTIONS_INSTANCE, 0, uridMap (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), uridMap (LV2_ATOM__Int), &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, &mapFeatureData };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        // An unknown plug-in takes the same path as a failed instantiation: a recorded failure,
        // then the clean-up and silent output.
        LilvInstance* instance = plugin != nullptr ? lilv_plugin_instantiate (plugin, sampleRate, features) : nullptr;

        if (instance == nullptr)
        {
            ADD_FAILURE() << "the LV2 did not load";
        }
        else
        {
            const auto portIndex = [&] (const char* symbol)
            {
                LilvNode* name = lilv_new_string (world, symbol);
                const auto* port = lilv_plugin_get_port_by_symbol (plugin, name);
                lilv_node_free (name);
                EXPECT_NE (port, nullptr) << symbol;
                return port != nullptr ? lilv_port_get_index (plugin, port) : 0u;
            };

            std::array<float*, 4> audio {};
            // Atoms need 8-byte alignment.
            alignas (8) std::array<uint8_t, 1 << 16> events {}, replies {};
            // The ports keep pointers to these, so they must live as long as the instance runs.
            float enabled = 1.0f, freeWheeling = 0.0f, latency = 0.0f;

            const char* const audioPorts[] = { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2" };
            for (size_t i = 0; i < audio.size(); ++i)
                lilv_instance_connect_port (instance, portIndex (audioPorts[i]), nullptr); // connected per block
            lilv_instance_connect_port (instance, portIndex ("in"), events.data());
            lilv_instance_connect_port (instance, portIndex ("out"), replies.data());
            lilv_instance_connect_port (instance, portIndex ("enabled"), &enabled);
            lilv_instance_connect_port (instance, portIndex ("freeWheeling"), &freeWheeling);
            lilv_instance_connect_port (instance, portIndex ("latency"), &latency);
            lilv_instance_activate (instance);

            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &mapFeatureData);
            const auto patchSet = uridMap (LV2_PATCH__Set), patchProperty = uridMap (LV2_PATCH__property),
                       patchValue = uridMap (LV2_PATCH__value), chunk = uridMap (LV2_ATOM__Chunk);

            for (int start = 0; start < length; start += blockSize)
            {
                const int numFrames = std::min (blockSize, length - start);

                // Starts again at the front of the buffer, where the port is connected. A block
                // without points still gets a valid, empty sequence.
                lv2_atom_forge_set_buffer (&forge, events.data(), events.size());
                LV2_Atom_Forge_Frame sequence;
                lv2_atom_forge_sequence_head (&forge, &sequence, 0);

                forEachPointInBlock (start, numFrames, [&] (const Point& point, int offset)
                {
                    LV2_Atom_Forge_Frame object;
                    lv2_atom_forge_frame_time (&forge, offset);
                    lv2_atom_forge_object (&forge, &object, 0, patchSet);
                    lv2_atom_forge_key (&forge, patchProperty);
                    lv2_atom_forge_urid (&forge, uridMap (("urn:brellmark:quorvellefree:" + std::string (point.id)).c_str()));
                    lv2_atom_forge_key (&forge, patchValue);
                    // The plain value, unlike the normalised one that the VST3 queue takes.
                    lv2_atom_forge_float (&forge, point.value);
                    // Closes the object before the next event's time stamp; otherwise that event
                    // would count as part of this one.
                    lv2_atom_forge_pop (&forge, &object);
                });

                lv2_atom_forge_pop (&forge, &sequence);

                auto* reply = reinterpret_cast<LV2_Atom*> (replies.data());
                // Before each run the output port must state its capacity, here 65536 - 8 bytes,
                // since the plug-in overwrites this header with what it wrote.
                reply->type = chunk;
                reply->size = (uint32_t) (replies.size() - sizeof (LV2_Atom));

                for (size_t c = 0; c < 2; ++c)
                {
                    lilv_instance_connect_port (instance, portIndex (audioPorts[c]), const_cast<float*> (input[c].data()) + start);
                    lilv_instance_connect_port (instance, portIndex (audioPorts[c + 2]), output[c].data() + start);
                }

                lilv_instance_run (instance, (uint32_t) numFrames);
            }

            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

        // Nodes go before the world they were made in, and the instance above before both.
        lilv_node_free (uri);
        lilv_node_free (bundle);
        lilv_world_free (world);
        return output;
    }
}

TEST (SampleAccurateAutomation, PointsInsideTheHostsBlocksGiveTheRenderersBits)
{
    const auto input = testInput();
    const auto reference = render (input, schedule);
    ASSERT_EQ (reference.size(), 2u);
    ASSERT_EQ (reference[0].size(), (size_t) length);
    // Guards against a match of two silences.
    EXPECT_GT (*std::max_element (reference[0].begin(), reference[0].end()), 0.01f);

    // The points move the sound, and not as they would at the starts of their blocks.
    std::vector<Point> atBlockStarts;
    // 700 and 1022 both move to 512, while 1024 stays. If this sounded the same, the comparison
    // below could not show that offsets are respected.
    for (auto point : schedule)
        atBlockStarts.push_back ({ point.frame - point.frame % blockSize, point.id, point.value });
    EXPECT_NE (render (input, atBlockStarts), reference);

    struct Format
    {
        const char* name;
        Channels (*process) (const Channels&);
    };

    for (const auto& format : { Format { "VST3", processThroughVst3 }, Format { "LV2", processThroughLv2 } })
    {
        SCOPED_TRACE (format.name);
        expectBitIdentical (format.process (input), reference);
    }
}
