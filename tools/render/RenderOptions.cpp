/*
 * Turns the command line into a checked set of render jobs. One pass over the arguments stores
 * each option and collects the remaining words as file names; only then are jobs, format and depth
 * settled, since these depend on options that may come in any order. Parameter settings are
 * checked against the processor's own parameters while they are read. The first problem stops the
 * parse with a one-line error, and the fields filled so far are then not to be used.
 */
#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

// Accepts only text that is a number from end to end: "12x" is refused, and so are "nan", "inf"
// and "1e999", which overflows to infinity. The result may be overwritten even when this returns
// false.
bool parseFiniteNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    result = std::strtod (utf8.c_str(), &end);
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

    bool parseSetting (const juce::String& option, const juce::String& text, juce::AudioProcessorValueTreeState& parameters,
                       RenderOptions::Setting& setting, juce::String& error)
    {
        if (! text.contains ("="))
        {
            error = option + " expects ID=VALUE, got \"" + text + "\"";
            return false;
        }

        // Splits at the first equals sign, so "a=b=c" has the id "a" and the value "b=c".
        setting.id = text.upToFirstOccurrenceOf ("=", false, false).trim();
        return parseParameterValue (setting.id, text.fromFirstOccurrenceOf ("=", false, false).trim(), parameters, setting.value, error);
    }
}

// Gives the value in the parameter's own units, not normalised to 0..1. The --set and --at options
// both come through here, so they accept the same texts.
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
        // A choice can be given by its exact name or, failing that, by its index as a number.
        // Names go first: if a choice is called "2", that text selects it whatever its position.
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

    const auto& range = parameter->getNormalisableRange();
    // Both ends are allowed. An outside value is refused rather than clamped, so a typing error
    // does not quietly change the sound.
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
    juce::File outDir;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Takes the next argument whatever it looks like and moves the loop past it. So "--tail
        // -1" reads -1 as the value, which the range check refuses, and not as an unknown option.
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
            if (! parseFiniteNumber (value, number) || number < 8000.0 || number > 768000.0)
            {
                error = "--rate must be a sample rate from 8000 to 768000 Hz, got \"" + value + "\"";
                return false;
            }
            demoRate = number;
        }
        else if (arg == "--list-presets")
        {
            if (args.size() != 1)
            {
                error = "--list-presets takes no other arguments";
                return false;
            }
            listPresets = true;
            // Leaves before the checks on files and formats, as listing needs neither; no jobs
            // exist in this case.
            return true;
        }
        else if (arg == "--preset")
        {
            if (! needValue (preset))
                return false;
        }
        else if (arg == "--save-preset")
        {
            if (! needValue (value))
                return false;
            // getChildFile returns an absolute path as it is, so relative and absolute names both
            // work here and for the other files.
            savePresetFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--set")
        {
            if (! needValue (value))
                return false;
            Setting setting;
            if (! parseSetting (arg, value, parameters, setting, error))
                return false;
            // Repeated settings are kept in the order given, even for the same id.
            settings.add (setting);
        }
        else if (arg == "--at")
        {
            juce::String timeText;
            // The order of the two calls matters: each takes one argument, first TIME and then
            // ID=VALUE.
            if (! needValue (timeText) || ! needValue (value))
                return false;
            ScheduledChange change;
            Setting setting;
            // Kept with the change and put before any error, so that one of several --at options
            // can be told from the others.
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
            if (! Automation::readFile (juce::File::getCurrentWorkingDirectory().getChildFile (value), value, parameters, changes, error))
                return false;
        }
        else if (arg == "--block")
        {
            if (! needValue (value))
                return false;
            // "64.5" is refused while "64.0" and "1e2" pass. The range is tested before the
            // conversion to int, which could not hold every double.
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
            // Both fields are set each time, so the last --tail wins completely: "--tail 5 --tail
            // auto" leaves no fixed length behind.
            autoTail = value == "auto";
            if (! autoTail && (! parseFiniteNumber (value, number) || number < 0.0 || number > 3600.0))
            {
                error = "--tail must be auto or a number of seconds from 0 to 3600, got \"" + value + "\"";
                return false;
            }
            tailSeconds = autoTail ? 0.0 : number;
        }
        else if (arg == "--format")
        {
            if (! needValue (value))
                return false;
            format = OutputFormat::named (value);
            if (format == nullptr)
            {
                error = "--format must be " + OutputFormat::names() + ", got \"" + value + "\"";
                return false;
            }
        }
        else if (arg == "--bits")
        {
            if (! needValue (value))
                return false;
            // Compares the text itself, so "16.0" is refused. -1 marks a bad value, because 0
            // stands for no --bits at all further down.
            bits = value == "float" ? OutputFormat::floatBits : (value == "16" || value == "24" ? value.getIntValue() : -1);
            if (bits < 0)
            {
                error = "--bits must be 16, 24 or float, got \"" + value + "\"";
                return false;
            }
        }
        else if (arg == "--mono-out")
        {
            monoOut = true;
        }
        else if (arg == "--quiet")
        {
            quiet = true;
        }
        else if (arg == "--out-dir")
        {
            if (! needValue (value))
                return false;
            batch = true;
            outDir = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--jobs")
        {
            if (! needValue (value))
                return false;
            if (! parseFiniteNumber (value, number) || number != std::floor (number) || number < 1 || number > 256)
            {
                error = "--jobs must be a whole number from 1 to 256, got \"" + value + "\"";
                return false;
            }
            numJobs = (int) number;
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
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
        // Timed changes have no meaning without audio, so they are refused here rather than
        // dropped; --set values are allowed, as they can go into the preset.
        if (! changes.isEmpty())
        {
            error = "--at and --automation change parameters while audio renders: they need INPUT and OUTPUT (or --demo)";
            return false;
        }

        // Returns with no jobs and without settling a format, so these must not be used when
        // renderAudio is false.
        renderAudio = false;
        return true;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (batch)
    {
        if (demo || positional.isEmpty())
        {
            error = demo ? "--demo renders one OUTPUT file, not into --out-dir" : "--out-dir needs at least one INPUT file";
            return false;
        }
        if (! outDir.isDirectory())
        {
            error = "output folder does not exist: " + outDir.getFullPathName();
            return false;
        }
        // A batch has no single output name to tell the format from, so it falls back to WAV.
        if (format == nullptr)
            format = OutputFormat::named ("wav");

        for (const auto& name : positional)
        {
            const auto in = cwd.getChildFile (name);
            // Only the file's name is kept, not its folder: "takes/a.flac" becomes DIR/a.wav. Jobs
            // are added in the order of positional, which lets the messages below use one index
            // for both.
            jobs.add ({ in, outDir.getChildFile (in.getFileNameWithoutExtension() + format->extensions[0]) });
        }

        // Every output must be a file of its own that replaces no input.
        for (int i = 0; i < jobs.size(); ++i)
            for (int j = 0; j < jobs.size(); ++j)
            {
                // Happens when names differ only in folder or extension, such as a.wav and a.flac,
                // which both give a.wav. The jobs may run at once, so they must not share a
                // target.
                if (i != j && jobs[i].output == jobs[j].output)
                {
                    error = positional[i] + " and " + positional[j] + " would both be rendered to " + jobs[i].output.getFullPathName();
                    return false;
                }
                // Here i may equal j: that is the case of an input lying in the output folder
                // itself. Different indices catch an output that would overwrite another job's
                // input.
                if (jobs[i].output == jobs[j].input)
                {
                    error = "the output of " + positional[i] + " would replace the input " + positional[j];
                    return false;
                }
            }
    }
    else
    {
        // OUTPUT is the last name in both forms, so it sits at expected - 1: index 0 for --demo
        // and 1 otherwise.
        const int expected = demo ? 1 : 2;
        if (positional.size() != expected)
        {
            error = demo ? "--demo takes exactly one OUTPUT file" : "expected INPUT and OUTPUT files (or --out-dir DIR INPUT...)";
            return false;
        }

        const auto output = cwd.getChildFile (positional[expected - 1]);
        // A demo job carries an empty File as its input, which is why the comparison with the
        // output below leaves it out.
        jobs.add ({ demo ? juce::File() : cwd.getChildFile (positional[0]), output });

        // An explicit --format wins, even over an extension that says something else.
        if (format == nullptr)
            format = OutputFormat::forFile (output);
        if (format == nullptr)
        {
            error = "cannot tell the format from the output's name " + output.getFileName() + ": name it .wav, .aif, .aiff or .flac, or give --format";
            return false;
        }
        if (! demo && output == jobs[0].input)
        {
            error = "the output would replace the input " + output.getFullPathName();
            return false;
        }
    }

    // Creates the format only to learn whether this build has it, so that the error comes before
    // any rendering.
    if (format->createAudioFormat() == nullptr)
    {
        error = juce::String (format->name).toUpperCase() + " output is not available in this build";
        return false;
    }
    // Has to wait until the format is known, since each has its own default: 32-bit float for WAV,
    // 24 for AIFF and FLAC.
    if (bits == 0)
        bits = format->defaultDepth;
    // A depth may be valid in itself and still not fit: FLAC with --bits float is refused, and the
    // message offers 16|24 from the format's table.
    if (! format->depths.contains (bits))
    {
        error = juce::String (format->name).toUpperCase() + " has no " + (bits == OutputFormat::floatBits ? juce::String ("float") : juce::String (bits) + "-bit") + " samples: --bits " + format->depthNames();
        return false;
    }

    return true;
}

// The formats, depths, defaults and limits are written out by hand here, so a change to the table
// or to the checks in parse has to be repeated in this text.
juce::String RenderOptions::usage()
{
    return "usage: quorvelle-render [OPTIONS] INPUT OUTPUT\n"
           "       quorvelle-render [OPTIONS] [--jobs N] --out-dir DIR INPUT...\n"
           "       quorvelle-render --demo [--rate HZ] [OPTIONS] OUTPUT\n"
           "       quorvelle-render [--preset PRESET] [--set ID=VALUE]... --save-preset FILE\n"
           "       quorvelle-render --list-presets\n"
           "OPTIONS: [--preset PRESET] [--set ID=VALUE]... [--at TIME ID=VALUE]... [--automation FILE]... [--save-preset FILE]\n"
           "         [--block N] [--tail auto|SECONDS] [--format wav|aiff|flac] [--bits 16|24|float] [--mono-out] [--quiet]\n"
           "PRESET is a preset file or Folder/Name from the preset library (see --list-presets).\n"
           "--set applies before the first block; --at changes a parameter at TIME, in seconds (2.5) or samples (@120000),\n"
           "between blocks as a host does. An --automation FILE holds such changes, one \"TIME ID VALUE\" a line, # comments.\n"
           "--tail auto (the default) renders past the input until the output has stayed 90 dB below its peak for a second,\n"
           "at most 60 s; --tail SECONDS renders exactly that much. The format follows OUTPUT's extension unless --format says;\n"
           "--bits: WAV 16, 24 or float (default), AIFF and FLAC 16 or 24 (default). A mono input gives a stereo output\n"
           "unless --mono-out. --out-dir renders each INPUT to DIR/NAME.EXT, --jobs at once (default: the number of cores).\n";
}
