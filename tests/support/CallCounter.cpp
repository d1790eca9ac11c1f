/*
 * Counts the heap allocations, frees and lock acquisitions that the calling thread makes while a
 * CallCounter is counting. Over glibc without sanitizers, the malloc family and the pthread lock
 * functions are replaced here: each one adds to thread-local counts only when the thread-local
 * flag is set, then forwards to glibc's own definition. JUCE's SpinLock::enter is counted through
 * a linker wrap. countsHeap and countsMutexes tell tests whether the heap and mutex counts can
 * mean anything at all. The constructor zeroes the counts and starts counting, and stop() ends
 * counting and returns the totals.
 */
#include "support/CallCounter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// ASan and TSan intercept the heap and pthread functions themselves, so under them nothing here
// replaces those functions.
#define SNAPWELL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SNAPWELL_SANITIZED 1
#endif
#endif

// The heap and pthread functions are replaced only over glibc, whose allocator has
// second names to forward to; elsewhere (Windows) only JUCE's spin locks are counted.
#if ! defined(SNAPWELL_SANITIZED) && defined(__GLIBC__)
#define SNAPWELL_COUNTS_LIBC_CALLS 1
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#endif

namespace
{
// Plain data with constant initialisers: reading them allocates nothing, so the
// replaced heap functions may use them.
thread_local bool counting = false;
// Thread-local, so calls made by other threads are never counted, even while this thread counts.
thread_local CallCounter::Counts counts;
} // namespace

#ifndef SNAPWELL_COUNTS_LIBC_CALLS
const bool CallCounter::countsHeap = false;
const bool CallCounter::countsMutexes = false;
#else
const bool CallCounter::countsHeap = true;
const bool CallCounter::countsMutexes = true;

namespace
{
template <typename Function> Function nextDefinition (const char* name)
{
    // RTLD_NEXT skips this object and finds the definition that would have been used without the
    // replacement.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

// glibc's own allocator under its second names, so that no lookup (which may itself
// allocate) is needed to forward a call.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        if (counting)
        {
            ++counts.allocations;
            counts.bytesAllocated += (long long) size;
        }

        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        if (counting)
        {
            ++counts.allocations;
            counts.bytesAllocated += (long long) (count * size);
        }

        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        if (counting)
        {
            ++counts.reallocations;
            // The whole new size is counted, not the growth: growing a block from 100 to 150 bytes
            // adds 150.
            counts.bytesAllocated += (long long) size;
        }

        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        if (counting)
        {
            ++counts.allocations;
            counts.bytesAllocated += (long long) size;
        }

        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        // Going through memalign counts the call exactly once, as one allocation.
        return memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        // The alignment must be a power of two and a multiple of the pointer size: on 64-bit, 24
        // fails the first test and 4 fails the second.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        *result = memalign (alignment, size);
        // A null result for size 0 is still success.
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }

    void free (void* p)
    {
        // free(nullptr) is not counted, so frees pair only with real blocks.
        if (counting && p != nullptr)
            ++counts.frees;

        __libc_free (p);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        // Looked up once, on the first call.
        static const auto next = nextDefinition<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");

        if (counting)
            ++counts.mutexLocks;

        return next (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        static const auto next = nextDefinition<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");

        // A trylock counts as a lock whether or not it gets the mutex.
        if (counting)
            ++counts.mutexLocks;

        return next (mutex);
    }

    int pthread_spin_lock (pthread_spinlock_t* lock)
    {
        static const auto next = nextDefinition<int (*) (pthread_spinlock_t*)> ("pthread_spin_lock");

        if (counting)
            ++counts.spinLocks;

        return next (lock);
    }

    int pthread_spin_trylock (pthread_spinlock_t* lock)
    {
        static const auto next = nextDefinition<int (*) (pthread_spinlock_t*)> ("pthread_spin_trylock");

        if (counting)
            ++counts.spinLocks;

        return next (lock);
    }
}
#endif

// juce::SpinLock::enter() const, wrapped by the linker (--wrap) in the test binary.
extern "C" void __real__ZNK4juce8SpinLock5enterEv (const void* lock);
extern "C" void __wrap__ZNK4juce8SpinLock5enterEv (const void* lock);

extern "C" void __wrap__ZNK4juce8SpinLock5enterEv (const void* lock)
{
    // Counted on entry, before the lock is acquired.
    if (counting)
        ++counts.spinLocks;

    __real__ZNK4juce8SpinLock5enterEv (lock);
}

CallCounter::CallCounter()
{
    // Zeroes only this thread's counts.
    counts = {};
    counting = true;
}

CallCounter::~CallCounter()
{
    stop();
}

CallCounter::Counts CallCounter::stop()
{
    // Stopping twice leaves the counts as they were, and both calls return the same totals.
    if (running)
    {
        counting = false;
        running = false;
    }

    return counts;
}
