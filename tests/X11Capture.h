#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Reads the root window of an X display (kept apart from JUCE: Xlib's macros clash with its names). */
namespace X11Capture
{
    struct Screenshot
    {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels; ///< 0xffRRGGBB, row by row
    };

    /** Makes Xlib report protocol errors instead of ending the process. JUCE installs such a
        handler only in applications of its own; a plug-in host's window on an Xvfb without a
        window manager asks for atoms that do not exist there (WM_STATE), and Xlib's default
        handler would then quit.
    */
    void tolerateProtocolErrors();

    /** The whole screen of the display; empty if it cannot be read. */
    Screenshot captureRoot (const std::string& display);

    /** Gives a window the keyboard focus at once, as a window manager would on a click (the
        focus request of a program that has seen no input event of its own is refused by a
        server that has seen focus change since).
    */
    void focusWindow (const std::string& display, unsigned long window);

    /** Sends a window a client message of a type nobody handles, which wakes its program's event
        loop and changes nothing.
    */
    void sendEmptyEvent (const std::string& display, unsigned long window);
}
