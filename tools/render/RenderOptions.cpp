/*
 * Turns the command line into a filled RenderOptions, or stops at the first problem with a reason
 * in error. The parse loop walks the arguments once from left to right, so a repeated single-value
 * option keeps its last value, while settings and changes accumulate in order. Numbers go through
 * one strict parser, and parameter values are checked against the live parameter table, so a bad
 * ID=VALUE fails before any audio is opened. File arguments are collected on the way and counted
 * after the loop, because how many are needed depends on the options seen.
 */
#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

bool parseFiniteNumber (const juce::String& text, double& result)
{
    // Surrounding blanks are tolerated. For blank text result keeps its old value; in other
    // failing cases it may already be overwritten, so callers must go by the return value.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    result = std::strtod (utf8.c_str(), &end);
    // strtod stops at the first character it cannot use: for "12abc" end points at the "a", not
    // the end of the text, so the number is refused. It does accept "nan" and "inf", and overflows
    // "1e999" to infinity, which is why isfinite is needed too.
    return end == utf8.c_str() + utf8.size() && std::isfinite (result);
}

namespace
{
    juce::String validIds (juce::AudioProcessorValueTreeState& parameters)
    {
        juce::StringArray ids;
        for (auto* p : parameters.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ids.add (ranged->getParameterID());
        return ids.joinIntoString (", ");
    }

    // Splits at the first "=" only, so "A=b=c" gives the id "A" and the value text "b=c". The
    // option name is passed in because --set and --at share this code and the message has to name
    // the right one.
    bool parseSetting (const juce::String& option, const juce::String& text, juce::AudioProcessorValueTreeState& parameters,
                       RenderOptions::Setting& setting, juce::String& error)
    {
        if (! text.contains ("="))
        {
            error = option + " expects ID=VALUE, got \"" + text + "\"";
            return false;
        }

        setting.id = text.upToFirstOccurrenceOf ("=", false, false).trim();
        return parseParameterValue (setting.id, text.fromFirstOccurrenceOf ("=", false, false).trim(), parameters, setting.value, error);
    }
}

bool parseParameterValue (const juce::String& id, const juce::String& valueText, juce::AudioProcessorValueTreeState& parameters,
                          float& value, juce::String& error)
{
    auto* parameter = parameters.getParameter (id);

    if (parameter == nullptr)
    {
        error = "unknown parameter \"" + id + "\"; valid ids: " + validIds (parameters);
        return false;
    }

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        // The name must match exactly, including case. Text that matches no choice falls through
        // to the number check, so the index works as well: with three choices, the third can be
        // given by its name or as 2.
        const int index = choice->choices.indexOf (valueText);
        if (index >= 0)
        {
            value = (float) index;
            return true;
        }
    }

    double number = 0.0;
    if (! parseFiniteNumber (valueText, number))
    {
        error = "value of " + id + " is not a number: \"" + valueText + "\"";
        return false;
    }

    // Both ends of the range are allowed. The value stays a plain one here, neither normalised nor
    // snapped to a step; Renderer::applySetting converts it later.
    const auto& range = parameter->getNormalisableRange();
    if (number < range.start || number > range.end)
    {
        error = "value of " + id + " is outside " + juce::String (range.start) + " .. " + juce::String (range.end) + ": " + valueText;
        return false;
    }

    value = (float) number;
    return true;
}

bool RenderOptions::parse (const juce::StringArray& args, juce::AudioProcessorValueTreeState& parameters, juce::String& error)
{
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Takes the argument after the option and moves i onto it, so the loop does not see it
        // again as an option or a file. The value is taken as it is, even with a leading dash:
        // "--tail -1" reaches the range check and fails there. arg still refers to the option's
        // own name after i has moved.
        const auto needValue = [&] (juce::String& value)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };

        juce::String value;
        double number = 0.0;

        if (arg == "--demo")
        {
            demo = true;
        }
        else if (arg == "--rate")
        {
            if (! needValue (value))
                return false;
            if (! parseFiniteNumber (value, number) || number < 8000.0 || number > 384000.0)
            {
                error = "--rate must be a sample rate from 8000 to 384000 Hz, got \"" + value + "\"";
                return false;
            }
            demoRate = number;
        }
        else if (arg == "--list-presets")
        {
            // Returning here skips the file count below, which would otherwise demand INPUT and
            // OUTPUT.
            if (args.size() != 1)
            {
                error = "--list-presets takes no other arguments";
                return false;
            }
            listPresets = true;
            return true;
        }
        else if (arg == "--preset")
        {
            // Kept as typed; Renderer::findPreset decides later whether it is a path or a library
            // name.
            if (! needValue (preset))
                return false;
        }
        else if (arg == "--save-preset")
        {
            if (! needValue (value))
                return false;
            savePresetFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--set")
        {
            if (! needValue (value))
                return false;
            Setting setting;
            if (! parseSetting (arg, value, parameters, setting, error))
                return false;
            settings.add (setting);
        }
        else if (arg == "--at")
        {
            juce::String timeText;
            // --at uses two arguments, the time first and then ID=VALUE, so i moves twice.
            if (! needValue (timeText) || ! needValue (value))
                return false;
            ScheduledChange change;
            Setting setting;
            // Set before parsing so that failures can quote the whole option, as in "--at 2.5
            // ID=x: " followed by the reason.
            change.origin = "--at " + timeText + " " + value;
            if (! Automation::parseTime (timeText, change, error) || ! parseSetting (arg, value, parameters, setting, error))
            {
                error = change.origin + ": " + error;
                return false;
            }
            change.id = setting.id;
            change.value = setting.value;
            changes.add (change);
        }
        else if (arg == "--automation")
        {
            if (! needValue (value))
                return false;
            // The changes go into the same array as those of --at, which keeps both kinds in
            // command-line order.
            if (! Automation::readFile (juce::File::getCurrentWorkingDirectory().getChildFile (value), value, parameters, changes, error))
                return false;
        }
        else if (arg == "--block")
        {
            if (! needValue (value))
                return false;
            // The whole-number and range tests come before the cast to int below, so the cast
            // cannot overflow or drop a fraction: "1e3" gives 1000, "512.5" is refused.
            if (! parseFiniteNumber (value, number) || number != std::floor (number) || number < 1 || number > maxBlockSize)
            {
                error = "--block must be a whole number from 1 to " + juce::String (maxBlockSize) + ", got \"" + value + "\"";
                return false;
            }
            blockSize = (int) number;
        }
        else if (arg == "--tail")
        {
            if (! needValue (value))
                return false;
            if (! parseFiniteNumber (value, number) || number < 0.0 || number > 3600.0)
            {
                error = "--tail must be a number of seconds from 0 to 3600, got \"" + value + "\"";
                return false;
            }
            tailSeconds = number;
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            // A lone "-" does not come here; it counts as a file name.
            error = "unknown option " + arg;
            return false;
        }
        else
        {
            positional.add (arg);
        }
    }

    // Saving a preset needs no audio: without files it is all that is done.
    if (savePresetFile != juce::File() && ! demo && positional.isEmpty())
    {
        // Without a render there is no timeline to place changes on, so they are refused rather
        // than silently dropped. --set values are fine, since they are applied before the preset
        // is saved.
        if (! changes.isEmpty())
        {
            error = "--at and --automation change parameters while audio renders: they need INPUT and OUTPUT (or --demo)";
            return false;
        }

        // input and output stay empty in this mode, so callers must check renderAudio before using
        // them.
        renderAudio = false;
        return true;
    }

    // The output is the last file in both forms: index 0 with --demo, index 1 after INPUT
    // otherwise.
    const int expected = demo ? 1 : 2;
    if (positional.size() != expected)
    {
        error = demo ? "--demo takes exactly one OUTPUT file" : "expected INPUT and OUTPUT files";
        return false;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    output = cwd.getChildFile (positional[expected - 1]);
    if (! demo)
        input = cwd.getChildFile (positional[0]);

    return true;
}

juce::String RenderOptions::usage()
{
    return "usage: quorvelle-render [--preset PRESET] [--set ID=VALUE]... [--at TIME ID=VALUE]... [--automation FILE]... [--save-preset FILE] [--block N] [--tail SECONDS] INPUT OUTPUT\n"
           "       quorvelle-render --demo [--rate HZ] [--preset PRESET] [--set ID=VALUE]... [--at TIME ID=VALUE]... [--automation FILE]... [--save-preset FILE] [--block N] [--tail SECONDS] OUTPUT\n"
           "       quorvelle-render [--preset PRESET] [--set ID=VALUE]... --save-preset FILE\n"
           "       quorvelle-render --list-presets\n"
           "PRESET is a preset file or Folder/Name from the preset library (see --list-presets).\n"
           "--set applies before the first block; --at changes a parameter at TIME, in seconds (2.5) or samples (@120000),\n"
           "between blocks as a host does. An --automation FILE holds such changes, one \"TIME ID VALUE\" a line, # comments.\n";
}
