#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** One parameter change of a render's time line, as --at or a line of an --automation file gives it. */
struct ScheduledChange
{
    double position = 0.0;   ///< seconds, or a sample frame when `inSamples`
    bool inSamples = false;  ///< written "@FRAME"
    juce::String id;
    float value = 0.0f;      ///< the parameter's plain value
    juce::String origin;     ///< where it was written, for messages: "--at 2.5 dk=40" or "fade.txt:3"
};

/** A change placed on the sample frame where it takes effect. */
struct TimedChange
{
    juce::int64 frame = 0;
    juce::String id;
    float value = 0.0f;
};

namespace Automation
{
    /** Reads a TIME: seconds ("2.5") or a sample frame ("@120000"), never negative. False with a
        reason for anything else.
    */
    bool parseTime (const juce::String& text, ScheduledChange& change, juce::String& error);

    /** Reads an automation file: one change a line, "TIME ID VALUE" (VALUE may hold spaces, as
        algorithm names do), "#" starting a comment, blank lines ignored. Appends the changes in the
        file's order; on failure the reason names the file and the line.
    */
    bool readFile (const juce::File& file, const juce::String& shownName, juce::AudioProcessorValueTreeState& parameters,
                   juce::Array<ScheduledChange>& changes, juce::String& error);

    /** Places the changes on sample frames (seconds rounded to the nearest frame) in time order,
        changes at the same frame keeping the order they were given in. Every frame must lie
        inside a render of `length` frames.
    */
    bool place (const juce::Array<ScheduledChange>& changes, double sampleRate, juce::int64 length,
                std::vector<TimedChange>& timeline, juce::String& error);
}
