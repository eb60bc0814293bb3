// docs/algorithms.md tells users how long each algorithm rings: its table must be what this build
// renders. Each algorithm's decay times are measured here as tools/algorithmdocs/algorithm_docs.py
// measures them for the page, from the renderer's response to the same burst, and must agree with
// the table within 1 %.

#include "RendererProcess.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>
#include <regex>

namespace
{
    constexpr int rate = 48000, leadFrames = rate / 10, burstFrames = 48, tailSeconds = 120, limitSeconds = 60;
    constexpr int decays[] = { 0, 50, 100 };

    const char* const algorithms[] = { "CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2", "SHIMUP1", "SHIMUP2",
                                       "SHIMDOWN", "CLEAN CRUSH", "WHITE NOISE", "SILENCE" };
    constexpr int firstSimpleSource = 9; // CLEAN CRUSH, WHITE NOISE and SILENCE do not decay

    /** The table's three cells (DECAY 0, 50, 100) for `name`; empty if it has no row. */
    std::vector<std::string> tableRow (const std::string& name)
    {
        const auto page = juce::File (QUORVELLE_DOCS_DIR "/algorithms.md").loadFileAsString().toStdString();
        std::smatch match;
        if (! std::regex_search (page, match, std::regex ("\n\\| " + name + " \\| [^|]* \\| ([^|]*) \\| ([^|]*) \\| ([^|]*) \\|")))
            return {};
        return { match[1], match[2], match[3] };
    }

    /** The renderer's response to the burst from the burst on, as energy per frame (left² + right²). */
    std::vector<double> renderedEnergy (int algorithm, int decay, const juce::File& folder)
    {
        const auto input = folder.getChildFile ("burst.wav"), output = folder.getChildFile ("response.wav");
        {
            juce::AudioBuffer<float> burst (2, leadFrames + burstFrames);
            burst.clear();
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (burst.getWritePointer (channel, leadFrames), 0.5f, burstFrames);

            input.deleteFile();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (input.createOutputStream().release(), rate, 2, 32, {}, 0));
            writer->writeFromAudioSampleBuffer (burst, 0, burst.getNumSamples());
        }

        juce::StringArray args { "--set", "mix=100", "--set", "dk=" + juce::String (decay) };
        for (const auto* slot : { "a", "b", "c", "d" })
            args.addArray ({ "--set", juce::String ("algo") + slot + "=" + juce::String (algorithm) });
        args.addArray ({ "--tail", juce::String (tailSeconds), input.getFullPathName(), output.getFullPathName() });
        const auto run = runRenderer (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (output.createInputStream().release(), true));
        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> response ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&response, 0, response.getNumSamples(), 0, true, true);

        std::vector<double> energy;
        for (int i = leadFrames; i < response.getNumSamples(); ++i)
        {
            const auto left = (double) response.getSample (0, i), right = (double) response.getSample (1, i);
            energy.push_back (left * left + right * right);
        }
        return energy;
    }

    /** Seconds to fall by 60 dB, extrapolated from the energy decay curve's fall from -5 to -35 dB;
        none where it is not down by 35 dB within 60 s.
    */
    std::optional<double> decayTime (const std::vector<double>& energy)
    {
        std::vector<double> remaining (energy.size() + 1, 0.0);
        for (size_t i = energy.size(); i-- > 0;)
            remaining[i] = remaining[i + 1] + energy[i];

        const auto firstBelow = [&] (double dB) -> std::optional<size_t>
        {
            for (size_t i = 0; i < energy.size(); ++i)
                if (10.0 * std::log10 (remaining[i] / remaining[0]) <= dB)
                    return i;
            return std::nullopt;
        };

        const auto t5 = firstBelow (-5.0), t35 = firstBelow (-35.0);
        if (remaining[0] <= 0.0 || ! t5 || ! t35 || *t35 >= (size_t) (limitSeconds * rate))
            return std::nullopt;
        return 2.0 * (double) (*t35 - *t5) / rate;
    }

    class AlgorithmDocs : public ::testing::TestWithParam<int> {};
}

TEST_P (AlgorithmDocs, DecayTimeTableIsWhatTheBuildRenders)
{
    const auto algorithm = GetParam();
    const auto row = tableRow (algorithms[algorithm]);
    ASSERT_EQ (row.size(), 3u) << "no row for " << algorithms[algorithm] << " in docs/algorithms.md";

    if (algorithm >= firstSimpleSource)
    {
        EXPECT_EQ (row, (std::vector<std::string> { "n/a", "n/a", "n/a" }));
        return;
    }

    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());

    for (size_t i = 0; i < std::size (decays); ++i)
    {
        SCOPED_TRACE ("DECAY " + std::to_string (decays[i]));
        const auto measured = decayTime (renderedEnergy (algorithm, decays[i], folder));

        if (row[i] == "> 60 s")
        {
            EXPECT_FALSE (measured.has_value()) << "the build decays in " << *measured << " s";
            continue;
        }

        ASSERT_TRUE (measured.has_value()) << "the table says " << row[i] << ", the build does not decay within 60 s";
        const auto documented = std::stod (row[i]);
        EXPECT_NEAR (*measured, documented, 0.01 * documented) << "the table says " << row[i];
    }

    folder.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Algorithms, AlgorithmDocs, ::testing::Range (0, 12),
                          [] (const auto& info)
                          {
                              return juce::String (algorithms[info.param]).removeCharacters (" ").toStdString();
                          });
