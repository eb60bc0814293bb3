#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A peer reverb, hosted through JUCE, to measure the processor's cost against. */
namespace PeerHost
{
    /** Dragonfly Hall Reverb from its installed LV2 bundle; nullptr when it cannot be loaded. */
    std::unique_ptr<juce::AudioProcessor> createDragonflyHall();

    /** Sets every parameter to its default. Call after `prepareToPlay`, which rebuilds the instance. */
    void applyDefaults (juce::AudioProcessor& peer);
}
