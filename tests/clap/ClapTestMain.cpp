#include <juce_core/juce_core.h>

#include <cstdlib>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

   #if JUCE_WINDOWS
    return RUN_ALL_TESTS();
   #else
    // A home of its own keeps the preset library that the plug-in unpacks apart from the user's and
    // other tests'.
    char home[] = "/tmp/quorvelle-clap-home-XXXXXX";
    if (mkdtemp (home) == nullptr || setenv ("HOME", home, 1) != 0 || unsetenv ("XDG_CONFIG_HOME") != 0)
        return 2;

    const int result = RUN_ALL_TESTS();
    juce::File (home).deleteRecursively();
    return result;
   #endif
}
