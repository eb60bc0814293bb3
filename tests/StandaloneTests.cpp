#include "TemporaryFolder.h"
#include "X11Capture.h"
#include "XvfbServer.h"

#ifdef QUORVELLE_WINDOWS_STANDALONE_PATH
 #include "OwnWinePrefix.h"
#endif

#include <ImageData.h>
#include <gtest/gtest.h>
#include <optional>
#include <juce_gui_basics/juce_gui_basics.h>

// Starts the real standalone application on a private Xvfb display (no audio device, a temporary
// home), photographs the screen and looks for the editor's background in it. The photograph is kept
// as a build artefact. Where the Windows build is given (QUORVELLE_WINDOWS_BUILD_DIR), its
// application is started the same way under Wine.

namespace
{
    juce::Image toImage (const X11Capture::Screenshot& shot)
    {
        juce::Image image (juce::Image::RGB, juce::jmax (1, shot.width), juce::jmax (1, shot.height), true);
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                data.setPixelColour (x, y, juce::Colour (shot.pixels[(size_t) (y * shot.width + x)]));
        return image;
    }

    juce::Image picture (const char* resourceName)
    {
        int size = 0;
        const auto* data = ImageData::getNamedResource (resourceName, size);
        return juce::ImageCache::getFromMemory (data, size);
    }

    bool closeTo (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 6 && std::abs (a.getGreen() - b.getGreen()) <= 6
            && std::abs (a.getBlue() - b.getBlue()) <= 6;
    }

    struct Sample
    {
        juce::Point<int> position;
        juce::Colour colour;
    };

    /** Background pixels where no control ever paints: title, panel captions, PRESET, part of the pad. */
    std::vector<Sample> backgroundSamples (const juce::Image& background)
    {
        const juce::Rectangle<int> regions[] = { { 180, 4, 240, 40 }, { 150, 50, 300, 12 },
                                                 { 70, 752, 58, 21 }, { 176, 301, 110, 110 } };
        std::vector<Sample> samples;
        for (const auto& region : regions)
            for (int y = region.getY(); y < region.getBottom(); y += 5)
                for (int x = region.getX(); x < region.getRight(); x += 5)
                    samples.push_back ({ { x, y }, background.getPixelAt (x, y) });
        return samples;
    }

    /** Top-left corner of the editor's background in the screenshot, or (-1, -1). */
    juce::Point<int> findBackground (const juce::Image& screen, const std::vector<Sample>& samples)
    {
        const juce::Image::BitmapData data (screen, juce::Image::BitmapData::readOnly);
        const auto allowedMisses = (int) samples.size() / 50;

        for (int oy = 0; oy + 775 <= screen.getHeight(); ++oy)
            for (int ox = 0; ox + 600 <= screen.getWidth(); ++ox)
            {
                int misses = 0;
                for (const auto& s : samples)
                    if (! closeTo (data.getPixelColour (ox + s.position.x, oy + s.position.y), s.colour) && ++misses > allowedMisses)
                        break;

                if (misses <= allowedMisses)
                    return { ox, oy };
            }

        return { -1, -1 };
    }

    /** Share of pixels of `area` (in editor coordinates) that match `expected` drawn at the same place. */
    float matchingShare (const juce::Image& screen, juce::Point<int> origin, const juce::Image& expected, juce::Rectangle<int> area)
    {
        int matching = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                matching += closeTo (screen.getPixelAt (origin.x + x, origin.y + y), expected.getPixelAt (x, y)) ? 1 : 0;
        return (float) matching / (float) (area.getWidth() * area.getHeight());
    }
}

namespace
{
    /** One build of the application and how to start it. */
    struct Application
    {
        const char* name;
        const char* path;
        const char* launcher;     // wine-run, or nullptr to run it directly
        const char* screenshot;   // the artefact's file name

        std::vector<std::string> command() const
        {
            if (launcher == nullptr)
                return { path };
            return { launcher, path };
        }
    };

    const Application applications[] = {
        { "Linux", QUORVELLE_STANDALONE_PATH, nullptr, "standalone.png" },
       #ifdef QUORVELLE_WINDOWS_STANDALONE_PATH
        // In a Wine prefix of the test's own (see below): Wine's desktop belongs to the display of
        // the session's first program.
        { "WindowsUnderWine", QUORVELLE_WINDOWS_STANDALONE_PATH, QUORVELLE_WINE_RUN, "standalone-windows.png" },
       #endif
    };

    void PrintTo (const Application& application, std::ostream* os) { *os << application.name; }

    class Standalone : public ::testing::TestWithParam<Application> {};
}

TEST_P (Standalone, WindowShowsTheEditorBackgroundUnderXvfb)
{
    const auto& target = GetParam();
    const juce::File application (target.path);
    ASSERT_TRUE (application.existsAsFile()) << application.getFullPathName();

    OwnedProcess xvfb;
    const auto display = startXvfb (xvfb);
    ASSERT_FALSE (display.empty()) << "could not start Xvfb";

    const TemporaryFolder home ("quorvelle-standalone-home");
    ASSERT_TRUE (home.folder.isDirectory());
    const auto homePath = home.folder.getFullPathName().toStdString();

    std::vector<std::string> environment { "DISPLAY=" + display, "HOME=" + homePath,
                                           "XDG_CONFIG_HOME=" + homePath + "/.config", "PATH=/usr/bin:/bin" };
   #ifdef QUORVELLE_WINDOWS_STANDALONE_PATH
    // Its session ends and the prefix goes after the application has stopped.
    std::optional<OwnWinePrefix> winePrefix;
    if (target.launcher != nullptr)
    {
        winePrefix.emplace();
        for (auto& variable : winePrefix->environment())
            environment.push_back (variable);
    }
   #endif

    OwnedProcess app;
    ASSERT_TRUE (app.start (target.command(), environment));

    const auto background = picture ("BG_png");
    const auto samples = backgroundSamples (background);
    juce::Image screen;
    juce::Point<int> origin { -1, -1 };

    // Under Wine the first run also makes the prefix.
    waitFor (target.launcher == nullptr ? 30000 : 240000, [&]
    {
        screen = toImage (X11Capture::captureRoot (display));
        origin = findBackground (screen, samples);
        return origin.x >= 0 || ! app.isRunning();
    });

    const auto artefacts = juce::File (QUORVELLE_ARTIFACT_DIR);
    artefacts.createDirectory();
    const auto screenshotFile = artefacts.getChildFile (target.screenshot);
    screenshotFile.deleteFile();
    {
        juce::FileOutputStream out (screenshotFile);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (screen, out);
    }

    ASSERT_TRUE (app.isRunning()) << "the application quit";
    ASSERT_GE (origin.x, 0) << "no editor background on screen; see " << screenshotFile.getFullPathName();

    // The title strip between the switches and the logo and the pad's upper half match the background.
    EXPECT_GT (matchingShare (screen, origin, background, { 180, 0, 310, 46 }), 0.99f);
    EXPECT_GT (matchingShare (screen, origin, background, { 172, 297, 120, 120 }), 0.99f);

    // Only the standalone application shows the mono switch, off for a fresh start.
    const auto withMonoOff = background.createCopy();
    {
        juce::Graphics g (withMonoOff);
        g.drawImageAt (picture ("Mono_OFF_png"), 102, 10);
    }
    EXPECT_GT (matchingShare (screen, origin, withMonoOff, { 102, 10, 70, 30 }), 0.95f);
    EXPECT_LT (matchingShare (screen, origin, background, { 102, 10, 70, 30 }), 0.9f);
}

INSTANTIATE_TEST_SUITE_P (Builds, Standalone, ::testing::ValuesIn (applications),
                          [] (const auto& info) { return std::string (info.param.name); });
