// Instances in one process share one connection to the units: its threads, its
// ports, its search. The connection is made by the first instance that needs it
// and goes with the last.

#include "plugin/BasaltProcessor.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#if JUCE_WINDOWS
#include <windows.h>
#include <tlhelp32.h>
#endif

namespace
{
int threadCount()
{
#if JUCE_WINDOWS
    int count = 0;
    const auto snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry {};
    entry.dwSize = sizeof (entry);

    for (auto more = Thread32First (snapshot, &entry); more; more = Thread32Next (snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;

    CloseHandle (snapshot);
    return count;
#else
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
#endif
}

#if ! JUCE_WINDOWS
int connectionThreads()
{
    int count = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        count += task.getChildFile ("comm").loadFileAsString().trim() == "Snapwell Units" ? 1 : 0;

    return count;
}
#endif

TEST (SharedConnection, TenInstancesUseTheThreadsOfOneAndTheLastTakesThemAway)
{
#if JUCE_WINDOWS
    // The system's MIDI service starts threads of its own at its first use, some a
    // while later (Wine's does): a connection made and let go first leaves them in place
    // before anything is counted.
    {
        BasaltProcessor warmUp;
        warmUp.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (waitUntil ([&] { return warmUp.link.getConnection().hasSearched(); }));
    }
    juce::Thread::sleep (1000);
#endif
    [[maybe_unused]] const auto threadsBefore = threadCount();
    auto first = std::make_unique<BasaltProcessor>();
    first->prepareToPlay (48000.0, 512);
    first->link.addWatcher();
    ASSERT_TRUE (waitUntil ([&] { return first->link.getConnection().hasSearched(); }));
    const auto threadsWithOne = threadCount();

    std::vector<std::unique_ptr<BasaltProcessor>> more;

    for (int i = 0; i < 9; ++i)
    {
        more.push_back (std::make_unique<BasaltProcessor>());
        more.back()->prepareToPlay (48000.0, 512);
        more.back()->link.addWatcher();
        EXPECT_EQ (&more.back()->link.getConnection(), &first->link.getConnection()) << "one connection";
    }

    juce::Thread::sleep (200);
    EXPECT_EQ (threadCount(), threadsWithOne);
#if ! JUCE_WINDOWS
    EXPECT_EQ (connectionThreads(), 1);
#endif

    for (auto& p : more)
        p->link.removeWatcher();

    more.clear();
    first->link.removeWatcher();
    first.reset();

#if JUCE_WINDOWS
    // Threads carry no names there: the count must come back down.
    EXPECT_TRUE (waitUntil ([&] { return threadCount() <= threadsBefore; })) << "the connection's thread is gone";
#else
    EXPECT_TRUE (waitUntil ([&] { return connectionThreads() == 0; })) << "the connection's thread is gone";
#endif

    // A later instance gets a connection of its own again, searched afresh.
    BasaltProcessor later;
    later.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (waitUntil ([&] { return later.link.getConnection().hasSearched(); }));
}
} // namespace
