#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if ! JUCE_WINDOWS
 #include <cstdlib>
#endif

int main (int argc, char** argv)
{
   #if ! JUCE_WINDOWS
    // The preset library and the programs' settings go to a configuration folder of this process's
    // own: the user's stay untouched, and test processes running side by side share none. (Under
    // Wine each test process has a prefix, and so an application-data folder, of its own.)
    char configHome[] = "/tmp/quorvelle-test-config-XXXXXX";
    if (mkdtemp (configHome) == nullptr || setenv ("XDG_CONFIG_HOME", configHome, 1) != 0)
        return 2;
   #endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

   #if ! JUCE_WINDOWS
    juce::File (configHome).deleteRecursively();
   #endif
    return result;
}
