#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

/** A new, empty folder of this process's own (under the system's temporary folder unless another
    parent is given), deleted with everything in it when it goes. mkdtemp gives it a name no other
    process can be given at the same time, where a name that merely is not taken yet could be
    chosen by two tests starting together.
*/
struct TemporaryFolder
{
    explicit TemporaryFolder (const char* namePrefix = "quorvelle-test",
                              const juce::File& parent = juce::File::getSpecialLocation (juce::File::tempDirectory))
        : folder (make (namePrefix, parent))
    {
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File folder;

private:
    static juce::File make (const char* namePrefix, const juce::File& parent)
    {
        auto pattern = parent.getChildFile (juce::String (namePrefix) + "-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        return mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
    }

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};
