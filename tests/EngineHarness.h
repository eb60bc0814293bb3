#pragma once

#include "engine/AfxEngine.h"

#include <cmath>
#include <vector>

/** An engine driven directly, without the processor: the controls are set by hand. */
struct EngineHarness
{
    EngineControls controls;
    AfxEngine engine { controls };

    explicit EngineHarness (float sampleRate = 48000.0f, std::initializer_list<int> algorithms = { 9, 9, 9, 9 })
    {
        controls.sampleRate = sampleRate;
        int letter = 0;
        for (int a : algorithms)
            controls.currentAlgorithm[letter++] = a;

        engine.prepare();
        engine.switchAlgorithms();
    }

    /** Unity level, all weight on one slot index, no filtering, fully wet. */
    void setPlainWetPath (int slotIndex = 0)
    {
        controls.level = 1.0f;
        for (int j = 0; j < 4; ++j)
            controls.slotWeight[j] = j == slotIndex ? 1.0f : 0.0f;
        controls.mixAmount = 1.0f;
        controls.srrAmount = 1.0f;
        for (auto& s : engine.srrSmoother)
            s = 1.0f;
        controls.lpfFrequency = 20000.0f;
        engine.hpfCoefficient = 0.0f;
        engine.lpfCos = 1.0f; // a valid (if silent) low-pass, faded out at 20000 Hz anyway
        engine.lpfOneMinusAlpha = 1.0f;
        engine.lpfOnePlusAlpha = 1.0f;
    }

    /** The algorithm instance running in slot letter 0..3 (A..D). */
    AbstractAlgo& running (int letter)
    {
        return *engine.algorithm (controls.currentAlgorithm[letter], AfxEngine::slotIndexOfLetter[letter]);
    }
};

inline bool allFinite (const std::vector<float>& v)
{
    for (float x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}
