// The process's one connection: a caller that comes while the last connection is
// still closing its ports gets a new one only once those ports are closed, so two
// connections are never in the framework's MIDI code at once.

#include "device/SharedConnection.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace
{
using namespace std::chrono_literals;

/** Ports with nothing on them whose closing the test holds up, counting how many
    sets of ports are alive at once. */
struct Census
{
    std::mutex lock;
    std::condition_variable changed;
    int alive = 0, mostAlive = 0, made = 0;
    bool closingStarted = false, mayClose = true;
};

class HeldUpPorts final : public MidiPorts
{
public:
    explicit HeldUpPorts (Census& c) : census (c)
    {
        const std::lock_guard<std::mutex> sl (census.lock);
        census.mostAlive = std::max (census.mostAlive, ++census.alive);
        ++census.made;
    }

    ~HeldUpPorts() override
    {
        std::unique_lock<std::mutex> sl (census.lock);
        census.closingStarted = true;
        census.changed.notify_all();
        census.changed.wait (sl, [this] { return census.mayClose; });
        --census.alive;
    }

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return {}; }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return nullptr; }
    bool isInputEnabled (const juce::String&) override { return false; }
    void setInputEnabled (const juce::String&, bool) override {}
    void addInputCallback (const juce::String&, juce::MidiInputCallback*) override {}
    void removeInputCallback (const juce::String&, juce::MidiInputCallback*) override {}

private:
    Census& census;
};

TEST (SharedConnection, ANewCallerWaitsForTheLastConnectionToHaveClosedItsPorts)
{
    Census census;
    SharedConnection shared ([&] { return std::make_unique<HeldUpPorts> (census); });

    auto first = shared.get();
    EXPECT_EQ (shared.get(), first) << "one connection while it is held";

    {
        const std::lock_guard<std::mutex> sl (census.lock);
        census.mayClose = false;
    }

    // The last holder lets go on one thread, and its connection is still closing its
    // ports there when another thread asks for the connection.
    std::thread closing ([&] { first.reset(); });

    {
        std::unique_lock<std::mutex> sl (census.lock);
        ASSERT_TRUE (census.changed.wait_for (sl, 5s, [&] { return census.closingStarted; }));
    }

    std::shared_ptr<UnitConnection> second;
    std::thread asking ([&] { second = shared.get(); });

    // Given the time to make a second set of ports, if it were going to.
    waitUntil (
        [&]
        {
            const std::lock_guard<std::mutex> sl (census.lock);
            return census.made > 1;
        },
        500ms);

    {
        const std::lock_guard<std::mutex> sl (census.lock);
        EXPECT_EQ (census.made, 1) << "a connection was made while the last one was closing";
        census.mayClose = true;
        census.changed.notify_all();
    }

    closing.join();
    asking.join();

    ASSERT_NE (second, nullptr);
    EXPECT_EQ (census.mostAlive, 1);
    EXPECT_EQ (census.made, 2);
}
} // namespace
