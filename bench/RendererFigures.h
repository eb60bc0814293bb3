#pragma once

/** The renderer's speed, run as its users run it: the built quorvelle-render over files written
    here. Prints seconds of audio rendered per CPU second for one file, and for a batch of 32 files
    with --jobs 1, 2, 4 and the number of cores the wall time and the speed-up over --jobs 1.
*/
int reportRendererSpeed();
