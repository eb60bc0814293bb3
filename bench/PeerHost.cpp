#include "PeerHost.h"

std::unique_ptr<juce::AudioProcessor> PeerHost::createDragonflyHall()
{
    return nullptr;
}

void PeerHost::applyDefaults (juce::AudioProcessor&) {}
