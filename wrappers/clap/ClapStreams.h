#pragma once

#include <clap/stream.h>
#include <juce_core/juce_core.h>

/** Whole transfers through a host's streams, which may move fewer bytes per call than asked. */
namespace ClapStreams
{
    /** Writes every byte, calling again after short writes; false on an error or a stalled stream. */
    bool writeAll (const clap_ostream_t& stream, const void* data, size_t size);

    /** Reads until the stream ends; false on an error. */
    bool readAll (const clap_istream_t& stream, juce::MemoryBlock& destination);
}
