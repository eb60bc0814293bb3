#pragma once

/** Watches what the calling thread does between `arm` and `disarm`: heap allocations and frees
    (malloc and friends, which operator new and JUCE's heap blocks use), blocking locks (pthread
    mutexes and read-write locks, which std::mutex and juce::CriticalSection use), which mutexes it
    only tried, and writes to files and pipes (which posting a message to JUCE's message thread
    makes). It can watch only the calls that one loaded module makes itself.

    The test binary replaces those C functions with counting forwarders. Sanitizer builds own them
    already, so there the watch is unavailable and counts nothing.
*/
namespace RealtimeWatch
{
    struct Counts
    {
        int allocations = 0;
        int frees = 0;
        int locks = 0;
        int unlocks = 0;
        int writes = 0;

        /** The mutexes that the thread tried without waiting (pthread_mutex_trylock), each once,
            the first few of them; `tries` counts every try.
        */
        int tries = 0;
        int numTried = 0;
        void* tried[4] = {};
    };

    bool isAvailable() noexcept;

    /** From now on only calls made from the code of the loaded module whose path ends in
        `pathEnd` are counted, on every thread; false when no such module is loaded. An empty
        `pathEnd` counts every call again.
    */
    bool onlyCallsFrom (const char* pathEnd);

    /** Every call counted. */
    inline int total (const Counts& c) noexcept { return c.allocations + c.frees + c.locks + c.unlocks + c.tries + c.writes; }

    void arm() noexcept;
    Counts disarm() noexcept;
}
