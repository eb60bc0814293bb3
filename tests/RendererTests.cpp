/*
 * Runs the command-line renderer as a child process on WAV files in a temporary folder and checks
 * what it writes and prints. Good renders are compared exactly, either with the same processor
 * driven inside the test or with another render whose schedule should mean the same. Bad command
 * lines must fail with a single line and leave no output file. The helpers build the input, read
 * the result back and compare bits, and a failed render comes back as an empty buffer that cannot
 * pass for a match.
 */
#include "ProcessorHarness.h"
#include "RendererProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <cstring>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
    // A sine for the first third, then silence, so that what rings on after the input is rendered
    // too. The second channel has twice the frequency of the first, which makes swapped channels
    // show. With 6000 samples the sine covers frames 0 to 1999.
    juce::AudioBuffer<float> testSignal (int channels, int samples)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, i < samples / 3 ? 0.5f * std::sin (0.05f * (float) i * (float) (ch + 1)) : 0.0f);
        return b;
    }

    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& b, double rate, int bits)
    {
        // An output stream on an existing file appends to it, so the old file has to go first.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        juce::WavAudioFormat wav;
        // The writer takes over the stream only when it is created. Until that is certain the
        // unique_ptr keeps it, and release() then prevents a double delete. The writer completes
        // the file when it is destroyed at the end of the function.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) b.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    // Returns an empty buffer and leaves `rate` alone when the file is missing or unreadable, so
    // callers check the size or compare with sameBits.
    juce::AudioBuffer<float> readWav (const juce::File& file, double& rate)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> b;
        if (reader != nullptr)
        {
            rate = reader->sampleRate;
            b.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&b, 0, b.getNumSamples(), 0, true, true);
            b.setNotClear(); // the reader writes through the channel pointers
        }
        return b;
    }

    /** What the processor itself produces for the same input, settings and block size. */
    juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, double rate, int block,
                                              std::initializer_list<std::pair<const char*, float>> settings, int tail)
    {
        // Built directly instead of through ProcessorHarness, which is fixed to two channels. The
        // layout and the settings are in place before prepareToPlay, so the first block already
        // runs with them.
        AfxProcessor p;
        const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        p.setBusesLayout (layout);
        for (auto& [id, value] : settings)
        {
            auto* param = p.getParameterState().getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }
        p.prepareToPlay (rate, block);

        const int total = input.getNumSamples() + tail;
        // The input followed by `tail` zero frames, processed in place.
        juce::AudioBuffer<float> out (input.getNumChannels(), total);
        out.clear();
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            out.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

        juce::MidiBuffer midi;
        for (int pos = 0; pos < total; pos += block)
        {
            // The last block may be short: 6000 + 4410 frames in blocks of 100 end with a block of
            // 10.
            const int n = std::min (block, total - pos);
            // Refers to the memory of `out` without copying, so processBlock writes straight into
            // the result.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), pos, n);
            p.processBlock (view, midi);
        }
        return out;
    }

    // Uses the unique name of a TemporaryFile for a directory. `dir` is initialized from `temp`
    // and must stay declared after it. The destructor removes the folder with all its contents,
    // also when an assertion leaves the test early.
    struct TempFolder
    {
        juce::TemporaryFile temp;
        juce::File dir = temp.getFile();
        TempFolder() { dir.createDirectory(); }
        ~TempFolder() { dir.deleteRecursively(); }
    };
}

TEST (Renderer, RendersExactlyWhatTheProcessorProduces)
{
    TempFolder folder;
    struct Case { int channels; double rate; int block; };
    for (auto c : { Case { 2, 44100.0, 100 }, Case { 1, 48000.0, 512 } })
    {
        const auto input = testSignal (c.channels, 6000);
        const auto in = folder.dir.getChildFile ("in.wav");
        const auto out = folder.dir.getChildFile ("out.wav");
        // Both cases use the same file names, so the first case's output must not be there when
        // the second checks that a refused run wrote nothing.
        out.deleteFile();
        // 32-bit WAV samples are floats here, so the renderer reads exactly the values that
        // renderInProcess gets.
        writeWav (in, input, c.rate, 32);

        auto result = runRenderer ({ "--set", "algoa=ROD", "--set", "dk=80", "--set", "mix", "--block", juce::String (c.block),
                                     "--tail", "0.1", in.getFullPathName(), out.getFullPathName() });
        // "--set mix" without a value is an error: check the error path first, then render for real.
        EXPECT_NE (result.exitCode, 0);
        EXPECT_FALSE (out.exists());

        result = runRenderer ({ "--set", "algoa=ROD", "--set", "dk=80", "--set", "mix=70", "--block", juce::String (c.block),
                                "--tail", "0.1", in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains (out.getFullPathName()));

        double rate = 0.0;
        const auto rendered = readWav (out, rate);
        // 0.1 s is 4410 frames at 44100 Hz and 4800 at 48000 Hz.
        const int tail = (int) std::lround (0.1 * c.rate);
        // The command line names the algorithm, while the parameter takes its index: ROD is 1.
        const auto expected = renderInProcess (input, c.rate, c.block, { { "algoa", 1.0f }, { "dk", 80.0f }, { "mix", 70.0f } }, tail);

        EXPECT_EQ (rate, c.rate);
        ASSERT_EQ (rendered.getNumChannels(), c.channels);
        ASSERT_EQ (rendered.getNumSamples(), expected.getNumSamples());
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (rendered.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
    }
}

TEST (Renderer, DemoRendersTheBuiltInPhrase)
{
    TempFolder folder;
    const auto out = folder.dir.getChildFile ("demo.wav");
    const auto result = runRenderer ({ "--demo", "--rate", "22050", out.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    double rate = 0.0;
    const auto rendered = readWav (out, rate);
    EXPECT_EQ (rate, 22050.0);
    EXPECT_EQ (rendered.getNumChannels(), 2);
    // More than seven seconds, that is over 154350 frames.
    EXPECT_GT (rendered.getNumSamples(), 22050 * 7);
    float peak = 0.0f;
    for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (rendered.getSample (ch, i)));
    // A file of the right length could still be silent, so the peak is checked as well.
    EXPECT_GT (peak, 0.05f);
}

TEST (Renderer, BadInputFailsWithOneLineAndNoOutput)
{
    TempFolder folder;
    const auto in = folder.dir.getChildFile ("in.wav");
    writeWav (in, testSignal (2, 1000), 48000.0, 16);
    // Has the extension of a WAV file but not the content, so the refusal must come from reading
    // it.
    const auto notAudio = folder.dir.getChildFile ("text.wav");
    notAudio.replaceWithText ("not audio");
    const auto out = folder.dir.getChildFile ("out.wav");
    const auto inPath = in.getFullPathName();
    const auto outPath = out.getFullPathName();

    struct Case { juce::StringArray args; const char* mentions; };
    // Each line has one fault and is otherwise complete, so the expected words can only come from
    // that fault. `mentions` is a fragment of the message, not the whole of it.
    const Case cases[] = {
        { { "--bogus", inPath, outPath }, "unknown option" },
        { { "--set", "wet=3", inPath, outPath }, "algoa, algob" },
        { { "--set", "dk=101", inPath, outPath }, "outside" },
        { { "--set", "dk=abc", inPath, outPath }, "not a number" },
        { { "--set", "dk=nan", inPath, outPath }, "not a number" },
        { { "--set", "algob=NOPE", inPath, outPath }, "not a number" },
        { { "--block", "0", inPath, outPath }, "--block" },
        { { "--block", "65537", inPath, outPath }, "--block" },
        { { folder.dir.getChildFile ("missing.wav").getFullPathName(), outPath }, "not found" },
        { { notAudio.getFullPathName(), outPath }, "cannot read audio" },
        { { inPath, folder.dir.getChildFile ("no/such/dir/out.wav").getFullPathName() }, "does not exist" },
        { { inPath }, "INPUT and OUTPUT" },
    };

    // All cases share `out`, which must never appear; a file left by one case would fail the later
    // ones too.
    for (const auto& c : cases)
        expectRefused (c.args, c.mentions, out);

    // An unwritable folder gets no partial file either.
    const auto locked = folder.dir.getChildFile ("locked");
    locked.createDirectory();
    // Only the folder itself is locked, not its contents.
    locked.setReadOnly (true, false);
    const auto result = runRenderer ({ inPath, locked.getChildFile ("out.wav").getFullPathName() });
    if (::geteuid() != 0) // root ignores folder permissions
    {
        EXPECT_NE (result.exitCode, 0);
        EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFiles), 0);
    }
    // Write permission comes back before TempFolder deletes the tree, which needs it to remove
    // anything left inside.
    locked.setReadOnly (false, false);
}

namespace
{
    /** Renders a fixed stereo input (6000 frames at 48000 Hz, blocks of 512) with `args` in front
        of the files; the output, or an empty buffer when the renderer failed.
    */
    struct ScheduleFixture
    {
        // Declared before the files, because members are initialized in this order and both paths
        // are built from the folder.
        TempFolder folder;
        juce::File in = folder.dir.getChildFile ("in.wav"), out = folder.dir.getChildFile ("out.wav");

        ScheduleFixture() { writeWav (in, testSignal (2, 6000), 48000.0, 32); }

        juce::AudioBuffer<float> render (juce::StringArray args)
        {
            // Without this, a failed run would hand back the previous render as its own.
            out.deleteFile();
            args.addArray ({ "--block", "512", in.getFullPathName(), out.getFullPathName() });
            const auto result = runRenderer (args);
            // Does not stop the test: after a failure there is no output, readWav returns an empty
            // buffer, and the comparison that follows fails too.
            EXPECT_EQ (result.exitCode, 0) << args.joinIntoString (" ") << ": " << result.output;
            double rate = 0.0;
            return readWav (out, rate);
        }
    };

    // Compares bytes rather than values, so 0.0 and -0.0 differ and identical NaNs match. Empty
    // buffers count as unequal, which keeps two failed renders from passing as the same.
    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    /** The first frame at which the two renders differ on either channel, or -1. */
    int firstDifferentFrame (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Frames are the outer loop, so the earliest difference on either channel is found. Only
        // the common length is compared, and an empty render therefore gives -1.
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
                if (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)) != 0)
                    return i;
        return -1;
    }
}

// A change at frame F reaches the processor between the block that ends before F and the block that
// starts there, wherever F falls in the block grid: every frame before F is as without it, F is not.
TEST (Renderer, AChangeTakesEffectExactlyAtItsFrame)
{
    ScheduleFixture fixture;
    // The reference without any change. The sine runs to frame 1999, past all the times tried
    // below, so a bypass has something to alter at its very first frame.
    const auto still = fixture.render ({});

    struct Case { const char* time; int frame; };
    // Times are frames after "@" and seconds otherwise: 0.025 s is frame 1200, and 0.0312 s is
    // 1497.6, rounded to 1498. Frame 1536 is 3 * 512, on the block grid; the others fall inside a
    // block.
    for (auto c : { Case { "@1000", 1000 }, Case { "0.025", 1200 }, Case { "@1536", 1536 }, Case { "0.0312", 1498 } })
        EXPECT_EQ (firstDifferentFrame (fixture.render ({ "--at", c.time, "bp=1" }), still), c.frame) << c.time;
}

TEST (Renderer, SchedulesFromArgumentsAndFilesAreOneTimeLine)
{
    ScheduleFixture fixture;

    // Changes at one frame apply in the order given: the last value holds.
    const auto rising = fixture.render ({ "--at", "@700", "dk=10", "--at", "@700", "dk=90" });
    EXPECT_TRUE (sameBits (rising, fixture.render ({ "--at", "@700", "dk=90" })));
    EXPECT_TRUE (sameBits (fixture.render ({ "--at", "@700", "dk=90", "--at", "@700", "dk=10" }), fixture.render ({ "--at", "@700", "dk=10" })));
    // Shows that 10 and 90 do sound different; without that, the two matches above would prove
    // nothing.
    EXPECT_FALSE (sameBits (rising, fixture.render ({ "--at", "@700", "dk=10" })));

    // --set is what holds before the first block, as a change at frame 0 is.
    EXPECT_TRUE (sameBits (fixture.render ({ "--set", "dk=20", "--set", "algoa=CAN" }), fixture.render ({ "--at", "0", "dk=20", "--at", "@0", "algoa=CAN" })));

    // A file holds the same changes as --at, in any time order, with comments and blank lines.
    const auto lane = fixture.folder.dir.getChildFile ("lane.txt");
    // The lines are out of time order and mix frames with seconds, where 0.02 s is frame 960. They
    // also try a tab, extra spaces, a comment after the value, and a value with a space in it,
    // CLEAN CRUSH.
    lane.replaceWithText ("# a slot switch and a fade\n"
                          "@3000 algob CLEAN CRUSH\n"
                          "\n"
                          "0.02\tdk   25   # frame 960\r\n"
                          "@2000 dk 75\n"
                          "  @2000 blendx 0\n");
    const auto fromFile = fixture.render ({ "--at", "@100", "mix=80", "--automation", lane.getFullPathName() });
    // The same five changes in another order. The two at frame 2000 set different parameters, so
    // their order does not matter.
    const auto fromArguments = fixture.render ({ "--at", "@960", "dk=25", "--at", "@100", "mix=80", "--at", "@2000", "dk=75",
                                                 "--at", "@3000", "algob=CLEAN CRUSH", "--at", "@2000", "blendx=0" });
    EXPECT_TRUE (sameBits (fromFile, fromArguments));
    // Guards against both renders matching merely because the schedules were ignored.
    EXPECT_FALSE (sameBits (fromFile, fixture.render ({})));
}

TEST (Renderer, BadSchedulesFailWithOneLineAndNoOutput)
{
    TempFolder folder;
    const auto in = folder.dir.getChildFile ("in.wav");
    writeWav (in, testSignal (2, 1000), 48000.0, 16);
    const auto out = folder.dir.getChildFile ("out.wav");
    const auto inPath = in.getFullPathName(), outPath = out.getFullPathName();

    // Writes the text and returns the path. It is called while the table below is built, so the
    // files exist before the first run.
    const auto lane = [&folder] (const char* name, const char* text)
    {
        const auto file = folder.dir.getChildFile (name);
        file.replaceWithText (text);
        return file.getFullPathName();
    };

    struct Case { juce::StringArray args; const char* mentions; };
    // The input has 1000 frames, so 0.01 s (frame 480) is a valid time and the fault lies
    // elsewhere in those cases. Faults in a file are reported as name:line, where comments and
    // blank lines count: in c.txt the bad line follows two empty ones and is number 3.
    const Case cases[] = {
        { { "--at", "0.01", "wet=3", inPath, outPath }, "unknown parameter \"wet\"" },
        { { "--at", "0.01", "dk=101", inPath, outPath }, "outside" },
        { { "--at", "0.01", "algoa=PLATE", inPath, outPath }, "not a number" },
        { { "--at", "0.01", "dk", inPath, outPath }, "ID=VALUE" },
        { { "--at", "-0.01", "dk=3", inPath, outPath }, "not negative" },
        { { "--at", "@-5", "dk=3", inPath, outPath }, "not negative" },
        { { "--at", "soon", "dk=3", inPath, outPath }, "\"soon\"" },
        { { "--at", "@12.5", "dk=3", inPath, outPath }, "sample frame" },
        { { "--at", "@1000", "dk=3", inPath, outPath }, "past the end" },               // the input has frames 0 to 999
        { { "--at", "0.031", "dk=3", "--tail", "0.01", inPath, outPath }, "past the end" }, // frame 1488 of 1000 + 480
        { { "--at", "0.01", inPath, outPath }, "ID=VALUE" },
        { { "--automation", lane ("a.txt", "# fine\n@10 dk 5\n@20 dk\n"), inPath, outPath }, "a.txt:3: expected TIME ID VALUE" },
        { { "--automation", lane ("b.txt", "@10 dk 500\n"), inPath, outPath }, "b.txt:1: value of dk is outside" },
        { { "--automation", lane ("c.txt", "\n\nlater dk 5\n"), inPath, outPath }, "c.txt:3: time must be" },
        { { "--automation", lane ("d.txt", "@10 nope 5\n"), inPath, outPath }, "d.txt:1: unknown parameter" },
        { { "--automation", lane ("e.txt", "1 dk 5\n"), inPath, outPath }, "e.txt:1: the time is past the end" },
        { { "--automation", folder.dir.getChildFile ("missing.txt").getFullPathName(), inPath, outPath }, "missing.txt" },
        { { "--at", "0", "dk=3", "--save-preset", folder.dir.getChildFile ("p.QuorvellePreset").getFullPathName() }, "need INPUT and OUTPUT" },
    };

    for (const auto& c : cases)
        expectRefused (c.args, c.mentions, out);

    // expectRefused looks only at `out`, so the preset file that the last case asked for is
    // checked here.
    EXPECT_FALSE (folder.dir.getChildFile ("p.QuorvellePreset").exists());
}
