#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Plug-ins hosted through JUCE in the bench's process: a peer reverb to measure the processor's
    cost against, and our own built VST3, to measure what a host pays for it wrapper and all.
*/
namespace PeerHost
{
    /** Dragonfly Hall Reverb from its installed LV2 bundle; nullptr when it cannot be loaded. */
    std::unique_ptr<juce::AudioProcessor> createDragonflyHall();

    /** The plug-in's VST3 module as built (QuorvelleFree.vst3) at its default settings; nullptr when
        it cannot be loaded.
    */
    std::unique_ptr<juce::AudioProcessor> createBuiltVst3();

    /** Sets every parameter to its default. Call after `prepareToPlay`, which rebuilds the instance. */
    void applyDefaults (juce::AudioProcessor& peer);
}
