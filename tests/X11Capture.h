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

    /** True once a client can connect to the display (e.g. ":97"). */
    bool canConnect (const std::string& display);

    /** The whole screen of the display; empty if it cannot be read. */
    Screenshot captureRoot (const std::string& display);
}
