/*
 * Keeps a library of preset files on disk, seeded from a ZIP archive built into the program, and
 * moves settings between those files and the processor's parameters. The library class deals in
 * folders and paths under one root; the PresetFile functions take a single file and read or write
 * it. A load passes from bytes to text to checked settings and then to parameters, and stops at
 * the first error. Neither part remembers the current preset: its name and folder are handed to
 * the processor. Disk and content errors travel back as juce::Result messages.
 */
#include "PresetLibrary.h"

#include "PresetArchiveData.h"
#include "processor/AfxProcessor.h"
#include "processor/CheckedXml.h"

#include <cmath>
#include <cstdlib>

namespace
{
    // The stream reads the embedded array in place (false: no copy), which works because that
    // array lasts as long as the program. The ZipFile owns the stream (true) and deletes it with
    // itself.
    std::unique_ptr<juce::ZipFile> openFactoryArchive()
    {
        return std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (PresetArchiveData::factory_presets_zip,
                                                                             (size_t) PresetArchiveData::factory_presets_zipSize,
                                                                             false),
                                                true);
    }

    // A folder that already exists counts as success, so repeated calls do no harm. A plain file
    // of the same name is not a folder and ends in the error message.
    juce::Result ensureFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return juce::Result::ok();

        const auto result = folder.createDirectory();
        if (result.failed())
            return juce::Result::fail ("cannot create the folder " + folder.getFullPathName() + ": " + result.getErrorMessage());

        return result;
    }

    // getChildFile resolves "." and ".." and follows separators, so a name holding them would
    // point to some other folder than the one it is looked up in.
    bool isPlainName (const juce::String& name)
    {
        return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\");
    }
}

// The order matters: listPresets shows these folders first and in this sequence, whatever their
// alphabetical order.
const juce::StringArray& PresetLibrary::knownFolderNames()
{
    static const juce::StringArray names { factoryFolderName, userFolderName, "Tavrolin", "Brellmark" };
    return names;
}

juce::File PresetLibrary::defaultRoot()
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

   #if JUCE_LINUX || JUCE_BSD
    // The XDG standard says that relative paths in this variable are to be ignored; in that case
    // JUCE's own folder stays in use.
    if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"))
        if (juce::File::isAbsolutePath (configHome))
            base = juce::File (juce::CharPointer_UTF8 (configHome));
   #endif

    return base.getChildFile (libraryFolderName);
}

// Stores the path without touching the disk. On a fresh system the folders exist only after
// ensurePresetFolders has run.
PresetLibrary::PresetLibrary (juce::File root) : libraryRoot (std::move (root)) {}

// Can be called at every start: what exists is kept, and the first failure ends the work with its
// message.
juce::Result PresetLibrary::ensurePresetFolders() const
{
    for (const auto& folder : { libraryRoot, getUserFolder() })
    {
        const auto result = ensureFolder (folder);
        if (result.failed())
            return result;
    }

    const auto factoryFolder = getFactoryFolder();

    // Only "Default" is repaired; a deleted "Factory" folder brings every factory preset back.
    if (factoryFolder.isDirectory())
    {
        if (! factoryFolder.getChildFile (juce::String (defaultPresetName) + fileExtension).existsAsFile())
            return restoreDefaultPreset();

        return juce::Result::ok();
    }

    const auto result = ensureFolder (factoryFolder);
    if (result.failed())
        return result;

    return extractFactoryArchive();
}

// The paths inside the archive begin with the factory folder's name (restoreDefaultPreset looks
// its entry up that way), so the target is the library root, not the factory folder. The flag true
// overwrites files already there; ensurePresetFolders gets here only when the factory folder was
// absent.
juce::Result PresetLibrary::extractFactoryArchive() const
{
    const auto result = openFactoryArchive()->uncompressTo (libraryRoot, true);
    if (result.failed())
        return juce::Result::fail ("cannot unpack the factory presets: " + result.getErrorMessage());

    return result;
}

juce::Result PresetLibrary::restoreDefaultPreset() const
{
    auto archive = openFactoryArchive();
    const auto entryName = juce::String (factoryFolderName) + "/" + defaultPresetName + fileExtension;
    // The search is case-sensitive (false), and a missing entry gives a negative index, which must
    // not reach uncompressEntry.
    const int index = archive->getIndexOfFileName (entryName, false);

    if (index < 0)
        return juce::Result::fail ("the factory archive has no " + entryName);

    // The entry's own path puts the file back into the factory folder. With false, a file that has
    // appeared there in the meantime is kept.
    const auto result = archive->uncompressEntry (index, libraryRoot, false);
    if (result.failed())
        return juce::Result::fail ("cannot restore " + entryName + ": " + result.getErrorMessage());

    return result;
}

// Returns the known folders that exist, then the others in natural order. A folder without presets
// is still listed, with an empty array; a missing root gives an empty list.
juce::Array<PresetLibrary::Folder> PresetLibrary::listPresets() const
{
    juce::StringArray folderNames;
    for (const auto& name : knownFolderNames())
        if (libraryRoot.getChildFile (name).isDirectory())
            folderNames.add (name);

    juce::StringArray otherNames;
    for (const auto& folder : libraryRoot.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false))
        if (! knownFolderNames().contains (folder.getFileName()))
            otherNames.add (folder.getFileName());

    // Sorted before they are appended, so that the known folders keep their fixed places in front.
    otherNames.sortNatural();
    folderNames.addArray (otherNames);

    // Natural order puts "Pad 2" before "Pad 10", where a plain text comparison would do the
    // reverse. The names are compared without their extension.
    const auto byName = [] (const juce::File& a, const juce::File& b)
    {
        return PresetFile::presetNameFor (a).compareNatural (PresetFile::presetNameFor (b)) < 0;
    };

    juce::Array<Folder> folders;
    for (const auto& name : folderNames)
    {
        // Hidden files are left out, and so is a preset being saved (see PresetFile::temporaryFileFor).
        auto presets = libraryRoot.getChildFile (name).findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                                       false, juce::String ("*") + fileExtension);
        std::sort (presets.begin(), presets.end(), byName);
        folders.add ({ name, presets });
    }

    return folders;
}

// A name that is not plain and a preset that does not exist give the same answer, an empty File,
// so callers must test the result before using it.
juce::File PresetLibrary::findPreset (const juce::String& folder, const juce::String& name) const
{
    if (! isPlainName (folder) || ! isPlainName (name))
        return {};

    const auto file = libraryRoot.getChildFile (folder).getChildFile (name + fileExtension);
    return file.existsAsFile() ? file : juce::File();
}

//==============================================================================
namespace PresetFile
{
    namespace
    {
        constexpr const char* mixLockId = "mixlock";
        constexpr const char* mixId = "mix";
        constexpr const char* bypassId = "bp";

        // The parameter belongs to the processor's state and is only pointed to here. The value is
        // in the parameter's own units, not the normalised 0..1 that hosts use; load converts it.
        struct Setting
        {
            juce::RangedAudioParameter* parameter;
            float value;
        };

        /** Whether the text is a plain decimal number: sign, digits with an optional fraction, an
            optional exponent of up to three digits; nothing else ("12abc", "0x10", "nan", " 5").
        */
        bool isDecimalNumber (const juce::String& text)
        {
            auto p = text.getCharPointer();
            const auto skipDigits = [&p]
            {
                // The text's terminating zero is no digit, so the loop stops there by itself and
                // needs no length.
                int count = 0;
                for (; *p >= '0' && *p <= '9'; ++p)
                    ++count;
                return count;
            };

            if (*p == '+' || *p == '-')
                ++p;

            // Digits on both sides of the point count together: ".5" and "5." each have one and
            // pass, while "-" and "." have none and fail.
            int digits = skipDigits();
            if (*p == '.')
            {
                ++p;
                digits += skipDigits();
            }

            if (digits == 0)
                return false;

            if (*p == 'e' || *p == 'E')
            {
                ++p;
                if (*p == '+' || *p == '-')
                    ++p;
                const int exponentDigits = skipDigits();
                // Leading zeros count too: "1e005" passes, "1e0005" has four exponent digits and
                // fails.
                if (exponentDigits == 0 || exponentDigits > 3) // longer ones overflow JUCE's reader
                    return false;
            }

            // The whole text must have been used up, so even a trailing space makes it fail.
            return p.isEmpty();
        }

        // The result may be used only when this returns true: it is left alone if the form is
        // wrong, and may be infinite if the number is too large for a double. "1e400" has a valid
        // form and is caught by the finite check.
        bool parseNumber (const juce::String& text, double& result)
        {
            if (! isDecimalNumber (text))
                return false;

            // JUCE's reader does not depend on the locale a host may have set, unlike strtod.
            auto p = text.getCharPointer();
            result = juce::CharacterFunctions::readDoubleValue (p);
            return std::isfinite (result);
        }

        /** Whether the parameter takes `value` without clamping or rounding it into another
            setting: within its range, a whole index for a choice, 0 or 1 for a switch. (The fine
            steps of `vol`, `lpf` and `hpf` are the parameter's own and may snap a value.)
        */
        bool takesAsItStands (const juce::RangedAudioParameter& parameter, double value)
        {
            // Compared as doubles, before the value is narrowed to float, so rounding cannot bring
            // a value just outside the range back in. Both ends are allowed.
            const auto& range = parameter.getNormalisableRange();
            if (value < (double) range.start || value > (double) range.end)
                return false;

            // The range check has already bounded the index, so only a fraction is left to refuse:
            // 2.0 passes, 2.5 does not.
            if (dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr)
                return value == std::floor (value);

            if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
                return value == 0.0 || value == 1.0;

            return true;
        }

        // Sets the text only on success. The messages are sentence ends: load puts "cannot load"
        // and the path in front of them.
        juce::Result readText (const juce::File& file, juce::String& text)
        {
            if (file.isDirectory())
                return juce::Result::fail ("it is a folder");

            if (! file.existsAsFile())
                return juce::Result::fail ("there is no such file");

            juce::FileInputStream in (file);
            if (in.failedToOpen())
                return juce::Result::fail (in.getStatus().getErrorMessage());

            // Read one byte past the limit rather than trusting the size the folder reports.
            juce::MemoryBlock data;
            in.readIntoMemoryBlock (data, maxFileSize + 1);

            // A file of exactly the limit yields that many bytes and passes; one that is longer
            // yields the extra byte and is refused, however large it is.
            if ((juce::int64) data.getSize() > maxFileSize)
                return juce::Result::fail ("it is too large for a preset (over 1 MiB)");

            const auto* bytes = static_cast<const char*> (data.getData());
            auto size = (int) data.getSize();

            // Windows editors begin the UTF-8 they save with a byte-order mark: it is not part of the text.
            if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
            {
                bytes += 3;
                size -= 3;
            }

            // Must come before fromUTF8, which expects valid UTF-8 and does not report bad bytes.
            if (! juce::CharPointer_UTF8::isValidString (bytes, size))
                return juce::Result::fail ("it is not UTF-8 text");

            text = juce::String::fromUTF8 (bytes, size);
            return juce::Result::ok();
        }

        /** Checks every PARAM of the text before anything is applied, so a bad file changes nothing. */
        juce::Result readSettings (const juce::String& text, juce::AudioProcessorValueTreeState& state,
                                   std::vector<Setting>& settings)
        {
            juce::String error;
            const auto xml = CheckedXml::parse (text, &error);
            if (xml == nullptr)
                return juce::Result::fail ("not XML: " + error);

            // Looks at the direct children named PARAM; elements with other names are passed over
            // without an error.
            for (const auto* element : xml->getChildWithTagNameIterator ("PARAM"))
            {
                if (! element->hasAttribute ("id") || ! element->hasAttribute ("value"))
                    return juce::Result::fail ("a PARAM lacks its id or value");

                const auto id = element->getStringAttribute ("id");
                const auto valueText = element->getStringAttribute ("value");

                // Skipped before its value is parsed, so a bad number here does not refuse the
                // file.
                if (id == mixLockId)
                    continue; // never part of a preset: the switch stays as the user set it

                auto* parameter = state.getParameter (id);
                if (parameter == nullptr)
                    return juce::Result::fail ("unknown parameter \"" + id + "\"");

                double value = 0.0;
                if (! parseNumber (valueText, value))
                    return juce::Result::fail ("value of " + id + " is not a number: \"" + valueText + "\"");

                if (! takesAsItStands (*parameter, value))
                    return juce::Result::fail ("value of " + id + " is not a value it can take: " + valueText);

                // An id that occurs twice is stored twice. load applies the list in order, so the
                // last value wins.
                settings.push_back ({ parameter, (float) value });
            }

            // A file whose only PARAM is the mix lock ends here too, since that one is not stored.
            if (settings.empty())
                return juce::Result::fail ("no parameter values in it");

            return juce::Result::ok();
        }
    }

    // Cuts at the last dot only, so a preset called "Hall 1.5" keeps its own dot once the file
    // extension is removed.
    juce::String presetNameFor (const juce::File& file)
    {
        const auto fileName = file.getFileName();
        const int lastDot = fileName.lastIndexOfChar ('.');
        return lastDot >= 0 ? fileName.substring (0, lastDot) : fileName;
    }

    juce::String presetFolderFor (const juce::File& file)
    {
        return file.getParentDirectory().getFileName();
    }

    // The temporary file sits in the target's folder, so that it can take the target's place by a
    // rename within one volume. An unused name is chosen, which keeps an existing file from being
    // overwritten.
    juce::File temporaryFileFor (const juce::File& target)
    {
        // Windows hides no file for its leading dot: the extension keeps it out of the listing.
        return target.getParentDirectory().getNonexistentChildFile ("." + target.getFileNameWithoutExtension(),
                                                                    juce::String (PresetLibrary::fileExtension) + "-saving", false);
    }

    // Writes a temporary file, checks it and only then replaces the target, so a failed write
    // leaves the old preset as it was. The TemporaryFile object deletes its file on the early
    // returns.
    juce::Result save (AfxProcessor& processor, const juce::File& target)
    {
        const auto path = target.getFullPathName();

        if (target.isDirectory())
            return juce::Result::fail ("cannot save over the folder " + path);

        if (! target.getParentDirectory().isDirectory())
            return juce::Result::fail ("cannot save " + path + ": its folder does not exist");

        const auto text = processor.getPresetText();

        // The byte count leaves out the terminating zero, so none ends up in the file.
        const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());

        juce::TemporaryFile temporary (target, temporaryFileFor (target));
        {
            // The inner block closes the stream before the file is read back and moved; Windows
            // does not replace a file that is still open.
            juce::FileOutputStream out (temporary.getFile());
            if (out.failedToOpen())
                return juce::Result::fail ("cannot save " + path + ": " + out.getStatus().getErrorMessage());

            out.write (bytes.getData(), bytes.getSize());
            out.flush();
        }

        // The stream does not report a short write (a full disk, a size limit): compare what
        // reached the disk instead.
        juce::MemoryBlock written;
        if (! temporary.getFile().loadFileAsData (written) || written != bytes)
            return juce::Result::fail ("cannot save " + path + ": the file could not be written completely");

        if (! temporary.overwriteTargetFileWithTemporary())
            return juce::Result::fail ("cannot save " + path + ": the file cannot be replaced");

        processor.setPresetName (presetNameFor (target));
        processor.setPresetFolder (presetFolderFor (target));
        processor.setChanged (0);
        return juce::Result::ok();
    }

    // Reading and checking finish before the first parameter is set, so a refused file leaves the
    // sound and the preset name untouched.
    juce::Result load (AfxProcessor& processor, const juce::File& file)
    {
        juce::String text;
        auto result = readText (file, text);

        auto& state = processor.getParameterState();
        std::vector<Setting> settings;

        if (result.wasOk())
            result = readSettings (text, state, settings);

        if (result.failed())
            return juce::Result::fail ("cannot load " + file.getFullPathName() + ": " + result.getErrorMessage());

        // Read once, before any value changes. The state must contain this parameter, as the
        // pointer is used without a test. The switch is held as a float, hence the threshold
        // halfway between 0 and 1.
        const bool mixLocked = state.getRawParameterValue (mixLockId)->load() >= 0.5f;

        // Parameters the file does not mention keep their current values.
        for (const auto& setting : settings)
        {
            const auto id = setting.parameter->getParameterID();

            // A preset is a sound, not the state of the insert: BYPASS stays as it is.
            if (id == bypassId || (mixLocked && id == mixId))
                continue;

            // The host's scale is 0..1: for a choice of five settings, index 2 in the range 0..4
            // becomes 0.5.
            setting.parameter->setValueNotifyingHost (setting.parameter->convertTo0to1 (setting.value));
        }

        // Set after the values, so that these calls have the last word over anything a listener
        // does while the parameters change.
        processor.setPresetName (presetNameFor (file));
        processor.setPresetFolder (presetFolderFor (file));
        processor.setChanged (0);
        return juce::Result::ok();
    }
}
