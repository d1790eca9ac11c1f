// A connection with more than one unit on the lists: a second unit that is silent,
// or whose ports cannot be opened (another program holds them), costs the working
// unit nothing; and an FM9 whose ports are named "FM-9" is still found.

#include "device/DeviceLink.h"
#include "device/SysEx.h"
#include "support/SeveralUnits.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Model = SimulatedUnit::Model;

// Two looks at the ports and a check that the working unit still answers.
constexpr auto aWatch = std::chrono::milliseconds (
    UnitConnection::aliveCheckIntervalMs + 2 * UnitConnection::portLookIntervalMs + UnitConnection::startupReplyWaitMs);
// Three port-look intervals: the time allowed for a look at the lists to notice a unit unplugged
// or plugged back in.
constexpr auto aFewLooks = std::chrono::milliseconds (UnitConnection::portLookIntervalMs * 3);

// Counts the unit's event records that begin with prefix; the trailing space in "open " keeps it
// from also matching "open-failed ".
int countEvents (const SimulatedUnit& unit, const juce::String& prefix)
{
    int n = 0;

    for (const auto& e : unit.getEvents())
        n += e.startsWith (prefix) ? 1 : 0;

    return n;
}

// Builds an Axe-Fx III that answers and an FM9 whose silence and openable output each case
// chooses, and hands both sets of ports to one UnitConnection through SeveralUnits, so a single
// connection sees both units on its lists.
struct TwoUnits
{
    TwoUnits (bool secondSilent, bool secondOpens)
        : working (SimulatedUnit::create (Model::axeFxIII)), second (SimulatedUnit::create (Model::fm9))
    {
        working->addOutput ("Axe-Fx III MIDI Out");
        working->addInput ("Axe-Fx III MIDI In");
        // With secondOpens false, opening this output fails, which is how the case of ports held
        // by another program is simulated.
        second->addOutput ("FM9 MIDI Out", secondOpens);
        second->addInput ("FM9 MIDI In");
        second->setSilent (secondSilent);

        std::vector<std::unique_ptr<MidiPorts>> both;
        both.push_back (working->makePorts());
        both.push_back (second->makePorts());
        // The rig keeps its own pointer to the connection so it can ask hasSearched, and the
        // DeviceLink shares the same one.
        connection = std::make_shared<UnitConnection> (std::make_unique<SeveralUnits> (std::move (both)));
        link = std::make_unique<DeviceLink> (connection);
    }

    std::shared_ptr<SimulatedUnit> working, second;
    std::shared_ptr<UnitConnection> connection;
    std::unique_ptr<DeviceLink> link;
};

struct SecondUnitCase
{
    const char* description;
    bool silent, opens;
    const char* triedEvent; // what a try at the second unit leaves in its records
};

TEST (OtherUnits, ASecondUnitThatNeverAnswersNeverDropsOrReopensTheWorkingOne)
{
    // Each case names the record that a try at the second unit leaves: a silent unit only logs
    // what it was sent ("send "), and one whose output cannot be opened logs "open-failed ".
    for (const auto& c : { SecondUnitCase { "silent", true, true, "send " },
                           SecondUnitCase { "its ports held by another program", false, false, "open-failed " } })
    {
        SCOPED_TRACE (c.description);
        TwoUnits rig (c.silent, c.opens);
        rig.link->start();
        rig.link->addWatcher();
        ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }));
        // Waiting for the search as well as the connection means the second unit has already been
        // tried once, so the counts taken next are a baseline and not part of start-up.
        ASSERT_TRUE (waitUntil ([&] { return rig.connection->hasSearched(); }));

        const auto opensBefore = countEvents (*rig.working, "open ");
        const auto triesBefore = countEvents (*rig.second, c.triedEvent);
        int notConnected = 0, samples = 0;

        // Samples isConnected about every 2 ms for the whole of aWatch, which spans an alive check
        // and two looks at the ports; a single disconnected sample fails the test.
        for (const auto end = std::chrono::steady_clock::now() + aWatch; std::chrono::steady_clock::now() < end;)
        {
            notConnected += rig.link->isConnected() ? 0 : 1;
            ++samples;
            std::this_thread::sleep_for (2ms);
        }

        EXPECT_EQ (notConnected, 0) << "of " << samples << " samples";
        EXPECT_EQ (countEvents (*rig.working, "open "), opensBefore) << "the working unit was opened again";
        EXPECT_EQ (countEvents (*rig.working, "close "), 0) << "the working unit was let go";
        // While the lists stay the same, a unit that has already failed must not be tried again on
        // every look.
        EXPECT_EQ (countEvents (*rig.second, c.triedEvent), triesBefore) << "the second unit was tried again";

        // A change of the lists (the second unit unplugged and plugged back in) has it tried again.
        rig.second->setPluggedIn (false);
        // Kept unplugged for three looks, so that at least one look sees the lists without the
        // second unit before it comes back.
        std::this_thread::sleep_for (aFewLooks);
        rig.second->setPluggedIn (true);
        EXPECT_TRUE (waitUntil ([&] { return countEvents (*rig.second, c.triedEvent) > triesBefore; }, aFewLooks));
        EXPECT_TRUE (rig.link->isConnected());
        EXPECT_EQ (countEvents (*rig.working, "open "), opensBefore);
        rig.link->removeWatcher();
    }
}

TEST (OtherUnits, ACatchFromTheWorkingUnitNeverTouchesTheSilentOne)
{
    TwoUnits rig (true, true);
    rig.working->loadPreset (5, "Working");
    rig.link->start();
    ASSERT_TRUE (waitUntil ([&] { return rig.link->isConnected(); }));
    ASSERT_TRUE (waitUntil ([&] { return rig.connection->hasSearched(); }));
    const auto opensBefore = countEvents (*rig.working, "open ");

    // The second unit is silent here, yet the Catch must commit the working unit's preset without
    // reopening its ports.
    rig.link->requestCatch();
    ASSERT_TRUE (waitUntil ([&] { return rig.link->getLastCatch().serial == 1; }));
    EXPECT_EQ (rig.link->getLastCatch().outcome, DeviceLink::CatchOutcome::committed);
    EXPECT_EQ (rig.link->getPreset().name, "Working");
    EXPECT_EQ (countEvents (*rig.working, "open "), opensBefore);
}

//==============================================================================
struct NamedFm9Case
{
    const char* description;
    Model model;
    std::vector<juce::uint8> askedWith; // the model bytes of the name queries it hears
    juce::uint8 foundAs;
};

TEST (OtherUnits, AUnitOnPortsNamedFm9WithADashIsAskedAsAnAxeFxIIIFirstThenAsAnFm9)
{
    // An FM9 on "FM-9" ports is asked twice, first with 0x10 and then with 0x12, and is found as
    // 0x12; an Axe-Fx III answers the first query, so only 0x10 is ever heard.
    for (const auto& c : { NamedFm9Case { "an FM9", Model::fm9, { 0x10, 0x12 }, 0x12 },
                           NamedFm9Case { "an Axe-Fx III", Model::axeFxIII, { 0x10 }, 0x10 } })
    {
        SCOPED_TRACE (c.description);
        auto unit = SimulatedUnit::create (c.model);
        unit->addOutput ("FM-9 MIDI Out");
        unit->addInput ("FM-9 MIDI In");
        unit->loadPreset (3, "Dashed");
        DeviceLink link (unit->makePorts());

        link.start();
        ASSERT_TRUE (waitUntil ([&] { return link.isConnected(); }, 5s));
        ASSERT_TRUE (waitUntil ([&] { return link.getConnection().hasSearched(); }, 5s));
        EXPECT_EQ (link.getConnection().getUnits().front()->model, c.foundAs);

        std::vector<juce::uint8> askedWith;

        // Index 4 of each received message is the model byte it was asked with; vector equality is
        // ordered, so the comparison checks the order of the tries too.
        for (const auto& r : unit->getReceived())
            askedWith.push_back (r.message.getRawData()[4]);

        EXPECT_EQ (askedWith, c.askedWith);

        // What it was found as is what a Catch asks with.
        link.requestCatch();
        ASSERT_TRUE (waitUntil ([&] { return link.getLastCatch().serial == 1; }));
        EXPECT_EQ (link.getLastCatch().outcome, DeviceLink::CatchOutcome::committed);
        EXPECT_EQ (link.getPreset().name, "Dashed");
    }
}
} // namespace
