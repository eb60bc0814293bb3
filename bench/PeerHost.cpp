/*
 * Loads the plug-ins that the bench measures through JUCE's hosting classes and hands each back as
 * an ordinary processor that the caller owns. Both create functions scan for descriptions first,
 * then make an instance from the one they pick. Failures are reported on stderr and come back as
 * nullptr, so a caller has to check before use.
 */
#include "PeerHost.h"

namespace
{
    constexpr const char* dragonflyHallName = "Dragonfly Hall Reverb";
}

std::unique_ptr<juce::AudioProcessor> PeerHost::createDragonflyHall()
{
   #if ! JUCE_PLUGINHOST_LV2
    std::fprintf (stderr, "%s is an LV2 plug-in, which this build cannot host\n", dragonflyHallName);
    return nullptr;
   #else
    juce::LV2PluginFormat lv2;

    // The LV2 host finds installed bundles itself (LV2_PATH, or the usual folders).
    for (const auto& identifier : lv2.searchPathsForPlugins ({}, true, false))
    {
        juce::OwnedArray<juce::PluginDescription> found;
        lv2.findAllTypesForFile (found, identifier);

        // The name has to match exactly, and the first match ends the search even if it fails to
        // load.
        for (auto* description : found)
            if (description->name == dragonflyHallName)
            {
                juce::String error;
                // 48000 Hz and 512 samples are only starting values; the bench's Rig prepares the
                // instance again for its own rate and block.
                auto instance = lv2.createInstanceFromDescription (*description, 48000.0, 512, error);

                if (instance == nullptr)
                    std::fprintf (stderr, "cannot load %s: %s\n", dragonflyHallName, error.toRawUTF8());

                return instance;
            }
    }

    std::fprintf (stderr, "%s not found (Debian package dragonfly-reverb-lv2)\n", dragonflyHallName);
    return nullptr;
   #endif
}

std::unique_ptr<juce::AudioProcessor> PeerHost::createBuiltVst3()
{
    // .../QuorvelleFree.vst3/Contents/x86_64-linux/QuorvelleFree.so
    const auto bundle = juce::File (QUORVELLE_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();

    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, bundle.getFullPathName());

    // Exactly one description is accepted, so that found[0] cannot be an arbitrary pick among
    // several.
    if (found.size() != 1)
    {
        std::fprintf (stderr, "no plug-in found in %s\n", bundle.getFullPathName().toRawUTF8());
        return nullptr;
    }

    juce::String error;
    auto instance = vst3.createInstanceFromDescription (*found[0], 48000.0, 512, error);

    if (instance == nullptr)
        std::fprintf (stderr, "cannot load %s: %s\n", bundle.getFullPathName().toRawUTF8(), error.toRawUTF8());

    return instance;
}

void PeerHost::applyDefaults (juce::AudioProcessor& peer)
{
    // Both calls work on JUCE's normalised 0 to 1 scale, so no conversion is needed.
    for (auto* parameter : peer.getParameters())
        parameter->setValue (parameter->getDefaultValue());
}
