#pragma once

#include <juce_core/juce_core.h>

class AfxProcessor;

/** The preset library on disk: the "Quorvelle Free" folder with its "User" and "Factory" folders,
    the factory presets unpacked from the embedded archive ("Factory", "Tavrolin", "Brellmark"),
    and the listing of every folder's presets for the preset menu.

    Message thread only. Nothing here touches a window, so the editor, the renderer and the tests
    share it.
*/
class PresetLibrary
{
public:
    static constexpr const char* fileExtension = ".QuorvellePreset";
    static constexpr const char* libraryFolderName = "Quorvelle Free";
    static constexpr const char* userFolderName = "User";
    static constexpr const char* factoryFolderName = "Factory";
    static constexpr const char* defaultPresetName = "Default";

    /** Folders listed first, in this order; any other folder of the library follows by name. */
    static const juce::StringArray& knownFolderNames();

    /** The "Quorvelle Free" folder inside the user's application-data folder. On Linux that folder
        is $XDG_CONFIG_HOME when it is set to an absolute path (JUCE itself only looks at
        ~/.config/user-dirs.dirs), otherwise JUCE's userApplicationDataDirectory.
    */
    static juce::File defaultRoot();

    explicit PresetLibrary (juce::File root = defaultRoot());

    const juce::File& getLibraryRoot() const noexcept { return libraryRoot; }
    juce::File getUserFolder() const    { return libraryRoot.getChildFile (userFolderName); }
    juce::File getFactoryFolder() const { return libraryRoot.getChildFile (factoryFolderName); }

    /** Creates the library and "User" folders if needed. Without a "Factory" folder every factory
        preset is unpacked (overwriting same-named files in the other factory folders); with one,
        only a missing "Default" is put back. Fails if a folder cannot be made or unpacking fails.
    */
    juce::Result ensurePresetFolders() const;

    /** Unpacks every entry of the factory archive below the root, overwriting existing files, and
        stops at the first entry that fails.
    */
    juce::Result extractFactoryArchive() const;

    /** Unpacks only "Factory/Default" below the root; an existing file of that name is kept. */
    juce::Result restoreDefaultPreset() const;

    struct Folder
    {
        juce::String name;
        juce::Array<juce::File> presets; ///< sorted by name
    };

    /** The existing preset folders and their ".QuorvellePreset" files: the known folders first,
        then any other folder of the library in name order.
    */
    juce::Array<Folder> listPresets() const;

    /** The file of preset `name` in library folder `folder`, or an empty File if there is none. */
    juce::File findPreset (const juce::String& folder, const juce::String& name) const;

private:
    juce::File libraryRoot;
};

//==============================================================================
/** Saving the processor's settings as a preset file and loading one back into it. */
namespace PresetFile
{
    /** Largest file that load() reads; presets are well under 1 KiB. */
    constexpr juce::int64 maxFileSize = 1024 * 1024;

    /** The preset name a path stands for: the file name up to its last dot ("My.Pad" for
        "My.Pad.QuorvellePreset"), or the whole file name when it has no dot.
    */
    juce::String presetNameFor (const juce::File& file);

    /** The preset folder a path stands for: the name of the folder that holds it. */
    juce::String presetFolderFor (const juce::File& file);

    /** Writes the processor's preset text byte for byte to `target` and makes it the current
        preset (name and folder from the path, unchanged). The text goes to a temporary file that
        replaces the target only once completely written, so a failure leaves the target as it was
        and no partial file; it is reported, and the current preset then stays as it was.
    */
    juce::Result save (AfxProcessor& processor, const juce::File& target);

    /** Where `save` writes before the file is complete: beside the target, hidden where the
        system hides names with a leading dot, and with an extension of its own, so that a save
        cut short (a crash) leaves nothing that the preset menu lists, on any system.
    */
    juce::File temporaryFileFor (const juce::File& target);

    /** Applies a preset file's PARAM values through the parameter state and makes it the current
        preset. The whole file is checked before anything is applied: a file that is missing, too
        large, not XML, without PARAM elements, or with any PARAM whose id is unknown or whose value
        is not a finite number a parameter holds as it stands, changes nothing and is reported.
        Parameters the file does not list keep their values; `mixlock` is never taken from a file,
        and while it is on `mix` keeps its value too. `bp` is checked but never applied: a preset
        is a sound, and whether the insert is bypassed stays as it is.
    */
    juce::Result load (AfxProcessor& processor, const juce::File& file);
}
