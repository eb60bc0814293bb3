#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if ! JUCE_WINDOWS
 #include "TemporaryFolder.h"

 #include <cstdlib>
#endif

int main (int argc, char** argv)
{
   #if ! JUCE_WINDOWS
    // The preset library and the programs' settings go to a configuration folder of this process's
    // own: the user's stay untouched, and test processes running side by side share none. (Under
    // Wine each test process has a prefix, and so an application-data folder, of its own.)
    const TemporaryFolder configHome ("quorvelle-test-config");
    if (configHome.folder == juce::File() || setenv ("XDG_CONFIG_HOME", configHome.folder.getFullPathName().toRawUTF8(), 1) != 0)
        return 2;
   #endif

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
