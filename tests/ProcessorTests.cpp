/*
 * Runs AfxProcessor instances on constant samples or seeded noise and checks how algorithm
 * switches, bypass, blend weights, reset and repeated preparation behave. Audio checks are mostly
 * exact: two instances get the same input and parameters, differ in one action, and must then give
 * equal floats. A switch passes through a fade-out, one swap that enters state 0, and a fade-in of
 * about 1000 samples. A fresh processor starts with a swap and a fade-in, so tests that need
 * settled behaviour call runUntilSteady or render a few thousand frames first.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** Counts swaps (entries into the fade-in state) over n samples. */
    int countSwaps (ProcessorHarness& h, int n)
    {
        int swaps = 0;
        // Seeded with the state at the call, so a fade-in already under way is not counted: only a
        // step from a nonzero state to 0 is. States nonzero, 0, 0, nonzero, 0 give 2.
        int previous = h.processor.getSwitchState();
        h.runSingleSamples (n, 0.1f, 0.1f, [&] (float, float)
        {
            const int state = h.processor.getSwitchState();
            swaps += state == 0 && previous != 0 ? 1 : 0;
            previous = state;
        });
        return swaps;
    }

    bool allSlotBuffersZero (const AfxEngine& e)
    {
        for (auto& slot : e.slotMemories)
            for (uint32_t i = 0; i < slot.bufferSize; ++i)
                if (slot.buffer[i] != 0.0f)
                    return false;
        return true;
    }

    /** n samples of bursts of noise (seeded) through the processor in blocks of 512; the output,
        left and right interleaved.
    */
    std::vector<float> renderNoiseBursts (AfxProcessor& p, int n, uint32_t seed)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // Works in whole blocks only, so n is rounded up: 20000 asks for 40 blocks, 20480 frames,
        // and returns 40960 floats. Comparisons stay fair because both sides use the same n.
        for (int start = 0; start < n; start += buffer.getNumSamples())
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    // Advances for every sample, also in the silent stretches, and wraps modulo
                    // 2^32, so the noise depends only on the seed and the position.
                    seed = seed * 1664525u + 1013904223u;
                    // 3000 frames of noise, then 6000 of silence: frames 0 to 2999 sound, 3000 to
                    // 8999 are zero, 9000 starts the next burst. The silence lets delayed sound
                    // show by itself. The factor keeps the noise within about 0.43 of zero.
                    const bool on = ((start + i) / 3000) % 3 == 0;
                    buffer.setSample (ch, i, on ? (float) (int32_t) seed * 2.0e-10f : 0.0f);
                }

            p.processBlock (buffer, midi);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    out.push_back (buffer.getSample (ch, i));
        }

        return out;
    }
}

TEST (Processor, FreshProcessorSwapsOnTheFirstSampleAndFadesIn)
{
    ProcessorHarness h;
    // The selected algorithm becomes current only at a swap: before any sample slot 0 holds 3,
    // after the first one it holds 4.
    EXPECT_EQ (h.processor.currentAlgorithm[0], 3);

    h.run (1);
    EXPECT_EQ (h.processor.getSwitchState(), 0);
    EXPECT_EQ (h.processor.getSwitchFade(), 0.0f);
    EXPECT_EQ (h.processor.currentAlgorithm[0], 4);
    EXPECT_EQ (h.processor.currentAlgorithm[3], 9);

    const int samples = 1 + h.runUntilSteady();
    EXPECT_GE (samples, 1001);
    EXPECT_LE (samples, 1004);
    EXPECT_EQ (h.processor.getSwitchFade(), 1.0f);
    EXPECT_EQ (h.processor.getBypassRamp(), 1.0f);
}

TEST (Processor, ResetSoundsExactlyLikeAFreshInstance)
{
    // Every algorithm once in slot A (and in the other slots), along both paths, with the clock
    // slowed and the filters set, so that every piece of carried state shows.
    for (int k = 0; k < 12; ++k)
    {
        // The offsets 3, 6 and 9 keep the four slots different and take every algorithm along both
        // paths. Algorithm 0 sits in slot A at k = 0 and C at k = 6 on the fast path, in D at k =
        // 3 and B at k = 9 on the literal one.
        const auto path = k % 2 == 0 ? AfxProcessor::ProcessingPath::fast : AfxProcessor::ProcessingPath::literal;
        const auto configure = [&] (ProcessorHarness& h)
        {
            h.processor.setProcessingPath (path);
            h.set ("algoa", (float) k);
            h.set ("algob", (float) ((k + 3) % 12));
            h.set ("algoc", (float) ((k + 6) % 12));
            h.set ("algod", (float) ((k + 9) % 12));
            h.set ("dk", 90.0f);
            h.set ("srr", 60.0f);
            h.set ("lpf", 3000.0f);
            h.set ("blendx", 30.0f);
        };

        ProcessorHarness used;
        configure (used);
        renderNoiseBursts (used.processor, 20000, 1);
        // The settings are not applied again after this, so the test also needs reset() to keep
        // parameters and the processing path.
        used.processor.reset();

        ProcessorHarness fresh;
        configure (fresh);

        ASSERT_EQ (renderNoiseBursts (used.processor, 12000, 2), renderNoiseBursts (fresh.processor, 12000, 2)) << "case " << k;
    }
}

TEST (Processor, PreparingAgainKeepsWhatResetForgets)
{
    ProcessorHarness h;
    h.runUntilSteady();
    renderNoiseBursts (h.processor, 4000, 3);

    h.processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (h.processor.getSwitchFade(), 1.0f);
    EXPECT_EQ (h.processor.getBypassRamp(), 1.0f);
    EXPECT_GT (h.processor.level, 0.0f);

    // Unlike preparing, this returns the processor to its starting state: ramps at 0 and a switch
    // pending, so the next sample swaps and fades in again.
    h.processor.reset();
    EXPECT_EQ (h.processor.getSwitchFade(), 0.0f);
    EXPECT_EQ (h.processor.getBypassRamp(), 0.0f);
    EXPECT_EQ (h.processor.level, 0.0f);
    EXPECT_TRUE (h.processor.isSwitchPending());
    EXPECT_TRUE (allSlotBuffersZero (h.processor.getEngine()));
}

TEST (Processor, PreparingAgainAtTheSameRateChangesNotASample)
{
    // Hosts prepare again when the block size changes, the standalone shell when its device
    // restarts: in steady state, and halfway through an algorithm change's fade-out.
    for (bool midChange : { false, true })
    {
        ProcessorHarness prepared, left;
        std::vector<float> out[2];
        juce::AudioBuffer<float> buffer (2, 256);
        juce::Random random (7);

        for (int block = 0; block < 40; ++block)
        {
            // Block 18 starts at sample 4608, well after the first fade-in. Two blocks later, 512
            // samples into a fade-out of about 1000, one processor is prepared again.
            if (midChange && block == 18)
                for (auto* h : { &prepared, &left })
                    h->set ("algob", 1.0f);

            if (block == 20)
                prepared.processor.prepareToPlay (48000.0, 128);

            // One seed per block, drawn once for both: processing overwrites the shared buffer, so
            // each processor has to get the noise generated afresh.
            const auto input = random.nextInt();

            for (auto* h : { &prepared, &left })
            {
                juce::Random noise (input);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, noise.nextFloat() - 0.5f);

                h->processor.processBlock (buffer, h->midi);
                auto& o = out[h == &left];
                o.insert (o.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
                o.insert (o.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + buffer.getNumSamples());
            }
        }

        EXPECT_EQ (out[0], out[1]) << (midChange ? "during a change" : "steady");
    }
}

TEST (Processor, PreparingAtAnotherRateLaysEveryAlgorithmOutForItBeforeItsNextTick)
{
    ProcessorHarness h;
    h.runUntilSteady();
    renderNoiseBursts (h.processor, 4000, 3);

    // Each algorithm's need grows with the rate; its column-0 instance was measured at the new one.
    const auto& engine = h.processor.getEngine();
    for (double rate : { 96000.0, 44100.0 })
    {
        h.processor.prepareToPlay (rate, 512);

        for (int letter = 0; letter < 4; ++letter)
        {
            // Read straight after prepareToPlay, with no sample in between: the instance in each
            // slot must already have the size of its new rate.
            const int k = h.processor.currentAlgorithm[letter];
            EXPECT_EQ (engine.algorithm (k, AfxEngine::slotIndexOfLetter[letter])->getMemoryFrames(),
                       engine.algorithm (k, 0)->getMemoryFrames())
                << "slot " << letter << " at " << rate;
        }

        renderNoiseBursts (h.processor, 4000, 4);
    }
}

TEST (Processor, AlgorithmChangeFadesOutSwapsOnceClearsAndFadesIn)
{
    ProcessorHarness h;
    h.runUntilSteady();
    h.run (2000, 0.5f, -0.5f);
    EXPECT_FALSE (allSlotBuffersZero (h.processor.getEngine()));

    h.set ("algoc", 1.0f);
    EXPECT_EQ (h.processor.getChanged(), 1);

    // Counts the sample that swaps as part of the fade-out, so the fade-in measured below is one
    // shorter than in the fresh processor's test, which adds it.
    int fadeOut = 0;
    while (h.processor.getSwitchState() != 0)
    {
        h.run (1);
        ++fadeOut;
    }
    EXPECT_GE (fadeOut, 999);
    EXPECT_LE (fadeOut, 1002);
    EXPECT_EQ (h.processor.currentAlgorithm[2], 1);
    EXPECT_TRUE (allSlotBuffersZero (h.processor.getEngine()));

    const int fadeIn = h.runUntilSteady();
    EXPECT_GE (fadeIn, 1000);
    EXPECT_LE (fadeIn, 1003);
}

TEST (Processor, SettingAParameterToTheValueItHasChangesNoSample)
{
    // The first time a parameter is set, the parameter state tells its listeners even when the
    // value stays: that must not start an algorithm switch, or move anything else.
    const AfxProcessor layout;

    for (auto* parameter : layout.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
        ProcessorHarness untouched, set;
        // 6000 frames outlast the starting fade-in, so a switch started by the setter would show
        // as a new fade.
        renderNoiseBursts (untouched.processor, 6000, 1);
        renderNoiseBursts (set.processor, 6000, 1);

        auto& p = *set.processor.getParameterState().getParameter (id);
        p.setValueNotifyingHost (p.getValue());

        EXPECT_EQ (renderNoiseBursts (set.processor, 12000, 2), renderNoiseBursts (untouched.processor, 12000, 2)) << id;
    }
}

TEST (Processor, ChangesBeforeTheSwapShareOneCycleAndLaterOnesGetTheirOwn)
{
    ProcessorHarness h;
    h.runUntilSteady();

    h.set ("algoa", 0.0f);
    // 300 samples is inside the fade-out, so algob joins the switch that algoa started and one
    // swap takes both.
    h.run (300);
    h.set ("algob", 2.0f);
    EXPECT_EQ (countSwaps (h, 6000), 1);
    EXPECT_EQ (h.processor.currentAlgorithm[0], 0);
    EXPECT_EQ (h.processor.currentAlgorithm[1], 2);

    // A change during the fade-in, after the swap, is not lost.
    h.set ("algod", 10.0f);
    int swaps = 0;
    while (h.processor.getSwitchState() != 0)
        h.run (1);
    // The first swap has happened and its fade-in is running when algod changes again. countSwaps
    // starts in state 0 here, so that first swap is not counted and 1 means the later change got
    // its own.
    h.run (10);
    h.set ("algod", 11.0f);
    swaps += countSwaps (h, 6000);
    EXPECT_EQ (swaps, 1);
    EXPECT_EQ (h.processor.currentAlgorithm[3], 11);
    EXPECT_FALSE (h.processor.isSwitchPending());
}

TEST (Processor, BypassFadesToTheDryInputAndBack)
{
    ProcessorHarness h;
    h.runUntilSteady();
    h.set ("bp", 1.0f);
    EXPECT_EQ (h.processor.getChanged(), 0) << "bp does not mark the preset changed";

    int samples = 0;
    while (h.processor.getBypassRamp() > 0.0f)
    {
        h.run (1);
        ++samples;
    }
    EXPECT_GE (samples, 999);
    EXPECT_LE (samples, 1002);

    h.runSingleSamples (100, 0.3f, -0.7f, [] (float l, float r)
    {
        EXPECT_EQ (l, 0.3f);
        EXPECT_EQ (r, -0.7f);
    });

    h.set ("bp", 0.0f);
    h.run (1001);
    EXPECT_EQ (h.processor.getBypassRamp(), 1.0f);
}

TEST (Processor, BlendPadWeights)
{
    struct Case { float x, y; float weights[4]; };
    // The centre splits evenly and each corner gives one slot everything: (0, 100) is slot 0,
    // (100, 100) slot 1, (0, 0) slot 2 and (100, 0) slot 3.
    for (auto c : { Case { 50, 50, { 0.25f, 0.25f, 0.25f, 0.25f } }, Case { 0, 100, { 1, 0, 0, 0 } },
                    Case { 100, 0, { 0, 0, 0, 1 } }, Case { 100, 100, { 0, 1, 0, 0 } }, Case { 0, 0, { 0, 0, 1, 0 } } })
    {
        ProcessorHarness h;
        h.set ("blendx", c.x);
        h.set ("blendy", c.y);
        h.run (1);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ (h.processor.getSlotWeightTargets()[j], c.weights[j]) << c.x << "," << c.y << " slot " << j;
    }
}

TEST (Processor, MixZeroPassesTheInputExactlyOnceFadedIn)
{
    ProcessorHarness h;
    h.set ("mix", 0.0f);
    h.runUntilSteady();
    h.runSingleSamples (500, 0.3f, -0.6f, [] (float l, float r)
    {
        ASSERT_EQ (l, 0.3f);
        ASSERT_EQ (r, -0.6f);
    });
}

TEST (Processor, UnpreparedOrReleasedProcessorPassesAudioThrough)
{
    AfxProcessor unprepared;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, (float) i);
        buffer.setSample (1, i, (float) -i);
    }
    // A copy taken before processing, which works in place. The second half reuses the buffer, so
    // it also notices if the first call altered channel 1.
    const juce::AudioBuffer<float> original (buffer);

    unprepared.processBlock (buffer, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, i), original.getSample (0, i));

    ProcessorHarness h;
    h.run (100);
    h.processor.releaseResources();
    h.processor.processBlock (buffer, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), original.getSample (1, i));
}

TEST (Processor, MonoBusProcessesOnlyChannelZero)
{
    AfxProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));

    juce::AudioProcessor::BusesLayout surround;
    surround.inputBuses.add (juce::AudioChannelSet::create5point1());
    surround.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (surround));

    p.setPlayConfigDetails (1, 1, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    float energy = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        // 2560 samples of sine, then 7680 of silence, in which whatever is still sounding must
        // stay finite.
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, block < 10 ? std::sin ((float) i * 0.1f) : 0.0f);
        p.processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
            energy += buffer.getSample (0, i) * buffer.getSample (0, i);
        }
    }
    EXPECT_GT (energy, 0.0f);
}

TEST (Processor, ChangedMarkerFollowsTheListenedParameters)
{
    struct Case { const char* id; float value; int changed; };
    for (auto c : { Case { "dk", 20.0f, 1 }, Case { "mix", 30.0f, 1 }, Case { "srr", 40.0f, 1 },
                    Case { "bp", 1.0f, 0 }, Case { "mixlock", 1.0f, 0 } })
    {
        // A new processor for each case, since a marker once set would hide the next result.
        ProcessorHarness h;
        h.set (c.id, c.value);
        EXPECT_EQ (h.processor.getChanged(), c.changed) << c.id;
    }
}
