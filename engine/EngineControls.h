#pragma once

#include <cstdint>

/** The control values that the processor writes and the engine and the algorithms read.

    The processor updates these once per sample on the audio thread, and the engine reads them on
    the same thread, so they are plain values: nothing else touches them while audio runs.
*/
struct EngineControls
{
    float decay = 0.0f;          // smoothed dk / 100: the only field the algorithms read
    float level = 0.0f;          // smoothed linear gain of the wet signal
    float mixAmount = 0.0f;      // smoothed mix / 100: 0 dry only, 1 wet only
    float srrAmount = 0.0f;      // smoothed srr / 100: 1 means no sample-rate reduction
    float slotWeight[4] = {};    // smoothed blend weight per engine slot index
    float sampleRate = 48000.0f;
    int32_t currentAlgorithm[4] = { 3, 4, 7, 8 }; // running algorithm of slots A, B, C, D (letter order)
    float lpfFrequency = 20.0f;
};
