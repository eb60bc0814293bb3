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
    constexpr int changesPerCase = 15;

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
        double steadyShare = 0.0; // the worst block of a stretch without changes, of its budget
        double changeShare = 0.0; // the worst block from a change's request until the switch is done
    };

    /** The worst of the blocks at each position of the stretches, each position taken at its
        median over the stretches: what the work itself costs there, without the spikes that
        other load on the machine puts on single blocks.
    */
    double worstTypicalBlock (std::vector<std::vector<double>> stretches)
    {
        size_t length = stretches.front().size();
        for (const auto& s : stretches)
            length = std::min (length, s.size());

        double worst = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            std::vector<double> atPosition;
            for (const auto& s : stretches)
                atPosition.push_back (s[i]);

            std::nth_element (atPosition.begin(), atPosition.begin() + (long) atPosition.size() / 2, atPosition.end());
            worst = std::max (worst, atPosition[atPosition.size() / 2]);
        }

        return worst;
    }

    SwitchCost measure (int rate, int block)
    {
        SwitchRig rig (rate, block);
        rig.settle (0.5);

        std::vector<std::vector<double>> steady, changes;

        for (int change = 0; change < changesPerCase; ++change)
        {
            // A host plays on between changes, and in real time there is time for work off the
            // audio thread: 30 ms of blocks before each change (an idle pause instead would
            // leave the change's first block to start on cold caches, as no host's does).
            const auto playOnUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds (30);
            while (std::chrono::steady_clock::now() < playOnUntil)
                rig.processBlock();

            rig.setAlgorithms ({ change % 2 == 0 ? 1 : 3, 5, 6, 0 });
            changes.emplace_back();

            // The processor reads the request at the start of the next block.
            do
                changes.back().push_back (rig.processBlock());
            while (rig.switchUnderWay());

            steady.emplace_back();

            while (steady.back().size() < changes.back().size())
                steady.back().push_back (rig.processBlock());
        }

        const double budget = (double) block / rate;
        return { worstTypicalBlock (steady) / budget, worstTypicalBlock (changes) / budget };
    }
}

int reportSwitchCost()
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Cost of an algorithm change, as a share of the block's budget (block length / rate),\n"
                 "in the heavy mix: the worst block from the request until the switch is done, and of\n"
                 "as many blocks without a change right after it; each block taken at its median over\n"
                 "%d changes.\n\n",
                 changesPerCase);
    std::printf ("%7s %5s %11s %10s %10s\n", "rate", "block", "budget us", "steady %", "change %");

    for (int rate : rates)
        for (int block : blocks)
        {
            const auto cost = measure (rate, block);
            std::printf ("%7d %5d %11.1f %10.1f %10.1f\n", rate, block, 1e6 * block / rate,
                         100.0 * cost.steadyShare, 100.0 * cost.changeShare);
            std::fflush (stdout);
        }

    return 0;
}
