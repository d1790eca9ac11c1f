// A unit switched on after the host started, or unplugged and plugged back in, is
// found again without a restart: by the look at the ports while a panel watches,
// and by any Catch or Release asked for while the link is not connected.

#include "device/DeviceLink.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Model = SimulatedUnit::Model;

// Comfortably more than one look at the ports, and a search's wait for the answer.
constexpr auto aFewLooks = std::chrono::milliseconds (DeviceLink::portLookIntervalMs * 3);

int countEvents (const SimulatedUnit& unit, const juce::String& prefix)
{
    int n = 0;

    for (const auto& e : unit.getEvents())
        n += e.startsWith (prefix) ? 1 : 0;

    return n;
}

struct Rig
{
    explicit Rig (Model model = Model::axeFxIII) : unit (SimulatedUnit::create (model))
    {
        link = std::make_unique<DeviceLink> (unit->makePorts());
    }

    void addUnitPorts()
    {
        const juce::String prefix = unit->getModel() == Model::fm9 ? "FM9" : "Axe-Fx III";
        output = unit->addOutput (prefix + " MIDI Out");
        unit->addInput (prefix + " MIDI In");
    }

    std::shared_ptr<SimulatedUnit> unit;
    juce::String output;
    std::unique_ptr<DeviceLink> link;
};

TEST (PortWatch, AUnitSwitchedOnLaterIsFoundWhileWatchedWithTheFirstSearchsRules)
{
    Rig rig (Model::fm9);
    rig.link->start();
    ASSERT_TRUE (rig.link->initMidiThread.waitForThreadToExit (5000));
    EXPECT_FALSE (rig.link->isConnected());

    // Switched on now: two matching outputs (the later one wins) and an FM9 input.
    rig.unit->addOutput ("FM9 MIDI Out (old)");
    rig.addUnitPorts();
    rig.link->addWatcher();

    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }, aFewLooks));
    ASSERT_TRUE (rig.unit->waitUntilIdle());
    EXPECT_EQ (rig.link->modelByte.load(), 0x12);

    const auto sent = rig.unit->getReceived();
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back().outputIdentifier, rig.output);
    EXPECT_EQ (SimulatedUnit::bytesOf (sent.back().message),
               (SimulatedUnit::Bytes { 0xF0, 0x00, 0x01, 0x74, 0x12, 0x0D, 0x7F, 0x7F, 0x1A, 0xF7 }));
    rig.link->removeWatcher();
}

TEST (PortWatch, AConnectedUnitThatIsUnpluggedIsLetGoAndFoundAgain)
{
    Rig rig;
    rig.addUnitPorts();
    rig.link->start();
    rig.link->addWatcher();
    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }));

    rig.unit->setPluggedIn (false);
    ASSERT_TRUE (waitUntil ([&] { return ! rig.link->isConnected(); }, aFewLooks));
    EXPECT_EQ (rig.link->getMidiOutput(), nullptr);
    EXPECT_TRUE (rig.unit->getRegistrations().empty());
    EXPECT_EQ (rig.unit->getOpenOutputCount(), 0);

    rig.unit->setPluggedIn (true);
    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }, aFewLooks));
    EXPECT_EQ (rig.unit->getRegistrations().size(), 1u);
    EXPECT_EQ (rig.unit->getOpenOutputCount(), 1);
}

TEST (PortWatch, NobodyWatchingAndConnectedMeansNoListing)
{
    Rig rig;
    rig.addUnitPorts();
    rig.link->start();
    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }));
    const auto listingsAfterStart = countEvents (*rig.unit, "list-");

    std::this_thread::sleep_for (aFewLooks);
    EXPECT_EQ (countEvents (*rig.unit, "list-"), listingsAfterStart);

    // Watched and connected: the outputs are listed, nothing is opened or sent.
    rig.unit->clearRecords();
    rig.link->addWatcher();
    ASSERT_TRUE (waitUntil ([&] { return countEvents (*rig.unit, "list-outputs") > 0; }, aFewLooks));
    rig.link->removeWatcher();
    EXPECT_EQ (countEvents (*rig.unit, "open"), 0);
    EXPECT_TRUE (rig.unit->getReceived().empty());
}

TEST (PortWatch, ACatchAskedForWhileNotConnectedSearchesFirst)
{
    Rig rig;
    rig.link->start();
    ASSERT_TRUE (rig.link->initMidiThread.waitForThreadToExit (5000));

    rig.addUnitPorts();
    rig.unit->loadPreset (12, "Found On Asking");
    rig.link->requestCatch();

    ASSERT_TRUE (waitUntil ([&] { return rig.link->getLastCatch().serial == 1; }, 10s));
    EXPECT_EQ (rig.link->getLastCatch().outcome, DeviceLink::CatchOutcome::committed);
    EXPECT_TRUE (rig.link->isConnected());
    EXPECT_EQ (rig.link->getPreset().name, "Found On Asking");
}

TEST (PortWatch, AReleaseEndsWhenTheUnitVanishesAndKeepsThePreset)
{
    Rig rig;
    rig.addUnitPorts();
    rig.link->start();
    rig.link->addWatcher();
    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }));

    const auto preset = SimulatedUnit::makePreset (Model::axeFxIII, 3, "Stays");
    rig.link->restorePreset (preset, juce::String ("Stays"), false);

    // Acknowledged slowly enough that the unplugging falls in the middle.
    rig.unit->setReplyDelay (150ms);
    rig.unit->clearRecords();
    ASSERT_TRUE (rig.link->requestRelease());
    ASSERT_TRUE (waitUntil ([&] { return rig.unit->getReceived().size() >= 3; }, 10s));
    rig.unit->setPluggedIn (false);

    ASSERT_TRUE (waitUntil ([&] { return rig.link->getLastRelease().serial == 1; }, aFewLooks));
    const auto report = rig.link->getLastRelease();
    EXPECT_TRUE (report.unitGone);
    EXPECT_FALSE (report.isComplete());
    EXPECT_LT (report.acknowledged, 18);
    EXPECT_LT (rig.unit->getReceived().size(), 18u) << "it did not go on sending into the void";
    EXPECT_EQ (rig.link->getPreset().messages.size(), preset.size());
    EXPECT_FALSE (rig.link->isConnected());
}
} // namespace
