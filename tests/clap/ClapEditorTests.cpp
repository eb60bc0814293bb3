// The editor through CLAP's gui extension, embedded in a window of the host's (X11 on an Xvfb of
// the test's own; Win32 under Wine, on the display wine-run-on-xvfb gives it), while an audio
// thread processes: opened and closed again and again, sized at its fixed proportion and scale,
// its events driven by the host (on Linux its timer), and a click in it reaching the host as a
// gesture.

#include "ClapHost.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>

#if defined(_WIN32)
 #include <windows.h>
#else
 #include "../RealtimeWatch.h"
 #include "../X11Capture.h"
 #include "../XvfbServer.h"

 // Xlib's macros (None, Bool, Status) last, after every header that has such names.
 #include <X11/Xlib.h>
#endif

namespace
{
    ClapHost::Module& module()
    {
        static ClapHost::Module loaded (QUORVELLE_CLAP_MODULE);
        return loaded;
    }

   #if defined(_WIN32)
    constexpr const char* windowApi = CLAP_WINDOW_API_WIN32;
    constexpr const char* otherApi = CLAP_WINDOW_API_X11;

    /** The host's window, and what lies in it. */
    struct HostWindow
    {
        HWND window = CreateWindowExW (0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                                       0, 0, 1300, 1600, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
        ~HostWindow() { DestroyWindow (window); }

        bool isOpen() const { return window != nullptr; }
        void* handle() const { return window; }

        std::vector<HWND> children() const
        {
            std::vector<HWND> result;
            for (auto child = GetWindow (window, GW_CHILD); child != nullptr; child = GetWindow (child, GW_HWNDNEXT))
                result.push_back (child);
            return result;
        }

        std::pair<unsigned int, unsigned int> sizeOf (HWND child) const
        {
            RECT r {};
            GetWindowRect (child, &r);
            return { (unsigned int) (r.right - r.left), (unsigned int) (r.bottom - r.top) };
        }

        void click (HWND child, int x, int y) const
        {
            const auto point = MAKELPARAM (x, y);
            PostMessageW (child, WM_MOUSEMOVE, 0, point);
            PostMessageW (child, WM_LBUTTONDOWN, MK_LBUTTON, point);
            PostMessageW (child, WM_LBUTTONUP, 0, point);
        }
    };

    /** What the host's own event loop does between its other work. */
    void pumpEvents()
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
    }
   #else
    constexpr const char* windowApi = CLAP_WINDOW_API_X11;
    constexpr const char* otherApi = CLAP_WINDOW_API_WIN32;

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

        bool isOpen() const { return display != nullptr; }
        void* handle() const { return (void*) window; }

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

    /** The plug-in's events come through the host's timer, which `serve` runs. */
    void pumpEvents() {}
   #endif

    /** Serves the plug-in on the main thread for a while: its callbacks and its timers. */
    void serve (ClapHost::Host& host, const clap_plugin_t* plugin, int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

        while (std::chrono::steady_clock::now() < end)
        {
            pumpEvents();
            host.runMainThreadWork (plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }
}

TEST (ClapEditor, NeedsTimerSupportOnLinuxOnly)
{
    ClapHost::Offers offers;
    offers.timers = false;
    ClapHost::Host host (offers);
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());

    const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (instance.plugin, windowApi, false));

   #if defined(_WIN32)
    // Windows delivers the editor's events itself: no timer is needed there.
    EXPECT_TRUE (gui->create (instance.plugin, windowApi, false));
   #else
    // On Linux nothing would deliver them: no editor, and nothing half made.
    EXPECT_FALSE (gui->create (instance.plugin, windowApi, false));
    uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui->get_size (instance.plugin, &width, &height));
   #endif
    gui->destroy (instance.plugin);

    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000, 1, 256));
    instance.plugin->deactivate (instance.plugin);
}

TEST (ClapEditor, OpensAndClosesInTheHostsWindowWhileAudioRuns)
{
   #if ! defined(_WIN32)
    ASSERT_TRUE (useOwnXvfb());
   #endif
    HostWindow hostWindow;
    ASSERT_TRUE (hostWindow.isOpen());

    ClapHost::Host host;
    ClapHost::Instance instance (module(), host);
    ASSERT_TRUE (instance.isReady());
    auto* plugin = instance.plugin;
    const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (plugin, &api, &floating));
    EXPECT_STREQ (api, windowApi);
    EXPECT_FALSE (floating);
    EXPECT_FALSE (gui->is_api_supported (plugin, windowApi, true)) << "embedded only";
    EXPECT_FALSE (gui->is_api_supported (plugin, otherApi, false));

    // The audio thread processes throughout, with a lane that holds its value, as lanes do between
    // their points (so nothing new reaches the main thread, and the editor's own state changes
    // must be noticed by its timer), and counts what comes back.
    ASSERT_TRUE (plugin->activate (plugin, 48000, 1, 256));
    std::atomic<bool> stop { false };
    std::atomic<int> gestureBegins { 0 }, gestureEnds { 0 }, bypassValues { 0 };
    int allocations = 0, locks = 0;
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
            events.addValue (100, decay, 60.0);
            float* channels[] = { buffers[0].data(), buffers[1].data() };
           #if defined(_WIN32)
            ClapHost::process (plugin, channels, 2, 256, events, out, block * 256);
           #else
            RealtimeWatch::arm();
            ClapHost::process (plugin, channels, 2, 256, events, out, block * 256);
            const auto counts = RealtimeWatch::disarm();
            allocations += counts.allocations;
            locks += counts.locks;
           #endif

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
        ASSERT_TRUE (gui->create (plugin, windowApi, false));
        ASSERT_EQ (host.timers.size(), 1u) << "one host timer ticks while the editor is open";
        EXPECT_LE (host.timers.front().period, 20u);

        const double scale = opening % 2 == 0 ? 1.0 : 2.0;
        ASSERT_TRUE (gui->set_scale (plugin, scale));

        clap_window_t window {};
        window.api = windowApi;
        window.ptr = hostWindow.handle();
        ASSERT_TRUE (gui->set_parent (plugin, &window));
        ASSERT_TRUE (gui->show (plugin));
        serve (host, plugin, 150);

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));

       #if ! defined(_WIN32)
        // Painted by the host's timer alone: the window shows the editor's picture.
        const auto screen = X11Capture::captureRoot (std::getenv ("DISPLAY"));
        std::set<uint32_t> colours;
        for (uint32_t y = 0; y < std::min<uint32_t> (height, (uint32_t) screen.height); y += 3)
            for (uint32_t x = 0; x < std::min<uint32_t> (width, (uint32_t) screen.width); x += 3)
                colours.insert (screen.pixels[(size_t) y * (size_t) screen.width + x]);
        EXPECT_GT (colours.size(), 50u);
       #endif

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
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (host.threadViolations, 0) << host.firstViolation;
}
