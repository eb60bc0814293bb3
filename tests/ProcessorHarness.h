#pragma once

#include "processor/AfxProcessor.h"

/** A processor prepared at a given rate, driven in blocks of constant input. */
struct ProcessorHarness
{
    AfxProcessor processor;
    juce::MidiBuffer midi;

    explicit ProcessorHarness (double rate = 48000.0, int block = 512)
    {
        processor.setPlayConfigDetails (2, 2, rate, block);
        processor.prepareToPlay (rate, block);
    }

    void set (const char* id, float plainValue)
    {
        auto* p = processor.getParameterState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** Runs `n` samples one at a time, calling `perSample` after each. */
    template <typename Fn>
    void runSingleSamples (int n, float inL, float inR, Fn&& perSample)
    {
        juce::AudioBuffer<float> buffer (2, 1);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, 0, inL);
            buffer.setSample (1, 0, inR);
            processor.processBlock (buffer, midi);
            perSample (buffer.getSample (0, 0), buffer.getSample (1, 0));
        }
    }

    void run (int n, float inL = 0.0f, float inR = 0.0f)
    {
        runSingleSamples (n, inL, inR, [] (float, float) {});
    }

    /** Runs until the switch machine is steady with nothing pending; returns the samples taken. */
    int runUntilSteady (int limit = 100000)
    {
        int n = 0;
        while ((processor.getSwitchState() != 1 || processor.isSwitchPending()) && n < limit)
        {
            run (1);
            ++n;
        }
        return n;
    }
};
