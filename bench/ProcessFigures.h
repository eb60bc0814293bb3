#pragma once

/** What the bench reads of its own process from the system. */
namespace ProcessFigures
{
    /** The clock processing is timed by, in seconds: the CPU time this thread has used on Linux.
        Windows advances a thread's CPU time in steps of 10 to 16 ms (Wine likewise), too coarse
        for a run of a few milliseconds, whose figure would come out far too low or high; there the
        wall clock (the performance counter) is used, so run the bench on a core left to it.
    */
    double measuringClockSeconds();

    /** The process's share of physical memory: its proportional set size on Linux (a page mapped
        twice, as the mirrored slot buffers are, counts once), the working set on Windows (where a
        view mapped twice is counted once per view).
    */
    long physicalBytes();

    /** Page faults the process has taken (minor ones on Linux; all on Windows). */
    long pageFaults();
}
