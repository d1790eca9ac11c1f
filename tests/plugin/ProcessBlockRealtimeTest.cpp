// Proves that processBlock allocates nothing and takes no lock, by counting every
// heap call (malloc, calloc, realloc, free and operator new through them) and every
// mutex and spin lock made on the calling thread while it runs. In sanitizer builds
// only the spin locks can be counted (see CallCounter).

#include "plugin/BasaltProcessor.h"
#include "support/CallCounter.h"
#include "support/RecordingPorts.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

namespace
{
// Opaque to the optimiser, so the probe's heap calls are really made.
void* volatile keepAlive = nullptr;

TEST (ProcessBlock, AllocatesNothingAndTakesNoLock)
{
    auto calls = std::make_shared<RecordingPorts::Calls>();
    BasaltProcessor processor { std::make_unique<RecordingPorts> (calls) };
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (waitUntil ([&] { return processor.link.getConnection().hasSearched(); }));

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.ensureSize (64);

    // The counters themselves work: each kind of call on this thread is seen.
    {
        CallCounter counter;
        std::mutex m;
        m.lock();
        m.unlock();
        juce::SpinLock spin;
        spin.enter();
        spin.exit();
        keepAlive = std::malloc (16);
        keepAlive = std::realloc (keepAlive, 32);
        std::free (keepAlive);
        keepAlive = new int (1);
        delete static_cast<int*> (keepAlive);
        const auto counts = counter.stop();

        EXPECT_EQ (counts.spinLocks, 1);

        if (CallCounter::countsMutexes)
        {
            EXPECT_EQ (counts.mutexLocks, 1);
        }

        if (CallCounter::countsHeap)
        {
            EXPECT_EQ (counts.allocations, 2);
            EXPECT_EQ (counts.reallocations, 1);
            EXPECT_EQ (counts.frees, 2);
        }
    }

    CallCounter counter;

    for (int block = 0; block < 100; ++block)
        processor.processBlock (buffer, midi);

    const auto counts = counter.stop();

    EXPECT_EQ (counts.heapCalls(), 0);
    EXPECT_EQ (counts.bytesAllocated, 0);
    EXPECT_EQ (counts.lockCalls(), 0);
}
} // namespace
