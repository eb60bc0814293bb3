#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A short built-in musical phrase made in code (plucked notes, a drum hit, a held chord, then
    silence for the tail), so that the renderer can demonstrate the effect without an input file.
*/
namespace DemoPhrase
{
    juce::AudioBuffer<float> generate (double sampleRate);
}
