#pragma once

/** Watches what the calling thread does between `arm` and `disarm`: heap allocations and frees
    (malloc and friends, which operator new and JUCE's heap blocks use) and blocking locks
    (pthread mutexes and read-write locks, which std::mutex and juce::CriticalSection use), and
    which mutexes it only tried.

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

        /** The mutexes that the thread tried without waiting (pthread_mutex_trylock), each once,
            the first few of them; `tries` counts every try.
        */
        int tries = 0;
        int numTried = 0;
        void* tried[4] = {};
    };

    bool isAvailable() noexcept;

    void arm() noexcept;
    Counts disarm() noexcept;
}
