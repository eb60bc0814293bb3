/*
 * Loops over the host's stream callbacks until the whole transfer is done or a call reports
 * failure.
 */
#include "ClapStreams.h"

bool ClapStreams::writeAll (const clap_ostream_t& stream, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = stream.write (&stream, bytes, size);

        // A count above size would wrap the unsigned subtraction below.
        if (written <= 0 || (uint64_t) written > size)
            return false;

        bytes += written;
        size -= (size_t) written;
    }

    return true;
}

bool ClapStreams::readAll (const clap_istream_t& stream, juce::MemoryBlock& destination)
{
    char chunk[4096];

    for (;;)
    {
        const auto read = stream.read (&stream, chunk, sizeof (chunk));

        if (read == 0)
            return true;

        // Chunks appended before an error stay in destination.
        if (read < 0 || (uint64_t) read > sizeof (chunk))
            return false;

        destination.append (chunk, (size_t) read);
    }
}
