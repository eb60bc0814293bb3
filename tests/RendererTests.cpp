#include "ProcessorHarness.h"
#include "RendererProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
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
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) b.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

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
        juce::AudioBuffer<float> out (input.getNumChannels(), total);
        out.clear();
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            out.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

        juce::MidiBuffer midi;
        for (int pos = 0; pos < total; pos += block)
        {
            const int n = std::min (block, total - pos);
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), pos, n);
            p.processBlock (view, midi);
        }
        return out;
    }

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
        out.deleteFile();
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
        const int tail = (int) std::lround (0.1 * c.rate);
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

    struct Case { juce::StringArray args; const char* mentions; };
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

    for (const auto& c : cases)
    {
        const auto result = runRenderer (c.args);
        EXPECT_NE (result.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (result.output.contains (c.mentions)) << result.output;
        EXPECT_EQ (result.output.trim().indexOf ("\n"), -1) << result.output;
        EXPECT_FALSE (out.exists());
    }

    // An unwritable folder gets no partial file either.
    const auto locked = folder.dir.getChildFile ("locked");
    locked.createDirectory();
    locked.setReadOnly (true, false);
    const auto result = runRenderer ({ inPath, locked.getChildFile ("out.wav").getFullPathName() });
    if (::geteuid() != 0) // root ignores folder permissions
    {
        EXPECT_NE (result.exitCode, 0);
        EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFiles), 0);
    }
    locked.setReadOnly (false, false);
}
