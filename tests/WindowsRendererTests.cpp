// The Windows renderer, run under Wine, against the Linux one: for the golden cases (each algorithm
// alone, the default settings and a filtered, slowed clock, at 44100, 48000 and 96000 Hz; each
// algorithm takes its three decays at the three rates in turn, which keeps the number of Wine runs
// down) and the default settings on a mono file (rendered to stereo), every output sample has the same bits. The golden
// renders with parameters moving mid-block (--at) give the same bits and their recorded fingerprints.

#include "GoldenAutomation.h"
#include "OwnWinePrefix.h"
#include "RendererProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{
    // Passed as algoa= exactly as spelled here. renderCases() walks the list with a literal bound
    // of 12, so a name added here is not tested until that bound grows too.
    const char* const algorithmNames[] = { "CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2",
                                           "SHIMUP1", "SHIMUP2", "SHIMDOWN", "CLEAN CRUSH", "WHITE NOISE", "SILENCE" };

    // One renderer run on each system. The name only labels failures; rate and channels choose the
    // input file; channels comes last so that its default of 2 lets the stereo cases leave it out
    // of their braces.
    struct RenderCase
    {
        std::string name;
        int rate;
        juce::StringArray settings; // --set arguments
        int channels = 2;
    };

    // Builds 43 cases: 14 at each of three rates (12 algorithms, the defaults, the filtered clock)
    // and one mono case.
    std::vector<RenderCase> renderCases()
    {
        std::vector<RenderCase> cases;

        const int rates[] = { 44100, 48000, 96000 };
        const int decays[] = { 0, 50, 100 };

        for (int r = 0; r < 3; ++r)
        {
            const int rate = rates[r];
            const auto at = "@" + std::to_string (rate);

            for (int k = 0; k < 12; ++k)
            {
                const juce::String algorithm (algorithmNames[k]);
                // Shifting the decay by the rate's index gives each algorithm all three decays in
                // 12 runs a rate instead of 36. CELL (k = 0) gets 0 at 44100, 50 at 48000 and 100
                // at 96000; ROD (k = 1) gets 50, 100 and 0.
                const int decay = decays[(k + r) % 3];
                // The algorithm under test sits in slot a with SILENCE in the other three, so a
                // difference points at that one algorithm.
                cases.push_back ({ algorithm.toStdString() + "/dk" + std::to_string (decay) + at, rate,
                                   { "algoa=" + algorithm, "algob=SILENCE", "algoc=SILENCE", "algod=SILENCE",
                                     "blendx=0", "blendy=100", "mix=100", "dk=" + juce::String (decay) } });
            }

            // With no settings the command carries no --set at all, so both renderers fall back on
            // their own built-in defaults, which are compared as well.
            cases.push_back ({ "defaults" + at, rate, {} });
            cases.push_back ({ "warp30-filters" + at, rate, { "srr=30", "lpf=3500", "hpf=180", "vol=2" } });
        }

        cases.push_back ({ "defaults/mono@48000", 48000, {}, 1 });
        return cases;
    }

    /** A second of test signal: a noise burst, a decaying tone and a click, then silence. */
    juce::AudioBuffer<float> testSignal (int channels, int rate)
    {
        // The buffer starts with undefined contents; the loop sets every sample of every channel,
        // silent ones included.
        juce::AudioBuffer<float> b (channels, rate);
        // A fixed seed makes the noise the same in every run. Numbers are drawn only during the
        // burst, one per channel in turn, so the two stereo channels get different noise.
        juce::Random random (77);

        for (int i = 0; i < rate; ++i)
            for (int ch = 0; ch < channels; ++ch)
            {
                const float t = (float) i / (float) rate;
                float v = t < 0.05f ? 0.5f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
                // The tone's gain falls in a straight line from 0.4 to 0 over 0.3 s: at t = 0.25
                // the factor is 1 - 0.15 / 0.3 = 0.5, so the peak is 0.2. The second channel's
                // other pitch would show swapped or merged channels.
                if (t >= 0.1f && t < 0.4f)
                    v += 0.4f * std::sin (6.2831855f * (ch == 0 ? 440.0f : 660.0f) * t) * (1.0f - (t - 0.1f) / 0.3f);
                // The click falls 0.45 s in, after the tone has ended: sample 19845 at 44100 Hz,
                // 21600 at 48000 Hz. Multiplying before dividing keeps the integer arithmetic
                // exact at these rates.
                if (i == rate * 9 / 20)
                    v += 0.9f;
                b.setSample (ch, i, v);
            }

        return b;
    }

    // Stores 32-bit floating-point samples, so that the renderers read the test signal without
    // rounding. False if no writer could be made or the writing failed.
    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& b, int rate)
    {
        // JUCE opens an existing file for appending, so an older file of this name has to go
        // first.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) b.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
            return false;
        // The writer owns the stream from here on. Releasing it only after the null check matters:
        // when no writer was made, the unique_ptr still has to delete the stream.
        stream.release();
        // The writer is destroyed on return, which completes the header and closes the file before
        // a renderer opens it.
        return writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    // Reads any format JUCE registers, not only WAV; the format test passes it AIFF and FLAC too.
    // A file that is missing or cannot be read gives an empty buffer, which firstDifference()
    // reports as a difference.
    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        juce::AudioBuffer<float> b;
        if (std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (file) })
        {
            b.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        }
        return b;
    }

    /** The path as a Windows program under Wine sees it: drive Z: is the root of the file system. */
    juce::String windowsPath (const juce::File& file)
    {
        // /tmp/a/linux.wav becomes Z:\tmp\a\linux.wav.
        return "Z:" + file.getFullPathName().replaceCharacter ('/', '\\');
    }

    /** Empty when both buffers hold the same bits, else where they first differ. */
    std::string firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Two empty buffers count as different, so that two unreadable outputs cannot pass as
        // equal.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
            return "shapes differ: " + std::to_string (a.getNumChannels()) + "x" + std::to_string (a.getNumSamples())
                 + " against " + std::to_string (b.getNumChannels()) + "x" + std::to_string (b.getNumSamples());

        // Comparing bytes rather than values tells 0.0 from -0.0 and lets NaNs of the same bits
        // match. The message shows six decimals, so two values that differ in their last bit can
        // print alike.
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)) != 0)
                    return "channel " + std::to_string (ch) + ", sample " + std::to_string (i) + ": "
                         + std::to_string (a.getSample (ch, i)) + " against " + std::to_string (b.getSample (ch, i));
        return {};
    }
}

// Runs each case through both renderers with the same settings and compares the files they write.
// A run that fails ends the test, whereas differing samples are only recorded, so the remaining
// cases still run.
TEST (WindowsRenderer, EveryGoldenCaseHasTheLinuxRenderersBits)
{
    // TemporaryFile only picks an unused path; createDirectory() then makes it a folder.
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());

    const OwnWinePrefix winePrefix;
    // Input files by rate and channel count. The 43 cases need only four: stereo at each of the
    // three rates and mono at 48000 Hz.
    std::map<std::pair<int, int>, juce::File> inputs;

    for (const auto& c : renderCases())
    {
        SCOPED_TRACE (c.name);
        // A reference into the map: operator[] adds an empty File for a new key, which marks the
        // input as not yet written, and the assignment below stores the path for later cases.
        auto& input = inputs[{ c.rate, c.channels }];
        if (input == juce::File())
        {
            input = folder.getChildFile ("input-" + juce::String (c.rate) + "-" + juce::String (c.channels) + ".wav");
            ASSERT_TRUE (writeWav (input, testSignal (c.channels, c.rate), c.rate));
        }

        // Without a tail the output is as long as the input, which the sample count check below
        // relies on.
        juce::StringArray settings { "--tail", "0" };
        for (const auto& s : c.settings)
            settings.addArray ({ "--set", s });

        const auto linuxOutput = folder.getChildFile ("linux.wav"), windowsOutput = folder.getChildFile ("windows.wav");
        // Each case reuses the two output names, so a renderer that wrote nothing would otherwise
        // be judged by the previous case's file.
        linuxOutput.deleteFile();
        windowsOutput.deleteFile();

        juce::StringArray linuxCommand { QUORVELLE_RENDER_PATH };
        linuxCommand.addArray (settings);
        linuxCommand.addArray ({ input.getFullPathName(), linuxOutput.getFullPathName() });

        juce::StringArray windowsCommand { QUORVELLE_WINE_RUN, QUORVELLE_WINDOWS_RENDER_PATH };
        windowsCommand.addArray (settings);
        windowsCommand.addArray ({ windowsPath (input), windowsPath (windowsOutput) });

        ASSERT_EQ (failureOf (linuxCommand), "");
        ASSERT_EQ (failureOf (windowsCommand), "");

        const auto expected = readWav (linuxOutput);
        // The test signal lasts one second, so its length in samples equals the rate.
        EXPECT_EQ (expected.getNumSamples(), c.rate);
        EXPECT_EQ (expected.getNumChannels(), 2); // a mono input too: both sides carry the effect
        EXPECT_EQ (firstDifference (readWav (windowsOutput), expected), "");
    }

    folder.deleteRecursively();
}

// Checks the Windows output twice: against a fresh Linux render, which finds differences between
// the systems, and against the stored fingerprint, which also finds a change that both renderers
// share.
TEST (WindowsRenderer, AutomatedGoldenCasesGiveTheirRecordedFingerprints)
{
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());

    const OwnWinePrefix winePrefix;
    const auto recorded = GoldenAutomation::recorded (juce::File (QUORVELLE_TEST_DATA).getChildFile ("golden_automation.txt"));

    for (const auto& c : GoldenAutomation::cases())
    {
        SCOPED_TRACE (c.name);
        const auto input = folder.getChildFile ("input-" + juce::String (c.rate) + ".wav");
        // Written again for each case, even when an earlier one had the same rate; writeWav()
        // removes the old file first.
        ASSERT_TRUE (writeWav (input, GoldenAutomation::inputBuffer (c.rate), c.rate));

        auto arguments = c.arguments;
        // The block size belongs to the case, and both renderers are given the same one.
        arguments.addArray ({ "--tail", "0", "--block", juce::String (c.block) });

        const auto linuxOutput = folder.getChildFile ("linux.wav"), windowsOutput = folder.getChildFile ("windows.wav");
        linuxOutput.deleteFile();
        windowsOutput.deleteFile();

        juce::StringArray linuxCommand { QUORVELLE_RENDER_PATH };
        linuxCommand.addArray (arguments);
        linuxCommand.addArray ({ input.getFullPathName(), linuxOutput.getFullPathName() });

        juce::StringArray windowsCommand { QUORVELLE_WINE_RUN, QUORVELLE_WINDOWS_RENDER_PATH };
        windowsCommand.addArray (arguments);
        windowsCommand.addArray ({ windowsPath (input), windowsPath (windowsOutput) });

        ASSERT_EQ (failureOf (linuxCommand), "");
        ASSERT_EQ (failureOf (windowsCommand), "");

        const auto windows = readWav (windowsOutput);
        EXPECT_EQ (firstDifference (windows, readWav (linuxOutput)), "");
        // Ends the test with a clear failure for a case without a recorded fingerprint, before
        // at() looks it up.
        ASSERT_EQ (recorded.count (c.name), 1u);
        EXPECT_EQ (GoldenAutomation::fingerprint (windows), recorded.at (c.name));
    }

    folder.deleteRecursively();
}

namespace
{
    /** Writes `b` with one of JUCE's writers, by the file's extension. */
    bool writeAs (const juce::File& file, const juce::AudioBuffer<float>& b, int rate, int bits)
    {
        // An extension no registered format claims leaves format null, and the function then
        // returns false without writing.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto* format = formats.findFormatForFileExtension (file.getFileExtension());
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (format != nullptr ? format->createWriterFor (stream.get(), rate, (unsigned) b.getNumChannels(), bits, {}, 0) : nullptr);
        if (writer == nullptr)
            return false;
        stream.release();
        return writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }
}

// Every format the renderer reads, rendered with the tail (--tail auto) into every format and
// depth it writes, one batch per output under Wine and on Linux: the same samples on both. Ogg
// Vorbis decodes in floating point inside the codec library, whose builds differ in their last
// bits between the systems: its renders have the same length and channels only.
TEST (WindowsRenderer, EveryFormatInAndOutHasTheLinuxRenderersSamples)
{
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const OwnWinePrefix winePrefix;

    // Inputs with exact set to false are compared by length and channel count only.
    struct Input { const char* name; int channels, rate, bits; bool exact = true; };
    const Input inputs[] = { { "float.wav", 2, 48000, 32 }, { "mono.aiff", 1, 44100, 24 }, { "hi.flac", 2, 96000, 24 },
                             { "vorbis.ogg", 2, 48000, 16, false } };
    // Filled in the same order, so both renderers get the same batch.
    juce::StringArray linuxInputs, windowsInputs;
    for (const auto& in : inputs)
    {
        // testSignal() takes its second argument as both length and rate, so the whole pattern is
        // squeezed into a quarter of a second: in float.wav it fills 12000 samples, and the 440 Hz
        // tone plays at 1760 Hz.
        auto signal = testSignal (in.channels, in.rate / 4);
        const auto file = folder.getChildFile (in.name);
        ASSERT_TRUE (writeAs (file, signal, in.rate, in.bits)) << in.name;
        linuxInputs.add (file.getFullPathName());
        windowsInputs.add (windowsPath (file));
    }

    struct Output { const char* format; const char* bits; const char* extension; };
    // Seven outputs with all four inputs in one batch take seven Wine runs instead of 28.
    for (const auto& out : { Output { "wav", "16", ".wav" }, Output { "wav", "24", ".wav" }, Output { "wav", "float", ".wav" },
                             Output { "aiff", "16", ".aif" }, Output { "aiff", "24", ".aif" },
                             Output { "flac", "16", ".flac" }, Output { "flac", "24", ".flac" } })
    {
        SCOPED_TRACE (juce::String (out.format) + " " + out.bits);
        const auto linuxDir = folder.getChildFile ("linux"), windowsDir = folder.getChildFile ("windows");
        // The three WAV depths produce the same file names, so leftovers of one round could pass
        // for the next one's output.
        for (const auto& dir : { linuxDir, windowsDir })
        {
            dir.deleteRecursively();
            dir.createDirectory();
        }

        // Unlike the other tests this passes no --tail, so the length check below depends on what
        // the renderer does by default.
        const juce::StringArray options { "--set", "algoa=ROD", "--set", "dk=30", "--format", out.format, "--bits", out.bits, "--jobs", "2" };
        juce::StringArray linuxCommand { QUORVELLE_RENDER_PATH }, windowsCommand { QUORVELLE_WINE_RUN, QUORVELLE_WINDOWS_RENDER_PATH };
        linuxCommand.addArray (options);
        linuxCommand.addArray ({ "--out-dir", linuxDir.getFullPathName() });
        linuxCommand.addArray (linuxInputs);
        windowsCommand.addArray (options);
        windowsCommand.addArray ({ "--out-dir", windowsPath (windowsDir) });
        windowsCommand.addArray (windowsInputs);

        ASSERT_EQ (failureOf (linuxCommand), "");
        ASSERT_EQ (failureOf (windowsCommand), "");

        for (const auto& in : inputs)
        {
            // Outputs are found by the input's name with the new extension, hi.flac giving hi.aif,
            // so the inputs need names that differ before the extension.
            const auto name = juce::File (in.name).getFileNameWithoutExtension() + out.extension;
            const auto expected = readWav (linuxDir.getChildFile (name));
            EXPECT_EQ (expected.getNumChannels(), 2) << name;
            EXPECT_GT (expected.getNumSamples(), in.rate / 4) << name; // the tail is there
            const auto windows = readWav (windowsDir.getChildFile (name));
            // Integer formats are compared after conversion to float, where equal stored samples
            // give equal bits.
            if (in.exact)
                EXPECT_EQ (firstDifference (windows, expected), "") << name;
            else
                EXPECT_TRUE (windows.getNumChannels() == 2 && windows.getNumSamples() == expected.getNumSamples()) << name;
        }
    }

    folder.deleteRecursively();
}
