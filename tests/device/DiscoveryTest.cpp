// Finding the units, against simulated ones: which ports are taken and paired,
// which model byte each unit is asked with, and when the search waits.

#include "device/DeviceLink.h"
#include "device/PortNames.h"
#include "device/SysEx.h"
#include "support/SeveralUnits.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Bytes = SimulatedUnit::Bytes;
using Model = SimulatedUnit::Model;

// A port name no unit uses, added next to unit ports so each case can check that the search leaves
// it alone.
const juce::String unrelatedPort = "Midi Through Port-0";

// The query a unit receives during the search, byte for byte. The model byte sits at index 4 and
// the checksum just before F7. Both come from the caller because they differ per model.
Bytes nameQuery (juce::uint8 model, juce::uint8 checksum)
{
    return { 0xF0, 0x00, 0x01, 0x74, model, 0x0D, 0x7F, 0x7F, checksum, 0xF7 };
}

// Counts events that start with prefix. "open " + identifier counts the openings of one port,
// while "open" alone counts the openings of any port.
int countEvents (const juce::StringArray& events, const juce::String& prefix)
{
    int n = 0;

    for (const auto& e : events)
        n += e.startsWith (prefix) ? 1 : 0;

    return n;
}

// Counts registrations on one input identifier. Tests expect exactly 1 for a unit's input, so a
// duplicate registration would show up as 2.
int registrationsOn (const SimulatedUnit& unit, const juce::String& input)
{
    int n = 0;

    for (const auto& registration : unit.getRegistrations())
        n += registration.first == input ? 1 : 0;

    return n;
}

// One simulated unit plus a link built on its ports. makeLink must run before searchAndWait, which
// dereferences link.
struct Rig
{
    explicit Rig (Model model = Model::axeFxIII) : unit (SimulatedUnit::create (model)) {}

    DeviceLink& makeLink()
    {
        // Replaces any earlier link. The returned reference stays valid until the next makeLink or
        // until the Rig is destroyed.
        link = std::make_unique<DeviceLink> (unit->makePorts());
        return *link;
    }

    bool searchAndWait()
    {
        link->start();
        // Returns false if the search has not finished within five seconds, so callers assert on
        // it rather than read a half-done search.
        return waitUntil ([this] { return link->getConnection().hasSearched(); }, 5s);
    }

    std::shared_ptr<SimulatedUnit> unit;
    std::unique_ptr<DeviceLink> link;
};

struct PortNameCase
{
    const char* name;
    bool isUnit;
    Model model;
};

TEST (Discovery, PortNamesMatchCaseInsensitively)
{
    // Matching ignores case and any text around the unit name, but spacing and hyphens count. "Axe
    // Fx III", "AxeFx III", "Axe-FxIII" and "FM 9" are rejected, "fm-9" is accepted, and "Axe-Fx
    // II XL+", "FM3" and the empty name are rejected.
    const PortNameCase cases[] {
        { "Axe-Fx III MIDI Out", true, Model::axeFxIII },
        { "AXE-FX III MIDI Out", true, Model::axeFxIII },
        { "axe-fx iii", true, Model::axeFxIII },
        { "USB: Axe-Fx III Port 1", true, Model::axeFxIII },
        { "FM9 MIDI Out", true, Model::fm9 },
        { "fm9", true, Model::fm9 },
        { "Maker Fm9 USB", true, Model::fm9 },
        { "FM-9 MIDI 1", true, Model::axeFxIII },
        { "fm-9", true, Model::axeFxIII },
        { "Axe Fx III", false, Model::axeFxIII },
        { "AxeFx III", false, Model::axeFxIII },
        { "Axe-Fx II XL+", false, Model::axeFxIII },
        { "Axe-FxIII", false, Model::axeFxIII },
        { "FM 9", false, Model::axeFxIII },
        { "FM3 MIDI Out", false, Model::axeFxIII },
        { "", false, Model::axeFxIII },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (c.model);
        // The unrelated ports are added before the unit's, so they come first in both lists and
        // are met first by the search.
        const auto otherOut = rig.unit->addOutput (unrelatedPort);
        const auto out = rig.unit->addOutput (c.name);
        const auto otherIn = rig.unit->addInput (unrelatedPort, false);
        const auto in = rig.unit->addInput (c.name);
        auto& link = rig.makeLink();

        // The search must finish whether or not any name matched. Only then are the events and the
        // received messages complete.
        ASSERT_TRUE (rig.searchAndWait());

        const auto events = rig.unit->getEvents();
        EXPECT_EQ (events.contains ("open " + out), c.isUnit);
        EXPECT_EQ (registrationsOn (*rig.unit, in), c.isUnit ? 1 : 0);
        EXPECT_EQ (rig.unit->isInputEnabled (in), c.isUnit);
        EXPECT_EQ (link.isConnected(), c.isUnit);

        if (c.isUnit)
        {
            // Exactly one unit is found for one matching output and input, and its model is the
            // simulated unit's model byte.
            ASSERT_EQ (link.getConnection().getUnits().size(), 1u);
            EXPECT_EQ (link.getConnection().getUnits().front()->model, rig.unit->getModelByte());
        }

        // An unrelated port is never touched.
        EXPECT_EQ (countEvents (events, "open " + otherOut), 0);
        EXPECT_EQ (registrationsOn (*rig.unit, otherIn), 0);
        EXPECT_FALSE (rig.unit->isInputEnabled (otherIn));

        const auto received = rig.unit->getReceived();
        // The query goes out once, and only on the matched output. With no match, nothing is sent
        // at all.
        ASSERT_EQ (received.size(), c.isUnit ? 1u : 0u);

        if (c.isUnit)
        {
            EXPECT_EQ (received[0].outputIdentifier, out);
        }
    }
}

// outputs and inputs are name/identifier pairs. expected lists output, input and model byte in the
// order findUnits must return the units, which is not the order the ports are listed in.
struct PairingCase
{
    const char* description;
    std::vector<std::pair<const char*, const char*>> outputs, inputs;        // name, identifier
    std::vector<std::tuple<const char*, const char*, juce::uint8>> expected; // output, input, model
};

TEST (Discovery, EachUnitOutputIsPairedWithItsOwnInputAndModel)
{
    // In each expected list the order follows the output names: in the Windows case "2- Axe-Fx
    // III" comes before "Axe-Fx III", and both before the "MIDIOUT2 (...)" names. An output with
    // no input of its own model gets no entry.
    const PairingCase cases[] {
        { "Linux: one duplex port, the same identifier both ways",
          { { "Axe-Fx III MIDI 1", "20-0" } },
          { { "Axe-Fx III MIDI 1", "20-0" } },
          { { "20-0", "20-0", 0x10 } } },
        { "Windows and macOS: In and Out",
          { { "FM9 MIDI Out", "o1" } },
          { { "FM9 MIDI In", "i1" } },
          { { "o1", "i1", 0x12 } } },
        { "two units, listed in any order, each with its own input and model byte",
          { { "FM9 MIDI Out", "o1" }, { "Axe-Fx III MIDI Out", "o2" } },
          { { "Axe-Fx III MIDI In", "i1" }, { "FM9 MIDI In", "i2" } },
          { { "o2", "i1", 0x10 }, { "o1", "i2", 0x12 } } },
        { "two units on Linux",
          { { "FM9 MIDI 1", "24-0" }, { "Axe-Fx III MIDI 1", "20-0" } },
          { { "Axe-Fx III MIDI 1", "20-0" }, { "FM9 MIDI 1", "24-0" } },
          { { "20-0", "20-0", 0x10 }, { "24-0", "24-0", 0x12 } } },
        { "an output that cannot be heard is left out",
          { { "Axe-Fx III MIDI Out", "o1" } },
          { { unrelatedPort.toRawUTF8(), "i1" } },
          {} },
        { "an input of the other model is not the output's pair",
          { { "USB Axe-Fx III compatible Out", "o1" } },
          { { "FM9 In", "i1" } },
          {} },
        // Wine joins client and port names while the result is under 32 characters.
        { "Wine: a split Axe-Fx III, its input's name joined, its output's not",
          { { "Axe-Fx III MIDI Out", "o1" } },
          { { "Axe-Fx III - Axe-Fx III MIDI In", "i1" } },
          { { "o1", "i1", 0x10 } } },
        { "Wine: two units, one split, one duplex",
          { { "FM9 - FM9 MIDI 1", "o1" }, { "Axe-Fx III MIDI Out", "o2" } },
          { { "FM9 - FM9 MIDI 1", "i1" }, { "Axe-Fx III - Axe-Fx III MIDI In", "i2" } },
          { { "o2", "i2", 0x10 }, { "o1", "i1", 0x12 } } },
        // Windows names a USB device's first ports after the device, further ones
        // MIDIIN2 (...) / MIDIOUT2 (...), and a second device of the same name "2- ...".
        { "Windows: two Axe-Fx IIIs, each with a second pair of ports",
          { { "MIDIOUT2 (2- Axe-Fx III)", "o4" }, { "2- Axe-Fx III", "o3" }, { "MIDIOUT2 (Axe-Fx III)", "o2" },
            { "Axe-Fx III", "o1" } },
          { { "Axe-Fx III", "i1" }, { "MIDIIN2 (Axe-Fx III)", "i2" }, { "2- Axe-Fx III", "i3" },
            { "MIDIIN2 (2- Axe-Fx III)", "i4" } },
          { { "o3", "i3", 0x10 }, { "o1", "i1", 0x10 }, { "o4", "i4", 0x10 }, { "o2", "i2", 0x10 } } },
        { "a unit-named output of no unit's, sorting first, leaves the real pair alone",
          { { "Axe-Fx III Editor", "o0" }, { "Axe-Fx III MIDI Out", "o1" } },
          { { "Axe-Fx III MIDI In", "i1" } },
          { { "o1", "i1", 0x10 } } },
        { "the same across two models",
          { { "FM9 Control", "o0" }, { "Axe-Fx III Control", "o1" }, { "FM9 MIDI Out", "o2" },
            { "Axe-Fx III MIDI Out", "o3" } },
          { { "FM9 MIDI In", "i2" }, { "Axe-Fx III MIDI In", "i3" } },
          { { "o3", "i3", 0x10 }, { "o2", "i2", 0x12 } } },
        { "a differently named input of the same model is still paired",
          { { "Axe-Fx III Port 1", "o1" } },
          { { "USB Axe-Fx III", "i1" } },
          { { "o1", "i1", 0x10 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        juce::Array<juce::MidiDeviceInfo> outputs, inputs;

        // Each pair becomes a MidiDeviceInfo of name and identifier, just as the port lists arrive
        // from the system.
        for (const auto& [name, id] : c.outputs)
            outputs.add ({ name, id });

        for (const auto& [name, id] : c.inputs)
            inputs.add ({ name, id });

        // findUnits works on the two lists alone, so pairing is checked here without any simulated
        // unit or link.
        const auto units = PortNames::findUnits (outputs, inputs);
        // Checking the size first keeps the indexed loop below inside expected.
        ASSERT_EQ (units.size(), c.expected.size());

        for (size_t i = 0; i < units.size(); ++i)
        {
            EXPECT_EQ (units[i].output.identifier, std::get<0> (c.expected[i]));
            EXPECT_EQ (units[i].input.identifier, std::get<1> (c.expected[i]));
            EXPECT_EQ (units[i].model, std::get<2> (c.expected[i]));
        }
    }
}

TEST (Discovery, TwoUnitsAreEachAskedWithTheirOwnModelByteAndALinkPicksByModel)
{
    // An FM9 seen first never makes an Axe-Fx III found with it an FM9, or back.
    auto fm9 = SimulatedUnit::create (Model::fm9);
    auto axe = SimulatedUnit::create (Model::axeFxIII);
    fm9->addOutput ("FM9 MIDI Out");
    fm9->addInput ("FM9 MIDI In");
    axe->addOutput ("Axe-Fx III MIDI Out");
    axe->addInput ("Axe-Fx III MIDI In");

    std::vector<std::unique_ptr<MidiPorts>> both;
    both.push_back (fm9->makePorts());
    both.push_back (axe->makePorts());
    // The two units' ports are joined by SeveralUnits behind one connection, so a single search
    // must tell the models apart.
    auto connection = std::make_shared<UnitConnection> (std::make_unique<SeveralUnits> (std::move (both)));
    DeviceLink link (connection);

    link.start();
    // Waits for both units to be found, not only for the search to end, before the received
    // queries are read.
    ASSERT_TRUE (waitUntil ([&] { return connection->getUnits().size() == 2; }, 5s));

    ASSERT_EQ (fm9->getReceived().size(), 1u);
    ASSERT_EQ (axe->getReceived().size(), 1u);
    // Each unit gets exactly one query. Its model and checksum bytes are the ones for that unit's
    // model, not for the unit listed first.
    EXPECT_EQ (SimulatedUnit::bytesOf (fm9->getReceived()[0].message), nameQuery (0x12, 0x1A));
    EXPECT_EQ (SimulatedUnit::bytesOf (axe->getReceived()[0].message), nameQuery (0x10, 0x18));

    // In name order: the Axe-Fx III first, whatever the list order.
    EXPECT_EQ (connection->pickUnit (std::nullopt)->model, 0x10);
    // Given a model byte, pickUnit returns that model's unit whatever the list order.
    EXPECT_EQ (connection->pickUnit (SysEx::fm9Model)->model, 0x12);
    EXPECT_EQ (connection->pickUnit (SysEx::axeFxIIIModel)->model, 0x10);
}

TEST (Discovery, AnOutputThatFailsToOpenIsNoUnit)
{
    Rig rig;
    // The false makes opening this output fail, so the unit's ports exist but no query can be
    // sent.
    rig.unit->addOutput ("Axe-Fx III MIDI Out", false);
    rig.unit->addInput ("Axe-Fx III MIDI In");
    auto& link = rig.makeLink();

    // The clock starts before start() is called, so the bound covers the whole search.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE (rig.searchAndWait());

    // Nothing to ask on, so nothing to wait for.
    EXPECT_LT (std::chrono::steady_clock::now() - start, 500ms);
    // A failed open leaves no connection, no message sent and no input registered.
    EXPECT_FALSE (link.isConnected());
    EXPECT_TRUE (rig.unit->getReceived().empty());
    EXPECT_TRUE (rig.unit->getRegistrations().empty());
}

TEST (Discovery, ManyStartsSearchOnce)
{
    Rig rig;
    rig.unit->addOutput ("Axe-Fx III MIDI Out");
    rig.unit->addInput ("Axe-Fx III MIDI In");
    auto& link = rig.makeLink();

    // Thirty starts in a row, before the first search can finish, must not start a second search.
    for (int i = 0; i < 30; ++i)
        link.start();

    ASSERT_TRUE (waitUntil ([&] { return link.isConnected(); }, 5s));

    for (int i = 0; i < 5; ++i)
        link.start();

    // Gives any stray second search time to leave events before they are counted.
    std::this_thread::sleep_for (300ms);

    const auto events = rig.unit->getEvents();
    // Across 35 starts, each listing, opening, query and registration happens exactly once.
    EXPECT_EQ (countEvents (events, "list-outputs"), 1);
    EXPECT_EQ (countEvents (events, "list-inputs"), 1);
    EXPECT_EQ (countEvents (events, "open "), 1);
    EXPECT_EQ (rig.unit->getReceived().size(), 1u);
    EXPECT_EQ (rig.unit->getRegistrations().size(), 1u);
}

TEST (Discovery, WithNoUnitNothingIsSentAndNothingAwaited)
{
    struct NoUnitCase
    {
        const char* description;
        bool withUnrelatedPorts;
    };

    for (const auto& c : { NoUnitCase { "no ports at all", false }, NoUnitCase { "unrelated ports only", true } })
    {
        SCOPED_TRACE (c.description);
        Rig rig;

        if (c.withUnrelatedPorts)
        {
            rig.unit->addOutput (unrelatedPort);
            // "FM3 MIDI Out" is rejected by the name match, as the port name cases above show, so
            // it must not be opened either.
            rig.unit->addOutput ("FM3 MIDI Out");
            rig.unit->addInput (unrelatedPort);
        }

        auto& link = rig.makeLink();

        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE (rig.searchAndWait());
        // Under 500 ms shows the search skips its one-second wait for a reply when no query went
        // out.
        EXPECT_LT (std::chrono::steady_clock::now() - start, 500ms);

        EXPECT_TRUE (rig.unit->getReceived().empty());
        // The prefix "open" has no trailing space, so this counts openings of any port.
        EXPECT_EQ (countEvents (rig.unit->getEvents(), "open"), 0);
        EXPECT_TRUE (rig.unit->getRegistrations().empty());
        EXPECT_FALSE (link.isConnected());
    }
}

TEST (Discovery, ASilentUnitIsWaitedForThenALateReplyStillConnects)
{
    Rig rig;
    rig.unit->addOutput ("Axe-Fx III MIDI Out");
    rig.unit->addInput ("Axe-Fx III MIDI In");
    // A silent unit receives the query but never answers it on its own.
    rig.unit->setSilent (true);
    auto& link = rig.makeLink();

    link.start();
    // Waits for the query to arrive, not for the search to end, so the next line sees the search
    // still waiting.
    ASSERT_TRUE (waitUntil ([&] { return rig.unit->getReceived().size() == 1; }, 5s));

    // The query is out, and the search now waits about a second for the answer: no
    // less, so that a slow unit is heard, and not much more (the margin is for a
    // machine busy with other tests).
    EXPECT_FALSE (link.getConnection().hasSearched());
    ASSERT_TRUE (waitUntil ([&] { return link.getConnection().hasSearched(); }, 5s));
    // The wait is measured from the moment the unit received the query, on the simulated unit's
    // clock.
    const auto waited = SimulatedUnit::Clock::now() - rig.unit->getReceived().front().when;
    EXPECT_GE (waited, 1000ms);
    EXPECT_LE (waited, 2000ms);
    EXPECT_FALSE (link.isConnected());

    // A name reply sent after the search has given up still connects the link, so a late unit is
    // not lost.
    rig.unit->sendFromUnit (SimulatedUnit::makeNameReply (Model::axeFxIII, 1, SimulatedUnit::makeNameField ("Late")));
    EXPECT_TRUE (waitUntil ([&] { return link.isConnected(); }, 5s));
    EXPECT_EQ (link.presetName.toString(), "") << "nobody asked for the name";
}

TEST (Discovery, AUnitAnsweringAfterTheSearchGaveUpEndsUpConnected)
{
    Rig rig;
    rig.unit->addOutput ("Axe-Fx III MIDI Out");
    rig.unit->addInput ("Axe-Fx III MIDI In");
    // Well after the search's second, even on a machine busy with other tests.
    rig.unit->setReplyDelay (3000ms);
    auto& link = rig.makeLink();

    link.start();

    // The search gives up waiting after a second; the answer still counts when it comes.
    ASSERT_TRUE (waitUntil ([&] { return link.getConnection().hasSearched(); }, 5s));
    EXPECT_FALSE (link.isConnected());
    // The 10 s bound leaves room for the 3 s reply delay.
    EXPECT_TRUE (waitUntil ([&] { return link.isConnected(); }, 10s));
    // Still one query: the search does not send again after giving up.
    EXPECT_EQ (rig.unit->getReceived().size(), 1u);
}
} // namespace
