/*
 * Turns written parameter changes into a time line for a render, in two stages. Parsing checks
 * each time and value but keeps the time as written, in seconds or frames; placing converts it
 * once the sample rate and the length are known. Both stages stop at the first failure, returning
 * false with the reason in error.
 */
#include "Automation.h"

#include "RenderOptions.h"

#include <algorithm>
#include <cmath>

bool Automation::parseTime (const juce::String& text, ScheduledChange& change, juce::String& error)
{
    const auto trimmed = text.trim();
    change.inSamples = trimmed.startsWithChar ('@');
    const auto number = change.inSamples ? trimmed.substring (1) : trimmed;

    // Zero is accepted, and a frame must be whole: "2.5" is a valid time, "@2.5" is not.
    if (! parseFiniteNumber (number, change.position) || change.position < 0.0
        || (change.inSamples && change.position != std::floor (change.position)))
    {
        error = "time must be seconds (2.5) or a sample frame (@120000), not negative, got \"" + trimmed + "\"";
        return false;
    }

    return true;
}

bool Automation::readFile (const juce::File& file, const juce::String& shownName, juce::AudioProcessorValueTreeState& parameters,
                           juce::Array<ScheduledChange>& changes, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "automation file not found: " + shownName;
        return false;
    }

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto where = shownName + ":" + juce::String (i + 1);
        // The comment is cut off before trimming, so a line holding only a comment counts as
        // blank. A value therefore cannot contain "#".
        const auto line = lines[i].upToFirstOccurrenceOf ("#", false, false).trim();
        if (line.isEmpty())
            continue;

        const auto fail = [&] (const juce::String& reason)
        {
            error = where + ": " + reason;
            return false;
        };

        // Cutting at the first space and then at the first tab ends the word at whichever comes
        // first: "2.5", a tab, then "dk 40" still gives "2.5".
        const auto timeText = line.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
        const auto rest = line.substring (timeText.length()).trim();
        const auto id = rest.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
        const auto valueText = rest.substring (id.length()).trim();

        if (id.isEmpty() || valueText.isEmpty())
            return fail ("expected TIME ID VALUE, got \"" + line + "\"");

        ScheduledChange change;
        change.id = id;
        change.origin = where;
        juce::String reason;

        if (! parseTime (timeText, change, reason) || ! parseParameterValue (id, valueText, parameters, change.value, reason))
            return fail (reason);

        // Changes from earlier lines stay in the array when a later line fails.
        changes.add (change);
    }

    return true;
}

bool Automation::place (const juce::Array<ScheduledChange>& changes, double sampleRate, juce::int64 length,
                        std::vector<TimedChange>& timeline, juce::String& error)
{
    timeline.clear();

    for (const auto& change : changes)
    {
        // At 48000 Hz, 1.00001 seconds is 48000.48 and becomes frame 48000.
        const double frame = change.inSamples ? change.position : std::round (change.position * sampleRate);
        // Compared as a double, before the cast below, so a huge time is refused rather than
        // overflowing the integer. With a length of 0 every change is refused.
        if (frame >= (double) length)
        {
            error = change.origin + ": the time is past the end: the render has " + juce::String (length)
                    + " frames (the input plus --tail)" + (length > 0 ? ", the last at @" + juce::String (length - 1) : juce::String());
            return false;
        }

        timeline.push_back ({ (juce::int64) frame, change.id, change.value });
    }

    std::stable_sort (timeline.begin(), timeline.end(), [] (const TimedChange& a, const TimedChange& b) { return a.frame < b.frame; });
    return true;
}
