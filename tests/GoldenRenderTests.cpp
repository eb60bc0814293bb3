// Bit-exact fingerprints of rendered audio. The sound is fixed sample by sample, so any change to
// these hashes is a change of sound: an optimisation must leave every one of them untouched.
//
// To record new fingerprints after an intended change of sound (each test keeps its own file):
//   QUORVELLE_UPDATE_GOLDEN=1 build/tests/quorvelle_tests --gtest_filter='GoldenRender.<test>'

#include "GoldenAutomation.h"
#include "ProcessorHarness.h"
#include "RenderOptions.h"
#include "RendererProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <gtest/gtest.h>
#include <map>

namespace
{
    struct Step
    {
        int atBlock;         // applied before this block
        const char* id;      // a parameter id, or one of the lifecycle calls below
        float value;         // the parameter's plain value, or the rate to prepare at
    };

    // Lifecycle calls that a step can make instead of setting a parameter.
    constexpr const char* releaseStep = "(release)";
    constexpr const char* prepareStep = "(prepare)";

    struct GoldenCase
    {
        std::string name;
        double rate;
        std::vector<std::pair<const char*, float>> settings;
        std::vector<Step> steps;
        int block = 512;
        bool monoInput = false; // a mono main input bus feeding the stereo output
        double seconds = 1.0;
    };

    /** The processing paths to render with; every one must give the recorded sound.
        `fastUnmirrored` is the block path on slot buffers that are not mapped behind themselves,
        where runs that reach past a buffer's end take the wrapped addressing.
    */
    enum class Paths { literal, fast, alternating, fastUnmirrored };
    const char* pathName (Paths paths)
    {
        switch (paths)
        {
            case Paths::literal:        return "literal";
            case Paths::fast:           return "fast";
            case Paths::alternating:    return "alternating";
            case Paths::fastUnmirrored: return "fast, unmirrored";
        }
        return "";
    }

    uint64_t render (const GoldenCase& c, Paths paths)
    {
        using Path = AfxProcessor::ProcessingPath;
        AfxProcessor p;
        p.setProcessingPath (paths == Paths::literal ? Path::literal : Path::fast);
        p.setMirroredSlotBuffers (paths != Paths::fastUnmirrored);
        // The literal path clears the slot buffers in place at every change, as the sound is
        // defined; the others swap in spares zeroed off the audio thread wherever they are ready.
        p.setSpareSlotBuffers (paths != Paths::literal);
        for (auto& [id, value] : c.settings)
        {
            auto* param = p.getParameterState().getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        if (c.monoInput)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            EXPECT_TRUE (p.setBusesLayout (layout));
        }

        const int block = c.block;
        p.prepareToPlay (c.rate, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const int total = (int) (c.rate * c.seconds);
        uint64_t hash = 1469598103934665603ull; // FNV-1a over the output's bit patterns

        for (int pos = 0, blockIndex = 0; pos < total; pos += block, ++blockIndex)
        {
            for (auto& s : c.steps)
                if (s.atBlock == blockIndex)
                {
                    if (s.id == releaseStep)
                        p.releaseResources();
                    else if (s.id == prepareStep)
                        p.prepareToPlay ((double) s.value, block);
                    else
                    {
                        auto* param = p.getParameterState().getParameter (s.id);
                        param->setValueNotifyingHost (param->convertTo0to1 (s.value));
                    }
                }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, goldenInput (ch, pos + i, c.rate));

            // Alternating: the two paths hand their state over at every block boundary.
            if (paths == Paths::alternating)
                p.setProcessingPath (blockIndex % 2 == 0 ? Path::fast : Path::literal);

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    uint32_t bits;
                    const float v = buffer.getSample (ch, i);
                    std::memcpy (&bits, &v, sizeof (bits));
                    for (int b = 0; b < 4; ++b)
                    {
                        hash ^= (bits >> (8 * b)) & 0xFFu;
                        hash *= 1099511628211ull;
                    }
                }
        }
        return hash;
    }

    const char* const algorithmNames[] = { "CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2",
                                           "SHIMUP1", "SHIMUP2", "SHIMDOWN", "CLEAN_CRUSH", "WHITE_NOISE", "SILENCE" };

    std::vector<GoldenCase> goldenCases()
    {
        std::vector<GoldenCase> cases;

        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const auto at = "@" + std::to_string ((int) rate);

            // Each algorithm alone in slot A (the pad's top-left corner), fully wet.
            for (int k = 0; k < 12; ++k)
                for (float decay : { 0.0f, 50.0f, 100.0f })
                    cases.push_back ({ std::string (algorithmNames[k]) + "/dk" + std::to_string ((int) decay) + at, rate,
                                       { { "algoa", (float) k }, { "algob", 11.0f }, { "algoc", 11.0f }, { "algod", 11.0f },
                                         { "blendx", 0.0f }, { "blendy", 100.0f }, { "mix", 100.0f }, { "dk", decay } }, {} });

            cases.push_back ({ "defaults" + at, rate, {}, {} });
            cases.push_back ({ "warp30-filters" + at, rate, { { "srr", 30.0f }, { "lpf", 3500.0f }, { "hpf", 180.0f }, { "vol", 2.0f } }, {} });
            cases.push_back ({ "bypass-on-off" + at, rate, {}, { { 20, "bp", 1.0f }, { 40, "bp", 0.0f } } });
            cases.push_back ({ "switch-mid-render" + at, rate, {}, { { 30, "algob", 3.0f }, { 31, "algoc", 0.0f }, { 60, "algoa", 1.0f } } });
        }
        return cases;
    }

    /** How a block-wise implementation could go wrong where the cases above cannot see it: block
        sizes that split the clock's ticks, the fades and the swaps at other places; a clock that
        skips samples; controls that move between blocks; a mono input bus; preparing again.
    */
    std::vector<GoldenCase> variantCases()
    {
        std::vector<GoldenCase> cases;
        const std::vector<Step> none;

        for (int block : { 1, 37, 64, 4096 })
            cases.push_back ({ "defaults/block" + std::to_string (block), 48000.0, {}, none, block });

        for (int block : { 64, 333 })
            cases.push_back ({ "warp50/block" + std::to_string (block), 48000.0, { { "srr", 50.0f } }, none, block });

        const std::vector<std::pair<const char*, float>> heavyMix { { "algoa", 3.0f }, { "algob", 5.0f }, { "algoc", 6.0f }, { "algod", 0.0f } };
        auto heavyAutomated = heavyMix;
        heavyAutomated.insert (heavyAutomated.end(), { { "srr", 70.0f }, { "mix", 80.0f }, { "lpf", 19500.0f }, { "dk", 0.0f } });
        cases.push_back ({ "heavy-automated/block64", 48000.0, heavyAutomated,
                           { { 50, "dk", 100.0f }, { 100, "blendx", 30.0f }, { 101, "blendy", 70.0f }, { 150, "vol", 3.0f },
                             { 200, "dk", 30.0f }, { 260, "mix", 40.0f }, { 300, "srr", 100.0f } }, 64 });

        // Every algorithm in all four slots, the clock skipping samples, the decay moving.
        for (int k = 0; k < 12; ++k)
        {
            const auto algorithm = (float) k;
            cases.push_back ({ std::string (algorithmNames[k]) + "x4/block37@44100", 44100.0,
                               { { "algoa", algorithm }, { "algob", algorithm }, { "algoc", algorithm }, { "algod", algorithm },
                                 { "srr", 60.0f }, { "dk", 80.0f }, { "mix", 90.0f } },
                               { { 400, "dk", 20.0f }, { 800, "dk", 100.0f } }, 37 });
        }

        cases.push_back ({ "mono-input/block64", 48000.0, {}, none, 64, true });

        // Long enough for the clock's smoothers to come to rest: at once at WARP 0, after a few
        // seconds at the default 100.
        cases.push_back ({ "warp0/block64", 48000.0, { { "srr", 0.0f } }, none, 64 });
        cases.push_back ({ "defaults-4s/block512", 48000.0, {}, none, 512, false, 4.0 });

        cases.push_back ({ "bypass-and-switches/block100@96000", 96000.0, {},
                           { { 10, "bp", 1.0f }, { 15, "algoa", 7.0f }, { 18, "bp", 0.0f }, { 25, "algod", 10.0f },
                             { 26, "algoc", 2.0f }, { 60, "algob", 3.0f }, { 61, "algob", 6.0f }, { 64, "algoa", 0.0f } }, 100 });

        cases.push_back ({ "release-and-prepare/block256", 48000.0, { { "algoa", 1.0f } },
                           { { 40, prepareStep, 44100.0f }, { 90, releaseStep, 0.0f }, { 95, prepareStep, 96000.0f },
                             { 120, "algob", 8.0f } }, 256 });
        return cases;
    }

    /** Renders every case along every path and compares its fingerprints with the one recorded
        in `file`; with QUORVELLE_UPDATE_GOLDEN set it records the literal path's instead.
    */
    void compareWithRecorded (const juce::File& file, const std::vector<GoldenCase>& cases)
    {
        std::map<std::string, std::string> recorded;
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        for (auto& line : lines)
        {
            if (line.contains (" "))
                recorded[line.upToFirstOccurrenceOf (" ", false, false).toStdString()] = line.fromFirstOccurrenceOf (" ", false, false).trim().toStdString();
        }

        const bool update = juce::SystemStats::getEnvironmentVariable ("QUORVELLE_UPDATE_GOLDEN", {}).isNotEmpty();
        juce::StringArray updated;

        const auto fingerprint = [] (const GoldenCase& c, Paths paths)
        {
            return juce::String::toHexString ((juce::int64) render (c, paths)).paddedLeft ('0', 16).toStdString();
        };

        for (const auto& c : cases)
        {
            if (update)
            {
                updated.add (juce::String (c.name) + " " + fingerprint (c, Paths::literal));
                continue;
            }

            for (auto paths : { Paths::literal, Paths::fast, Paths::alternating })
                EXPECT_EQ (recorded[c.name], fingerprint (c, paths)) << c.name << " (" << pathName (paths) << ")";
        }

        if (update)
            file.replaceWithText (updated.joinIntoString ("\n") + "\n");
    }

    juce::File dataFile (const char* name) { return juce::File (QUORVELLE_TEST_DATA).getChildFile (name); }
}

TEST (GoldenRender, EveryCaseMatchesItsRecordedFingerprint)
{
    compareWithRecorded (dataFile ("golden_hashes.txt"), goldenCases());
}

TEST (GoldenRender, BlockSizesAutomationAndLifecycleMatchTheirRecordedFingerprints)
{
    compareWithRecorded (dataFile ("golden_variants.txt"), variantCases());
}

// Rates without recorded fingerprints, where the short lines of some algorithms truncate to one
// frame or none and the block path's groupings of ticks meet their edge cases: the block path must
// still give the literal path's floats.
TEST (GoldenRender, TheBlockPathMatchesTheLiteralPathAtUnrecordedRates)
{
    for (double rate : { 22050.0, 32000.0, 192000.0 })
        for (int k = 0; k < 12; ++k)
        {
            const auto algorithm = (float) k;
            const GoldenCase c { std::string (algorithmNames[k]) + "x4@" + std::to_string ((int) rate), rate,
                                 { { "algoa", algorithm }, { "algob", algorithm }, { "algoc", algorithm }, { "algod", algorithm },
                                   { "srr", 100.0f }, { "dk", 70.0f }, { "mix", 100.0f } },
                                 { { 20, "dk", 100.0f }, { 40, "srr", 55.0f } }, 61, false, 0.5 };
            const auto literal = render (c, Paths::literal);
            EXPECT_EQ (literal, render (c, Paths::fast)) << c.name;
            EXPECT_EQ (literal, render (c, Paths::alternating)) << c.name;
            EXPECT_EQ (literal, render (c, Paths::fastUnmirrored)) << c.name;
        }
}

// The block path picks its addressing run by run from where the write point is. The echo's line
// spans most of its slot's buffer, so on unmirrored buffers most runs reach across the buffer's
// end; three seconds take the write point once round the buffer, through every case, with the
// decay still settling and then settled. The default settings go round it too.
TEST (GoldenRender, TheBlockPathMatchesTheLiteralPathAllRoundTheBuffer)
{
    const GoldenCase echo { "REVERDOXx4-whole-buffer", 48000.0,
                            { { "algoa", 3.0f }, { "algob", 3.0f }, { "algoc", 3.0f }, { "algod", 3.0f }, { "dk", 60.0f }, { "mix", 100.0f } },
                            {}, 512, false, 3.0 };
    const GoldenCase defaults { "defaults-whole-buffer", 44100.0, { { "mix", 100.0f } }, {}, 512, false, 3.0 };

    for (const auto& c : { echo, defaults })
    {
        const auto literal = render (c, Paths::literal);
        EXPECT_EQ (literal, render (c, Paths::fast)) << c.name;
        EXPECT_EQ (literal, render (c, Paths::fastUnmirrored)) << c.name;
    }
}

namespace
{
    /** A golden automation case rendered in-process: the arguments read as the renderer reads
        them, the changes set between blocks cut at their frames, the output kept whole.
    */
    juce::AudioBuffer<float> renderAutomated (const GoldenAutomation::Case& c, Paths paths)
    {
        using Path = AfxProcessor::ProcessingPath;
        AfxProcessor p;
        p.setProcessingPath (paths == Paths::literal ? Path::literal : Path::fast);

        RenderOptions options;
        juce::String error;
        auto arguments = c.arguments;
        arguments.addArray ({ "in.wav", "out.wav" });
        std::vector<TimedChange> timeline;
        EXPECT_TRUE (options.parse (arguments, p.getParameterState(), error)) << error;
        EXPECT_TRUE (Automation::place (options.changes, c.rate, c.rate, timeline, error)) << error;

        const auto set = [&p] (const juce::String& id, float value)
        {
            auto* parameter = p.getParameterState().getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };

        for (const auto& setting : options.settings)
            set (setting.id, setting.value);

        p.prepareToPlay (c.rate, c.block);
        auto output = GoldenAutomation::inputBuffer (c.rate);
        juce::MidiBuffer midi;
        auto change = timeline.begin();

        for (int pos = 0, blockIndex = 0; pos < c.rate; ++blockIndex)
        {
            while (change != timeline.end() && change->frame == pos)
            {
                set (change->id, change->value);
                ++change;
            }

            int end = std::min (c.rate, (pos / c.block + 1) * c.block);
            if (change != timeline.end())
                end = std::min (end, (int) change->frame);

            if (paths == Paths::alternating)
                p.setProcessingPath (blockIndex % 2 == 0 ? Path::fast : Path::literal);

            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, pos, end - pos);
            p.processBlock (view, midi);
            pos = end;
        }

        return output;
    }

    std::string renderWithTheRenderer (const GoldenAutomation::Case& c)
    {
        const juce::TemporaryFile in (".wav"), out (".wav");
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::OutputStream> stream (in.getFile().createOutputStream().release());
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), c.rate, 2, 32, {}, 0));
            if (writer == nullptr)
                return "cannot write the input";
            stream.release();
            writer->writeFromAudioSampleBuffer (GoldenAutomation::inputBuffer (c.rate), 0, c.rate);
        }

        auto arguments = c.arguments;
        arguments.addArray ({ "--tail", "0", "--block", juce::String (c.block), in.getFile().getFullPathName(), out.getFile().getFullPathName() });
        const auto run = runRenderer (arguments);
        if (run.exitCode != 0)
            return run.output.toStdString();

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out.getFile()));
        if (reader == nullptr)
            return "no output";
        juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return GoldenAutomation::fingerprint (b);
    }
}

// Parameters changed mid-block, sample-exact: every path in-process and quorvelle-render give the
// fingerprints recorded from the literal path (the Windows renderer's test checks them under Wine).
TEST (GoldenRender, AutomatedRendersMatchTheirRecordedFingerprints)
{
    const auto file = dataFile ("golden_automation.txt");
    const auto recorded = GoldenAutomation::recorded (file);

    if (juce::SystemStats::getEnvironmentVariable ("QUORVELLE_UPDATE_GOLDEN", {}).isNotEmpty())
    {
        juce::StringArray lines;
        for (const auto& c : GoldenAutomation::cases())
            lines.add (c.name + " " + GoldenAutomation::fingerprint (renderAutomated (c, Paths::literal)));
        file.replaceWithText (lines.joinIntoString ("\n") + "\n");
        return;
    }

    for (const auto& c : GoldenAutomation::cases())
    {
        const auto expected = recorded.count (c.name) != 0 ? recorded.at (c.name) : std::string ("(not recorded)");
        for (auto paths : { Paths::literal, Paths::fast, Paths::alternating })
            EXPECT_EQ (GoldenAutomation::fingerprint (renderAutomated (c, paths)), expected) << c.name << " (" << pathName (paths) << ")";
        EXPECT_EQ (renderWithTheRenderer (c), expected) << c.name << " (quorvelle-render)";
    }
}
