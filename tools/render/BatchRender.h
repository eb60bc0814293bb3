#pragma once

#include "RenderOptions.h"

/** Renders the options' jobs, `--jobs` at a time, each with a processor of its own set up from
    the same preset and settings. The processors are made and destroyed on the calling (message)
    thread; only the renders run on worker threads. Prints a line per job (the output written, or
    the reason it failed), notes, a progress line on a terminal, and for --out-dir a last line
    counting the files. Returns the program's exit status.
*/
namespace BatchRender
{
    int run (const RenderOptions& options);
}
