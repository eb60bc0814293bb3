#pragma once

// What the hosting tests compare the hosted plug-ins with: an input, the processor's output for it
// rendered in-process by quorvelle-render (QUORVELLE_RENDER_PATH), settings and schedules of
// changes as the renderer and a host take them.

#include "../RendererProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace HostedReference
{
    inline constexpr double sampleRate = 48000.0;
    inline constexpr int blockSize = 512;

    //==============================================================================
    /** A setting as each host takes it (VST3 parses the plug-in's own text forms, LV2 plain numbers
        and labels) and shows it once the plug-in holds it.
    */
    struct Setting
    {
        const char* name;
        const char* vst3Text;
        const char* lv2Text;
        const char* renderArgument;
        const char* vst3Shown;
        const char* lv2Shown;
    };

    // Values whose plain numbers survive both hosts' normalisation exactly. The high-pass lands on
    // the parameter's 0.1 Hz steps.
    inline const Setting customSettings[] = {
        { "DECAY", "75", "75", "dk=75", "75.0", "75" },
        { "X-MIX", "75", "75", "mix=75", "75.0", "75" },
        { "WARP", "75", "75", "srr=75", "75.0", "75" },
        { "X", "25", "25", "blendx=25", "25.0", "25" },
        { "Y", "75", "75", "blendy=75", "75.0", "75" },
        { "LPF", "5015", "5015", "lpf=5015", "5.01 kHz", "5015" },
        { "HPF", "1268.75", "1268.75", "hpf=1268.75", "1.27 kHz", "1268.8" },
        { "LEVEL", "0.00 dB", "1", "vol=1", "0.00 dB", "1" },
        { "ALGORITHM A", "ROD", "ROD", "algoa=ROD", "ROD", "ROD" },
        { "ALGORITHM B", "WHITE NOISE", "WHITE NOISE", "algob=WHITE NOISE", "WHITE NOISE", "WHITE NOISE" },
        { "ALGORITHM C", "CLEAN CRUSH", "CLEAN CRUSH", "algoc=CLEAN CRUSH", "CLEAN CRUSH", "CLEAN CRUSH" },
        { "ALGORITHM D", "CAN", "CAN", "algod=CAN", "CAN", "CAN" },
        { "MIX LOCK", "On", "On", "mixlock=1", "On", "On" },
    };

    inline juce::StringArray renderArguments()
    {
        juce::StringArray arguments;

        for (const auto& setting : customSettings)
            arguments.addArray ({ "--set", setting.renderArgument });

        return arguments;
    }

    //==============================================================================
    /** A second and a half of stereo input: decaying noise bursts over a low tone, then silence. */
    inline juce::AudioBuffer<float> testInput()
    {
        juce::AudioBuffer<float> input (2, 72000);
        juce::Random random (1234);

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const float burst = i < 48000 ? std::exp (-(float) (i % 12000) / 1500.0f) : 0.0f;
            const float tone = i < 48000 ? 0.2f * std::sin (0.01f * (float) i) : 0.0f;
            input.setSample (0, i, tone + 0.5f * burst * (random.nextFloat() * 2.0f - 1.0f));
            input.setSample (1, i, -tone + 0.5f * burst * (random.nextFloat() * 2.0f - 1.0f));
        }

        return input;
    }

    /** What the processor produces in-process for the same input, settings and block size. */
    inline juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, const juce::StringArray& settings)
    {
        juce::TemporaryFile inputFile (".wav"), outputFile (".wav");
        juce::AudioBuffer<float> result;

        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::OutputStream> stream (inputFile.getFile().createOutputStream().release());
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
            if (writer == nullptr)
                return result;

            stream.release();
            writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples());
        }

        auto command = commandFor (QUORVELLE_RENDER_PATH);
        command.addArray ({ "--tail", "0", "--block", juce::String (blockSize) });
        command.addArray (settings);
        command.addArray ({ inputFile.getFile().getFullPathName(), outputFile.getFile().getFullPathName() });

        juce::ChildProcess renderer;
        if (! renderer.start (command))
            return result;

        const auto output = renderer.readAllProcessOutput();
        renderer.waitForProcessToFinish (120000);
        EXPECT_EQ (renderer.getExitCode(), 0u) << output;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        if (std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (outputFile.getFile()) })
        {
            result.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&result, 0, result.getNumSamples(), 0, true, true);
        }

        return result;
    }

    inline void expectBitIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
    {
        ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

        for (int channel = 0; channel < actual.getNumChannels(); ++channel)
            for (int i = 0; i < actual.getNumSamples(); ++i)
                if (std::memcmp (actual.getReadPointer (channel) + i, expected.getReadPointer (channel) + i, sizeof (float)) != 0)
                    FAIL() << "first difference on channel " << channel << " at sample " << i << ": "
                           << actual.getSample (channel, i) << " through the host, " << expected.getSample (channel, i) << " in-process";
    }

    //==============================================================================
    /** A parameter change of a schedule: TIME as quorvelle-render takes it ("0.25" seconds or
        "@12000"), or empty for a value set before the first block; the parameter's id; its value
        as the renderer takes it.
    */
    struct Move
    {
        const char* time;
        const char* id;
        const char* value;
    };

    struct Schedule
    {
        const char* name;
        std::vector<Move> moves;
        bool fromFile = false; // given to the renderer as an --automation file, else as --at
    };

    inline const std::vector<Schedule> schedules {
        { "DECAY fade", { { "", "algoa", "ROD" }, { "", "blendx", "0" }, { "", "blendy", "100" }, { "", "mix", "100" }, { "", "dk", "100" },
                          { "0.25", "dk", "80" }, { "@15000", "dk", "60" }, { "@18123", "dk", "40" }, { "0.5", "dk", "20" },
                          { "@27000", "dk", "0" }, { "@27000", "dk", "5" } }, true },
        { "X/Y and LPF", { { "@8000", "blendx", "0" }, { "@8000", "blendy", "100" }, { "@16385", "lpf", "900" },
                           { "0.5", "blendx", "100" }, { "@30000", "blendy", "0" }, { "@40001", "lpf", "15000" } } },
        { "slot switches", { { "@10000", "algoa", "CAN" }, { "@20500", "algob", "REVERDOX" }, { "@20500", "algoc", "CELL" },
                             { "@21200", "algod", "WHITE NOISE" } } }, // the last during the fade of the one before
        { "bypass", { { "@12000", "bp", "1" }, { "@20000", "bp", "0" }, { "@30000", "bp", "1" }, { "@30600", "bp", "0" } } },
        // The host's bypass switch is BYPASS, with its ramp and the engine running on: switched at
        // the same frames, the same bits. The last bypass over the silent end, where a stopped
        // engine would bring back an old tail.
        { "the host's bypass", { { "@12000", "host bypass", "1" }, { "@20000", "host bypass", "0" }, { "@30000", "host bypass", "1" },
                                 { "@30600", "host bypass", "0" }, { "@46000", "host bypass", "1" }, { "@66000", "host bypass", "0" } } },
        // BYPASS (from the editor, a preset or a lane) and the host's switch together: the last change wins.
        { "BYPASS and the host's bypass", { { "@6000", "bp", "1" }, { "@16000", "host bypass", "1" }, { "@24000", "host bypass", "0" },
                                            { "@36000", "bp", "1" }, { "@44000", "bp", "0" }, { "@52000", "host bypass", "1" },
                                            { "@60000", "bp", "0" } } },
        // MIX LOCK switched on, then a preset loaded at one frame: every sounding value but X-MIX.
        { "MIX LOCK and a preset load", { { "", "mix", "80" }, { "@6000", "mixlock", "1" },
                                          { "@20000", "algoa", "ROD" }, { "@20000", "algob", "CELL" }, { "@20000", "algoc", "SHIMUP1" },
                                          { "@20000", "algod", "SILENCE" }, { "@20000", "dk", "70" }, { "@20000", "lpf", "6000" },
                                          { "@20000", "hpf", "120" }, { "@20000", "srr", "85" }, { "@20000", "blendx", "30" },
                                          { "@20000", "blendy", "60" }, { "@20000", "bp", "0" } } },
    };

    /** A move of the host's own bypass switch (the renderer takes it as BYPASS). */
    inline constexpr const char* hostBypass = "host bypass";

    inline const std::map<juce::String, const char*> hostNames {
        { "bp", "BYPASS" }, { "dk", "DECAY" }, { "mix", "X-MIX" }, { "lpf", "LPF" }, { "hpf", "HPF" }, { "srr", "WARP" },
        { "blendx", "X" }, { "blendy", "Y" }, { "algoa", "ALGORITHM A" }, { "algob", "ALGORITHM B" }, { "algoc", "ALGORITHM C" },
        { "algod", "ALGORITHM D" }, { "mixlock", "MIX LOCK" },
    };

    inline juce::int64 frameOf (const juce::String& time)
    {
        return time.startsWithChar ('@') ? time.substring (1).getLargeIntValue() : (juce::int64) std::llround (time.getDoubleValue() * sampleRate);
    }

    /** The schedule as quorvelle-render's arguments; a file schedule is written to `file`. */
    inline juce::StringArray renderArguments (const Schedule& schedule, const juce::File& file)
    {
        juce::StringArray arguments, lines;

        for (const auto& move : schedule.moves)
        {
            const auto setting = juce::String (juce::String (move.id) == hostBypass ? "bp" : move.id) + "=" + move.value;
            if (*move.time == 0)
                arguments.addArray ({ "--set", setting });
            else if (schedule.fromFile)
                lines.add (juce::String (move.time) + " " + move.id + " " + move.value);
            else
                arguments.addArray ({ "--at", move.time, setting });
        }

        if (schedule.fromFile)
        {
            file.replaceWithText ("# " + juce::String (schedule.name) + "\n" + lines.joinIntoString ("\n") + "\n");
            arguments.addArray ({ "--automation", file.getFullPathName() });
        }

        return arguments;
    }
}
