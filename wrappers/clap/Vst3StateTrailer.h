#pragma once

#include <cstddef>

#include <juce_core/juce_core.h>

/** A VST3 module's stored state is the processor's bytes followed by its wrapper's trailer: eight
    zero bytes, the wrapper's "JUCEPrivateData" tree, that tree's size as a 64-bit little-endian
    number and the text "JUCEPrivateData". The tree is empty since BYPASS is the host's bypass; in
    builds before, it held the wrapper's own bypass switch.

    The CLAP stores the same bytes, so that a project moves between the formats either way, and a
    project moved from the VST3 comes back as bypassed as it was there.
*/
namespace Vst3StateTrailer
{
    /** Appends the trailer the VST3 writes: without a tree. */
    void appendEmpty (juce::MemoryBlock& state);

    /** True when the data ends with the trailer and it holds the wrapper's bypass switched on. */
    bool holdsBypassOn (const void* data, size_t size);
}
