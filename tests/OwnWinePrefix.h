#pragma once

#include "TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

/** A Wine prefix of this test's own, in a folder beside the Windows build's template prefix (wine-run
    makes it on first use, as a copy of the template, whose program modules it hard-links): the
    programs a test runs under Wine change the prefix's registry and user folders, and ctest runs
    other such tests at the same time. While it exists, wine-run started from this process uses it;
    when it goes, its Wine session is ended, and only then is the prefix removed.
*/
struct OwnWinePrefix
{
    const TemporaryFolder holder { "wine-prefix", juce::File (QUORVELLE_WINE_TEMPLATE).getParentDirectory() };
    const juce::File folder = holder.folder.getChildFile ("prefix");

    OwnWinePrefix()
    {
        ::setenv ("QUORVELLE_WINE_TEMPLATE", QUORVELLE_WINE_TEMPLATE, 1);
        ::setenv ("QUORVELLE_WINE_PREFIX", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~OwnWinePrefix()
    {
        juce::ChildProcess end;
        if (end.start (juce::StringArray { QUORVELLE_WINE_RUN, "--end-session" }, 0))
            end.waitForProcessToFinish (30000);
        ::unsetenv ("QUORVELLE_WINE_PREFIX");
    }

    /** The variables that point wine-run at this prefix, for a child given its own environment. */
    std::vector<std::string> environment() const
    {
        return { std::string ("QUORVELLE_WINE_TEMPLATE=") + QUORVELLE_WINE_TEMPLATE,
                 "QUORVELLE_WINE_PREFIX=" + folder.getFullPathName().toStdString() };
    }

    JUCE_DECLARE_NON_COPYABLE (OwnWinePrefix)
};
