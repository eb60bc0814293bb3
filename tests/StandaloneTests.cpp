#include "ImageTestTools.h"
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

    /** Background pixels where no control ever paints: the title strip, the first panel's caption,
        part of the pad; `density` is the background's pixels per editor pixel.
    */
    std::vector<Sample> backgroundSamples (const juce::Image& background, int density = 1)
    {
        // Regions in the upper part only: under load a window manager now and then maps the window
        // a few pixels short of its size (or with a frame of its own above the application's title
        // bar), which cuts the editor's bottom edge but leaves everything these tests look at.
        const juce::Rectangle<int> regions[] = { { 180, 4, 240, 40 }, { 150, 50, 300, 12 }, { 176, 301, 110, 110 } };
        std::vector<Sample> samples;
        for (const auto& region : regions)
            for (int y = region.getY() * density; y < region.getBottom() * density; y += 5)
                for (int x = region.getX() * density; x < region.getRight() * density; x += 5)
                    samples.push_back ({ { x, y }, background.getPixelAt (x, y) });
        return samples;
    }

    /** Top-left corner of the editor's background in the screenshot, or (-1, -1). */
    juce::Point<int> findBackground (const juce::Image& screen, const std::vector<Sample>& samples,
                                     juce::Point<int> size = { 600, 775 })
    {
        const juce::Image::BitmapData data (screen, juce::Image::BitmapData::readOnly);
        const auto allowedMisses = (int) samples.size() / 50;

        for (int oy = 0; oy + size.y <= screen.getHeight(); ++oy)
            for (int ox = 0; ox + size.x <= screen.getWidth(); ++ox)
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

namespace
{
    /** The tests that run the application under a window manager take turns: with several of
        them starting at once on a loaded machine, the window manager now and then mapped a window
        a few pixels short of its size, or framed it although it asks for no frame, and the editor
        inside came out smaller or cut off, so that its background was not where it is looked for.
    */
    struct WindowManagerTurn
    {
        WindowManagerTurn() { taken = lock.enter (600000); }
        ~WindowManagerTurn() { if (taken) lock.exit(); }

        juce::InterProcessLock lock { "quorvelle-test-window-manager" };
        bool taken = false;
    };

    /** Runs a tool against `display` to its end and returns what it printed. */
    juce::String runOnDisplay (const std::string& display, juce::StringArray arguments)
    {
        arguments.insert (0, "DISPLAY=" + juce::String (display));
        arguments.insert (0, "env");
        juce::ChildProcess tool;
        if (! tool.start (arguments))
            return {};
        const auto output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (10000);
        return output;
    }

    /** Share of the pixels in a 4-pixel ring around `control` (editor coordinates) that differ
        between two screenshots: where the focus outline appears or goes.
    */
    float changedAround (const juce::Image& a, const juce::Image& b, juce::Point<int> origin, juce::Rectangle<int> control)
    {
        const auto outer = control.expanded (4) + origin, inner = control.reduced (1) + origin;
        int changed = 0, count = 0;
        for (int y = outer.getY(); y < outer.getBottom(); ++y)
            for (int x = outer.getX(); x < outer.getRight(); ++x)
                if (! inner.contains (x, y))
                {
                    ++count;
                    changed += closeTo (a.getPixelAt (x, y), b.getPixelAt (x, y)) ? 0 : 1;
                }
        return (float) changed / (float) count;
    }
}

// As a user starts it under a window manager: the window gets the keyboard focus from the window
// manager, and keys sent from outside (no click) move the focus outline from BYPASS to the mono
// switch and press the switch that has it.
TEST (Standalone, KeysWorkFromTheFirstPressUnderAWindowManager)
{
    const juce::File application (QUORVELLE_STANDALONE_PATH);
    ASSERT_TRUE (application.existsAsFile());

    OwnedProcess xvfb;
    const auto display = startXvfb (xvfb);
    ASSERT_FALSE (display.empty()) << "could not start Xvfb";

    const TemporaryFolder home;
    const auto homePath = home.folder.getFullPathName().toStdString();
    const std::vector<std::string> environment { "DISPLAY=" + display, "HOME=" + homePath,
                                                 "XDG_CONFIG_HOME=" + homePath + "/.config", "PATH=/usr/bin:/bin" };

    const WindowManagerTurn turn;
    ASSERT_TRUE (turn.taken);
    OwnedProcess windowManager, app;
    ASSERT_TRUE (windowManager.start ({ "/usr/bin/openbox" }, environment));
    ASSERT_TRUE (app.start ({ application.getFullPathName().toStdString() }, environment));

    const auto background = picture ("BG_png");
    const auto samples = backgroundSamples (background);
    juce::Point<int> origin { -1, -1 };

    const auto artefacts = juce::File (QUORVELLE_ARTIFACT_DIR);
    artefacts.createDirectory();
    const auto keep = [&artefacts] (const juce::Image& screen, const juce::String& name)
    {
        juce::FileOutputStream out (artefacts.getChildFile (name));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (screen, out);
    };

    // The window manager has handed the application's window the focus.
    juce::String focused;
    juce::Image screen;
    const bool appeared = waitFor (60000, [&]
    {
        screen = toImage (X11Capture::captureRoot (display));
        origin = findBackground (screen, samples);
        focused = runOnDisplay (display, { "xdotool", "getwindowfocus", "getwindowname" }).trim();
        return (origin.x >= 0 && focused == "Quorvelle Free") || ! app.isRunning();
    });
    if (! appeared)
        keep (screen, "standalone-keyboard-not-found.png");
    ASSERT_TRUE (appeared) << "the window did not appear with the focus (editor at " << origin.x << ", " << origin.y
                           << "; focused: \"" << focused << "\"; the screen: standalone-keyboard-not-found.png)";
    ASSERT_TRUE (app.isRunning());

    // The screen once the application has drawn what a key changes, kept as an artefact.
    int step = 0;
    const auto screenAfter = [&] (const char* key)
    {
        if (key != nullptr)
            runOnDisplay (display, { "xdotool", "key", key });
        juce::Thread::sleep (700);
        const auto shown = toImage (X11Capture::captureRoot (display));
        keep (shown, "standalone-keyboard-" + juce::String (step++) + ".png");
        return shown;
    };

    const juce::Rectangle<int> bypass { 23, 10, 79, 30 }, mono { 102, 10, 70, 30 };
    const auto start = screenAfter (nullptr);
    const auto firstTab = screenAfter ("Tab");
    const auto secondTab = screenAfter ("Tab");
    const auto reverse = screenAfter ("shift+Tab");
    const auto pressed = screenAfter ("space");

    EXPECT_GT (changedAround (start, firstTab, origin, bypass), 0.3f) << "the first Tab outlines BYPASS";
    EXPECT_LT (changedAround (start, secondTab, origin, bypass), 0.05f) << "the second Tab leaves BYPASS";
    EXPECT_GT (changedAround (start, secondTab, origin, mono), 0.3f) << "and outlines the mono switch";
    EXPECT_GT (changedAround (start, reverse, origin, bypass), 0.3f) << "Shift-Tab goes back to BYPASS";

    // Space turns bypass on: the pad shows the bypassed background.
    const auto bypassed = picture ("BG_OFF_png");
    EXPECT_GT (matchingShare (pressed, origin, bypassed, { 190, 420, 220, 40 }), 0.95f);
    EXPECT_LT (matchingShare (reverse, origin, bypassed, { 190, 420, 220, 40 }), 0.5f);
}

namespace
{
    /** The DECAY knob at its default (frame 50) on the background, as the pictures drawn at
        `density` pixels per editor pixel give it for the 600-pixel-wide editor.
    */
    juce::Image decayKnobFromPictures (int density)
    {
        const juce::Rectangle<int> knob (217 * density, 67 * density, 166 * density, 166 * density);
        auto image = picture (density == 1 ? "BG_png" : "BG_2x_png").getClippedImage (knob).convertedToFormat (juce::Image::ARGB);
        juce::Graphics g (image);
        const auto side = knob.getWidth();
        if (density == 1)
            g.drawImage (picture ("Knob_L_png"), 0, 0, side, side, 0, 50 * side, side, side);
        else
            g.drawImage (picture ("Knob_L_2x_05_png"), 0, 0, side, side, 0, 0, side, side); // frames 50 to 59
        return image;
    }

    class HighDensityStandalone : public ::testing::TestWithParam<int> {};
}

// The desktop's scale as GTK desktops set it (XSETTINGS Gdk/WindowScalingFactor, served here by
// xsettingsd, under openbox): at 2 the editor fills twice the pixels and draws them from the pictures drawn at
// twice the size, so a knob is as sharp as its large picture, where the picture for 100 % upscaled
// would be blurred; at 1 it shows the pictures as they are.
TEST_P (HighDensityStandalone, KnobsAreDrawnFromThePicturesForTheScreensPixels)
{
    const auto density = GetParam();
    OwnedProcess xvfb;
    const auto display = startXvfb (xvfb, "1600x1800");
    ASSERT_FALSE (display.empty()) << "could not start Xvfb";

    const TemporaryFolder home;
    const auto homePath = home.folder.getFullPathName().toStdString();
    const std::vector<std::string> environment { "DISPLAY=" + display, "HOME=" + homePath,
                                                 "XDG_CONFIG_HOME=" + homePath + "/.config", "PATH=/usr/bin:/bin" };
    const auto settings = home.folder.getChildFile ("xsettingsd.conf");
    ASSERT_TRUE (settings.replaceWithText ("Gdk/WindowScalingFactor " + juce::String (density) + "\n"));

    // JUCE reads the displays' scales where a window manager tells the work area, as desktops do.
    const WindowManagerTurn turn;
    ASSERT_TRUE (turn.taken);
    OwnedProcess settingsDaemon, windowManager, app;
    ASSERT_TRUE (settingsDaemon.start ({ "/usr/bin/xsettingsd", "-c", settings.getFullPathName().toStdString() }, environment));
    ASSERT_TRUE (windowManager.start ({ "/usr/bin/openbox" }, environment));
    juce::Thread::sleep (1000); // the setting and the work area are in place before the application reads them
    ASSERT_TRUE (app.start ({ QUORVELLE_STANDALONE_PATH }, environment));

    const auto samples = backgroundSamples (picture (density == 1 ? "BG_png" : "BG_2x_png"), density);
    juce::Image screen;
    juce::Point<int> origin { -1, -1 };
    waitFor (30000, [&]
    {
        screen = toImage (X11Capture::captureRoot (display));
        origin = findBackground (screen, samples, { 600 * density, 775 * density });
        return origin.x >= 0 || ! app.isRunning();
    });

    const auto artefacts = juce::File (QUORVELLE_ARTIFACT_DIR);
    artefacts.createDirectory();
    const auto screenshotFile = artefacts.getChildFile ("standalone-scale-" + juce::String (density) + ".png");
    screenshotFile.deleteFile();
    {
        juce::FileOutputStream out (screenshotFile);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (screen, out);
    }
    ASSERT_GE (origin.x, 0) << "no editor background at scale " << density << "; see " << screenshotFile.getFullPathName();

    // The editor alone, as the README shows it (scripts/dev docs copies it there).
    const auto editorFile = artefacts.getChildFile ("editor-scale-" + juce::String (density) + ".png");
    editorFile.deleteFile();
    {
        juce::FileOutputStream out (editorFile);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (screen.getClippedImage ({ origin.x, origin.y, 600 * density, 775 * density }), out);
    }

    const auto side = 166 * density;
    const auto expected = decayKnobFromPictures (density);
    const auto shown = screen.getClippedImage ({ origin.x + 217 * density, origin.y + 67 * density, side, side });
    EXPECT_GT (matchingShare (shown, {}, expected, { 0, 0, side, side }), 0.97f);

    if (density > 1)
    {
        const auto upscaled = decayKnobFromPictures (1).rescaled (side, side, juce::Graphics::highResamplingQuality);
        const auto sharpness = ImageTestTools::edgeContrast (shown, { 0, 0, side, side })
                             / ImageTestTools::edgeContrast (upscaled, { 0, 0, side, side });
        std::cout << "At scale " << density << " the DECAY knob's edge contrast is " << sharpness
                  << " times that of its 100 % picture upscaled" << std::endl;
        EXPECT_GT (sharpness, 1.3);

        // The upscaled picture misses where the knob has edges: its share of matching pixels is lower.
        const auto upscaledShare = matchingShare (upscaled, {}, expected, { 0, 0, side, side });
        std::cout << "Pixels matching the 2x picture: shown " << matchingShare (shown, {}, expected, { 0, 0, side, side })
                  << ", 100 % picture upscaled " << upscaledShare << std::endl;
        EXPECT_LT (upscaledShare, 0.97f);
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, HighDensityStandalone, ::testing::Values (1, 2),
                          [] (const auto& info) { return "Scale" + std::to_string (info.param); });
