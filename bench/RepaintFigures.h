#pragma once

/** What the editor's drawing costs the message thread. */
namespace RepaintFigures
{
    /** Prints the physical memory an open editor takes at 100 % and at 200 % (after turning every
        knob through its travel); then drags the pad handle across the pad at the smallest and the
        largest window size, each at the desktop scales 1, 1.5 and 2, painting what every step
        repaints (the pad area) as the window would, and prints the CPU time per repaint. Returns
        the program's exit code.
    */
    int report();
}
