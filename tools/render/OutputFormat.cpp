/*
 * Holds the table of output formats and looks entries up by option name or file extension. The
 * pointers handed out refer to this static table, so nobody frees them.
 */
#include "OutputFormat.h"

namespace
{
    const OutputFormat formats[] = {
        { "wav", { ".wav" }, { 16, 24, OutputFormat::floatBits }, OutputFormat::floatBits, 0.0 },
        { "aiff", { ".aif", ".aiff" }, { 16, 24 }, 24, 0.0 },
        { "flac", { ".flac" }, { 16, 24 }, 24, 384000.0 },
    };
}

std::unique_ptr<juce::AudioFormat> OutputFormat::createAudioFormat() const
{
    const juce::String n (name);
    if (n == "aiff")
        return std::make_unique<juce::AiffAudioFormat>();
#if JUCE_USE_FLAC
    if (n == "flac")
        return std::make_unique<juce::FlacAudioFormat>();
#endif
    if (n == "wav")
        return std::make_unique<juce::WavAudioFormat>();
    // Also reached for "flac" when JUCE is built without it; RenderOptions::parse turns the null
    // into an error message.
    return {};
}

const OutputFormat* OutputFormat::named (const juce::String& name)
{
    for (const auto& f : formats)
        if (name == f.name)
            return &f;
    return nullptr;
}

const OutputFormat* OutputFormat::forFile (const juce::File& file)
{
    // The extension includes its dot and its case is ignored, so "Take.WAV" finds wav, while named
    // wants the exact lower-case name.
    for (const auto& f : formats)
        if (f.extensions.contains (file.getFileExtension(), true))
            return &f;
    return nullptr;
}

juce::String OutputFormat::names()
{
    juce::StringArray list;
    for (const auto& f : formats)
        list.add (f.name);
    return list.joinIntoString ("|");
}

juce::String OutputFormat::depthNames() const
{
    juce::StringArray list;
    for (auto bits : depths)
        list.add (depthName (bits));
    return list.joinIntoString ("|");
}
