// Instances in one process share one connection to the units: its threads, its
// ports, its search. The connection is made by the first instance that needs it
// and goes with the last.

#include "plugin/BasaltProcessor.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace
{
int threadCount()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

int connectionThreads()
{
    int count = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        count += task.getChildFile ("comm").loadFileAsString().trim() == "Snapwell Units" ? 1 : 0;

    return count;
}

TEST (SharedConnection, TenInstancesUseTheThreadsOfOneAndTheLastTakesThemAway)
{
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
    EXPECT_EQ (connectionThreads(), 1);

    for (auto& p : more)
        p->link.removeWatcher();

    more.clear();
    first->link.removeWatcher();
    first.reset();

    EXPECT_TRUE (waitUntil ([&] { return connectionThreads() == 0; })) << "the connection's thread is gone";

    // A later instance gets a connection of its own again, searched afresh.
    BasaltProcessor later;
    later.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (waitUntil ([&] { return later.link.getConnection().hasSearched(); }));
}
} // namespace
