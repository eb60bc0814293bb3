/*
 * Replaces the C allocation and pthread locking functions of the test binary with versions that
 * count a call while the calling thread is armed and then forward it. Allocation goes to glibc's
 * own entry points, locking to the next definition found by dlsym. The flag and the counts are
 * thread-local, so other threads neither disturb a measurement nor appear in it.
 */
#include "RealtimeWatch.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <dlfcn.h>
#include <iterator>
#include <pthread.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define QUORVELLE_RUNTIME_OWNS_MALLOC 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 // Where both checks hold, the macro is defined twice with the same value, which the preprocessor
 // accepts.
 #define QUORVELLE_RUNTIME_OWNS_MALLOC 1
#endif

namespace
{
    // Plain thread-locals of the executable: reading them allocates nothing and calls nothing.
    thread_local bool armed = false;
    thread_local RealtimeWatch::Counts counts;
}

#if QUORVELLE_RUNTIME_OWNS_MALLOC

bool RealtimeWatch::isAvailable() noexcept { return false; }

#else

bool RealtimeWatch::isAvailable() noexcept { return true; }

// Forwarding to these needs no dlsym lookup, which could itself allocate and re-enter the
// replacement.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        if (armed)
            ++counts.allocations;
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        if (armed)
            ++counts.allocations;
        return __libc_calloc (count, size);
    }

    // Counts as one allocation whatever the arguments, even when the block shrinks or moves; no
    // free is recorded.
    void* realloc (void* block, size_t size)
    {
        if (armed)
            ++counts.allocations;
        return __libc_realloc (block, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        if (armed)
            ++counts.allocations;
        return __libc_memalign (alignment, size);
    }

    // Counted once, inside memalign.
    void* aligned_alloc (size_t alignment, size_t size)
    {
        return memalign (alignment, size);
    }

    // Reports failure through the return value and leaves *result untouched then.
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        void* block = memalign (alignment, size);
        if (block == nullptr)
            return ENOMEM;
        *result = block;
        return 0;
    }

    void free (void* block)
    {
        // Freeing null does nothing, so it is not counted.
        if (armed && block != nullptr)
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
        if (cached == nullptr)
            cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        return cached;
    }

    // Constant-initialized, so they are already null if a lock is taken before main.
    int (*nextMutexLock) (pthread_mutex_t*) = nullptr;
    int (*nextMutexTryLock) (pthread_mutex_t*) = nullptr;
    int (*nextReadLock) (pthread_rwlock_t*) = nullptr;
    int (*nextWriteLock) (pthread_rwlock_t*) = nullptr;
}

extern "C"
{
    // Counted before the call, whether or not the thread then has to wait.
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (armed)
            ++counts.locks;
        return next (nextMutexLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        if (armed)
        {
            ++counts.tries;
            const auto end = counts.tried + counts.numTried;

            // Trying A, A, B gives tries = 3 and numTried = 2. Once the array is full, a new mutex
            // raises only tries.
            if (std::find (counts.tried, end, (void*) mutex) == end && counts.numTried < (int) std::size (counts.tried))
                counts.tried[counts.numTried++] = mutex;
        }

        return next (nextMutexTryLock, "pthread_mutex_trylock") (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        if (armed)
            ++counts.locks;
        return next (nextReadLock, "pthread_rwlock_rdlock") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        if (armed)
            ++counts.locks;
        return next (nextWriteLock, "pthread_rwlock_wrlock") (lock);
    }
}

#endif

void RealtimeWatch::arm() noexcept
{
    // Clearing first makes each arm start a new measurement; calls do not nest.
    counts = {};
    armed = true;
}

RealtimeWatch::Counts RealtimeWatch::disarm() noexcept
{
    armed = false;
    return counts;
}
