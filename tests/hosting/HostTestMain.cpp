#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

   #if JUCE_WINDOWS
    // The VST3 module is loaded from the build tree by its path; no LV2 plug-in is built.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
   #else

    // A home of its own keeps copies installed in ~/.vst3 or ~/.lv2 out of the hosts' scans, and
    // the preset library the plug-ins unpack apart from the user's and other tests'. Its ~/.lv2
    // links to the LV2 bundle of the build tree, which is how LV2 hosts find bundles; the VST3
    // module is loaded from the build tree by its path.
    char home[] = "/tmp/quorvelle-host-home-XXXXXX";
    if (mkdtemp (home) == nullptr || setenv ("HOME", home, 1) != 0 || unsetenv ("XDG_CONFIG_HOME") != 0)
        return 2;

    const auto lv2Folder = juce::File (home).getChildFile (".lv2");
    int result = 2;

    if (lv2Folder.createDirectory()
        && juce::File (QUORVELLE_LV2_BUNDLE).createSymbolicLink (lv2Folder.getChildFile ("QuorvelleFree.lv2"), false))
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
   #endif
}
