#pragma once

/** What the bench reads of its own process from the system. */
namespace ProcessFigures
{
    /** CPU time this thread has used, in seconds. */
    double threadCpuSeconds();

    /** The process's share of physical memory: its proportional set size on Linux (a page mapped
        twice, as the mirrored slot buffers are, counts once), the working set on Windows (where a
        view mapped twice is counted once per view).
    */
    long physicalBytes();

    /** Page faults the process has taken (minor ones on Linux; all on Windows). */
    long pageFaults();
}
