// The editor through CLAP's gui extension, embedded in an X11 window of the host's on an Xvfb of
// the test's own, while an audio thread processes: opened and closed again and again, sized at its
// fixed proportion and scale, its events driven by the host's timer, and a click in it reaching the
// host as a gesture.

#include "ClapHost.h"

#include "../RealtimeWatch.h"
#include "../X11Capture.h"
#include "../XvfbServer.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>

// Xlib's macros (None, Bool, Status) last, after every header that has such names.
#include <X11/Xlib.h>

namespace
{
    ClapHost::Module& module()
    {
        static ClapHost::Module loaded (QUORVELLE_CLAP_MODULE);
        return loaded;
    }

    /** The host's window on the display, and what lies in it. */
    struct HostWindow
    {
        Display* display = XOpenDisplay (nullptr);
        Window window = display != nullptr ? XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1300, 1600, 0, 0, 0) : 0;

        HostWindow()
        {
            if (display != nullptr)
            {
                XMapWindow (display, window);
                XSync (display, False);
            }
        }

        ~HostWindow()
        {
            if (display != nullptr)
            {
                XDestroyWindow (display, window);
                XCloseDisplay (display);
            }
        }

        /** The plug-in's windows inside the host's. */
        std::vector<Window> children() const
        {
            XSync (display, False);
            Window root, parent, *list = nullptr;
            unsigned int count = 0;
            std::vector<Window> result;

            if (XQueryTree (display, window, &root, &parent, &list, &count) != 0)
                result.assign (list, list + count);

            if (list != nullptr)
                XFree (list);

            return result;
        }

        std::pair<unsigned int, unsigned int> sizeOf (Window child) const
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, child, &attributes);
            return { (unsigned int) attributes.width, (unsigned int) attributes.height };
        }

        /** A left click at the point, sent to the window as the server would deliver it. */
        void click (Window child, int x, int y) const
        {
            for (const auto type : { ButtonPress, ButtonRelease })
            {
                XEvent event {};
                event.xbutton.type = type;
                event.xbutton.display = display;
                event.xbutton.window = child;
                event.xbutton.root = DefaultRootWindow (display);
                event.xbutton.x = x;
                event.xbutton.y = y;
                event.xbutton.button = Button1;
                event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
                event.xbutton.same_screen = True;
                event.xbutton.time = CurrentTime;
                XSendEvent (display, child, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
            }

            XSync (display, False);
        }
    };

    /** Serves the plug-in on the main thread for a while: its callbacks and its timers. */
    void serve (ClapHost::Host& host, const clap_plugin_t* plugin, int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

        while (std::chrono::steady_clock::now() < end)
        {
            host.runMainThreadWork (plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }
}

TEST (ClapEditor, IsNotCreatedForAHostWithoutTimerSupport)
{
    ClapHost::Offers offers;
    offers.timers = false;
    ClapHost::Host host (offers);
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());

    const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));

    // Nothing half made: the calls that need an editor say no, and the instance still runs.
    uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui->get_size (instance.plugin, &width, &height));
    gui->destroy (instance.plugin);
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000, 1, 256));
    instance.plugin->deactivate (instance.plugin);
}

TEST (ClapEditor, OpensAndClosesInTheHostsWindowWhileAudioRuns)
{
    ASSERT_TRUE (useOwnXvfb());
    HostWindow hostWindow;
    ASSERT_NE (hostWindow.display, nullptr);

    ClapHost::Host host;
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());
    auto* plugin = instance.plugin;
    const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true)) << "embedded only";
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_WIN32, false));

    // The audio thread processes throughout, with automation, and counts what comes back.
    ASSERT_TRUE (plugin->activate (plugin, 48000, 1, 256));
    std::atomic<bool> stop { false };
    std::atomic<int> gestureBegins { 0 }, gestureEnds { 0 }, bypassValues { 0 };
    RealtimeWatch::Counts watched;
    const auto decay = instance.idOf ("DECAY"), bypass = instance.idOf ("BYPASS");

    std::thread audio ([&]
    {
        host.becomeAudioThread();
        plugin->start_processing (plugin);
        std::array<std::vector<float>, 2> buffers { std::vector<float> (256, 0.1f), std::vector<float> (256, 0.1f) };
        ClapHost::InputEvents events;
        events.reserve (4);
        ClapHost::OutputEvents out;

        for (int block = 0; ! stop; ++block)
        {
            events.clear();
            events.addValue (100, decay, (double) (block % 100));
            float* channels[] = { buffers[0].data(), buffers[1].data() };
            RealtimeWatch::arm();
            ClapHost::process (plugin, channels, 2, 256, events, out, block * 256);
            const auto counts = RealtimeWatch::disarm();
            watched.allocations += counts.allocations;
            watched.locks += counts.locks;

            for (const auto& event : out.events)
            {
                gestureBegins += event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN && event.id == bypass;
                gestureEnds += event.type == CLAP_EVENT_PARAM_GESTURE_END && event.id == bypass;
                bypassValues += event.type == CLAP_EVENT_PARAM_VALUE && event.id == bypass;
            }

            out.events.clear();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        plugin->stop_processing (plugin);
    });

    for (int opening = 0; opening < 8; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_EQ (host.timers.size(), 1u) << "its events are driven by one host timer";
        EXPECT_LE (host.timers.front().period, 20u);

        const double scale = opening % 2 == 0 ? 1.0 : 2.0;
        ASSERT_TRUE (gui->set_scale (plugin, scale));

        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = hostWindow.window;
        ASSERT_TRUE (gui->set_parent (plugin, &window));
        ASSERT_TRUE (gui->show (plugin));
        serve (host, plugin, 150);

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));

        // Painted by the host's timer alone: the window shows the editor's picture.
        const auto screen = X11Capture::captureRoot (std::getenv ("DISPLAY"));
        std::set<uint32_t> colours;
        for (uint32_t y = 0; y < std::min<uint32_t> (height, (uint32_t) screen.height); y += 3)
            for (uint32_t x = 0; x < std::min<uint32_t> (width, (uint32_t) screen.width); x += 3)
                colours.insert (screen.pixels[(size_t) y * (size_t) screen.width + x]);
        EXPECT_GT (colours.size(), 50u);

        const auto children = hostWindow.children();
        ASSERT_EQ (children.size(), 1u) << "the editor is embedded in the host's window";
        EXPECT_EQ (hostWindow.sizeOf (children.front()), std::make_pair (width, height));

        // Sizes at the fixed proportion 600:775, within the editor's limits, in the host's pixels.
        clap_gui_resize_hints_t hints {};
        ASSERT_TRUE (gui->get_resize_hints (plugin, &hints));
        EXPECT_TRUE (hints.preserve_aspect_ratio);
        EXPECT_EQ (hints.aspect_ratio_width * 775, hints.aspect_ratio_height * 600);

        struct Box
        {
            uint32_t width, height, adjustedWidth, adjustedHeight;
        };

        for (const auto& box : { Box { 2000, 2000, 600, 775 }, Box { 500, 2000, 500, 646 }, Box { 2000, 600, 464, 600 }, Box { 10, 10, 400, 516 } })
        {
            uint32_t w = (uint32_t) (box.width * scale), h = (uint32_t) (box.height * scale);
            ASSERT_TRUE (gui->adjust_size (plugin, &w, &h));
            EXPECT_NEAR (w, box.adjustedWidth * scale, scale) << box.width << " x " << box.height;
            EXPECT_NEAR (h, box.adjustedHeight * scale, scale) << box.width << " x " << box.height;
        }

        const uint32_t smaller = opening % 2 == 0 ? 500 : 600;
        uint32_t w = (uint32_t) (smaller * scale), h = (uint32_t) (2000 * scale);
        gui->adjust_size (plugin, &w, &h);
        ASSERT_TRUE (gui->set_size (plugin, w, h));
        serve (host, plugin, 100);
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));
        EXPECT_EQ (std::make_pair (width, height), std::make_pair (w, h));
        EXPECT_EQ (hostWindow.sizeOf (hostWindow.children().front()), std::make_pair (width, height));

        // A click on BYPASS (top left) reaches the host as a gesture with its value.
        if (opening == 0)
        {
            hostWindow.click (hostWindow.children().front(), (int) (60 * width / 600), (int) (25 * width / 600));
            serve (host, plugin, 200);
        }

        ASSERT_TRUE (gui->hide (plugin));
        gui->destroy (plugin);
        EXPECT_TRUE (host.timers.empty());
        serve (host, plugin, 20);
        EXPECT_TRUE (hostWindow.children().empty()) << "closed, the editor leaves nothing behind";
    }

    stop = true;
    audio.join();
    plugin->deactivate (plugin);

    EXPECT_EQ (gestureBegins, 1);
    EXPECT_EQ (gestureEnds, 1);
    EXPECT_GE (bypassValues, 1);
    EXPECT_GT (host.dirtyMarks, 0) << "the editor's new size is state the host is told of";
    EXPECT_EQ (watched.allocations, 0);
    EXPECT_EQ (watched.locks, 0);
    EXPECT_EQ (host.threadViolations, 0) << host.firstViolation;
}
