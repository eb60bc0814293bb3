#include "SwitchFigures.h"

#include "ProcessFigures.h"
#include "processor/AfxProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
    constexpr int rates[] = { 48000, 96000, 192000, 384000, 768000 };
    constexpr int blocks[] = { 32, 64 };
    constexpr int changesPerCase = 6;

    /** One processor in the heavy mix (the algorithms reaching furthest into their slot buffers),
        fed with noise, whose algorithm in slot A is changed back and forth.
    */
    struct SwitchRig
    {
        SwitchRig (int rateToUse, int blockToUse)
            : rate (rateToUse), block (blockToUse), buffer (2, blockToUse)
        {
            processor.setPlayConfigDetails (2, 2, rate, block);
            setAlgorithms ({ 3, 5, 6, 0 });
            processor.prepareToPlay (rate, block);
        }

        void setAlgorithms (std::array<int, 4> algorithms)
        {
            const char* ids[] = { "algoa", "algob", "algoc", "algod" };

            for (int letter = 0; letter < 4; ++letter)
            {
                auto* parameter = processor.getParameterState().getParameter (ids[letter]);
                parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) algorithms[(size_t) letter]));
            }
        }

        /** Processes one block of noise; returns its cost in seconds. */
        double processBlock()
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

            const double start = ProcessFigures::measuringClockSeconds();
            processor.processBlock (buffer, midi);
            return ProcessFigures::measuringClockSeconds() - start;
        }

        bool switchUnderWay() const
        {
            return processor.isSwitchPending() || processor.getSwitchState() != 1;
        }

        void settle (double seconds)
        {
            for (int i = 0; i < (int) (rate * seconds / block); ++i)
                processBlock();
        }

        AfxProcessor processor;
        int rate, block;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        juce::Random random { 1 };
    };

    struct SwitchCost
    {
        double steadyShare = 0.0; // the median block outside changes, of its budget
        double worstShare = 0.0;  // the worst block from a change's request until the switch is done
    };

    SwitchCost measure (int rate, int block)
    {
        SwitchRig rig (rate, block);
        rig.settle (0.5);

        const double budget = (double) block / rate;
        std::vector<double> steady;
        double worst = 0.0;

        for (int change = 0; change < changesPerCase; ++change)
        {
            // A host plays in real time: between changes there is time for work off the audio thread.
            std::this_thread::sleep_for (std::chrono::milliseconds (50));

            for (int i = 0; i < 64; ++i)
                steady.push_back (rig.processBlock());

            rig.setAlgorithms ({ change % 2 == 0 ? 1 : 3, 5, 6, 0 });

            while (rig.switchUnderWay())
                worst = std::max (worst, rig.processBlock());
        }

        std::nth_element (steady.begin(), steady.begin() + (long) steady.size() / 2, steady.end());
        return { steady[steady.size() / 2] / budget, worst / budget };
    }
}

int reportSwitchCost()
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Cost of an algorithm change, as a share of the block's budget (block length / rate);\n"
                 "the worst block of %d changes in the heavy mix, and the median block outside them.\n\n",
                 changesPerCase);
    std::printf ("%7s %5s %11s %12s %12s\n", "rate", "block", "budget us", "steady %", "change %");

    for (int rate : rates)
        for (int block : blocks)
        {
            const auto cost = measure (rate, block);
            std::printf ("%7d %5d %11.1f %12.1f %12.1f\n", rate, block, 1e6 * block / rate,
                         100.0 * cost.steadyShare, 100.0 * cost.worstShare);
            std::fflush (stdout);
        }

    return 0;
}
