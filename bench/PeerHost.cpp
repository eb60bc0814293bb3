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

        for (auto* description : found)
            if (description->name == dragonflyHallName)
            {
                juce::String error;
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

void PeerHost::applyDefaults (juce::AudioProcessor& peer)
{
    for (auto* parameter : peer.getParameters())
        parameter->setValue (parameter->getDefaultValue());
}
