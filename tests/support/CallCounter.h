#pragma once

#include <cstddef>

/** Counts the heap and lock calls made on the calling thread while it lives.

    The heap functions (malloc, calloc, realloc, free, the aligned ones, and through
    them operator new and delete) and pthread's mutex and spin locks are replaced in
    the test binary; juce::SpinLock::enter is wrapped at link time. A sanitizer runtime
    owns the heap and pthread functions itself, so in those builds only the JUCE spin
    locks are counted: the flags below say what is.

    JUCE's spin locks are seen when taken from any code outside JUCE's own core module. */
class CallCounter
{
public:
    struct Counts
    {
        long allocations = 0;   // malloc, calloc, aligned allocations
        long reallocations = 0; // realloc
        long frees = 0;         // free of a non-null pointer
        long long bytesAllocated = 0;
        long mutexLocks = 0; // pthread_mutex_lock and _trylock
        long spinLocks = 0;  // pthread_spin_lock and _trylock, juce::SpinLock::enter

        long heapCalls() const { return allocations + reallocations + frees; }
        long lockCalls() const { return mutexLocks + spinLocks; }
    };

    static const bool countsHeap;
    static const bool countsMutexes;

    CallCounter();
    ~CallCounter();

    /** Ends the counting (if still running) and gives what was seen. */
    Counts stop();

    CallCounter (const CallCounter&) = delete;
    CallCounter& operator= (const CallCounter&) = delete;

private:
    bool running = true;
};
