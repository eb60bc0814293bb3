/*
 * Replaces the C heap functions, the pthread locks and write for the whole process with forwarders
 * that count a call and pass it on to libc. A call counts only on a thread between arm and disarm
 * and, when a module is watched, only if the caller's return address lies in that module's code.
 * onlyCallsFrom finds that code by walking the loaded modules and publishes its ranges to all
 * threads, while flag and counts stay per thread. Where a sanitizer owns these functions, nothing
 * is replaced and the counts stay zero.
 */
#include "RealtimeWatch.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <iterator>
#include <link.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define QUORVELLE_RUNTIME_OWNS_MALLOC 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QUORVELLE_RUNTIME_OWNS_MALLOC 1
#endif

namespace
{
    // Plain thread-locals of the executable: reading them allocates nothing and calls nothing.
    thread_local bool armed = false;
    thread_local RealtimeWatch::Counts counts;

    // The address ranges of the watched module's code: all of them when none is watched.
    constexpr int maxRanges = 8;
    std::atomic<int> numRanges { 0 };
    uintptr_t rangeStart[maxRanges], rangeEnd[maxRanges];

    bool isWatchedCaller (const void* returnAddress) noexcept
    {
        // Acquire pairs with the release in onlyCallsFrom: a thread that sees n ranges also sees
        // their bounds.
        const int n = numRanges.load (std::memory_order_acquire);
        const auto address = reinterpret_cast<uintptr_t> (returnAddress);

        for (int i = 0; i < n; ++i)
            if (address >= rangeStart[i] && address < rangeEnd[i])
                return true;

        return n == 0;
    }
}

// The caller is the code that called the counted function: inside a module for the module's own calls.
#define QUORVELLE_WATCHED (armed && isWatchedCaller (__builtin_return_address (0)))

#if QUORVELLE_RUNTIME_OWNS_MALLOC

bool RealtimeWatch::isAvailable() noexcept { return false; }
bool RealtimeWatch::onlyCallsFrom (const char*) { return false; }

#else

bool RealtimeWatch::isAvailable() noexcept { return true; }

extern "C"
{
    // glibc's own names for its heap functions. Finding them with dlsym instead could recurse,
    // since dlsym may itself allocate.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        // The test has to be a macro: __builtin_return_address (0) must be evaluated in the
        // forwarder itself to give its caller. A thread that is not armed stops at the flag.
        if (QUORVELLE_WATCHED)
            ++counts.allocations;
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        if (QUORVELLE_WATCHED)
            ++counts.allocations;
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, size_t size)
    {
        if (QUORVELLE_WATCHED)
            ++counts.allocations;
        return __libc_realloc (block, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        if (QUORVELLE_WATCHED)
            ++counts.allocations;
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        if (QUORVELLE_WATCHED)
            ++counts.allocations;
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        if (QUORVELLE_WATCHED)
            ++counts.allocations;
        void* block = __libc_memalign (alignment, size);
        // Failure is reported by the return value, and *result then stays untouched.
        if (block == nullptr)
            return ENOMEM;
        *result = block;
        return 0;
    }

    void free (void* block)
    {
        // free (nullptr) does nothing, so it is not counted.
        if (QUORVELLE_WATCHED && block != nullptr)
            ++counts.frees;
        __libc_free (block);
    }
}

namespace
{
    /** The next definition of a libc function; looked up on first use, without a static guard
        (whose lock could call back into the function being replaced).
    */
    template <typename Function>
    Function next (Function& cached, const char* name)
    {
        // RTLD_NEXT skips this executable's definition; a plain lookup could return the forwarder
        // and recurse for ever.
        if (cached == nullptr)
            cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        return cached;
    }

    int (*nextMutexLock) (pthread_mutex_t*) = nullptr;
    int (*nextMutexUnlock) (pthread_mutex_t*) = nullptr;
    ssize_t (*nextWrite) (int, const void*, size_t) = nullptr;
    int (*nextMutexTryLock) (pthread_mutex_t*) = nullptr;
    int (*nextReadLock) (pthread_rwlock_t*) = nullptr;
    int (*nextWriteLock) (pthread_rwlock_t*) = nullptr;
}

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (QUORVELLE_WATCHED)
            ++counts.locks;
        return next (nextMutexLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_mutex_unlock (pthread_mutex_t* mutex)
    {
        if (QUORVELLE_WATCHED)
            ++counts.unlocks;
        return next (nextMutexUnlock, "pthread_mutex_unlock") (mutex);
    }

    ssize_t write (int file, const void* data, size_t size)
    {
        if (QUORVELLE_WATCHED)
            ++counts.writes;
        return next (nextWrite, "write") (file, data, size);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        if (QUORVELLE_WATCHED)
        {
            ++counts.tries;
            const auto end = counts.tried + counts.numTried;

            // Each mutex is stored once and only while there is room for it: trying a, b, a gives
            // tries 3 and numTried 2. A fifth different mutex adds to tries alone.
            if (std::find (counts.tried, end, (void*) mutex) == end && counts.numTried < (int) std::size (counts.tried))
                counts.tried[counts.numTried++] = mutex;
        }

        return next (nextMutexTryLock, "pthread_mutex_trylock") (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        if (QUORVELLE_WATCHED)
            ++counts.locks;
        return next (nextReadLock, "pthread_rwlock_rdlock") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        if (QUORVELLE_WATCHED)
            ++counts.locks;
        return next (nextWriteLock, "pthread_rwlock_wrlock") (lock);
    }
}

namespace
{
    struct ModuleSearch
    {
        const char* pathEnd;
        int found = 0;
    };

    int findModule (dl_phdr_info* info, size_t, void* data)
    {
        auto& search = *static_cast<ModuleSearch*> (data);
        const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        const std::string end = search.pathEnd;

        // Compares the end of the path; the length is checked first because the subtraction would
        // wrap. "Foo.so" matches "/plugins/MyFoo.so" too. The main program, listed with an empty
        // name, matches nothing here.
        if (path.size() < end.size() || path.compare (path.size() - end.size(), end.size(), end) != 0)
            return 0;

        for (int i = 0; i < info->dlpi_phnum && search.found < maxRanges; ++i)
        {
            const auto& segment = info->dlpi_phdr[i];

            if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
            {
                // p_vaddr is relative to where the module was loaded. The end is exclusive, as
                // isWatchedCaller expects.
                rangeStart[search.found] = info->dlpi_addr + segment.p_vaddr;
                rangeEnd[search.found] = rangeStart[search.found] + segment.p_memsz;
                ++search.found;
            }
        }

        // Nonzero stops the walk: only the first matching module is taken.
        return 1;
    }
}

bool RealtimeWatch::onlyCallsFrom (const char* pathEnd)
{
    // Until the new count is published, every caller counts again. It also stays so when no module
    // is found, which only the return value tells.
    numRanges.store (0);

    if (*pathEnd == 0)
        return true;

    ModuleSearch search { pathEnd };
    dl_iterate_phdr (findModule, &search);
    numRanges.store (search.found, std::memory_order_release);
    return search.found > 0;
}

#endif

void RealtimeWatch::arm() noexcept
{
    // Zeroed before the flag goes up, so each arm starts a new count.
    counts = {};
    armed = true;
}

RealtimeWatch::Counts RealtimeWatch::disarm() noexcept
{
    armed = false;
    return counts;
}
