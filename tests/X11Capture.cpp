/*
 * Lets tests look at and poke an X display directly through Xlib. Each function that takes a
 * display name opens a connection of its own and closes it before returning, so nothing is shared
 * between calls except the process-wide error handler. If the display cannot be opened, the
 * capture comes back empty and the other calls do nothing. The error handler should be in place
 * before a window id that may have gone stale is used, since Xlib's default one ends the process.
 */
#include "X11Capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace X11Capture
{
    void tolerateProtocolErrors()
    {
        // Applies to every connection in the process. Xlib ignores the returned value; a lost
        // connection is not a protocol error and does not come here.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }

    Screenshot captureRoot (const std::string& display)
    {
        Screenshot shot;
        auto* connection = XOpenDisplay (display.c_str());
        if (connection == nullptr)
            return shot;

        const auto root = DefaultRootWindow (connection);
        XWindowAttributes attributes {};
        XGetWindowAttributes (connection, root, &attributes);

        if (auto* image = XGetImage (connection, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                                     AllPlanes, ZPixmap))
        {
            shot.width = attributes.width;
            shot.height = attributes.height;
            shot.pixels.resize ((size_t) shot.width * (size_t) shot.height);

            // Moves a colour down to bit 0 by its mask, then keeps eight bits: mask 0xff00 gives
            // shift 8, so pixel 0x123456 yields 0x34. This fits masks eight bits wide; the zero
            // test keeps an empty mask from looping forever.
            const auto channel = [] (unsigned long pixel, unsigned long mask)
            {
                int shift = 0;
                while (mask != 0 && (mask & 1) == 0)
                {
                    mask >>= 1;
                    ++shift;
                }
                return (uint32_t) ((pixel >> shift) & 0xff);
            };

            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x)
                {
                    const auto pixel = XGetPixel (image, x, y);
                    shot.pixels[(size_t) y * (size_t) shot.width + (size_t) x] = 0xff000000u
                        | channel (pixel, image->red_mask) << 16
                        | channel (pixel, image->green_mask) << 8
                        | channel (pixel, image->blue_mask);
                }

            XDestroyImage (image);
        }

        XCloseDisplay (connection);
        return shot;
    }

    void focusWindow (const std::string& display, unsigned long window)
    {
        if (auto* connection = XOpenDisplay (display.c_str()))
        {
            XSetInputFocus (connection, (Window) window, RevertToParent, CurrentTime);
            // Waits until the server has handled the request, so the focus change has been dealt
            // with on return.
            XSync (connection, False);
            XCloseDisplay (connection);
        }
    }

    void sendEmptyEvent (const std::string& display, unsigned long window)
    {
        if (auto* connection = XOpenDisplay (display.c_str()))
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = (Window) window;
            event.xclient.message_type = XInternAtom (connection, "QUORVELLE_TEST_WAKE", False);
            event.xclient.format = 32;
            // With an empty event mask the server delivers the event to the client that created
            // the window, whatever events it has selected.
            XSendEvent (connection, (Window) window, False, NoEventMask, &event);
            XSync (connection, False);
            XCloseDisplay (connection);
        }
    }
}
