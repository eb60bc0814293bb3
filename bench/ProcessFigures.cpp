/*
 * Reads CPU or wall time, physical memory and page faults from the operating system, with one set
 * of functions compiled for Windows and another for the rest. The readings are running totals or
 * levels, so callers subtract one taken before the work from one taken after it.
 */
#include "ProcessFigures.h"

#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <psapi.h>
#else
 #include <cstdio>
 #include <ctime>
 #include <sys/resource.h>
#endif

namespace ProcessFigures
{
#if defined (_WIN32)
    double measuringClockSeconds()
    {
        LARGE_INTEGER frequency, now;
        QueryPerformanceFrequency (&frequency);
        QueryPerformanceCounter (&now);
        return (double) now.QuadPart / (double) frequency.QuadPart;
    }

    long physicalBytes()
    {
        PROCESS_MEMORY_COUNTERS counters {};
        return GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters)) ? (long) counters.WorkingSetSize : 0;
    }

    long pageFaults()
    {
        PROCESS_MEMORY_COUNTERS counters {};
        return GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters)) ? (long) counters.PageFaultCount : 0;
    }
#else
    double measuringClockSeconds()
    {
        timespec t {};
        // Counts this thread only: time spent waiting, or work done on other threads, does not
        // show.
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }

    long physicalBytes()
    {
        long kilobytes = 0;
        if (auto* f = std::fopen ("/proc/self/smaps_rollup", "r"))
        {
            char line[256];
            // The colon in the pattern keeps out longer names such as "Pss_Anon:". A line "Pss:
            // 1234 kB" yields 1234, returned as 1263616 bytes; without the file the result is 0.
            while (std::fgets (line, sizeof (line), f) != nullptr)
                if (std::sscanf (line, "Pss: %ld kB", &kilobytes) == 1)
                    break;
            std::fclose (f);
        }
        return kilobytes * 1024;
    }

    long pageFaults()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }
#endif
}
