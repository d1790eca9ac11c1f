// A unit switched on after the host started, unplugged and plugged back in, or
// power-cycled so quickly that its ports never leave the lists, is found again
// without a restart: by the look at the ports while a panel watches, and by any
// Catch or Release asked for meanwhile.

#include "device/DeviceLink.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Model = SimulatedUnit::Model;

// Comfortably more than one look at the ports, and a search's wait for the answer.
constexpr auto aFewLooks = std::chrono::milliseconds (UnitConnection::portLookIntervalMs * 3);

// A check that a unit still answers comes at most this far apart, and takes a search's wait.
constexpr auto aCheck = std::chrono::milliseconds (
    UnitConnection::aliveCheckIntervalMs + UnitConnection::portLookIntervalMs + 2 * UnitConnection::startupReplyWaitMs);

// Counts event records by prefix; "list-" catches every kind of listing, and the space in "open "
// excludes "open-failed ".
int countEvents (const SimulatedUnit& unit, const juce::String& prefix)
{
    int n = 0;

    for (const auto& e : unit.getEvents())
        n += e.startsWith (prefix) ? 1 : 0;

    return n;
}

// A single simulated unit whose ports do not exist until addUnitPorts is called, so a test can
// start the link before the unit is switched on.
struct Rig
{
    explicit Rig (Model model = Model::axeFxIII) : unit (SimulatedUnit::create (model))
    {
        link = std::make_unique<DeviceLink> (unit->makePorts());
    }

    void addUnitPorts()
    {
        // Port names follow the model; the output's identifier is kept so that tests can check
        // where the queries were sent.
        const juce::String prefix = unit->getModel() == Model::fm9 ? "FM9" : "Axe-Fx III";
        output = unit->addOutput (prefix + " MIDI Out");
        unit->addInput (prefix + " MIDI In");
    }

    std::shared_ptr<SimulatedUnit> unit;
    juce::String output;
    std::unique_ptr<DeviceLink> link;
};

// Waits up to 5 s for the connection's first search to have run, whether or not it found anything.
bool searched (const DeviceLink& link)
{
    return waitUntil ([&] { return link.getConnection().hasSearched(); }, 5s);
}

TEST (PortWatch, AUnitSwitchedOnLaterIsFoundWhileWatchedWithTheFirstSearchsRules)
{
    Rig rig (Model::fm9);
    rig.link->start();
    // The first search ran before any port existed, so nothing can be connected yet.
    ASSERT_TRUE (searched (*rig.link));
    EXPECT_FALSE (rig.link->isConnected());

    // Switched on now, as an FM9.
    rig.addUnitPorts();
    // Only with a watcher added does the periodic look at the ports run, and that look is what
    // finds the unit added after the search.
    rig.link->addWatcher();

    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }, aFewLooks));
    ASSERT_TRUE (rig.unit->waitUntilIdle());
    // The FM9 is found as 0x12, the same byte that sits at index 4 of the last query checked
    // below.
    EXPECT_EQ (rig.link->getConnection().getUnits().front()->model, 0x12);

    const auto sent = rig.unit->getReceived();
    ASSERT_FALSE (sent.empty());
    // The last query went out on this unit's own output, the identifier that addUnitPorts kept.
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

    // Unplugging must drop the connection within a few looks and give back every registration and
    // open output the link held.
    rig.unit->setPluggedIn (false);
    ASSERT_TRUE (waitUntil ([&] { return ! rig.link->isConnected(); }, aFewLooks));
    EXPECT_TRUE (rig.unit->getRegistrations().empty());
    EXPECT_EQ (rig.unit->getOpenOutputCount(), 0);

    rig.unit->setPluggedIn (true);
    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }, aFewLooks));
    // Once plugged back in there is exactly one registration and one open output, so the earlier
    // ones were not left behind.
    EXPECT_EQ (rig.unit->getRegistrations().size(), 1u);
    EXPECT_EQ (rig.unit->getOpenOutputCount(), 1);
}

TEST (PortWatch, AUnitPowerCycledUnderTheSameIdentifiersIsFoundAgainWhileWatched)
{
    Rig rig;
    rig.addUnitPorts();
    rig.unit->loadPreset (4, "After The Cycle");
    rig.link->start();
    rig.link->addWatcher();
    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }));
    // powerCycle keeps the lists unchanged, so only the check that the unit answers can notice it;
    // aCheck bounds how long that takes.
    const auto opensBefore = countEvents (*rig.unit, "open ");

    // Quicker than a look: the lists never change, but the ports opened before carry nothing.
    rig.unit->powerCycle();

    // Since the lists never changed, a fresh open is the proof that the link noticed the cycle.
    ASSERT_TRUE (waitUntil ([&] { return countEvents (*rig.unit, "open ") > opensBefore; }, aCheck))
        << "the ports were opened afresh";
    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }, 5s));

    rig.link->requestCatch();
    ASSERT_TRUE (waitUntil ([&] { return rig.link->getLastCatch().serial == 1; }, 10s));
    EXPECT_EQ (rig.link->getLastCatch().outcome, DeviceLink::CatchOutcome::committed);
    EXPECT_EQ (rig.link->getPreset().name, "After The Cycle");
    rig.link->removeWatcher();
}

// With no watcher nothing looks at the ports, so the Catch and the Release themselves must find
// the cycled unit again.
TEST (PortWatch, WithNobodyWatchingTheNextCatchAndReleaseFindAPowerCycledUnitAgain)
{
    Rig rig;
    rig.addUnitPorts();
    rig.unit->loadPreset (7, "Caught Again");
    rig.link->start();
    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }));

    rig.unit->powerCycle();
    rig.link->requestCatch();
    ASSERT_TRUE (waitUntil ([&] { return rig.link->getLastCatch().serial == 1; }, 15s));
    EXPECT_EQ (rig.link->getLastCatch().outcome, DeviceLink::CatchOutcome::committed);
    EXPECT_EQ (rig.link->getPreset().name, "Caught Again");

    rig.unit->powerCycle();
    // The unit's preset changes after the second cycle; the Release must send back the caught
    // preset, so the unit ends up named "Caught Again".
    rig.unit->loadPreset (8, "Something Else");
    ASSERT_TRUE (rig.link->requestRelease());
    ASSERT_TRUE (waitUntil ([&] { return rig.link->getLastRelease().serial == 1; }, 15s));
    const auto report = rig.link->getLastRelease();
    EXPECT_TRUE (report.isComplete()) << report.acknowledged << " of " << report.total;
    EXPECT_EQ (rig.unit->getPresetName(), "Caught Again");
}

TEST (PortWatch, CheckingThatAUnitAnswersChangesNothingAUserSees)
{
    Rig rig;
    rig.addUnitPorts();
    rig.unit->loadPreset (2, "Live Edit");
    const auto stored = SimulatedUnit::makePreset (Model::axeFxIII, 9, "Stored");
    // A stored preset is restored before start; the checks below show that the alive checks leave
    // both its name and its messages as restored.
    rig.link->restorePreset (stored, juce::String ("Stored"), false);

    int committed = 0;
    // Counts commits, because a check that only asks the unit's name must fire none.
    rig.link->onPresetCommitted = [&] (const juce::String&, DeviceLink::PresetChange) { ++committed; };
    rig.link->start();
    rig.link->addWatcher();
    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }));
    // Clearing the records after connecting keeps the start-up search out of everything checked
    // below.
    rig.unit->clearRecords();

    // aCheck covers at least one check that the unit answers.
    std::this_thread::sleep_for (aCheck);
    rig.link->removeWatcher();

    // Name queries only, a few seconds apart; no name, preset or report changed.
    const auto sent = rig.unit->getReceived();
    ASSERT_FALSE (sent.empty()) << "the unit was asked";

    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ (sent[i].message.getRawData()[5], 0x0D);

        // Successive queries must be at least 3 s apart, so the checks are spaced out and never
        // come as a burst.
        if (i > 0)
            EXPECT_GE (sent[i].when - sent[i - 1].when, 3s);
    }

    EXPECT_EQ (rig.link->getPreset().name, "Stored");
    EXPECT_EQ (rig.link->getPreset().messages.size(), stored.size());
    EXPECT_EQ (committed, 0);
    EXPECT_EQ (rig.link->getLastCatch().serial, 0);
    // The records were cleared after connecting, so any open counted here would be a reopen.
    EXPECT_EQ (countEvents (*rig.unit, "open "), 0) << "a unit that answers is not opened again";
}

TEST (PortWatch, NobodyWatchingAndConnectedMeansNoListing)
{
    Rig rig;
    rig.addUnitPorts();
    rig.link->start();
    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }));
    // Baseline of the listings made by start and the first search.
    const auto listingsAfterStart = countEvents (*rig.unit, "list-");

    std::this_thread::sleep_for (aFewLooks);
    // Connected with nobody watching, no listing may happen over three look intervals.
    EXPECT_EQ (countEvents (*rig.unit, "list-"), listingsAfterStart);

    // Watched and connected: the outputs are listed and the unit asked its name;
    // nothing is opened.
    rig.unit->clearRecords();
    rig.link->addWatcher();
    ASSERT_TRUE (waitUntil ([&] { return countEvents (*rig.unit, "list-outputs") > 0; }, aFewLooks));
    rig.link->removeWatcher();
    // "open" has no space here, so it also counts "open-failed ": no open of any kind was even
    // attempted.
    EXPECT_EQ (countEvents (*rig.unit, "open"), 0);

    for (const auto& r : rig.unit->getReceived())
        EXPECT_EQ (r.message.getRawData()[5], 0x0D);
}

TEST (PortWatch, ACatchAskedForWhileNotConnectedSearchesFirst)
{
    Rig rig;
    rig.link->start();
    ASSERT_TRUE (searched (*rig.link));

    rig.addUnitPorts();
    rig.unit->loadPreset (12, "Found On Asking");
    // The ports appeared after the first search and no watcher is looking, so only the Catch's own
    // search can find them.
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
    // The reply delay of 150 ms spreads out the acknowledgements, so the unplugging lands after
    // the third message and before the Release ends.
    rig.unit->clearRecords();
    ASSERT_TRUE (rig.link->requestRelease());
    ASSERT_TRUE (waitUntil ([&] { return rig.unit->getReceived().size() >= 3; }, 10s));
    rig.unit->setPluggedIn (false);

    ASSERT_TRUE (waitUntil ([&] { return rig.link->getLastRelease().serial == 1; }, aFewLooks));
    const auto report = rig.link->getLastRelease();
    // The report marks the unit as gone and the Release as incomplete, and the link still holds
    // every message of the restored preset.
    EXPECT_TRUE (report.unitGone);
    EXPECT_FALSE (report.isComplete());
    EXPECT_LT (report.acknowledged, 18);
    EXPECT_LT (rig.unit->getReceived().size(), 18u) << "it did not go on sending into the void";
    EXPECT_EQ (rig.link->getPreset().messages.size(), preset.size());
    EXPECT_FALSE (rig.link->isConnected());
}
} // namespace
