// Hours of use compressed: random factory presets, random automation of every parameter, random
// block sizes, sample-rate changes and an input that keeps changing character. The output must stay
// finite, free of subnormals and within the bound below.
//
// The test suite renders one minute of audio. QUORVELLE_SOAK_SECONDS sets another length (3600 for
// an hour) and QUORVELLE_SOAK_SEED another random sequence.

#include "presets/PresetLibrary.h"
#include "processor/AfxProcessor.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
    /** The largest output magnitude accepted for input within full scale: 60 dB above it. An hour
        of random settings peaked at 76 (level at +12 dB, the resonant low-pass, shimmer
        feedback); a slot that runs away reaches 10^4 before the engine restarts it.
    */
    constexpr float outputBound = 1000.0f;

    double environmentNumber (const char* name, double fallback)
    {
        const char* text = std::getenv (name);
        return text != nullptr && *text != 0 ? std::atof (text) : fallback;
    }

    /** Test input that changes character every few seconds: noise, tones, clicks, a DC step and
        silence, at levels up to full scale.
    */
    class ChangingInput
    {
    public:
        explicit ChangingInput (juce::Random& r) : random (r) {}

        void fill (juce::AudioBuffer<float>& buffer, int numSamples, double rate)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                if (--remaining <= 0)
                    startSegment (rate);

                phase += increment;
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, sample (ch));
            }
        }

    private:
        enum Kind { noise, tone, clicks, dc, silence, numKinds };

        void startSegment (double rate)
        {
            kind = (Kind) random.nextInt (numKinds);
            level = std::pow (10.0f, -3.0f * random.nextFloat()); // 0 to -60 dBFS
            increment = 2.0 * juce::MathConstants<double>::pi * (20.0 + 15000.0 * random.nextDouble()) / rate;
            remaining = (int) (rate * (0.2 + 3.0 * random.nextDouble()));
        }

        float sample (int channel)
        {
            switch (kind)
            {
                case noise:  return level * (2.0f * random.nextFloat() - 1.0f);
                case tone:   return level * (float) std::sin (phase + channel);
                case clicks: return random.nextInt (2000) == 0 ? level : 0.0f;
                case dc:     return channel == 0 ? level : -level;
                default:     return 0.0f;
            }
        }

        juce::Random& random;
        Kind kind = silence;
        float level = 0.0f;
        double phase = 0.0, increment = 0.0;
        int remaining = 0;
    };
}

TEST (Soak, RandomPresetsAutomationBlockSizesAndRatesKeepTheOutputFiniteAndBounded)
{
    const double seconds = environmentNumber ("QUORVELLE_SOAK_SECONDS", 60.0);
    const auto seed = (juce::int64) environmentNumber ("QUORVELLE_SOAK_SEED", 1.0);
    juce::Random random (seed);

    const auto presets = juce::File (QUORVELLE_PRESET_SOURCE)
                             .findChildFiles (juce::File::findFiles, true, juce::String ("*") + PresetLibrary::fileExtension);
    ASSERT_EQ (presets.size(), 44);

    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    constexpr int largestBlock = 4096;

    AfxProcessor processor;
    double rate = 48000.0;
    processor.setPlayConfigDetails (2, 2, rate, largestBlock);
    processor.prepareToPlay (rate, largestBlock);

    const auto& parameters = processor.getParameters();
    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;
    ChangingInput input (random);

    double audioSeconds = 0.0, nextPreset = 0.0, nextRate = 20.0;
    float peak = 0.0f;
    int64_t nonFinite = 0, subnormal = 0;
    int presetLoads = 0, rateChanges = 0, automationChanges = 0;

    while (audioSeconds < seconds)
    {
        if (audioSeconds >= nextPreset)
        {
            EXPECT_TRUE (PresetFile::load (processor, presets[random.nextInt (presets.size())]).wasOk());
            ++presetLoads;
            nextPreset += 2.0 + 8.0 * random.nextDouble();
        }

        if (audioSeconds >= nextRate)
        {
            // Hosts re-prepare with or without releasing first.
            if (random.nextBool())
                processor.releaseResources();
            rate = rates[random.nextInt (juce::numElementsInArray (rates))];
            processor.setPlayConfigDetails (2, 2, rate, largestBlock);
            processor.prepareToPlay (rate, largestBlock);
            ++rateChanges;
            nextRate += 10.0 + 30.0 * random.nextDouble();
        }

        if (random.nextInt (4) == 0)
        {
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            ++automationChanges;
        }

        // Small blocks as often as large ones.
        const int n = random.nextBool() ? 1 + random.nextInt (64) : 1 + random.nextInt (largestBlock);
        input.fill (buffer, n, rate);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        processor.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = block.getSample (ch, i);
                nonFinite += std::isfinite (x) ? 0 : 1;
                subnormal += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
                peak = std::max (peak, std::abs (x));
            }

        audioSeconds += n / rate;
    }

    RecordProperty ("peak", juce::String (peak).toStdString());
    RecordProperty ("presetLoads", presetLoads);
    RecordProperty ("rateChanges", rateChanges);
    RecordProperty ("automationChanges", automationChanges);

    EXPECT_EQ (nonFinite, 0);
    EXPECT_EQ (subnormal, 0);
    EXPECT_LE (peak, outputBound) << "seed " << seed;
}
