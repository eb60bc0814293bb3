/*
 * Tests the preset library and preset files in a temporary configuration folder: unpacking and
 * repairing the factory presets, saving, loading, refusing bad files, and the same work done
 * through the renderer program. The fixture redirects the configuration folder first and then
 * builds the library, so a test starts with no presets on disk; it calls ensure(), or runs the
 * renderer, before it reads unpacked ones. Expected content comes from the preset source tree or
 * from parsing a file separately with paramValues(), and snapshot() shows whether a load changed
 * more than it should. Saves go through saveAfterIdle(), which brings the state tree up to date
 * first.
 */
#include "DemoPhrase.h"
#include "ProcessorHarness.h"
#include "presets/PresetLibrary.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#if JUCE_WINDOWS
 #include <juce_core/juce_core.h>
#else
 #include <sys/resource.h>
 #include <unistd.h>
#endif

#include "RendererProcess.h"

#include <gtest/gtest.h>

namespace
{
    // The thirteen ids a factory preset stores; mixlock is missing because presets do not hold it.
    // The order matters: the first four are the algorithm parameters, so sounding[letter] for
    // letters 0 to 3 names the parameter that getTargetAlgorithm (letter) is checked against.
    const juce::StringArray sounding { "algoa", "algob", "algoc", "algod", "blendx", "blendy", "bp",
                                       "dk", "hpf", "lpf", "mix", "srr", "vol" };

    // Gives the expected side of comparisons straight from the source tree, without going through
    // the library under test. The extension constant carries its own dot, so the name is passed
    // without one.
    juce::File sourcePreset (const juce::String& folder, const juce::String& name)
    {
        return juce::File (QUORVELLE_PRESET_SOURCE).getChildFile (folder).getChildFile (name + PresetLibrary::fileExtension);
    }

    /** The PARAM values of a preset file, by id. */
    std::map<juce::String, double> paramValues (const juce::File& file)
    {
        std::map<juce::String, double> values;
        // A file that does not parse gives an empty map, which is why callers check the size or
        // use at(), which throws for an id that is absent. Only direct children of the root are
        // read, as a nested PARAM is not part of a preset's settings.
        if (auto xml = juce::parseXML (file))
            for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
                values[e->getStringAttribute ("id")] = e->getStringAttribute ("value").getDoubleValue();
        return values;
    }

    // Keeps each PARAM line whole, with its indentation, so comparing two lists checks the order,
    // spacing and number format as well as the values. Line ends are stripped by fromLines and
    // need a check of their own.
    juce::StringArray paramLines (const juce::String& text)
    {
        juce::StringArray lines;
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.trimStart().startsWith ("<PARAM"))
                lines.add (line);
        return lines;
    }

    // Reads the value in the parameter's own units, not the 0 to 1 form the host uses. The id must
    // belong to a parameter, since JUCE returns a null pointer for an unknown one.
    float plainValue (AfxProcessor& p, const juce::String& id)
    {
        return p.getParameterState().getRawParameterValue (id)->load();
    }

    // Sets a value the way a host change arrives, by way of the 0 to 1 form. The value is fitted
    // to the parameter's range on the way and may come back slightly rounded, so a test that needs
    // the exact held value reads it back with plainValue().
    void setPlain (AfxProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.getParameterState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** All fourteen plain values, to see that something changed nothing. */
    std::map<juce::String, float> snapshot (AfxProcessor& p)
    {
        // The fourteen are the ids in `sounding` plus mixlock. Values are compared as exact
        // floats, so two equal snapshots mean that no parameter moved at all.
        std::map<juce::String, float> values;
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values[ranged->getParameterID()] = plainValue (p, ranged->getParameterID());
        return values;
    }

    /** Saves as a running program does: by the time a click is handled, the parameter state's
        timer has written the parameters' values into its tree. Nothing runs that timer here.
    */
    juce::Result saveAfterIdle (AfxProcessor& p, const juce::File& file)
    {
        // copyState() writes pending parameter values into the tree before it copies it. The copy
        // itself is not wanted here, only that update.
        p.getParameterState().copyState();
        return PresetFile::save (p, file);
    }

    // The count leaves out the terminating zero, so the block can be compared directly with the
    // bytes of a file.
    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    // A file that cannot be read gives an empty block, so it differs from any expected content
    // that is not empty. Two unreadable files would compare equal, which is why tests that compare
    // two files also check a size, a count or an exit code.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

   #if JUCE_WINDOWS
    /** A temporary folder as the user's application-data folder (the shell folder that Windows
        names CSIDL_APPDATA, as the registry gives it), so the library lives there; restored
        afterwards.
    */
    struct ScopedConfigHome
    {
        // Only a free name is chosen here; the constructor makes the folder.
        juce::File dir = juce::File::createTempFile ("appdata");
        std::vector<std::pair<juce::String, juce::String>> previous;

        // Both entries are redirected together, so a reader of either one gets the temporary
        // folder.
        static inline const juce::StringArray keys {
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders\\AppData",
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\AppData"
        };

        ScopedConfigHome()
        {
            dir.createDirectory();
            for (const auto& key : keys)
            {
                // The old value has to be read before the next line overwrites it, because the
                // destructor restores from these pairs.
                previous.emplace_back (key, juce::WindowsRegistry::getValue (key));
                juce::WindowsRegistry::setValue (key, dir.getFullPathName());
            }
        }

        // Puts the old values back before deleting the folder, so the registry does not name a
        // folder that is gone.
        ~ScopedConfigHome()
        {
            for (const auto& [key, value] : previous)
                juce::WindowsRegistry::setValue (key, value);
            dir.deleteRecursively();
        }
    };
   #else
    /** A temporary folder as XDG_CONFIG_HOME, so the library lives there; restored afterwards. */
    struct ScopedConfigHome
    {
        juce::File dir = juce::File::createTempFile ("config");
        // Empty means the variable was not set at all, which differs from being set to an empty
        // text: the destructor then removes it instead of setting it. The text is copied into a
        // string because the pointer from getenv may not stay valid once setenv has replaced the
        // value.
        std::optional<std::string> previous;

        ScopedConfigHome()
        {
            dir.createDirectory();
            if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
                previous = old;
            ::setenv ("XDG_CONFIG_HOME", dir.getFullPathName().toRawUTF8(), 1);
        }

        // Restores the environment before deleting the folder, the reverse of the constructor's
        // order.
        ~ScopedConfigHome()
        {
            if (previous)
                ::setenv ("XDG_CONFIG_HOME", previous->c_str(), 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");
            dir.deleteRecursively();
        }
    };
   #endif

    // GoogleTest builds a new fixture for each test, so unpacked, edited or deleted presets do not
    // carry over from one test to the next. The members are destroyed in reverse order: the
    // library goes first, then the folder it lived in.
    class PresetLibraryTest : public ::testing::Test
    {
    protected:
        ScopedConfigHome configHome;
        PresetLibrary library; // made after the temporary configuration folder is set

        // Only builds the path; the file need not exist, so tests can also use this to check that
        // a preset is absent.
        juce::File libraryFile (const juce::String& folder, const juce::String& name) const
        {
            return library.getLibraryRoot().getChildFile (folder).getChildFile (name + PresetLibrary::fileExtension);
        }

        // Counts files by pattern directly on disk, without asking listPresets(), so the two can
        // be checked against each other. Hidden files that match are counted too, and a missing
        // folder gives 0.
        int presetCount (const juce::String& folder) const
        {
            return library.getLibraryRoot().getChildFile (folder).getNumberOfChildFiles (juce::File::findFiles,
                                                                                          "*.QuorvellePreset");
        }

        // An ASSERT macro returns only from the function it stands in, which must return void.
        // After a failure here the calling test therefore carries on, and its later checks fail as
        // well.
        void ensure() const
        {
            const auto result = library.ensurePresetFolders();
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        }
    };
}

//==============================================================================
#if JUCE_WINDOWS
TEST_F (PresetLibraryTest, RootIsInTheApplicationDataFolder)
{
    EXPECT_EQ (library.getLibraryRoot(), configHome.dir.getChildFile ("Quorvelle Free"));
    // JUCE compares file paths without regard to case on Windows, so the path is also compared as
    // text, which fixes the spelling and the separator.
    EXPECT_EQ (library.getLibraryRoot().getFullPathName(), configHome.dir.getFullPathName() + "\\Quorvelle Free");
    EXPECT_EQ (PresetLibrary::defaultRoot(), library.getLibraryRoot());
}
#else
TEST_F (PresetLibraryTest, RootIsInTheConfigFolderNamedByXdgConfigHome)
{
    // The library was built after the fixture set the variable, so its root must lie in the
    // temporary folder.
    EXPECT_EQ (library.getLibraryRoot(), configHome.dir.getChildFile ("Quorvelle Free"));
    EXPECT_EQ (PresetLibrary::defaultRoot(), library.getLibraryRoot());

    // A relative XDG_CONFIG_HOME is invalid and ignored.
    ::setenv ("XDG_CONFIG_HOME", "relative/config", 1);
    // Only the static function is asked, as the fixture's library was built while the variable
    // still named the temporary folder. The changed variable needs no cleaning up here, because
    // the fixture's destructor restores the earlier one.
    EXPECT_EQ (PresetLibrary::defaultRoot(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quorvelle Free"));
}
#endif

TEST_F (PresetLibraryTest, FirstUseCreatesTheFoldersAndUnpacksTheFactoryPresetsAsShipped)
{
    // Building a PresetLibrary must not touch the disk; the folders appear only when
    // ensurePresetFolders() runs.
    EXPECT_FALSE (library.getLibraryRoot().exists());
    ensure();

    struct Expected { const char* folder; int count; };
    for (auto e : { Expected { "User", 0 }, Expected { "Factory", 5 }, Expected { "Tavrolin", 5 }, Expected { "Brellmark", 34 } })
    {
        EXPECT_TRUE (library.getLibraryRoot().getChildFile (e.folder).isDirectory()) << e.folder;
        EXPECT_EQ (presetCount (e.folder), e.count) << e.folder;
    }

    // Every unpacked file is the one in the source tree, byte for byte (CR LF line ends kept).
    int compared = 0;
    // The loop walks the source tree, so a preset that was not unpacked shows up as an empty block
    // against real content. An extra unpacked file would go unseen here, and the counts above
    // catch that.
    for (const auto& source : juce::File (QUORVELLE_PRESET_SOURCE).findChildFiles (juce::File::findFiles, true, "*.QuorvellePreset"))
    {
        const auto unpacked = libraryFile (source.getParentDirectory().getFileName(), source.getFileNameWithoutExtension());
        EXPECT_EQ (bytesOf (unpacked), bytesOf (source)) << unpacked.getFullPathName();
        ++compared;
    }
    // 5 + 5 + 34 = 44. Without this check an empty or misplaced source folder would let the loop
    // compare nothing and pass.
    EXPECT_EQ (compared, 44);

    // The listing: the known folders first, each preset once, sorted by name; hidden files (a
    // save in progress) and folders are not presets.
    library.getUserFolder().getChildFile (".Half saved.QuorvellePreset").replaceWithText ("x");
    library.getLibraryRoot().getChildFile (".hidden").createDirectory();
    const auto folders = library.listPresets();
    ASSERT_EQ (folders.size(), 4);
    const char* names[] = { "Factory", "User", "Tavrolin", "Brellmark" };
    // User is listed although it has no presets, and its count stays 0 although the hidden file
    // written above has the right extension.
    const int counts[] = { 5, 0, 5, 34 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (folders[i].name, names[i]);
        EXPECT_EQ (folders[i].presets.size(), counts[i]) << names[i];
    }
    // Index 0 and index 4 are the two ends of Factory's five presets, which shows the order by
    // name.
    EXPECT_EQ (PresetFile::presetNameFor (folders[0].presets[0]), "Classic");
    EXPECT_EQ (PresetFile::presetNameFor (folders[0].presets[4]), "Space");
    EXPECT_EQ (PresetFile::presetNameFor (folders[3].presets[0]), "Ambient - Cold Outer Space");
    EXPECT_EQ (library.findPreset ("Brellmark", "Drums - Hall"), libraryFile ("Brellmark", "Drums - Hall"));
    EXPECT_EQ (library.findPreset ("Brellmark", "Drums - Nowhere"), juce::File());
    // As a path, two dots would step out of the library root; as a folder name they must find
    // nothing.
    EXPECT_EQ (library.findPreset ("..", "Quorvelle Free"), juce::File());
}

TEST_F (PresetLibraryTest, RepairsAMissingDefaultAndUnpacksAllOnlyWithoutTheFactoryFolder)
{
    const auto drumsHall = [this] { return libraryFile ("Brellmark", "Drums - Hall"); };
    const auto edited = juce::String ("edited by the user");

    // Each case runs between two calls of ensure(): the first unpacks a complete library, `change`
    // damages it, the second may repair it, and `check` looks at the outcome.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::function<void()> check;
    };

    const Case cases[] = {
        { "a deleted Default is restored",
          [&] { libraryFile ("Factory", "Default").deleteFile(); },
          [&] { EXPECT_EQ (bytesOf (libraryFile ("Factory", "Default")), bytesOf (sourcePreset ("Factory", "Default"))); } },
        { "a deleted Classic is not",
          [&] { libraryFile ("Factory", "Classic").deleteFile(); },
          [&] { EXPECT_FALSE (libraryFile ("Factory", "Classic").exists());
                // 5 - 1 = 4: the deleted preset stays away and the other four are still there.
                EXPECT_EQ (presetCount ("Factory"), 4); } },
        { "an edited Drums - Hall survives while Factory exists",
          [&] { drumsHall().replaceWithText (edited); },
          [&] { EXPECT_EQ (drumsHall().loadFileAsString(), edited); } },
        { "deleting Factory unpacks everything again, overwriting the edit; user presets stay",
          [&] { drumsHall().replaceWithText (edited);
                // The edit and the user's own preset must be in place before Factory is deleted on
                // the line after next, since the missing Factory folder is what makes the
                // following ensure() unpack everything.
                library.getUserFolder().getChildFile ("Mine.QuorvellePreset").replaceWithText ("mine");
                library.getFactoryFolder().deleteRecursively(); },
          [&] { EXPECT_EQ (bytesOf (drumsHall()), bytesOf (sourcePreset ("Brellmark", "Drums - Hall")));
                EXPECT_EQ (presetCount ("Factory"), 5);
                EXPECT_EQ (library.getUserFolder().getChildFile ("Mine.QuorvellePreset").loadFileAsString(), "mine"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts each case from nothing, so that an edit or deletion made by the case before
        // cannot decide the result of this one.
        library.getLibraryRoot().deleteRecursively();
        ensure();
        c.change();
        ensure();
        c.check();
    }
}

TEST_F (PresetLibraryTest, ALibraryThatCannotBeMadeIsReported)
{
    // A plain file takes the name of the library root, so no folder can be made there.
    configHome.dir.getChildFile ("Quorvelle Free").replaceWithText ("a file in the way");
    EXPECT_TRUE (library.ensurePresetFolders().failed());
}

//==============================================================================
TEST_F (PresetLibraryTest, SaveWritesTheProcessorsPresetTextByteForByte)
{
    ensure();
    AfxProcessor processor;
    setPlain (processor, "dk", 80.0f);
    setPlain (processor, "algoa", 1.0f);
    setPlain (processor, "lpf", 3713.1f);
    // Shows that the edits marked the preset as changed; otherwise the 0 expected after saving
    // would prove nothing.
    ASSERT_EQ (processor.getChanged(), 1);

    const auto target = library.getUserFolder().getChildFile ("Test.QuorvellePreset");
    // The old content is 24 x 400 = 9600 characters. If the save wrote over it without replacing
    // it completely, what was left of it would break the byte comparison below.
    target.replaceWithText (juce::String::repeatedString ("an older, longer preset ", 400));

    const auto result = saveAfterIdle (processor, target);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const auto text = processor.getPresetText();
    EXPECT_EQ (bytesOf (target), bytesOf (text)); // replaced completely, written exactly
    EXPECT_TRUE (text.contains ("<PARAM id=\"dk\" value=\"80.0\"/>"));
    // The text holds the exact value of the float: 3713.1 cannot be represented, and the nearest
    // float is 3713.10009765625. Shortening it to the typed number would change the expected
    // bytes.
    EXPECT_TRUE (text.contains ("<PARAM id=\"lpf\" value=\"3713.10009765625\"/>"));
    EXPECT_EQ (processor.getPresetName(), "Test");
    EXPECT_EQ (processor.getPresetFolder(), "User");
    EXPECT_EQ (processor.getChanged(), 0);
    // The pattern accepts any name, so a temporary file left behind would be counted whatever it
    // is called.
    EXPECT_EQ (library.getUserFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1); // no temporary left
}

TEST_F (PresetLibraryTest, SaveTakesTheNameAndFolderFromThePath)
{
    struct Case { const char* folder; const char* fileName; const char* name; };
    // Only the last extension is dropped, so "My.Pad.QuorvellePreset" gives "My.Pad". The second
    // case has no extension, and the dot in its folder name must not be taken for the start of
    // one.
    const Case cases[] = {
        { "Presets", "My.Pad.QuorvellePreset", "My.Pad" },
        { "a.b", "Pad", "Pad" },
        { "User", "Bright Hall.QuorvellePreset", "Bright Hall" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        AfxProcessor processor;
        const auto target = configHome.dir.getChildFile (c.folder).getChildFile (c.fileName);
        target.getParentDirectory().createDirectory();

        const auto result = saveAfterIdle (processor, target);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        // The file must exist under exactly the path that was given; for "Pad" no extension is
        // added.
        EXPECT_TRUE (target.existsAsFile());
        EXPECT_EQ (processor.getPresetName(), c.name);
        EXPECT_EQ (processor.getPresetFolder(), c.folder);
    }
}

TEST_F (PresetLibraryTest, ASavedDefaultPresetHasTheFormOfTheFactoryDefault)
{
    ensure();
    AfxProcessor processor;
    const auto target = library.getUserFolder().getChildFile ("Fresh.QuorvellePreset");
    ASSERT_TRUE (saveAfterIdle (processor, target).wasOk());

    const auto text = target.loadFileAsString();
    const auto root = processor.getParameterState().state.getType().toString();

    // The processor's stand-in preset text is still the whole state tree, which the finished one
    // never is (it drops `mixlock`); until it arrives only the byte-exact saving can be checked.
    if (text == processor.getParameterState().state.createXml()->toString())
        GTEST_SKIP() << "getPresetText still returns the whole state tree";

    // Checks the line ends and the blank line after the declaration explicitly, as the comparison
    // by paramLines() below does not see them.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" + root + ">\r\n"));
    EXPECT_TRUE (text.endsWith ("\r\n</" + root + ">\r\n"));
    EXPECT_FALSE (text.contains ("mixlock"));
    // A new processor must hold the same values as the shipped Default preset and write them in
    // the same order and format.
    EXPECT_EQ (paramLines (text), paramLines (sourcePreset ("Factory", "Default").loadFileAsString()));
}

TEST_F (PresetLibraryTest, AFailedSaveIsReportedAndLeavesNoFileAndTheCurrentPresetAsItWas)
{
    const auto folder = configHome.dir.getChildFile ("target");
    folder.createDirectory();
    folder.getChildFile ("plain file").replaceWithText ("x");
    folder.getChildFile ("a folder.QuorvellePreset").createDirectory();

    // Each target cannot be written for a different reason, and all of them must leave the same
    // state behind.
    struct Case { const char* what; juce::File target; };
    std::vector<Case> cases {
        { "folder missing", folder.getChildFile ("missing/New.QuorvellePreset") },
        { "a file where the folder should be", folder.getChildFile ("plain file/New.QuorvellePreset") },
        { "a folder of the chosen name", folder.getChildFile ("a folder.QuorvellePreset") },
    };

    // Declared outside the block below so that the end of the test can make the folder writable
    // again.
    const auto locked = configHome.dir.getChildFile ("locked");
   #if JUCE_WINDOWS // a folder's read-only attribute does not stop writing into it on Windows
    // The block below belongs to whichever `if` is compiled; on Windows it is still compiled but
    // does not run.
    if (false)
   #else
    if (::geteuid() != 0) // root writes into read-only folders regardless
   #endif
    {
        locked.createDirectory();
        locked.setReadOnly (true, false);
        cases.push_back ({ "a read-only folder", locked.getChildFile ("New.QuorvellePreset") });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AfxProcessor processor;
        setPlain (processor, "dk", 70.0f);
        // The listing is taken before the save and compared afterwards, so it shows a new file, a
        // leftover temporary file and a lost entry alike. For the missing folder it is empty both
        // times, which also shows that the save did not create the folder.
        const auto folderBefore = c.target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);

        const auto result = saveAfterIdle (processor, c.target);

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.target.getFullPathName())) << result.getErrorMessage();
        EXPECT_EQ (c.target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no),
                   folderBefore);
        // Default and Factory are what a new processor reports, so the failed save must not have
        // taken over the name or folder of its target.
        EXPECT_EQ (processor.getPresetName(), "Default");
        EXPECT_EQ (processor.getPresetFolder(), "Factory");
        // The edit to dk set this mark, and only a successful save may clear it.
        EXPECT_EQ (processor.getChanged(), 1);
    }

    // Gives write access back before the fixture deletes the temporary folder. Where the block
    // above did not run there is no such folder, and the call has no effect.
    locked.setReadOnly (false, false);
}

// A crash in the middle of a save leaves its temporary file behind, which must not show as a
// preset. Windows hides no file for a leading dot (Wine and Linux do, so here the name's dot
// alone would pass): the temporary file's extension keeps it out.
TEST_F (PresetLibraryTest, ASaveCutShortLeavesNothingThePresetMenuLists)
{
    ensure();
    const auto target = library.getUserFolder().getChildFile ("Unfinished.QuorvellePreset");
    const auto temporary = PresetFile::temporaryFileFor (target);
    // The temporary file has to lie beside its target, or the listing below would miss it merely
    // because it is somewhere else.
    ASSERT_EQ (temporary.getParentDirectory(), target.getParentDirectory());

    AfxProcessor processor;
    // The content is a complete preset text, so only the file's name can keep it out of the
    // listing, not a fault in what it holds.
    ASSERT_TRUE (temporary.replaceWithText (processor.getPresetText()));
    EXPECT_FALSE (temporary.hasFileExtension (PresetLibrary::fileExtension));

    // Folders other than User may have presets; User must have none, as the unfinished save is the
    // only thing in it.
    for (const auto& folder : library.listPresets())
        EXPECT_TRUE (folder.name != "User" || folder.presets.isEmpty());

    EXPECT_EQ (library.findPreset ("User", "Unfinished"), juce::File());
}

#if ! JUCE_WINDOWS // needs a POSIX file-size limit to make a write fail halfway
TEST_F (PresetLibraryTest, AWriteThatFailsHalfwayLeavesTheOldFileAsItWas)
{
    const auto folder = configHome.dir.getChildFile ("full");
    folder.createDirectory();
    const auto target = folder.getChildFile ("Kept.QuorvellePreset");
    target.replaceWithText ("the preset saved before");

    AfxProcessor processor;
    setPlain (processor, "dk", 70.0f);

    // A file-size limit below the preset's size makes the write fail part of the way through, as a
    // full disk would (the process ignores the signal and sees the error instead).
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit previousLimit {};
    ::getrlimit (RLIMIT_FSIZE, &previousLimit);
    // Starts from the current limits so that only the soft limit changes. An unprivileged process
    // may raise that again up to the hard limit, but could not raise a lowered hard limit.
    rlimit small = previousLimit;
    // A write can go no further than 100 bytes into a file.
    small.rlim_cur = 100;
    ::setrlimit (RLIMIT_FSIZE, &small);

    // The limit holds for the whole process, including any test output that goes to a file, so
    // only the save runs under it. The results are checked once the limit is lifted.
    const auto result = saveAfterIdle (processor, target);

    ::setrlimit (RLIMIT_FSIZE, &previousLimit);
    // The handler comes back only after the limit is lifted; in the other order, a write in
    // between could meet the signal's default action, which ends the process.
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (target.loadFileAsString(), "the preset saved before");
    // The one entry is the old file, so the partly written temporary file has been removed.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_EQ (processor.getPresetName(), "Default");
    EXPECT_EQ (processor.getChanged(), 1);
}
#endif

//==============================================================================
TEST_F (PresetLibraryTest, LoadingCrushedParticlesAppliesItsSoundAndLeavesBypassAsItIs)
{
    ensure();
    const auto file = libraryFile ("Brellmark", "Lo-Fi - Crushed Particles");
    const auto values = paramValues (file);
    ASSERT_EQ (values.size(), 13u);
    // Makes sure the file really holds an editor size, and one that differs from the 500 x 646 set
    // below; otherwise the later check that it is ignored would be empty.
    ASSERT_TRUE (file.loadFileAsString().contains ("<editor sizeX=\"600\" sizeY=\"775\""));

    AfxProcessor processor;
    processor.setEditorSize (500, 646);
    // The file stores bypass as off, so switching it on first shows whether loading touches it.
    setPlain (processor, "bp", 1.0f);
    processor.setChanged (1);

    const auto result = PresetFile::load (processor, file);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // Guards the test itself: if the preset stored 1 here, an applied bypass could not be told
    // from one left alone.
    ASSERT_EQ (values.at ("bp"), 0.0);
    for (const auto& id : sounding)
        EXPECT_EQ (plainValue (processor, id), id == "bp" ? 1.0f : (float) values.at (id)) << id;
    EXPECT_EQ (plainValue (processor, "mixlock"), 0.0f);
    EXPECT_EQ (processor.getEditorSize(), juce::Point<int> (500, 646)); // the old editor line is ignored
    EXPECT_EQ (processor.getPresetName(), "Lo-Fi - Crushed Particles");
    EXPECT_EQ (processor.getPresetFolder(), "Brellmark");
    EXPECT_EQ (processor.getChanged(), 0);
    // Loading must also reach the processor's choice of algorithms, not just the parameter values.
    // The first four entries of `sounding` are algoa to algod, matching letters 0 to 3.
    for (int letter = 0; letter < 4; ++letter)
        EXPECT_EQ (processor.getTargetAlgorithm (letter), (int) values.at (sounding[letter]));
}

TEST_F (PresetLibraryTest, MixLockKeepsMixWhenLoading)
{
    ensure();
    const auto file = libraryFile ("Factory", "Lo-Fi");
    const auto values = paramValues (file);

    for (const bool locked : { true, false })
    {
        SCOPED_TRACE (locked ? "locked" : "unlocked");
        AfxProcessor processor;
        setPlain (processor, "mix", 30.0f);
        setPlain (processor, "mixlock", locked ? 1.0f : 0.0f);
        // Read back instead of using 30 directly, because the value has passed through the 0 to 1
        // form and must later match exactly.
        const float mixBefore = plainValue (processor, "mix");

        ASSERT_TRUE (PresetFile::load (processor, file).wasOk());

        // The file's mix is 100, so the two runs give clearly different results: locked keeps
        // about 30, unlocked takes 100.
        EXPECT_EQ (plainValue (processor, "mix"), locked ? mixBefore : 100.0f);
        EXPECT_EQ (plainValue (processor, "mixlock"), locked ? 1.0f : 0.0f);
        for (const auto& id : sounding)
        {
            // Mix is the only value the lock may hold back; the remaining twelve must come from
            // the file in both runs.
            if (id == "mix")
                continue;
            EXPECT_EQ (plainValue (processor, id), (float) values.at (id)) << id;
        }
    }
}

TEST_F (PresetLibraryTest, AnyRootLoadsAndParametersTheFileLacksKeepTheirValues)
{
    const auto file = configHome.dir.getChildFile ("Partial.QuorvellePreset");
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<SomeOtherRoot>\r\n"
                          "  <PARAM id=\"dk\" value=\"80.0\"/>\r\n  <settings colour=\"red\"/>\r\n"
                          "  <PARAM id=\"hpf\" value=\"120.0\"/>\r\n  <group><PARAM id=\"vol\" value=\"4.0\"/></group>\r\n"
                          "</SomeOtherRoot>\r\n");

    AfxProcessor processor;
    setPlain (processor, "srr", 40.0f);
    // The expectation is the state before loading with just two values replaced. It therefore
    // covers srr, which stays at the 40 set above because the file lacks it, and each parameter
    // that was never set.
    auto expected = snapshot (processor);
    expected["dk"] = 80.0f;
    expected["hpf"] = 120.0f;

    const auto result = PresetFile::load (processor, file);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (snapshot (processor), expected); // nested PARAMs are not the root's children: vol stays
    EXPECT_EQ (processor.getPresetName(), "Partial");
}

// Windows editors mark the UTF-8 they save with the three bytes EF BB BF.
TEST_F (PresetLibraryTest, APresetStartingWithAByteOrderMarkLoads)
{
    // The mark is tried both before an XML declaration and directly before the root element, as a
    // preset may lack the declaration.
    for (const char* text : { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<FreeQuorv1ident><PARAM id=\"dk\" value=\"80.0\"/></FreeQuorv1ident>",
                              "<FreeQuorv1ident><PARAM id=\"dk\" value=\"80.0\"/></FreeQuorv1ident>" })
    {
        SCOPED_TRACE (text);
        const auto file = configHome.dir.getChildFile ("Marked.QuorvellePreset");
        // Put together as raw bytes and written as data, so the file starts with exactly these
        // three bytes and nothing converts them on the way.
        const std::string bytes = std::string ("\xef\xbb\xbf") + text;
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        AfxProcessor processor;
        const auto result = PresetFile::load (processor, file);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (snapshot (processor).at ("dk"), 80.0f);
    }
}

TEST_F (PresetLibraryTest, ASavedPresetLoadsBackToTheSameSettingsAndSavesToTheSameBytes)
{
    // Covers all thirteen stored parameters, including both ends of the algorithm list (0 and 11)
    // and values such as 3713.1 that a float holds only approximately.
    const std::pair<const char*, float> settings[] = {
        { "algoa", 0.0f }, { "algob", 3.0f }, { "algoc", 7.0f }, { "algod", 11.0f }, { "blendx", 12.5f },
        { "blendy", 87.5f }, { "bp", 1.0f }, { "dk", 62.0f }, { "hpf", 120.0f }, { "lpf", 3713.1f },
        { "mix", 25.0f }, { "srr", 45.0f }, { "vol", 0.708f },
    };

    AfxProcessor original;
    for (auto [id, value] : settings)
        setPlain (original, id, value);

    const auto first = configHome.dir.getChildFile ("First.QuorvellePreset");
    const auto second = configHome.dir.getChildFile ("Second.QuorvellePreset");
    ASSERT_TRUE (saveAfterIdle (original, first).wasOk());

    // The file stores BYPASS, but loading leaves it as the insert has it.
    ASSERT_TRUE (first.loadFileAsString().contains ("<PARAM id=\"bp\" value=\"1.0\"/>"));
    AfxProcessor restored;
    setPlain (restored, "bp", 1.0f);
    const auto result = PresetFile::load (restored, first);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // Exact equality means that the decimal text in the file carries enough digits to give each
    // float back unchanged.
    EXPECT_EQ (snapshot (restored), snapshot (original));

    ASSERT_TRUE (saveAfterIdle (restored, second).wasOk());
    // The two files have different names but the same bytes, so a preset's text must not contain
    // its own name.
    EXPECT_EQ (bytesOf (second), bytesOf (first));
}

// A refused file must change nothing at all: no parameter, not the preset's name or folder, and
// not the changed mark. The cases cover broken XML, bad numbers, values outside a parameter's
// range and input that could exhaust the reader.
TEST_F (PresetLibraryTest, BadFilesAreReportedAndChangeNothing)
{
    // Puts two good lines in front of the lines under test. A loader that applied values as it
    // read them would already have set dk to 80 and algoa to 1 when it met the bad line, and the
    // snapshot would show it.
    const auto preset = [] (const juce::String& lines)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<FreeQuorv1ident>\r\n"
               "  <PARAM id=\"dk\" value=\"80.0\"/>\r\n  <PARAM id=\"algoa\" value=\"1.0\"/>\r\n"
               + lines + "</FreeQuorv1ident>\r\n";
    };
    // The value goes into the text as it is, without escaping, so it must not contain characters
    // that XML reserves.
    const auto param = [] (const char* id, const char* value)
    {
        return juce::String ("  <PARAM id=\"") + id + "\" value=\"" + value + "\"/>\r\n";
    };

    struct Case { const char* what; juce::MemoryBlock content; };
    // Some numbers are chosen closely. Cutting 20 characters removes exactly the closing tag (18)
    // and its line end (2). The exponent 4294967296 is 2 to the power 32, which wraps to 0 in 32
    // bits, so 5e4294967296 could pass for an acceptable 5. The multiplying entities start with
    // ten digits and grow tenfold at each of six steps, which makes ten million characters of a
    // short file.
    std::vector<Case> cases {
        { "not XML", bytesOf ("dk = 80") },
        { "empty", {} },
        { "cut off", bytesOf (preset ({}).dropLastCharacters (20)) },
        { "no PARAM", bytesOf ("<FreeQuorv1ident><monoIn monoInState=\"1\"/></FreeQuorv1ident>") },
        { "a word", bytesOf (preset (param ("mix", "loud"))) },
        { "trailing text", bytesOf (preset (param ("mix", "80abc"))) },
        { "empty value", bytesOf (preset (param ("mix", ""))) },
        { "hexadecimal", bytesOf (preset (param ("mix", "0x20"))) },
        { "nan", bytesOf (preset (param ("mix", "nan"))) },
        { "infinite", bytesOf (preset (param ("mix", "inf"))) },
        { "overflows to infinity", bytesOf (preset (param ("mix", "1e999"))) },
        { "exponent past what a reader holds", bytesOf (preset (param ("mix", "5e4294967296"))) },
        { "a number of 400000 digits", bytesOf (preset (param ("mix", ("1" + juce::String::repeatedString ("0", 400000)).toRawUTF8()))) },
        { "no value", bytesOf (preset ("  <PARAM id=\"mix\"/>\r\n")) },
        { "no id", bytesOf (preset ("  <PARAM value=\"30.0\"/>\r\n")) },
        { "unknown id", bytesOf (preset (param ("reverbtime", "3.0"))) },
        { "above the range", bytesOf (preset (param ("dk", "100.5"))) },
        { "below the range", bytesOf (preset (param ("vol", "0.1"))) },
        { "negative frequency", bytesOf (preset (param ("hpf", "-5.0"))) },
        { "above the top frequency", bytesOf (preset (param ("lpf", "20000.5"))) },
        { "choice between two algorithms", bytesOf (preset (param ("algob", "4.5"))) },
        { "choice past the list", bytesOf (preset (param ("algob", "12.0"))) },
        { "switch half on", bytesOf (preset (param ("bp", "0.5"))) },
        { "entity that refers to itself", bytesOf ("<?xml version=\"1.0\"?>\r\n<!DOCTYPE p [<!ENTITY a \"&a;&a;\">]>\r\n"
                                                    "<p><PARAM id=\"dk\" value=\"&a;\"/></p>\r\n") },
        { "entities that multiply", bytesOf ("<?xml version=\"1.0\"?>\r\n<!DOCTYPE p [<!ENTITY a \"1111111111\">"
                                              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                              "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                                              "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>\r\n"
                                              "<p><PARAM id=\"dk\" value=\"&g;\"/></p>\r\n") },
        // Both stopped JUCE's parser: the first loops for ever, the second overflows the stack.
        { "processing instruction with text after it", bytesOf (preset ("  <?x?>y\r\n")) },
        { "elements nested a hundred thousand deep", bytesOf (preset (juce::String::repeatedString ("<a>", 100000))) },
        // A declaration or comment that seems to close itself hides the rest up to its real end.
        { "\"<?>\" opening the text", bytesOf ("<?><a/>x?><p><PARAM id=\"dk\" value=\"80.0\"/>x<?y?>z</p>") },
        { "\"<!-->\" opening the text", bytesOf ("<!--><a/>-->\r\n<p><PARAM id=\"dk\" value=\"80.0\"/>x<?y?>z</p>") },
    };

    // Raw bytes that no UTF-8 text contains, in a comment of an otherwise good preset.
    auto withBadBytes = preset ("  <!-- @@ -->\r\n").toStdString();
    // The two bytes are put in after the conversion to std::string, since a juce::String is meant
    // to hold valid text. They take the place of the two marker characters.
    withBadBytes.replace (withBadBytes.find ("@@"), 2, "\xff\xfe");
    cases.push_back ({ "not UTF-8", { withBadBytes.data(), withBadBytes.size() } });

    // Over 1 MiB, though otherwise a good preset.
    cases.push_back ({ "too large", bytesOf (preset ("  <!-- " + juce::String::repeatedString ("x", 1024 * 1024) + " -->\r\n")) });

    const auto folder = configHome.dir.getChildFile ("bad");
    folder.createDirectory();

    // One processor goes through all the cases, so anything a refused file changed would also show
    // in the cases after it.
    AfxProcessor processor;
    setPlain (processor, "mix", 30.0f);
    processor.setChanged (1);
    const auto before = snapshot (processor);

    // Loads one file and checks the failure, a message that names the full path, and the unchanged
    // state. It compares with `before`, so that snapshot must be taken after the set-up and before
    // the first call.
    const auto expectNothingChanged = [&] (const juce::File& file)
    {
        SCOPED_TRACE (file.getFileName());
        const auto result = PresetFile::load (processor, file);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFullPathName())) << result.getErrorMessage();
        EXPECT_EQ (snapshot (processor), before);
        EXPECT_EQ (processor.getPresetName(), "Default");
        EXPECT_EQ (processor.getPresetFolder(), "Factory");
        EXPECT_EQ (processor.getChanged(), 1);
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (juce::String (c.what) + PresetLibrary::fileExtension);
        file.replaceWithData (c.content.getData(), c.content.getSize());
        expectNothingChanged (file);
    }

    expectNothingChanged (folder.getChildFile ("missing.QuorvellePreset"));
    expectNothingChanged (folder); // a folder, not a file

    // The same file without its bad line loads.
    const auto good = folder.getChildFile ("good.QuorvellePreset");
    good.replaceWithText (preset ({}));
    EXPECT_TRUE (PresetFile::load (processor, good).wasOk());
    EXPECT_EQ (plainValue (processor, "dk"), 80.0f);
}

//==============================================================================
TEST_F (PresetLibraryTest, EveryFactoryPresetLoadsAndRendersTheDemoWithFiniteOutput)
{
    ensure();
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const auto demo = DemoPhrase::generate (rate);
    // Half a second, 24000 samples, which is enough to hear each preset while keeping 44 renders
    // short.
    const int length = (int) (0.5 * rate);

    int presets = 0;
    for (const auto& folder : library.listPresets())
        for (const auto& file : folder.presets)
        {
            SCOPED_TRACE (file.getFullPathName());
            // A new processor for each preset, so that neither settings nor a sounding tail can
            // carry over from the one before.
            ProcessorHarness harness (rate, block);
            const auto result = PresetFile::load (harness.processor, file);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            ++presets;

            // The parameters hold exactly what the file says, so saving it again gives the same values.
            const auto values = paramValues (file);
            ASSERT_EQ (values.size(), 13u);
            // This includes bp, which loading leaves alone, so the check holds only while each
            // preset stores the same bypass value that a new processor starts with.
            for (const auto& [id, value] : values)
                EXPECT_EQ (plainValue (harness.processor, id), (float) value) << id;

            juce::AudioBuffer<float> buffer (2, length);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, demo, ch, 0, length);

            for (int position = 0; position < length; position += block)
            {
                // The view points into `buffer` without copying, so the processor's output
                // replaces the input in place. 24000 is not a multiple of 512: after 46 full
                // blocks (23552 samples) the last block has 448, and min() keeps it from running
                // past the end.
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, position, std::min (block, length - position));
                harness.processor.processBlock (view, harness.midi);
            }

            bool finite = true;
            // Gathers all samples into one flag, so a preset that goes wrong gives one failure and
            // not thousands.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
            EXPECT_TRUE (finite);
            // Silence is finite too, so the peak must also exceed 0.01, which is 40 dB below full
            // scale.
            EXPECT_GT (buffer.getMagnitude (0, length), 0.01f);
        }

    // Makes sure the loops met the whole library; an empty listing would otherwise pass without
    // rendering anything.
    EXPECT_EQ (presets, 44);
}

//==============================================================================
// The renderer's preset options, end to end.

TEST_F (PresetLibraryTest, RendererListsTheLibraryUnpackingItOnFirstUse)
{
    // ensure() is deliberately not called: the renderer itself has to find the empty configuration
    // folder and unpack the presets into it.
    auto result = runRenderer ({ "--list-presets" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // Trimmed first, because a line end after the last name could otherwise count as one more,
    // empty line.
    auto lines = juce::StringArray::fromLines (result.output.trim());
    EXPECT_EQ (lines.size(), 44);
    EXPECT_EQ (lines[0], "Factory/Classic");
    EXPECT_TRUE (lines.contains ("Tavrolin/Guitar - Lush Space - BUS"));
    EXPECT_TRUE (lines.contains ("Brellmark/Drums - Hall"));
    EXPECT_EQ (presetCount ("Brellmark"), 34);

    // The content is not a valid preset, yet the name must still be listed: listing goes by file
    // name and does not check what a file holds.
    library.getUserFolder().getChildFile ("Mine.QuorvellePreset").replaceWithText ("x");
    result = runRenderer ({ "--list-presets" });
    lines = juce::StringArray::fromLines (result.output.trim());
    EXPECT_EQ (lines.size(), 45);
    EXPECT_EQ (lines[5], "User/Mine");
}

TEST_F (PresetLibraryTest, RendererSavesThePresetOfTheGivenSettings)
{
    const auto saved = configHome.dir.getChildFile ("From Renderer.QuorvellePreset");
    const auto result = runRenderer ({ "--preset", "Factory/Space", "--set", "dk=80", "--set", "algod=ROD",
                                       "--save-preset", saved.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    // The same steps in this process give the same file.
    AfxProcessor processor;
    // The library was unpacked by the renderer's run above, as this test does not call ensure();
    // the two steps cannot change places.
    ASSERT_TRUE (PresetFile::load (processor, libraryFile ("Factory", "Space")).wasOk());
    setPlain (processor, "dk", 80.0f);
    // The choice's index; the renderer was given the same choice by its name, ROD.
    setPlain (processor, "algod", 1.0f);
    const auto expected = configHome.dir.getChildFile ("In Process.QuorvellePreset");
    ASSERT_TRUE (saveAfterIdle (processor, expected).wasOk());
    // Equal bytes show that the renderer applied the preset first and the settings after it, as
    // the steps here do.
    EXPECT_EQ (bytesOf (saved), bytesOf (expected));

    const auto values = paramValues (saved);
    EXPECT_EQ (values.at ("dk"), 80.0);
    EXPECT_EQ (values.at ("algod"), 1.0);
    // No argument set lpf, so this value shows that the preset was really loaded.
    EXPECT_EQ (values.at ("lpf"), 8000.0); // from the preset
}

TEST_F (PresetLibraryTest, RendererTakesAPresetByPathOrByLibraryName)
{
    // Renders the demo with the given preset arguments and returns the bytes of the WAV file. The
    // arguments are taken by value because the common ones are added to them, and each name gives
    // a separate output file.
    const auto render = [this] (const juce::String& name, juce::StringArray presetArgs)
    {
        const auto out = configHome.dir.getChildFile (name + ".wav");
        presetArgs.addArray ({ "--demo", "--rate", "8000", out.getFullPathName() });
        const auto result = runRenderer (presetArgs);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return bytesOf (out);
    };

    const auto byName = render ("byName", { "--preset", "Brellmark/Drums - Hall" });
    const auto byPath = render ("byPath", { "--preset", sourcePreset ("Brellmark", "Drums - Hall").getFullPathName() });
    const auto plain = render ("plain", {});

    // At least 64000 bytes have to be there before the comparison means anything, as two missing
    // files would give equal, empty blocks.
    EXPECT_GT (byName.getSize(), 8000u * 2 * 4);
    EXPECT_EQ (byName, byPath);
    // If the preset were ignored, the two renders above would still agree with each other; this
    // one without a preset shows that it changes the sound.
    EXPECT_NE (byName, plain);
}

TEST_F (PresetLibraryTest, RendererPresetErrorsAreOneLineAndWriteNothing)
{
    const auto bad = configHome.dir.getChildFile ("bad.QuorvellePreset");
    // 500 lies above the range of dk, so the file is well-formed XML but must be refused for its
    // value.
    bad.replaceWithText ("<p><PARAM id=\"dk\" value=\"500\"/></p>");
    const auto out = configHome.dir.getChildFile ("out.QuorvellePreset");
    const auto outPath = out.getFullPathName();

    // `mentions` is a piece of the expected message, so each case must be refused for its own
    // reason and not for some other error that comes first.
    struct Case { juce::StringArray args; const char* mentions; };
    const Case cases[] = {
        { { "--preset", "Nowhere/Nothing", "--save-preset", outPath }, "no preset" },
        { { "--preset", bad.getFullPathName(), "--save-preset", outPath }, "value of dk" },
        { { "--preset", configHome.dir.getChildFile ("absent.QuorvellePreset").getFullPathName(), "--save-preset", outPath }, "no such file" },
        { { "--save-preset", configHome.dir.getChildFile ("no/folder/x.QuorvellePreset").getFullPathName() }, "does not exist" },
        { { "--save-preset" }, "needs a value" },
        { { "--list-presets", "out.wav" }, "no other arguments" },
    };

    for (const auto& c : cases)
        expectRefused (c.args, c.mentions, out);
}
