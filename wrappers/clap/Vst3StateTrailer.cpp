/*
 * Writes the trailer in its empty form, and reads one backwards from the end of the data: the
 * text, then the tree's size, then the tree.
 */
#include "Vst3StateTrailer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

namespace
{
    constexpr char identifier[] = "JUCEPrivateData";
    constexpr size_t identifierSize = sizeof (identifier) - 1;
}

void Vst3StateTrailer::appendEmpty (juce::MemoryBlock& state)
{
    // Eight bytes of padding and a 64-bit tree size of 0.
    const char zeros[16] = {};
    state.append (zeros, sizeof (zeros));
    state.append (identifier, identifierSize);
}

bool Vst3StateTrailer::holdsBypassOn (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    if (size < identifierSize + sizeof (juce::uint64) || std::memcmp (bytes + size - identifierSize, identifier, identifierSize) != 0)
        return false;

    juce::uint64 treeSize;
    // Copied because the number may sit at an unaligned address.
    std::memcpy (&treeSize, bytes + size - identifierSize - sizeof (treeSize), sizeof (treeSize));
    treeSize = juce::ByteOrder::swapIfBigEndian (treeSize);

    // An empty trailer stops here with size 0, and a size larger than the bytes in front of it
    // would put the tree's start before the data.
    if (treeSize == 0 || treeSize > size - identifierSize - sizeof (treeSize))
        return false;

    const auto tree = juce::ValueTree::readFromData (bytes + size - identifierSize - sizeof (treeSize) - treeSize, (size_t) treeSize);
    return static_cast<bool> (tree.getProperty ("Bypass", false));
}
