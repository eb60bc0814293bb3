#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** A file format the renderer writes, with the sample depths it offers. */
struct OutputFormat
{
    static constexpr int floatBits = 32; ///< "--bits float": 32-bit float samples

    const char* name;                    ///< as --format takes it
    juce::StringArray extensions;        ///< the first is the one a batch gives its outputs
    juce::Array<int> depths;             ///< 16, 24 or floatBits
    int defaultDepth;
    double highestRate;                  ///< what its encoder takes

    std::unique_ptr<juce::AudioFormat> createAudioFormat() const;

    static const OutputFormat* named (const juce::String& name);
    static const OutputFormat* forFile (const juce::File& file);
    static juce::String names();
    static juce::String depthName (int bits) { return bits == floatBits ? "float" : juce::String (bits); }
    juce::String depthNames() const;
};

/** Integer samples made from float ones the same way for every format: round half to even of
    x · 2^(bits−1), clamped to the integer range, each clamp counted.
*/
class SampleQuantiser
{
public:
    explicit SampleQuantiser (int bitsToUse) : bits (bitsToUse) {}

    /** The quantised value, left-justified in 32 bits as JUCE's integer writers take it. */
    int quantise (float x) noexcept
    {
        const double top = (double) (1 << (bits - 1));
        auto q = std::nearbyint ((double) x * top); // the default rounding mode: half to even
        if (! (q >= -top && q <= top - 1.0))
        {
            ++clamped;
            q = std::isnan (q) ? 0.0 : juce::jlimit (-top, top - 1.0, q);
        }
        return (int) ((juce::uint32) (juce::int32) q << (32 - bits));
    }

    juce::int64 clampedSamples() const noexcept { return clamped; }

private:
    int bits;
    juce::int64 clamped = 0;
};
