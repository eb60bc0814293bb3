/*
 * Opens an input file and settles how many frames it really holds. The scanners walk the chunks of
 * a WAV or AIFF file and record where the samples lie in a SampleDataLayout. Then either the
 * reader here, for 64-bit float WAV, or one of JUCE's readers takes over the stream, and the
 * layout corrects that reader's length. Formats without a recognised layout, such as FLAC and Ogg
 * Vorbis, keep the length their reader reports. The stream has to be rewound between these stages,
 * since each starts at its first byte.
 */
#include "InputFile.h"

namespace
{
    /** Where the samples of an uncompressed WAV, RF64 or AIFF file lie, read from its chunks. */
    struct SampleDataLayout
    {
        bool found = false;           ///< a format chunk and a data chunk were found
        bool float64 = false;         ///< 64-bit float WAV samples, which the reader here decodes itself
        int numChannels = 0, bitsPerSample = 0, bytesPerFrame = 0;
        double sampleRate = 0.0;
        juce::int64 dataStart = 0;
        juce::int64 claimedFrames = -1; ///< -1 for a streamed WAV (data size 0 or 0xFFFFFFFF): read to the end
        juce::int64 availableFrames = 0;

        // The header can lower the count but not raise it: 48000 claimed with 1000 present gives
        // 1000, and a streamed file gives whatever is present.
        juce::int64 frames() const { return claimedFrames < 0 ? availableFrames : juce::jmin (claimedFrames, availableFrames); }
    };

    // Packs the id in the byte order that readInt uses, so the two compare as plain integers. This
    // holds in AIFF files too, whose sizes are big-endian, because an id is only four bytes in
    // file order.
    int fourCC (const char* id) { return (int) juce::ByteOrder::littleEndianInt (id); }

    /** RIFF/RF64 WAVE: "fmt " (with the extensible sub-format), "ds64" and "data". */
    void scanWav (juce::InputStream& in, SampleDataLayout& layout)
    {
        char header[12];
        if (in.read (header, 12) != 12 || std::memcmp (header + 8, "WAVE", 4) != 0)
            return;

        const bool rf64 = std::memcmp (header, "RF64", 4) == 0 || std::memcmp (header, "BW64", 4) == 0;
        if (! rf64 && std::memcmp (header, "RIFF", 4) != 0)
            return;

        // Stays -1 without a ds64 chunk, which makes an RF64 file with a 0xFFFFFFFF data size
        // count as streamed.
        juce::int64 ds64DataSize = -1;
        int formatTag = 0;
        bool haveFormat = false;

        // Each pass consumes at least the eight bytes of a chunk header, so the walk ends even on
        // zero-sized chunks.
        while (! in.isExhausted())
        {
            const auto id = in.readInt();
            const auto size = (juce::uint32) in.readInt();
            const auto chunkStart = in.getPosition();

            if (id == fourCC ("ds64") && size >= 16)
            {
                in.readInt64();                  // the RIFF size
                ds64DataSize = in.readInt64();
            }
            else if (id == fourCC ("fmt ") && size >= 16)
            {
                formatTag = (juce::uint16) in.readShort();
                layout.numChannels = (juce::uint16) in.readShort();
                layout.sampleRate = (double) (juce::uint32) in.readInt();
                in.readInt();                    // bytes per second
                layout.bytesPerFrame = (juce::uint16) in.readShort();
                layout.bitsPerSample = (juce::uint16) in.readShort();

                // The 16 basic bytes are already read; skipping 8 more reaches offset 24, where
                // the GUID begins. Without this, extensible 64-bit float files would not be seen
                // as format 3.
                if (formatTag == 0xfffe && size >= 40)
                {
                    in.skipNextBytes (8);        // extension size, valid bits, channel mask
                    formatTag = (juce::uint16) in.readShort(); // the sub-format GUID starts with the tag
                }
                haveFormat = true;
            }
            else if (id == fourCC ("data"))
            {
                // Frames cannot be counted without a frame size, so a data chunk ahead of its
                // format leaves the layout not found, as does a zero frame size.
                if (! haveFormat || layout.bytesPerFrame <= 0)
                    return;

                layout.dataStart = chunkStart;
                const auto total = in.getTotalLength();
                // Measured to the end of the file, not of the chunk; claimedFrames brings in the
                // chunk's limit. Division drops a partial last frame: 605 bytes of 24-bit stereo,
                // 6 bytes a frame, are 100 frames.
                layout.availableFrames = juce::jmax ((juce::int64) 0, total - chunkStart) / layout.bytesPerFrame;

                const bool streamed = size == 0 || (size == 0xffffffffu && ! (rf64 && ds64DataSize >= 0));
                // RF64 puts 0xFFFFFFFF in the 32-bit field when the real size is in ds64. Any
                // other value there is used as it stands.
                const auto bytes = rf64 && size == 0xffffffffu ? ds64DataSize : (juce::int64) size;
                layout.claimedFrames = streamed ? -1 : bytes / layout.bytesPerFrame;
                layout.float64 = formatTag == 3 && layout.bitsPerSample == 64;
                layout.found = true;
                return;
            }

            // Chunks are padded to an even length that their size leaves out: a chunk of 5 bytes
            // is followed by the next one 6 bytes on.
            if (! in.setPosition (chunkStart + size + (size & 1)))
                return;
        }
    }

    /** FORM AIFF/AIFC: "COMM" and "SSND". */
    void scanAiff (juce::InputStream& in, SampleDataLayout& layout)
    {
        char header[12];
        if (in.read (header, 12) != 12 || std::memcmp (header, "FORM", 4) != 0
            || (std::memcmp (header + 8, "AIFF", 4) != 0 && std::memcmp (header + 8, "AIFC", 4) != 0))
            return;

        bool haveFormat = false;

        while (! in.isExhausted())
        {
            const auto id = in.readInt();
            const auto size = (juce::uint32) in.readIntBigEndian();
            const auto chunkStart = in.getPosition();

            if (id == fourCC ("COMM") && size >= 18)
            {
                layout.numChannels = (juce::uint16) in.readShortBigEndian();
                layout.claimedFrames = (juce::uint32) in.readIntBigEndian();
                layout.bitsPerSample = (juce::uint16) in.readShortBigEndian();
                // Samples take whole bytes, so 12 bits need (12 + 7) / 8 = 2, and a stereo frame
                // of them is 4 bytes.
                layout.bytesPerFrame = layout.numChannels * ((layout.bitsPerSample + 7) / 8);
                haveFormat = true;
            }
            else if (id == fourCC ("SSND") && size >= 8)
            {
                if (! haveFormat || layout.bytesPerFrame <= 0)
                    return;

                const auto offset = (juce::uint32) in.readIntBigEndian();
                layout.dataStart = chunkStart + 8 + offset;
                // The chunk's size includes the 8 bytes of offset and block size as well as the
                // offset itself. An offset larger than the chunk makes this negative, which the
                // clamp below turns into zero frames.
                const auto inChunk = (juce::int64) size - 8 - offset;
                const auto inFile = in.getTotalLength() - layout.dataStart;
                layout.availableFrames = juce::jmax ((juce::int64) 0, juce::jmin (inChunk, inFile)) / layout.bytesPerFrame;
                layout.found = true;
                return;
            }

            if (! in.setPosition (chunkStart + size + (size & 1)))
                return;
        }
    }

    /** 64-bit float WAV samples, converted to 32-bit float (rounded to nearest). */
    class Float64WavReader final : public juce::AudioFormatReader
    {
    public:
        // The base class takes ownership of the stream and deletes it. The layout must have one or
        // two channels, which open checks before it gets here.
        Float64WavReader (juce::InputStream* in, const SampleDataLayout& layout)
            : AudioFormatReader (in, "WAV"), dataStart (layout.dataStart)
        {
            sampleRate = layout.sampleRate;
            numChannels = (unsigned int) layout.numChannels;
            bitsPerSample = 64;
            usesFloatingPointData = true;
            lengthInSamples = layout.frames();
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            // Fills the part of the request past the end with silence and lowers numSamples to
            // what remains, which may be nothing.
            clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer,
                                               startSampleInFile, numSamples, lengthInSamples);
            if (numSamples <= 0)
                return true;

            const int channels = (int) numChannels;
            // Every call seeks for itself, so reads may come in any order. Frame 100 of a stereo
            // file lies 100 * 2 * 8 = 1600 bytes after dataStart.
            input->setPosition (dataStart + startSampleInFile * channels * 8);
            // Room for one stereo frame, the largest that open lets through; allowing more
            // channels means enlarging this too.
            double frame[2] {};

            for (int i = 0; i < numSamples; ++i)
            {
                // A short read still yields the channels that arrived whole: 8 bytes of a stereo
                // frame give the left sample and a zero for the right.
                const auto bytes = input->read (frame, channels * 8);
                for (int ch = 0; ch < channels; ++ch)
                {
                    const auto value = bytes >= (ch + 1) * 8
                                           ? juce::ByteOrder::swapIfBigEndian (juce::ByteOrder::littleEndianInt64 (frame + ch))
                                           : (juce::uint64) 0;
                    double sample;
                    std::memcpy (&sample, &value, sizeof (sample));
                    // The caller may ask for fewer channels than the file has, or pass null for
                    // one it does not want. The int pointers hold floats because
                    // usesFloatingPointData is set.
                    if (ch < numDestChannels && destSamples[ch] != nullptr)
                        reinterpret_cast<float*> (destSamples[ch])[startOffsetInDestBuffer + i] = (float) sample;
                }
            }

            return true;
        }

    private:
        juce::int64 dataStart;
    };
}

// On failure the reader may already be set, since the last checks need it, so only the return
// value tells whether it can be used.
bool InputFile::open (const juce::File& file, juce::String& error)
{
    const auto name = file.getFullPathName();
    const auto fail = [&error] (const juce::String& reason) { error = reason; return false; };

    if (file.isDirectory())
        return fail (name + " is a folder, not an audio file");
    if (! file.existsAsFile())
        return fail ("input file not found: " + name);

    std::unique_ptr<juce::FileInputStream> stream (file.createInputStream().release());
    if (stream == nullptr || stream->failedToOpen())
        return fail ("cannot open " + name + ": " + (stream != nullptr ? stream->getStatus().getErrorMessage() : "unreadable"));
    if (stream->getTotalLength() == 0)
        return fail (name + " is empty");

    SampleDataLayout layout;
    scanWav (*stream, layout);
    if (! layout.found)
    {
        // A failed WAV scan may have filled in some fields, which must not mix with those of the
        // AIFF scan.
        layout = {};
        stream->setPosition (0);
        scanAiff (*stream, layout);
    }
    stream->setPosition (0);

    // Readers ask for a few kilobytes (a frame, for 64-bit float) at a time.
    auto buffered = std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 18, true);

    if (layout.found && layout.float64)
    {
        // Checked ahead of the common test below, because the reader's frame buffer relies on it.
        if (layout.numChannels < 1 || layout.numChannels > 2)
            return fail ("input must be mono or stereo, " + name + " has " + juce::String (layout.numChannels) + " channels");
        reader = std::make_unique<Float64WavReader> (buffered.release(), layout);
    }
    else
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The manager takes the stream over and returns null when no registered format recognises
        // it.
        reader.reset (formats.createReaderFor (std::move (buffered)));
    }

    if (reader == nullptr)
        return fail ("cannot read audio from " + name + " (not a WAV, AIFF, FLAC or Ogg Vorbis file, or cut short in its header)");

    // The reader would trust the header's length: a lying one would render silence for as long
    // as it claims, a streamed one nothing at all.
    if (layout.found && layout.bytesPerFrame == (int) reader->numChannels * (int) ((reader->bitsPerSample + 7) / 8))
    {
        if (layout.claimedFrames > layout.availableFrames)
            notice = name + " holds " + juce::String (layout.availableFrames) + " frames, fewer than the "
                     + juce::String (layout.claimedFrames) + " its header claims: rendering what is there";
        // For a streamed file this is the number of frames up to the end of the file. The length
        // is replaced only when both sides agree on the bytes per frame, so a compressed file
        // whose frames differ keeps its reader's own count.
        reader->lengthInSamples = layout.frames();
    }

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return fail ("input must be mono or stereo, " + name + " has " + juce::String ((int) reader->numChannels) + " channels");
    if (reader->sampleRate < lowestRate || reader->sampleRate > highestRate)
        return fail (name + ": unsupported sample rate " + juce::String (reader->sampleRate) + " Hz (8000 to 768000 Hz)");
    // Tested after the correction, so a header that promises frames with no bytes behind it is
    // refused here.
    if (reader->lengthInSamples <= 0)
        return fail (name + " holds no audio frames");

    return true;
}
