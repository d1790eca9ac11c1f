// Tearing the device link down while it is busy: prompt, no callback
// left behind, nothing sent on an output once it is gone.

#include "device/SysEx.h"
#include "device/DeviceLink.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Model = SimulatedUnit::Model;

struct Rig
{
    Rig() : unit (SimulatedUnit::create (Model::axeFxIII))
    {
        output = unit->addOutput ("Axe-Fx III MIDI Out");
        input = unit->addInput ("Axe-Fx III MIDI In");
        link = std::make_unique<DeviceLink> (unit->makePorts());
    }

    std::chrono::steady_clock::duration destroyLink()
    {
        const auto start = std::chrono::steady_clock::now();
        link.reset();
        return std::chrono::steady_clock::now() - start;
    }

    std::shared_ptr<SimulatedUnit> unit;
    juce::String output, input;
    std::unique_ptr<DeviceLink> link;
};

// Nothing is sent on an output after it closed, and every removal comes before the close.
void expectOrderlyTeardown (const SimulatedUnit& unit, const juce::String& output)
{
    const auto events = unit.getEvents();
    const auto close = events.indexOf ("close " + output);
    ASSERT_GE (close, 0) << events.joinIntoString (", ");

    for (int i = close + 1; i < events.size(); ++i)
        EXPECT_FALSE (events[i].startsWith ("send ") || events[i].startsWith ("add ")) << events[i];

    for (int i = 0; i < events.size(); ++i)
    {
        if (events[i].startsWith ("remove "))
        {
            EXPECT_LT (i, close) << events[i];
        }
    }

    EXPECT_EQ (unit.getSendsAfterClose(), 0);
    EXPECT_EQ (unit.getOpenOutputCount(), 0);
    EXPECT_TRUE (unit.getRegistrations().empty());
}

TEST (Shutdown, DestroyingDuringTheStartupWaitReturnsPromptly)
{
    Rig rig;
    rig.unit->setSilent (true);
    rig.link->start();

    // Once the query is out, the thread is in its one-second wait.
    ASSERT_TRUE (waitUntil ([&] { return rig.unit->getReceived().size() == 1; }, 5s));
    ASSERT_FALSE (rig.unit->getRegistrations().empty());

    EXPECT_LT (rig.destroyLink(), 300ms);
    expectOrderlyTeardown (*rig.unit, rig.output);

    // The input is still there and still enabled, but nobody is called any more.
    const auto deliveries = rig.unit->getDeliveryCount();
    rig.unit->sendFromUnit (SimulatedUnit::makeNameReply (Model::axeFxIII, 1, SimulatedUnit::makeNameField ("Gone")));
    ASSERT_TRUE (rig.unit->waitUntilIdle());
    EXPECT_EQ (rig.unit->getDeliveryCount(), deliveries);
}

TEST (Shutdown, DestroyingWhileTheSearchListsInputsRegistersNothing)
{
    Rig rig;
    rig.unit->setInputListingDelay (150ms);
    rig.link->start();

    // The thread is inside the slow input listing when teardown begins.
    ASSERT_TRUE (waitUntil ([&] { return rig.unit->getEvents().contains ("list-inputs"); }, 5s));

    EXPECT_LT (rig.destroyLink(), 450ms);

    // Nothing is opened once teardown has begun.
    for (const auto& e : rig.unit->getEvents())
        EXPECT_FALSE (e.startsWith ("add") || e.startsWith ("enable") || e.startsWith ("open")) << e;

    EXPECT_EQ (rig.unit->getOpenOutputCount(), 0);
    EXPECT_TRUE (rig.unit->getRegistrations().empty());
    EXPECT_TRUE (rig.unit->getReceived().empty());
}

TEST (Shutdown, AUnitHandedOutHoldsNoPortOpen)
{
    Rig rig;
    rig.link->start();
    rig.link->addWatcher();
    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }));

    // Copies kept by a panel's or a host's thread, as getUnits() and pickUnit() hand them out.
    const auto copies = rig.link->getConnection().getUnits();
    const auto picked = rig.link->getConnection().pickUnit (std::nullopt);
    ASSERT_EQ (copies.size(), 1u);

    // Unplugged: the connection lets go of it, and its output closes then, on the
    // connection's thread, whoever still holds a copy.
    rig.unit->setPluggedIn (false);
    ASSERT_TRUE (waitUntil ([&] { return ! rig.link->isConnected(); }, 10s));
    EXPECT_TRUE (waitUntil ([&] { return rig.unit->getOpenOutputCount() == 0; }, 1s)) << "a copy kept the output open";
    EXPECT_TRUE (rig.unit->getRegistrations().empty());
    EXPECT_NE (picked, nullptr);
    rig.link->removeWatcher();
}

// A transfer that checks a unit which has just gone silent (its name asked, a
// second's wait, then a search) is stopped where it is when its instance closes: the
// check ends, and nothing is let go or searched for on its behalf.
struct SilentCheckCase
{
    const char* description;
    bool release;
    size_t receivedWhenChecking; // what the unit has heard once the check's name query is out
};

TEST (Shutdown, ClosingDuringACheckOfASilentUnitStopsTheCheckAndSearchesNothing)
{
    for (const auto& c : { SilentCheckCase { "a Catch whose dump stopped", false, 4 },
                           SilentCheckCase { "a Release that got no acknowledgement", true, 3 } })
    {
        SCOPED_TRACE (c.description);
        auto unit = SimulatedUnit::create (Model::axeFxIII);
        unit->addOutput ("Axe-Fx III MIDI Out");
        unit->addInput ("Axe-Fx III MIDI In");

        // A connection that outlives the instance, as another instance's would.
        auto connection = std::make_shared<UnitConnection> (unit->makePorts());
        auto link = std::make_unique<DeviceLink> (connection);
        link->start();
        ASSERT_TRUE (waitUntil ([&] { return link->isConnected(); }));

        if (c.release)
        {
            link->restorePreset (SimulatedUnit::makePreset (Model::axeFxIII, 1, "Out"), juce::String ("Out"), false);
            unit->setAcknowledgement ([] (int) { return false; });
            unit->setNameRepliesLeft (0);
            ASSERT_TRUE (link->requestRelease());
        }
        else
        {
            unit->setDumpCut (3);
            unit->setNameRepliesLeft (1); // the Catch's own name query
            link->requestCatch();
        }

        ASSERT_TRUE (waitUntil ([&] { return unit->getReceived().size() == c.receivedWhenChecking; }, 10s));
        const auto check = unit->getReceived().back().message;
        ASSERT_EQ (check.getRawData()[5], 0x0D) << "the check asks the unit's name";
        const auto eventsAtCheck = unit->getEvents().size();

        link.reset();

        // Had the check gone on, it would have let the unit go and searched afresh.
        std::this_thread::sleep_for (std::chrono::milliseconds (2 * UnitConnection::startupReplyWaitMs));
        const auto events = unit->getEvents();

        for (int i = eventsAtCheck; i < events.size(); ++i)
            EXPECT_FALSE (events[i].startsWith ("close ") || events[i].startsWith ("list-")
                          || events[i].startsWith ("open ") || events[i].startsWith ("remove "))
                << events[i];

        EXPECT_EQ (connection->getUnits().size(), 1u) << "the unit is still held";
    }
}

TEST (Shutdown, DestroyingWhileMessagesArriveStopsDeliveryAtOnce)
{
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        Rig rig;
        rig.link->start();
        ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }));

        rig.link->activeUnit = rig.link->getConnection().getUnits().front().get();
        rig.link->capturing = true;
        const auto preset = SimulatedUnit::makePreset (Model::axeFxIII, round, "Flood");
        rig.unit->sendFromUnit (preset.front());

        for (int i = 0; i < 200; ++i)
            for (size_t j = 1; j + 1 < preset.size(); ++j)
                rig.unit->sendFromUnit (preset[j]);

        ASSERT_TRUE (waitUntil ([&] { return rig.link->getCapturedMessageCount() > 10 * round; }, 5s));

        EXPECT_LT (rig.destroyLink(), 300ms);
        const auto deliveries = rig.unit->getDeliveryCount();

        ASSERT_TRUE (rig.unit->waitUntilIdle());
        EXPECT_EQ (rig.unit->getDeliveryCount(), deliveries);
        expectOrderlyTeardown (*rig.unit, rig.output);
    }
}
} // namespace
