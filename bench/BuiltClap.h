#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's CLAP module as built (QuorvelleFree.clap), at its default settings, driven through
    the project's own CLAP host as a juce::AudioProcessor, so that the bench measures what a CLAP
    host pays for it, wrapper included, beside the VST3.
*/
namespace BuiltClap
{
    /** nullptr when the module cannot be loaded. */
    std::unique_ptr<juce::AudioProcessor> create();
}
