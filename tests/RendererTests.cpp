/*
 * Runs the built command-line renderer as a child process on input files made here, then checks
 * its exit code, what it printed and the file it wrote. Expected audio comes from AfxProcessor run
 * inside the test, from another render by the same program, or from the float render quantised
 * here. Comparisons are bit for bit wherever the format allows it, with helpers that write inputs,
 * read any output back as float and find the first difference. Inputs and outputs live in
 * temporary folders that vanish with their objects, and later tests add full disks, signals and a
 * pseudo-terminal.
 */
#include "ProcessorHarness.h"
#include "RendererProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
    juce::AudioBuffer<float> testSignal (int channels, int samples)
    {
        juce::AudioBuffer<float> b (channels, samples);
        // A sine in the first third and silence after it, so that tails show: 6000 samples hold
        // 2000 of tone. Channel 1 runs at twice the frequency of channel 0, which makes swapped or
        // copied channels visible.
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
        // createWriterFor takes the stream over only when it succeeds. The unique_ptr therefore
        // keeps it until the writer is known to exist; released earlier it would leak on failure,
        // never released it would be deleted twice.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) b.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        // The header gets its final sizes when the writer is destroyed on return, so the file must
        // not be read before that.
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    juce::AudioBuffer<float> readWav (const juce::File& file, double& rate)
    {
        // Reads every format that JUCE registers, not just WAV; the tests use it for AIFF and FLAC
        // outputs as well.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> b;
        // When the file is missing or unreadable, rate keeps its old value and the buffer returned
        // is empty, so callers have to notice the wrong size.
        if (reader != nullptr)
        {
            rate = reader->sampleRate;
            b.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&b, 0, b.getNumSamples(), 0, true, true);
            b.setNotClear(); // the reader writes through the channel pointers
        }
        return b;
    }

    /** What the processor itself produces for the same input, settings and block size, with a
        stereo output unless `outputChannels` says 1.
    */
    juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, double rate, int block,
                                              std::initializer_list<std::pair<const char*, float>> settings, int tail,
                                              int outputChannels = 2)
    {
        AfxProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (input.getNumChannels()));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputChannels));
        // Layout and parameters are in place before prepareToPlay, as --set values are before the
        // renderer's first block.
        p.setBusesLayout (layout);
        for (auto& [id, value] : settings)
        {
            auto* param = p.getParameterState().getParameter (id);
            // The parameter takes a value normalised to 0..1, while the settings are given in the
            // units of the command line.
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }
        p.prepareToPlay (rate, block);

        const int total = input.getNumSamples() + tail;
        juce::AudioBuffer<float> out (outputChannels, total);
        // Silence everywhere the input does not reach: the tail, and channel 1 when a mono input
        // gets a stereo output.
        out.clear();
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            out.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

        juce::MidiBuffer midi;
        for (int pos = 0; pos < total; pos += block)
        {
            const int n = std::min (block, total - pos);
            // A window into out, not a copy, so each block is processed in place. The last one may
            // be short: 6000 + 4410 frames in blocks of 100 end with a block of 10.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), pos, n);
            p.processBlock (view, midi);
        }
        return out;
    }

    struct TempFolder
    {
        juce::TemporaryFile temp;
        // The unused temporary name becomes a folder rather than a file. temp must be declared
        // first, because dir is initialised from it.
        juce::File dir = temp.getFile();
        TempFolder() { dir.createDirectory(); }
        ~TempFolder() { dir.deleteRecursively(); }
    };
}

TEST (Renderer, RendersExactlyWhatTheProcessorProduces)
{
    TempFolder folder;
    // A mono input gives both sides of a stereo output, as on a mono track, unless --mono-out.
    struct Case { int channels; double rate; int block; const char* extra; int outputChannels; };
    for (auto c : { Case { 2, 44100.0, 100, "--quiet", 2 }, Case { 1, 48000.0, 512, "--quiet", 2 }, Case { 1, 32000.0, 64, "--mono-out", 1 } })
    {
        const auto input = testSignal (c.channels, 6000);
        const auto in = folder.dir.getChildFile ("in.wav");
        const auto out = folder.dir.getChildFile ("out.wav");
        out.deleteFile();
        writeWav (in, input, c.rate, 32);

        auto result = runRenderer ({ "--set", "algoa=ROD", "--set", "dk=80", "--set", "mix", "--block", juce::String (c.block),
                                     "--tail", "0.1", in.getFullPathName(), out.getFullPathName() });
        // "--set mix" without a value is an error: check the error path first, then render for real.
        EXPECT_NE (result.exitCode, 0);
        EXPECT_FALSE (out.exists());

        result = runRenderer ({ "--set", "algoa=ROD", "--set", "dk=80", "--set", "mix=70", "--block", juce::String (c.block),
                                "--tail", "0.1", c.extra, in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains (out.getFullPathName()));

        double rate = 0.0;
        const auto rendered = readWav (out, rate);
        const int tail = (int) std::lround (0.1 * c.rate);
        // The renderer was given ROD by name and the processor gets its index, 1; both must mean
        // the same algorithm. The block size matches too, so that the samples can be compared
        // exactly.
        const auto expected = renderInProcess (input, c.rate, c.block, { { "algoa", 1.0f }, { "dk", 80.0f }, { "mix", 70.0f } }, tail,
                                               c.outputChannels);

        EXPECT_EQ (rate, c.rate);
        ASSERT_EQ (rendered.getNumChannels(), c.outputChannels);
        ASSERT_EQ (rendered.getNumSamples(), expected.getNumSamples());
        for (int ch = 0; ch < c.outputChannels; ++ch)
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
    // More than 7 s of output, and the peak below shows that it is not silence.
    EXPECT_GT (rendered.getNumSamples(), 22050 * 7);
    float peak = 0.0f;
    for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (rendered.getSample (ch, i)));
    EXPECT_GT (peak, 0.05f);
}

TEST (Renderer, BadInputFailsWithOneLineAndNoOutput)
{
    TempFolder folder;
    const auto in = folder.dir.getChildFile ("in.wav");
    writeWav (in, testSignal (2, 1000), 48000.0, 16);
    const auto notAudio = folder.dir.getChildFile ("text.wav");
    notAudio.replaceWithText ("not audio");
    const auto out = folder.dir.getChildFile ("out.wav");
    const auto inPath = in.getFullPathName();
    const auto outPath = out.getFullPathName();
    const auto outs = folder.dir.getChildFile ("outs");
    outs.createDirectory();

    struct Case { juce::StringArray args; const char* mentions; };
    // Each case pairs arguments with words its one line must hold. The batch that lists in.wav
    // twice also contains a file that is not audio, yet only the clash of output names may be
    // reported, so that check has to come before the audio is read.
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
        { { inPath, folder.dir.getChildFile ("out.mp3").getFullPathName() }, "cannot tell the format" },
        { { "--format", "ogg", inPath, outPath }, "--format must be wav|aiff|flac" },
        { { "--bits", "float", inPath, folder.dir.getChildFile ("out.aif").getFullPathName() }, "AIFF has no float samples: --bits 16|24" },
        { { "--bits", "float", "--format", "flac", inPath, outPath }, "FLAC has no float samples" },
        { { "--bits", "20", inPath, outPath }, "--bits must be 16, 24 or float" },
        { { "--tail", "later", inPath, outPath }, "--tail must be auto or" },
        { { "--mono-out", inPath, outPath }, "--mono-out keeps a mono input mono" },
        { { "--jobs", "0", "--out-dir", folder.dir.getFullPathName(), inPath }, "--jobs must be" },
        { { "--out-dir", folder.dir.getChildFile ("none").getFullPathName(), inPath }, "output folder does not exist" },
        { { "--out-dir", outs.getFullPathName(), inPath, notAudio.getFullPathName(), inPath }, "would both be rendered to" },
        { { "--out-dir", folder.dir.getFullPathName(), inPath }, "would replace the input" },
        { { inPath, inPath }, "would replace the input" },
    };

    for (const auto& c : cases)
        expectRefused (c.args, c.mentions, out);
    EXPECT_EQ (outs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

namespace
{
    /** Renders a fixed stereo input (6000 frames at 48000 Hz, blocks of 512) with `args` in front
        of the files; the output, or an empty buffer when the renderer failed.
    */
    struct ScheduleFixture
    {
        TempFolder folder;
        juce::File in = folder.dir.getChildFile ("in.wav"), out = folder.dir.getChildFile ("out.wav");

        ScheduleFixture() { writeWav (in, testSignal (2, 6000), 48000.0, 32); }

        juce::AudioBuffer<float> render (juce::StringArray args)
        {
            // Without this a failed render would hand back the output of the one before.
            out.deleteFile();
            // With no tail and a fixed block size every output has 6000 frames on the same block
            // grid, so two renders can be compared frame by frame.
            args.addArray ({ "--tail", "0", "--block", "512", in.getFullPathName(), out.getFullPathName() });
            const auto result = runRenderer (args);
            EXPECT_EQ (result.exitCode, 0) << args.joinIntoString (" ") << ": " << result.output;
            double rate = 0.0;
            return readWav (out, rate);
        }
    };

    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Two empty buffers do not count as equal, or two failed renders would pass. Comparing
        // bytes tells 0.0 from -0.0, which == would not.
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
        // Looks only at the part both buffers have. An empty buffer from a failed render gives -1,
        // which no expected frame equals.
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
    const auto still = fixture.render ({});

    struct Case { const char* time; int frame; };
    // Seconds are rounded to the nearest frame: 0.025 × 48000 is 1200, and 0.0312 × 48000 is
    // 1497.6, so 1498. Frame 1536 lies on a block boundary (3 × 512), the others inside a block.
    // Turning on bypass changes the output from its first sample, which makes the frame visible.
    for (auto c : { Case { "@1000", 1000 }, Case { "0.025", 1200 }, Case { "@1536", 1536 }, Case { "0.0312", 1498 } })
        EXPECT_EQ (firstDifferentFrame (fixture.render ({ "--at", c.time, "bp=1" }), still), c.frame) << c.time;
}

TEST (Renderer, SchedulesFromArgumentsAndFilesAreOneTimeLine)
{
    ScheduleFixture fixture;

    // Changes at one frame apply in the order given: the last value holds.
    const auto rising = fixture.render ({ "--at", "@700", "dk=10", "--at", "@700", "dk=90" });
    // Order on the command line decides, not the size of the value: 10 then 90 acts as 90, 90 then
    // 10 as 10. The inequality shows that the two values can be told apart at all.
    EXPECT_TRUE (sameBits (rising, fixture.render ({ "--at", "@700", "dk=90" })));
    EXPECT_TRUE (sameBits (fixture.render ({ "--at", "@700", "dk=90", "--at", "@700", "dk=10" }), fixture.render ({ "--at", "@700", "dk=10" })));
    EXPECT_FALSE (sameBits (rising, fixture.render ({ "--at", "@700", "dk=10" })));

    // --set is what holds before the first block, as a change at frame 0 is.
    EXPECT_TRUE (sameBits (fixture.render ({ "--set", "dk=20", "--set", "algoa=CAN" }), fixture.render ({ "--at", "0", "dk=20", "--at", "@0", "algoa=CAN" })));

    // A file holds the same changes as --at, in any time order, with comments and blank lines.
    const auto lane = fixture.folder.dir.getChildFile ("lane.txt");
    // Covers what the format allows: a comment line, a blank line, a value with a space in it,
    // tabs and runs of blanks, a CRLF ending, leading blanks and lines out of time order. 0.02 s
    // is frame 960 at 48000 Hz.
    lane.replaceWithText ("# a slot switch and a fade\n"
                          "@3000 algob CLEAN CRUSH\n"
                          "\n"
                          "0.02\tdk   25   # frame 960\r\n"
                          "@2000 dk 75\n"
                          "  @2000 blendx 0\n");
    // mix comes from an argument and the rest from the file, yet all land on one time line.
    const auto fromFile = fixture.render ({ "--at", "@100", "mix=80", "--automation", lane.getFullPathName() });
    const auto fromArguments = fixture.render ({ "--at", "@960", "dk=25", "--at", "@100", "mix=80", "--at", "@2000", "dk=75",
                                                 "--at", "@3000", "algob=CLEAN CRUSH", "--at", "@2000", "blendx=0" });
    EXPECT_TRUE (sameBits (fromFile, fromArguments));
    EXPECT_FALSE (sameBits (fromFile, fixture.render ({})));
}

TEST (Renderer, BadSchedulesFailWithOneLineAndNoOutput)
{
    TempFolder folder;
    const auto in = folder.dir.getChildFile ("in.wav");
    writeWav (in, testSignal (2, 1000), 48000.0, 16);
    const auto out = folder.dir.getChildFile ("out.wav");
    const auto inPath = in.getFullPathName(), outPath = out.getFullPathName();

    // Called while the case table is built, so each file exists before the first render starts.
    const auto lane = [&folder] (const char* name, const char* text)
    {
        const auto file = folder.dir.getChildFile (name);
        file.replaceWithText (text);
        return file.getFullPathName();
    };

    struct Case { juce::StringArray args; const char* mentions; };
    // Errors in a file are reported as name:line, and comments and blank lines count as lines: the
    // third line of c.txt is its first with content. The limits are exclusive: with the automatic
    // tail the input's 1000 frames and 60 × 48000 more end at frame 2880999, so @2881000 is just
    // too late.
    const Case cases[] = {
        { { "--at", "0.01", "wet=3", inPath, outPath }, "unknown parameter \"wet\"" },
        { { "--at", "0.01", "dk=101", inPath, outPath }, "outside" },
        { { "--at", "0.01", "algoa=PLATE", inPath, outPath }, "not a number" },
        { { "--at", "0.01", "dk", inPath, outPath }, "ID=VALUE" },
        { { "--at", "-0.01", "dk=3", inPath, outPath }, "not negative" },
        { { "--at", "@-5", "dk=3", inPath, outPath }, "not negative" },
        { { "--at", "soon", "dk=3", inPath, outPath }, "\"soon\"" },
        { { "--at", "@12.5", "dk=3", inPath, outPath }, "sample frame" },
        { { "--at", "@1000", "dk=3", "--tail", "0", inPath, outPath }, "past the end" },  // the input has frames 0 to 999
        { { "--at", "@2881000", "dk=3", inPath, outPath }, "past the end" },             // --tail auto: 60 s at most
        { { "--at", "0.031", "dk=3", "--tail", "0.01", inPath, outPath }, "past the end" }, // frame 1488 of 1000 + 480
        { { "--at", "0.01", inPath, outPath }, "ID=VALUE" },
        { { "--automation", lane ("a.txt", "# fine\n@10 dk 5\n@20 dk\n"), inPath, outPath }, "a.txt:3: expected TIME ID VALUE" },
        { { "--automation", lane ("b.txt", "@10 dk 500\n"), inPath, outPath }, "b.txt:1: value of dk is outside" },
        { { "--automation", lane ("c.txt", "\n\nlater dk 5\n"), inPath, outPath }, "c.txt:3: time must be" },
        { { "--automation", lane ("d.txt", "@10 nope 5\n"), inPath, outPath }, "d.txt:1: unknown parameter" },
        { { "--tail", "0", "--automation", lane ("e.txt", "1 dk 5\n"), inPath, outPath }, "e.txt:1: the time is past the end" },
        { { "--automation", folder.dir.getChildFile ("missing.txt").getFullPathName(), inPath, outPath }, "missing.txt" },
        { { "--at", "0", "dk=3", "--save-preset", folder.dir.getChildFile ("p.QuorvellePreset").getFullPathName() }, "need INPUT and OUTPUT" },
    };

    for (const auto& c : cases)
        expectRefused (c.args, c.mentions, out);

    // The preset case names no output, so its own file has to be checked here.
    EXPECT_FALSE (folder.dir.getChildFile ("p.QuorvellePreset").exists());
}

//==============================================================================
namespace
{
    /** Samples k/128, exact at every depth from 8-bit to float, so that every format of the same
        signal must render the same bits.
    */
    juce::AudioBuffer<float> stepSignal (int channels, int frames)
    {
        juce::AudioBuffer<float> b (channels, frames);
        // The integer k runs from -100 to 100 in steps of 7 on channel 0 and 8 on channel 1,
        // wrapping around; the second half is silent. Frame 0 has k = 40 - 100 = -60, so -0.46875.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                b.setSample (ch, i, i < frames / 2 ? (float) ((i * (7 + ch) + 40) % 201 - 100) / 128.0f : 0.0f);
        return b;
    }

    /** A WAV file's bytes made here rather than by JUCE, so that its header says what a test needs. */
    struct WavFixture
    {
        int formatTag = 1;        // 1 PCM, 3 float
        int bits = 16;
        int channels = 2;
        int rate = 48000;
        int frames = 1000;
        bool extensible = false;
        bool rf64 = false;
        juce::int64 dataSizeField = -1; // what the data chunk claims; -1 for the truth
    };

    juce::MemoryBlock wavBytes (const WavFixture& fixture)
    {
        const auto signal = stepSignal (fixture.channels, fixture.frames);
        const int bytesPerSample = fixture.bits / 8, blockAlign = bytesPerSample * fixture.channels;
        const auto dataBytes = (juce::int64) fixture.frames * blockAlign;

        juce::MemoryOutputStream data;
        for (int i = 0; i < fixture.frames; ++i)
            for (int ch = 0; ch < fixture.channels; ++ch)
            {
                const float x = signal.getSample (ch % signal.getNumChannels(), i);
                // Back to the integer k, which each depth stores in its own scale. For k = -60,
                // 8-bit holds 68 (unsigned, with 128 as zero), 16-bit -15360 and 24-bit -3932160,
                // all of which read back as -0.46875.
                const auto k = (int) std::lround (x * 128.0f);
                if (fixture.formatTag == 3 && fixture.bits == 64)
                    data.writeDouble ((double) x);
                else if (fixture.formatTag == 3)
                    data.writeFloat (x);
                else if (fixture.bits == 8)
                    data.writeByte ((char) (128 + k));
                else if (fixture.bits == 16)
                    data.writeShort ((short) (k * 256));
                else
                    data.write (&(const int&) (k * 65536), 3); // little-endian machines only, as the tests run
            }

        juce::MemoryOutputStream fmt;
        // An extensible header puts a marker here and moves the real format tag to the start of
        // the 16-byte identifier further down.
        fmt.writeShort ((short) (fixture.extensible ? 0xfffe : fixture.formatTag));
        fmt.writeShort ((short) fixture.channels);
        fmt.writeInt (fixture.rate);
        fmt.writeInt (fixture.rate * blockAlign);
        fmt.writeShort ((short) blockAlign);
        fmt.writeShort ((short) fixture.bits);
        if (fixture.extensible)
        {
            // Size of the extension that follows: 2 bytes of valid bits, 4 of speaker mask and 16
            // of identifier.
            fmt.writeShort (22);
            fmt.writeShort ((short) fixture.bits);
            fmt.writeInt (fixture.channels == 1 ? 4 : 3);
            const uint8_t guidTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            fmt.writeShort ((short) fixture.formatTag);
            fmt.write (guidTail, sizeof (guidTail));
        }

        juce::MemoryOutputStream out;
        // The size field is passed apart from the body, so that a header can claim more or less
        // than there is. No pad byte is written, as all bodies built here have an even length.
        const auto chunk = [&out] (const char* id, const juce::MemoryBlock& body, juce::int64 sizeField)
        {
            out.write (id, 4);
            out.writeInt ((int) (juce::uint32) sizeField);
            out.write (body.getData(), body.getSize());
        };
        out.write (fixture.rf64 ? "RF64" : "RIFF", 4);
        // What follows this field: 4 for the WAVE tag and 8 for each chunk header besides the
        // bodies, 4036 for 1000 frames of 16-bit stereo. RF64 puts -1 here and the true 64-bit
        // size into the ds64 chunk, which must come before the others.
        out.writeInt (fixture.rf64 ? -1 : (int) (4 + 8 + fmt.getDataSize() + 8 + data.getDataSize()));
        out.write ("WAVE", 4);
        if (fixture.rf64)
        {
            juce::MemoryOutputStream ds64;
            ds64.writeInt64 (4 + 8 + 28 + 8 + (juce::int64) fmt.getDataSize() + 8 + dataBytes);
            ds64.writeInt64 (dataBytes);
            ds64.writeInt64 (fixture.frames);
            ds64.writeInt (0);
            chunk ("ds64", ds64.getMemoryBlock(), 28);
        }
        chunk ("fmt ", fmt.getMemoryBlock(), (juce::int64) fmt.getDataSize());
        // RF64 marks the 32-bit field as unused. Otherwise any claim from 0 up is written as
        // given, even a wrong one, and only a negative value means the true size.
        chunk ("data", data.getMemoryBlock(), fixture.rf64 ? 0xffffffff : fixture.dataSizeField >= 0 ? fixture.dataSizeField : dataBytes);
        return out.getMemoryBlock();
    }

    /** Writes `b` through one of JUCE's writers: "flac", "aiff", "ogg" or "wav" (32-bit float). */
    void writeWith (const char* format, const juce::File& file, const juce::AudioBuffer<float>& b, double rate, int bits)
    {
        std::unique_ptr<juce::AudioFormat> f;
        if (juce::String (format) == "flac")
            f = std::make_unique<juce::FlacAudioFormat>();
        else if (juce::String (format) == "aiff")
            f = std::make_unique<juce::AiffAudioFormat>();
        else if (juce::String (format) == "ogg")
            f = std::make_unique<juce::OggVorbisAudioFormat>();
        else
            f = std::make_unique<juce::WavAudioFormat>();

        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (f->createWriterFor (stream.get(), rate, (unsigned) b.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr) << format;
        stream.release();
        // A writer that takes floats gets them unconverted; the others go through the integers
        // below.
        if (writer->isFloatingPoint())
        {
            writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
            return;
        }

        // Integers made here, exactly: JUCE's own float conversion scales by 2^31 - 1 and truncates.
        std::vector<std::vector<int>> ints ((size_t) b.getNumChannels(), std::vector<int> ((size_t) b.getNumSamples()));
        std::vector<const int*> channels;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            // Full scale is 2^31, so k/128 becomes k × 2^24 with zero low bits, and a 16-bit or
            // 24-bit writer can drop those without changing the value. A sample of 1.0 would give
            // 2^31, one too many for an int, hence the clamp.
            for (int i = 0; i < b.getNumSamples(); ++i)
                ints[(size_t) ch][(size_t) i] = (int) std::clamp (std::llround ((double) b.getSample (ch, i) * 2147483648.0), -2147483648LL, 2147483647LL);
            channels.push_back (ints[(size_t) ch].data());
        }
        // The writer finds the end of the channel list by its null pointer.
        channels.push_back (nullptr);
        writer->write (channels.data(), b.getNumSamples());
    }

    /** The files in `dir` whose name starts with a dot: the renderer's temporary files. */
    int hiddenFiles (const juce::File& dir)
    {
        int n = 0;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            n += f.getFileName().startsWithChar ('.') ? 1 : 0;
        return n;
    }
}

// Each input is rendered with --tail 0: what it holds is what comes out, the same bits as the
// same samples in a 32-bit float WAV give, or it is refused with one line and no output.
TEST (Renderer, EveryKindOfInputGivesWhatItHoldsOrOneLine)
{
    TempFolder folder;
    const auto out = folder.dir.getChildFile ("out.wav");
    const auto reference = folder.dir.getChildFile ("reference.wav");
    const auto referenceOutput = folder.dir.getChildFile ("reference-out.wav");

    const auto bytes = [&folder] (const char* name, const juce::MemoryBlock& data)
    {
        const auto file = folder.dir.getChildFile (name);
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    };
    const auto withJuce = [&folder] (const char* name, const char* format, int bits)
    {
        const auto file = folder.dir.getChildFile (name);
        writeWith (format, file, stepSignal (2, 1000), 48000.0, bits);
        return file;
    };
    const auto text = folder.dir.getChildFile ("text.wav");
    text.replaceWithText ("RIFF, but not really\n");
    const auto empty = folder.dir.getChildFile ("empty.wav");
    empty.create();
    // 30 bytes reach past the 12-byte file header and the 8-byte chunk header into the middle of
    // the fmt body.
    const auto cutShort = [] (juce::MemoryBlock b) { b.setSize (30); return b; };

    // sameAsFloat wants the reference's exact samples, renders only the right length and two
    // channels, and refused a failure that leaves no output.
    enum Expect { sameAsFloat, renders, refused };
    struct Case { const char* name; juce::File file; Expect expect; const char* mentions; int frames; };
    // The first case's claim of 0xFFFFFFF0 bytes is 1073741820 frames of 4 bytes, yet the 1000
    // that exist are rendered and a note says so. The 768 kHz file only has to render, as the
    // reference runs at 48 kHz; so does Ogg Vorbis, which is lossy.
    const Case cases[] = {
        { "16-bit, header claims 0xFFFFFFF0 bytes", bytes ("lying.wav", wavBytes ({ .dataSizeField = 0xfffffff0 })), sameAsFloat, "fewer than the 1073741820 its header claims", 1000 },
        { "streamed, data size 0", bytes ("streamed0.wav", wavBytes ({ .dataSizeField = 0 })), sameAsFloat, "", 1000 },
        { "streamed, data size 0xFFFFFFFF", bytes ("streamedF.wav", wavBytes ({ .dataSizeField = 0xffffffff })), sameAsFloat, "", 1000 },
        { "8-bit", bytes ("8.wav", wavBytes ({ .bits = 8 })), sameAsFloat, "", 1000 },
        { "24-bit extensible", bytes ("24x.wav", wavBytes ({ .bits = 24, .extensible = true })), sameAsFloat, "", 1000 },
        { "64-bit float", bytes ("f64.wav", wavBytes ({ .formatTag = 3, .bits = 64 })), sameAsFloat, "", 1000 },
        { "64-bit float extensible", bytes ("f64x.wav", wavBytes ({ .formatTag = 3, .bits = 64, .extensible = true })), sameAsFloat, "", 1000 },
        { "RF64, 32-bit float", bytes ("rf64.wav", wavBytes ({ .formatTag = 3, .bits = 32, .rf64 = true })), sameAsFloat, "", 1000 },
        { "768 kHz", bytes ("768k.wav", wavBytes ({ .rate = 768000 })), renders, "", 1000 },
        { "AIFF 24-bit", withJuce ("in.aiff", "aiff", 24), sameAsFloat, "", 1000 },
        { "FLAC 24-bit", withJuce ("in.flac", "flac", 24), sameAsFloat, "", 1000 },
        { "Ogg Vorbis", withJuce ("in.ogg", "ogg", 16), renders, "", 1000 },
        { "0 frames", bytes ("none.wav", wavBytes ({ .frames = 0 })), refused, "holds no audio frames", 0 },
        { "cut inside its header", bytes ("cut.wav", cutShort (wavBytes ({}))), refused, "cannot read audio", 0 },
        { "three channels", bytes ("3ch.wav", wavBytes ({ .channels = 3 })), refused, "has 3 channels", 0 },
        { "4 kHz", bytes ("4k.wav", wavBytes ({ .rate = 4000 })), refused, "unsupported sample rate 4000", 0 },
        { "a text file named .wav", text, refused, "cannot read audio", 0 },
        { "an empty file", empty, refused, "is empty", 0 },
        { "a folder", folder.dir, refused, "is a folder", 0 },
        { "a missing file", folder.dir.getChildFile ("missing.wav"), refused, "not found", 0 },
    };

    // The reference goes through the renderer too, so that the inputs' decoding is the only
    // difference left.
    writeWav (reference, stepSignal (2, 1000), 48000.0, 32);
    ASSERT_EQ (runRenderer ({ "--tail", "0", reference.getFullPathName(), referenceOutput.getFullPathName() }).exitCode, 0);
    double rate = 0.0;
    const auto expected = readWav (referenceOutput, rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removes the last case's output, so that an old file can neither spoil a refusal nor pass
        // for a new render.
        out.deleteFile();
        const juce::StringArray args { "--tail", "0", c.file.getFullPathName(), out.getFullPathName() };

        if (c.expect == refused)
        {
            expectRefused (args, c.mentions, out);
            continue;
        }

        const auto result = runRenderer (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains (c.mentions)) << result.output;
        const auto rendered = readWav (out, rate);
        EXPECT_EQ (rendered.getNumSamples(), c.frames);
        EXPECT_EQ (rendered.getNumChannels(), 2);
        if (c.expect == sameAsFloat)
        {
            EXPECT_TRUE (sameBits (rendered, expected));
        }
    }

    // Counted once after all cases: neither a render nor a refusal may leave a temporary file.
    EXPECT_EQ (hiddenFiles (folder.dir), 0);
}

namespace
{
    /** A tmpfs of `kilobytes` mounted on a fresh folder, read-only if asked; unmounted at the end.
        Empty when this process may not mount (the tests run as root).
    */
    struct SmallDisk
    {
        TempFolder holder;
        juce::File dir = holder.dir.getChildFile ("disk");
        bool mounted = false;

        SmallDisk (int kilobytes, bool readOnly)
        {
            dir.createDirectory();
            const auto options = juce::String (readOnly ? "ro," : "") + "size=" + juce::String (kilobytes) + "k";
            // Only root tries the mount. mounted is true only if the command succeeded, and tests
            // have to check it before using dir, which otherwise is an ordinary folder.
            mounted = ::geteuid() == 0
                      && std::system (("mount -t tmpfs -o " + options + " tmpfs '" + dir.getFullPathName() + "' 2>/dev/null").toRawUTF8()) == 0;
        }

        ~SmallDisk()
        {
            // The destructor's body runs before holder deletes its folder, so the disk is gone
            // from it by then; a failed mount must not be undone.
            if (mounted)
                std::system (("umount '" + dir.getFullPathName() + "'").toRawUTF8());
        }
    };
}

TEST (Renderer, AnOutputThatCannotBeWrittenLeavesNothingBehind)
{
    TempFolder folder;
    const auto in = folder.dir.getChildFile ("in.wav");
    // One second of stereo float takes 384000 bytes, far more than the 65536 of the full disk.
    writeWav (in, testSignal (2, 48000), 48000.0, 32);

    SmallDisk full (64, false), readOnly (64, true);
    if (! full.mounted || ! readOnly.mounted)
        GTEST_SKIP() << "mounting a tmpfs needs root";

    struct Case { juce::File output; const char* mentions; };
    for (const auto& c : { Case { full.dir.getChildFile ("out.wav"), "No space left on device" },
                           Case { full.dir.getChildFile ("out.flac"), "No space left on device" },
                           Case { readOnly.dir.getChildFile ("out.wav"), "cannot write to" } })
    {
        expectRefused ({ "--tail", "0", in.getFullPathName(), c.output.getFullPathName() }, c.mentions, c.output);
        EXPECT_EQ (c.output.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    // An existing output is replaced by a complete new one only.
    const auto existing = folder.dir.getChildFile ("out.wav");
    existing.replaceWithText ("the old one");
    const auto text = folder.dir.getChildFile ("text.wav");
    text.replaceWithText ("not audio");
    // A failing render must leave the old content as it was; the successful one after it replaces
    // the text by a complete file.
    EXPECT_NE (runRenderer ({ text.getFullPathName(), existing.getFullPathName() }).exitCode, 0);
    EXPECT_EQ (existing.loadFileAsString(), "the old one");
    EXPECT_EQ (runRenderer ({ "--tail", "0", in.getFullPathName(), existing.getFullPathName() }).exitCode, 0);
    double rate = 0.0;
    EXPECT_EQ (readWav (existing, rate).getNumSamples(), 48000);
    EXPECT_EQ (hiddenFiles (folder.dir), 0);
}

// 24-bit WAV, AIFF and FLAC of one render carry the same samples; every integer depth is the float
// render rounded half to even and clamped, with the clamps counted.
TEST (Renderer, IntegerFormatsAreTheFloatRenderRoundedAndClamped)
{
    TempFolder folder;
    const auto in = folder.dir.getChildFile ("in.wav");
    auto loud = testSignal (2, 6000);
    loud.applyGain (3.0f); // past full scale, as a float file may be
    writeWav (in, loud, 44100.0, 32);

    // Options are taken by value, since the common arguments are appended to them. printed may be
    // null when the caller does not need the text.
    const auto render = [&] (const char* name, juce::StringArray options, juce::String* printed = nullptr)
    {
        const auto out = folder.dir.getChildFile (name);
        options.addArray ({ "--set", "algoa=ROD", "--tail", "0.3", in.getFullPathName(), out.getFullPathName() });
        const auto result = runRenderer (options);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        if (printed != nullptr)
            *printed = result.output;
        double rate = 0.0;
        return readWav (out, rate);
    };

    const auto floats = render ("float.wav", {});
    const auto quantised = [&floats] (int bits, juce::int64& clamped)
    {
        juce::AudioBuffer<float> q (floats.getNumChannels(), floats.getNumSamples());
        // Steps from zero to full scale: 32768 for 16 bits. The highest integer is one less, so
        // 1.0 itself is clamped to 32767 and counted.
        const double top = std::ldexp (1.0, bits - 1);
        clamped = 0;
        for (int ch = 0; ch < q.getNumChannels(); ++ch)
            for (int i = 0; i < q.getNumSamples(); ++i)
            {
                // nearbyint rounds halves to even in the default rounding mode: 2.5 gives 2 and
                // 3.5 gives 4. Adding 0.0 turns -0.0 into 0.0, without which sameBits would see a
                // difference.
                auto v = std::nearbyint ((double) floats.getSample (ch, i) * top) + 0.0; // an integer 0 has no sign
                if (v < -top || v > top - 1.0)
                    ++clamped;
                // Every integer of up to 24 bits fits a float exactly, so the division by a power
                // of two loses nothing.
                q.setSample (ch, i, (float) (std::clamp (v, -top, top - 1.0) / top));
            }
        return q;
    };

    juce::int64 clamped16 = 0, clamped24 = 0;
    const auto expected16 = quantised (16, clamped16), expected24 = quantised (24, clamped24);
    ASSERT_GT (clamped16, 0) << "the fixture should drive the output past full scale";

    juce::String printed;
    EXPECT_TRUE (sameBits (render ("24.wav", { "--bits", "24" }), expected24));
    // The AIFF and FLAC renders without --bits must give 24 bits as well.
    EXPECT_TRUE (sameBits (render ("24.aif", {}), expected24));
    EXPECT_TRUE (sameBits (render ("24.flac", {}, &printed), expected24));
    EXPECT_TRUE (printed.contains (juce::String (clamped24) + " samples were clamped to the 24-bit range")) << printed;
    EXPECT_TRUE (sameBits (render ("16.wav", { "--bits", "16" }, &printed), expected16));
    EXPECT_TRUE (printed.contains (juce::String (clamped16) + " samples were clamped to the 16-bit range")) << printed;
    EXPECT_TRUE (sameBits (render ("16.aiff", { "--bits", "16" }), expected16));

    // --format names the format whatever the output's name says.
    render ("16.audio", { "--format", "flac", "--bits", "16" });
    // JUCE picks a reader by file extension, so the FLAC data needs a copy with a matching name.
    const auto asFlac = folder.dir.getChildFile ("16.audio.flac");
    ASSERT_TRUE (folder.dir.getChildFile ("16.audio").copyFileTo (asFlac));
    double rate = 0.0;
    EXPECT_TRUE (sameBits (readWav (asFlac, rate), expected16));

    // FLAC's encoder takes no more than 384 kHz: refused before anything is rendered.
    const auto fast = folder.dir.getChildFile ("fast.wav");
    writeWav (fast, testSignal (1, 1000), 768000.0, 16);
    expectRefused ({ fast.getFullPathName(), folder.dir.getChildFile ("fast.flac").getFullPathName() }, "FLAC takes sample rates up to 384000 Hz",
                   folder.dir.getChildFile ("fast.flac"));
}

TEST (Renderer, TheTailRunsUntilTheOutputHasDiedAwayOrItsLimit)
{
    TempFolder folder;
    const auto in = folder.dir.getChildFile ("in.wav");
    const int rate = 8000, inputFrames = 4000;
    writeWav (in, testSignal (2, inputFrames), rate, 32);
    const auto out = folder.dir.getChildFile ("out.wav");

    struct Case { juce::StringArray settings; int minimumFrames; bool limit; };
    // A tail is at least one second here: 4000 + 8000 frames for the first case. In the second the
    // bypass change at 3 s sets the minimum, 24000 + 8000. The noise does not die away and stops
    // at 4000 + 480000.
    const Case cases[] = {
        { { "--set", "algoa=ROD", "--set", "dk=40" }, inputFrames + rate, false },
        { { "--set", "algoa=SILENCE", "--at", "3", "bp=1" }, 3 * rate + rate, false },      // not before the last change
        { { "--set", "algoa=WHITE NOISE", "--set", "algob=WHITE NOISE", "--set", "algoc=WHITE NOISE", "--set", "algod=WHITE NOISE" },
          inputFrames + 60 * rate, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings.joinIntoString (" "));
        auto args = c.settings;
        args.addArray ({ in.getFullPathName(), out.getFullPathName() });
        const auto result = runRenderer (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_EQ (result.output.contains ("the tail reached its limit of 60 s"), c.limit) << result.output;

        double r = 0.0;
        const auto b = readWav (out, r);
        const int n = b.getNumSamples();
        EXPECT_GE (n, c.minimumFrames);
        if (c.limit)
        {
            // The limit gives an exact length and says nothing about the level, so the decay
            // checks are skipped.
            EXPECT_EQ (n, inputFrames + 60 * rate);
            continue;
        }

        // The last second stays 90 dB below the peak; the frame before it does not.
        float peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            peak = std::max (peak, b.getMagnitude (ch, 0, n));
        const auto level = [&b] (int i) { return std::max (std::abs (b.getSample (0, i)), std::abs (b.getSample (1, i))); };
        // 3.16e-5 is 10^(-90/20), the ratio for 90 dB. A frame's level is its louder channel.
        for (int i = n - rate; i < n; ++i)
            ASSERT_LE ((double) level (i), peak * 3.1622776601683795e-05) << i;
        // True only when the render is longer than its minimum. At exactly the minimum, as with n
        // = 12000 in the first case, the sound may have died away earlier and the frame before the
        // last second can already be quiet.
        if (n - rate - 1 >= c.minimumFrames - rate)
        {
            EXPECT_GT ((double) level (n - rate - 1), peak * 3.1622776601683795e-05);
        }
    }

    // A fixed tail is exactly that long.
    ASSERT_EQ (runRenderer ({ "--tail", "0.25", in.getFullPathName(), out.getFullPathName() }).exitCode, 0);
    double r = 0.0;
    EXPECT_EQ (readWav (out, r).getNumSamples(), inputFrames + 2000);
}

TEST (Renderer, ABatchGivesEachFileItsSingleRender)
{
    TempFolder folder;
    const auto dir = folder.dir.getChildFile ("outs");
    dir.createDirectory();
    const auto file = [&folder] (const char* name) { return folder.dir.getChildFile (name); };
    writeWav (file ("a.wav"), testSignal (2, 6000), 44100.0, 24);
    writeWav (file ("b.wav"), testSignal (1, 6000), 48000.0, 16);
    // Too short for the change at frame 5500: 3000 frames and a tail of 0.05 × 48000 = 2400 end at
    // 5400. The other two reach 8205 and 8400.
    writeWav (file ("short.wav"), testSignal (2, 3000), 48000.0, 16);
    file ("text.wav").replaceWithText ("not audio");

    const juce::StringArray options { "--tail", "0.05", "--set", "algoa=CAN", "--at", "@5500", "dk=20" };
    const auto single = [&] (const char* name)
    {
        auto args = options;
        args.addArray ({ file (name).getFullPathName(), file ("single.flac").getFullPathName() });
        EXPECT_EQ (runRenderer (args).exitCode, 0);
        double rate = 0.0;
        return readWav (file ("single.flac"), rate);
    };
    const auto a = single ("a.wav"), b = single ("b.wav");

    for (const char* jobs : { "1", "3" })
    {
        SCOPED_TRACE (jobs);
        // Emptied for each number of jobs, so that files from the first round cannot satisfy the
        // second.
        dir.deleteRecursively();
        dir.createDirectory();
        auto args = options;
        args.addArray ({ "--format", "flac", "--jobs", jobs, "--out-dir", dir.getFullPathName() });
        // The two failing inputs stand between the good ones: a failure must not stop the files
        // after it.
        for (const char* name : { "a.wav", "text.wav", "short.wav", "b.wav" })
            args.add (file (name).getFullPathName());

        const auto result = runRenderer (args);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.output.contains ("text.wav: cannot read audio")) << result.output;
        EXPECT_TRUE (result.output.contains ("short.wav: --at @5500 dk=20: the time is past the end")) << result.output;
        EXPECT_TRUE (result.output.trim().endsWith ("Rendered 2 of 4 files, 2 failed")) << result.output;

        double rate = 0.0;
        EXPECT_TRUE (sameBits (readWav (dir.getChildFile ("a.flac"), rate), a));
        EXPECT_TRUE (sameBits (readWav (dir.getChildFile ("b.flac"), rate), b));
        // Only the two good outputs, with no temporary file and nothing for the failed inputs.
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    }
}

namespace
{
    /** Starts the renderer with standard error on `stderrFd` and standard output discarded. */
    pid_t startRenderer (const juce::StringArray& args, int stderrFd)
    {
        // Owns the text that argv points into. All strings are added before the first pointer is
        // taken, as a growing vector would move them.
        std::vector<std::string> strings { QUORVELLE_RENDER_PATH };
        for (const auto& a : args)
            strings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        // execv needs a null pointer at the end of the list.
        argv.push_back (nullptr);

        // Everything that allocates is done by now: between fork and execv the child makes only
        // system calls, as a lock held by another thread at the fork would never be freed in it.
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            // The child ends with _exit (127) if execv returns, which it does only on failure;
            // otherwise it would go on running the tests as a second process.
            const int devNull = ::open ("/dev/null", O_WRONLY);
            ::dup2 (devNull, STDOUT_FILENO);
            ::dup2 (stderrFd, STDERR_FILENO);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
        return pid;
    }

    int waitForExit (pid_t pid)
    {
        int status = 0;
        ::waitpid (pid, &status, 0);
        // The raw wait status, not the exit code: 0 means a normal exit with code 0, anything else
        // needs the W macros.
        return status;
    }

    /** A render of several seconds, long enough to show progress and to be interrupted. */
    juce::StringArray longRender (const juce::File& output)
    {
        return { "--demo", "--rate", "768000", "--tail", "25", "--bits", "16", output.getFullPathName() };
    }
}

TEST (Renderer, AnInterruptedRenderRemovesItsTemporaryFile)
{
    for (int signalNumber : { SIGINT, SIGTERM })
    {
        TempFolder folder;
        const pid_t pid = startRenderer (longRender (folder.dir.getChildFile ("out.wav")), STDERR_FILENO);
        // Waits up to 5 s for the temporary file, so that the signal hits a render under way and
        // not one still starting.
        for (int i = 0; i < 500 && hiddenFiles (folder.dir) == 0; ++i)
            juce::Thread::sleep (10);
        EXPECT_EQ (hiddenFiles (folder.dir), 1);

        ::kill (pid, signalNumber);
        const int status = waitForExit (pid);
        // The process must die from the signal itself; cleaning up and then exiting with a code of
        // its own would fail here.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << status;
        EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (Renderer, ShowsProgressOnATerminalOnly)
{
    TempFolder folder;

    const auto renderOnTerminal = [&folder] (const char* name, juce::StringArray extra)
    {
        // The renderer gets the slave end as standard error and sees a terminal; the test reads
        // the master end.
        int master = -1, slave = -1;
        EXPECT_EQ (::openpty (&master, &slave, nullptr, nullptr, nullptr), 0);
        extra.addArray (longRender (folder.dir.getChildFile (name)));
        const pid_t pid = startRenderer (extra, slave);
        ::close (slave);

        std::string seen;
        char chunk[4096];
        // Ends when no slave end is open any more, which is why the test closes its own copy
        // before reading. Reading comes before waiting, or the renderer could block on a full
        // terminal buffer while the test waits for it.
        for (ssize_t n; (n = ::read (master, chunk, sizeof (chunk))) > 0;)
            seen.append (chunk, (size_t) n);
        ::close (master);
        EXPECT_EQ (waitForExit (pid), 0) << seen;
        return seen;
    };

    const auto shown = renderOnTerminal ("shown.wav", {});
    EXPECT_NE (shown.find ('\r'), std::string::npos) << shown;
    EXPECT_NE (shown.find ("% "), std::string::npos) << shown;
    EXPECT_NE (shown.find ("x real time"), std::string::npos) << shown;
    EXPECT_NE (shown.find (" left"), std::string::npos) << shown;

    // Standard output is discarded, so this checks that nothing at all goes to standard error.
    EXPECT_EQ (renderOnTerminal ("quiet.wav", { "--quiet" }), "");
    EXPECT_EQ (folder.dir.getChildFile ("shown.wav").loadFileAsString().hashCode64(),
               folder.dir.getChildFile ("quiet.wav").loadFileAsString().hashCode64());
}
