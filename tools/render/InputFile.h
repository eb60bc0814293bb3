#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** An audio file opened for rendering: a reader whose length is what the file really holds, never
    more than its header claims and never more than its bytes carry.
*/
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String notice; ///< one line, when the file holds less than its header says

    /** Opens `file` as WAV (PCM, float 32 and 64, extensible, RF64), AIFF, AIFF-C, FLAC or Ogg
        Vorbis, mono or stereo, 8 kHz to 768 kHz, with at least one frame. False with a one-line
        reason otherwise.
    */
    bool open (const juce::File& file, juce::String& error);

    static constexpr double lowestRate = 8000.0, highestRate = 768000.0;
};
