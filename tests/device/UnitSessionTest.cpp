// Catch and Release end to end through the simulated unit's own thread, driven
// the way any caller drives the link: ask, then watch the reports.

#include "device/DeviceLink.h"
#include "device/SysEx.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Bytes = SimulatedUnit::Bytes;
using Model = SimulatedUnit::Model;
using Outcome = DeviceLink::CatchOutcome;

juce::String portPrefix (Model model)
{
    // Any model but the FM9 gets the Axe-Fx III prefix; the port names are this prefix plus MIDI
    // Out or MIDI In.
    return model == Model::fm9 ? "FM9" : "Axe-Fx III";
}

// One link to one simulated unit. Its helpers start a transfer, then wait for the report by
// watching the report's serial change.
struct Session
{
    explicit Session (Model model, bool strays = false) : Session (SimulatedUnit::create (model), strays, true) {}

    // A second link, in this process (on the other session's connection) or in another.
    explicit Session (const Session& other) : unit (other.unit)
    {
        // Shares the other session's unit and the other link's connection. No ports are added and
        // output stays empty.
        link = std::make_unique<DeviceLink> (other.link->shareConnection());
    }

    // With addPorts false the unit keeps only the ports the caller gave it, as in the test with
    // just an input.
    Session (std::shared_ptr<SimulatedUnit> unitToShare, bool strays, bool addPorts) : unit (std::move (unitToShare))
    {
        if (addPorts)
        {
            // Besides the unit's own ports, a Midi Through output and input are added, so the
            // search sees ports that are not the unit's.
            unit->addOutput ("Midi Through Port-0", true, false);
            // addOutput returns the identifier that received messages carry; it is kept to check
            // which output the requests went out on.
            output = unit->addOutput (portPrefix (unit->getModel()) + " MIDI Out");
            unit->addInput ("Midi Through Port-0", false);
            unit->addInput (portPrefix (unit->getModel()) + " MIDI In");
            unit->setStrays (strays);
        }

        // The link is built but not started; connect() or a direct start() begins the search.
        link = std::make_unique<DeviceLink> (unit->makePorts());
    }

    bool connect()
    {
        link->start();

        // Connected shows as soon as the handler has seen the reply; idle means it has finished with it.
        return waitUntil ([this] { return link->isConnected(); }) && unit->waitUntilIdle();
    }

    Outcome catchPreset()
    {
        // The serial is read before asking, so the report this request produces is told apart from
        // any earlier one.
        const auto before = link->getLastCatch().serial;
        link->requestCatch();
        return waitForCatchAfter (before);
    }

    Outcome waitForCatchAfter (int serialBefore)
    {
        // Returns Outcome::none if no new report appears within 20 s. Passing 0 waits for the
        // link's first Catch, since serials start at 0 and rise by one per report.
        return waitUntil ([&] { return link->getLastCatch().serial != serialBefore; }, 20s)
                   ? link->getLastCatch().outcome
                   : Outcome::none;
    }

    DeviceLink::ReleaseReport releasePreset()
    {
        const auto before = link->getLastRelease().serial;

        // ADD_FAILURE records the failure and carries on, so the last report is still returned for
        // the test to inspect.
        if (! link->requestRelease())
            ADD_FAILURE() << "the release was refused";

        if (! waitUntil ([&] { return link->getLastRelease().serial != before; }, 30s))
            ADD_FAILURE() << "the release did not end";

        return link->getLastRelease();
    }

    // Everything the unit heard since its records were last cleared, in order, name queries
    // included.
    std::vector<juce::MidiMessage> sentMessages() const
    {
        std::vector<juce::MidiMessage> sent;

        for (const auto& r : unit->getReceived())
            sent.push_back (r.message);

        return sent;
    }

    // What a release sent, without the name queries that check an unanswering unit.
    std::vector<SimulatedUnit::Received> sentPresetMessages() const
    {
        std::vector<SimulatedUnit::Received> sent;

        // Name queries and requests are not preset messages, so only the dump itself is kept.
        for (const auto& r : unit->getReceived())
            if (SysEx::isPresetMessage (r.message))
                sent.push_back (r);

        return sent;
    }

    std::shared_ptr<SimulatedUnit> unit;
    juce::String output;
    std::unique_ptr<DeviceLink> link;
};

void expectSameMessages (const std::vector<juce::MidiMessage>& actual, const std::vector<juce::MidiMessage>& expected)
{
    // This ASSERT_EQ returns only from the helper; the calling test goes on after a size mismatch.
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (SimulatedUnit::bytesOf (actual[i]), SimulatedUnit::bytesOf (expected[i])) << "message " << i;
}

// Sum of the raw message sizes; for a whole dump this equals the size of the file SyxFile writes.
int totalBytes (const std::vector<juce::MidiMessage>& messages)
{
    int total = 0;

    for (const auto& m : messages)
        total += m.getRawDataSize();

    return total;
}

//==============================================================================
struct SessionCase
{
    Model model;
    // Turns on the unit's stray traffic, which every outcome must ignore.
    bool strays;
};

class UnitSession : public testing::TestWithParam<SessionCase>
{
};

TEST_P (UnitSession, CatchThenReleaseLeavesTheUnitHoldingThePresetAgain)
{
    const auto [model, strays] = GetParam();
    Session s (model, strays);
    ASSERT_TRUE (s.connect());

    s.unit->loadPreset (42, "Clean  Lead");
    const auto original = s.unit->getPresetMessages();
    ASSERT_EQ ((int) original.size(), model == Model::fm9 ? 10 : 18);
    ASSERT_EQ (totalBytes (original), model == Model::fm9 ? 24680 : 49336) << "the real units' dump sizes";
    // Cleared, so getReceived then holds only what the Catch sends.
    s.unit->clearRecords();

    ASSERT_EQ (s.catchPreset(), Outcome::committed);
    const auto caught = s.link->getPreset();
    expectSameMessages (caught.messages, original);
    EXPECT_EQ (caught.name, "Clean  Lead");

    // On the wire: the name query, at least 10 ms later the preset request, both for this model.
    const auto mm = s.unit->getModelByte();
    const auto requests = s.unit->getReceived();
    // Exactly two messages show that the Catch did not have to ask again.
    ASSERT_EQ (requests.size(), 2u);
    // The checksums follow SysEx's rule: the model byte XOR 0x08 for the name query and XOR 0x06
    // for the preset request. Model 0x10 gives 0x18 and 0x16.
    EXPECT_EQ (SimulatedUnit::bytesOf (requests[0].message),
               (Bytes { 0xF0, 0x00, 0x01, 0x74, mm, 0x0D, 0x7F, 0x7F, (juce::uint8) (mm ^ 0x08), 0xF7 }));
    EXPECT_EQ (SimulatedUnit::bytesOf (requests[1].message),
               (Bytes { 0xF0, 0x00, 0x01, 0x74, mm, 0x03, 0x7F, 0x7F, (juce::uint8) (mm ^ 0x06), 0xF7 }));
    EXPECT_GE (requests[1].when - requests[0].when, 10ms);

    // Both went to the unit's own output, not to the Midi Through output beside it.
    for (const auto& r : requests)
        EXPECT_EQ (r.outputIdentifier, s.output);

    // The player moves on to another preset, then gives the caught one back.
    s.unit->loadPreset (7, "Other Preset");
    ASSERT_EQ (s.unit->getPresetName(), "Other Preset");
    // Idle before clearing, so nothing still in flight lands in the fresh records.
    ASSERT_TRUE (s.unit->waitUntilIdle());
    s.unit->clearRecords();

    const auto report = s.releasePreset();
    EXPECT_TRUE (report.isComplete());
    // One acknowledgement per message: 18 for the Axe-Fx III, 10 for the FM9.
    EXPECT_EQ (report.acknowledged, (int) original.size());
    EXPECT_EQ (s.link->releaseProgress.load(), 1.0f);
    ASSERT_TRUE (s.unit->waitUntilIdle());

    // With every message acknowledged, no name query was needed to check on the unit, so it heard
    // the caught dump and nothing else.
    expectSameMessages (s.sentMessages(), original);
    expectSameMessages (s.unit->getPresetMessages(), original);
    EXPECT_EQ (s.unit->getPresetName(), "Clean  Lead");

    // Each message waited for its acknowledgement, and 10 ms at least, before the next went.
    const auto sent = s.unit->getReceived();

    // when is the time the unit received a message. The 10 ms floor holds between every pair of
    // messages.
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE (sent[i].when - sent[i - 1].when, 10ms) << "message " << i;

    // A second catch brings the very same bytes back.
    ASSERT_EQ (s.catchPreset(), Outcome::committed);
    expectSameMessages (s.link->getPreset().messages, original);
}

INSTANTIATE_TEST_SUITE_P (ModelsAndStrays, UnitSession,
                          testing::Values (SessionCase { Model::axeFxIII, false }, SessionCase { Model::fm9, false },
                                           SessionCase { Model::axeFxIII, true }, SessionCase { Model::fm9, true }),
                          [] (const auto& p) {
                              // GoogleTest parameter names may hold only letters, digits and
                              // underscores, hence AxeFxIII and not the port prefix.
                              return std::string (p.param.model == Model::fm9 ? "FM9" : "AxeFxIII")
                                     + (p.param.strays ? "WithStrays" : "");
                          });

//==============================================================================
// A Catch that does not complete keeps the preset the project holds.
TEST (CatchFaults, AnIncompleteCatchKeepsThePreviousPresetWhole)
{
    struct FaultCase
    {
        const char* description;
        std::function<void (SimulatedUnit&)> breakUnit;
        Outcome expected;
    };

    // Each fault is applied after the previous preset is restored and the new one loaded, so only
    // the Catch meets it.
    const FaultCase cases[] {
        // Silent even when searched for again: it is as good as gone.
        { "a silent unit", [] (SimulatedUnit& u) { u.setSilent (true); }, Outcome::unitGone },
        { "no closing message", [] (SimulatedUnit& u) { u.setDropLastPresetMessage (true); }, Outcome::abandoned },
        { "the unit stops answering mid-dump", [] (SimulatedUnit& u) { u.setDumpCut (5); }, Outcome::abandoned },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        Session s (Model::axeFxIII, true);
        ASSERT_TRUE (s.connect());

        const auto previous = SimulatedUnit::makePreset (Model::axeFxIII, 9, "Kept Preset");
        s.link->restorePreset (previous, juce::String ("Kept Preset"), false);
        s.unit->loadPreset (10, "New Preset");
        c.breakUnit (*s.unit);

        s.link->requestCatch();

        // While the capture is open, a save and a release still see the previous preset.
        ASSERT_TRUE (waitUntil ([&] { return s.link->capturing.load(); }));
        // Checked while capturing is true: whatever arrives during the capture leaves the stored
        // preset as it was.
        expectSameMessages (s.link->getPreset().messages, previous);

        // A serial of 0 works here because no Catch has run in this session yet.
        EXPECT_EQ (s.waitForCatchAfter (0), c.expected);
        // Whatever the outcome, the link must not be left capturing or waiting for a name.
        EXPECT_FALSE (s.link->capturing.load());
        EXPECT_FALSE (s.link->awaitingNameReply.load());

        const auto kept = s.link->getPreset();
        expectSameMessages (kept.messages, previous);
        EXPECT_EQ (kept.name, "Kept Preset");
    }
}

// What the way from the unit loses or damages: a run from header to footer that is
// not the whole preset is never kept. Once is a hiccup that the Catch's second try
// gets past; every time leaves the previous preset and says what arrived.
TEST (CatchFaults, OnlyAWholeDumpIsKept)
{
    using Fault = SimulatedUnit::DumpFault;
    using WholeFault = WholeDump::Fault;

    // at is the index of the dump message the fault hits; received is how many messages the report
    // says arrived.
    struct TransportCase
    {
        const char* description;
        Model model;
        Fault fault;
        int at;
        Outcome expected;     // when every dump suffers it
        WholeFault reported;  // what the report says arrived
        int received;
    };

    const TransportCase cases[] {
        { "a chunk lost", Model::axeFxIII, Fault::drop, 9, Outcome::incomplete, WholeFault::missingMessages, 17 },
        { "the first chunk lost", Model::fm9, Fault::drop, 1, Outcome::incomplete, WholeFault::missingMessages, 9 },
        { "a chunk's byte hit", Model::axeFxIII, Fault::damage, 4, Outcome::incomplete, WholeFault::damaged, 18 },
        { "a piece of a chunk lost", Model::fm9, Fault::shorten, 8, Outcome::incomplete, WholeFault::damaged, 10 },
        { "the header's byte hit", Model::axeFxIII, Fault::damage, 0, Outcome::incomplete, WholeFault::damaged, 18 },
        { "the footer's byte hit", Model::fm9, Fault::damage, 9, Outcome::incomplete, WholeFault::damaged, 10 },
        // A lost header leaves nothing to begin a preset; a footer cut short never ends it.
        { "the header lost", Model::axeFxIII, Fault::drop, 0, Outcome::abandoned, WholeFault::missingMessages, 0 },
        { "the footer cut short", Model::fm9, Fault::shorten, 9, Outcome::incomplete, WholeFault::damaged, 10 },
    };

    for (const auto& c : cases)
    {
        // -1 makes every dump suffer the fault, 1 only the first. Either way exactly two preset
        // requests must go out.
        for (const int dumps : { -1, 1 })
        {
            SCOPED_TRACE (std::string (c.description) + (dumps < 0 ? ", every time" : ", once"));
            Session s (c.model, true);
            ASSERT_TRUE (s.connect());

            const auto previous = SimulatedUnit::makePreset (c.model, 9, "Kept Preset");
            s.link->restorePreset (previous, juce::String ("Kept Preset"), false);
            s.unit->loadPreset (10, "New Preset");
            s.unit->setDumpFault (c.fault, c.at, dumps);
            s.unit->clearRecords();

            const auto outcome = s.catchPreset();
            const auto received = s.unit->getReceived();
            // Byte 5 is the function code, so this counts preset requests and skips the name
            // queries.
            const auto requests = std::count_if (received.begin(), received.end(), [] (const auto& r)
                                                 { return r.message.getRawData()[5] == SysEx::presetRequest; });
            EXPECT_EQ (requests, 2) << "asked once more before giving up";

            if (dumps == 1)
            {
                // A single fault: the second request brings a whole dump, which is committed with
                // the unit's new name.
                EXPECT_EQ (outcome, Outcome::committed);
                expectSameMessages (s.link->getPreset().messages, s.unit->getPresetMessages());
                EXPECT_EQ (s.link->getPreset().name, "New Preset");
                continue;
            }

            EXPECT_EQ (outcome, c.expected);
            const auto report = s.link->getLastCatch();
            // drop removes a message, so fewer arrive: 18 - 1 = 17, or 10 - 1 = 9 for the FM9.
            // damage and shorten keep the count but spoil a message, so received stays full.
            EXPECT_EQ (report.dump.fault, c.reported);
            EXPECT_EQ (report.dump.received, c.received);
            EXPECT_EQ (report.dump.expected, c.model == Model::fm9 ? 10 : 18);

            const auto kept = s.link->getPreset();
            expectSameMessages (kept.messages, previous);
            EXPECT_EQ (kept.name, "Kept Preset");
            // A refused dump leaves nothing to undo.
            EXPECT_EQ (s.link->getUndoableChange(), DeviceLink::PresetChange::none);
        }
    }
}

// A stored preset that is not whole (an old project's, a hand-edited state's) is
// never sent: the unit would take the broken preset as its current one.
TEST (ReleaseFaults, APresetThatIsNotWholeIsNotSent)
{
    const auto whole = SimulatedUnit::makePreset (Model::axeFxIII, 3, "Stored");
    // Header and footer only: 2 of the 18 messages.
    std::vector<juce::MidiMessage> twoOfEighteen { whole.front(), whole.back() };

    Session s (Model::axeFxIII);
    ASSERT_TRUE (s.connect());
    s.link->restorePreset (twoOfEighteen, juce::String ("Stored"), false);
    s.unit->clearRecords();

    const auto report = s.releasePreset();
    // ran is false because the release stopped before sending anything. notWhole says why, with
    // the same fault kinds a Catch reports.
    EXPECT_FALSE (report.ran);
    ASSERT_TRUE (report.notWhole.has_value());
    EXPECT_EQ (report.notWhole->fault, WholeDump::Fault::missingMessages);
    EXPECT_EQ (report.notWhole->received, 2);
    EXPECT_TRUE (s.unit->getReceived().empty()) << "nothing reached the unit";
    expectSameMessages (s.link->getPreset().messages, twoOfEighteen); // kept as it came, for the save
}

// The name reply is lost, the dump arrives whole: the new preset has no name, never
// the previous preset's.
TEST (CatchFaults, ADumpWithoutItsNameIsCommittedWithoutAName)
{
    Session s (Model::axeFxIII);
    ASSERT_TRUE (s.connect());
    s.link->restorePreset (SimulatedUnit::makePreset (Model::axeFxIII, 9, "Previous"), juce::String ("Previous"),
                           false);
    s.unit->loadPreset (10, "Unnamed On The Wire");
    // No name replies left: the dump is answered but the name query is not.
    s.unit->setNameRepliesLeft (0);

    ASSERT_EQ (s.catchPreset(), Outcome::committed);
    expectSameMessages (s.link->getPreset().messages, s.unit->getPresetMessages());
    // An empty name, not Previous; the old name is not carried over to new messages.
    EXPECT_EQ (s.link->getPreset().name, "");
}

TEST (CatchFaults, WithNoOutputNothingIsAskedAndNothingChanges)
{
    // Only an input, so the search finds no output to use.
    auto unit = SimulatedUnit::create();
    unit->addInput ("Axe-Fx III MIDI In");
    DeviceLink link (unit->makePorts());
    link.start();
    // Waits for the search to end, so the Catch meets a finished search that found no output.
    ASSERT_TRUE (waitUntil ([&] { return link.getConnection().hasSearched(); }, 5s));

    const auto previous = SimulatedUnit::makePreset (Model::axeFxIII, 2, "Kept");
    link.restorePreset (previous, juce::String ("Kept"), false);
    link.requestCatch();

    // Serial 1 is this link's first Catch report.
    ASSERT_TRUE (waitUntil ([&] { return link.getLastCatch().serial == 1; }));
    EXPECT_EQ (link.getLastCatch().outcome, Outcome::noOutput);
    EXPECT_TRUE (unit->getReceived().empty());
    EXPECT_FALSE (link.capturing.load());
    expectSameMessages (link.getPreset().messages, previous);
}

// A restore while a capture is open ends the capture: the preset the unit sends
// afterwards neither lands on top of the restored one nor is appended to it.
TEST (CatchFaults, ARestoreDuringACaptureWins)
{
    Session s (Model::axeFxIII);
    ASSERT_TRUE (s.connect());
    s.unit->loadPreset (4, "Late Preset");
    // Each reply is delayed 300 ms, so the dump is still to come when the restore arrives.
    s.unit->setReplyDelay (300ms);

    s.link->requestCatch();
    // Two messages received: the name query and the preset request are both out.
    ASSERT_TRUE (waitUntil ([&] { return s.unit->getReceived().size() == 2; }));

    const auto restored = SimulatedUnit::makePreset (Model::axeFxIII, 5, "Restored");
    s.link->restorePreset (restored, juce::String ("Restored"), false);

    EXPECT_EQ (s.waitForCatchAfter (0), Outcome::interrupted);
    ASSERT_TRUE (s.unit->waitUntilIdle()); // the late dump has been delivered

    const auto kept = s.link->getPreset();
    expectSameMessages (kept.messages, restored);
    EXPECT_EQ (kept.name, "Restored");
    // The late dump was delivered, yet none of it was counted as captured.
    EXPECT_EQ (s.link->getCapturedMessageCount(), 0);
}

//==============================================================================
struct AckCase
{
    const char* description;
    // Given a message's index in the dump, says whether the unit acknowledges it.
    std::function<bool (int)> acknowledges;
    int expectedAcknowledged;
};

TEST (ReleaseFaults, TheReportCountsWhatTheUnitAcknowledged)
{
    // An FM9's ten messages keep the unanswered waits few.
    const auto preset = SimulatedUnit::makePreset (Model::fm9, 3, "Acks");
    ASSERT_EQ (preset.size(), 10u);

    // Index 0 is the header and index 9 the footer of the ten messages.
    const AckCase cases[] {
        { "all acknowledged", [] (int) { return true; }, 10 },
        { "the second not acknowledged", [] (int i) { return i != 1; }, 9 },
        { "the header and the footer not acknowledged", [] (int i) { return i != 0 && i != 9; }, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        Session s (Model::fm9, true);
        ASSERT_TRUE (s.connect());
        s.unit->setAcknowledgement (c.acknowledges);
        s.link->restorePreset (preset, std::nullopt, false);
        s.unit->clearRecords();

        const auto report = s.releasePreset();

        EXPECT_TRUE (report.ran);
        // total counts the messages in the stored preset, whatever happened to them.
        EXPECT_EQ (report.total, 10);
        EXPECT_EQ (report.acknowledged, c.expectedAcknowledged);
        EXPECT_EQ (report.isComplete(), c.expectedAcknowledged == 10);

        // An unanswered message is not sent again, and holds the next one back for
        // its 10 ms and 100 further waits of 10 ms.
        const auto sent = s.sentPresetMessages();
        // Ten preset messages, name queries aside, so none was sent twice.
        ASSERT_EQ (sent.size(), 10u);

        for (size_t i = 1; i < sent.size(); ++i)
            if (! c.acknowledges ((int) i - 1))
                EXPECT_GE (sent[i].when - sent[i - 1].when, 1010ms) << "message " << i;

        // Acknowledged or not, the unit kept what it was given.
        expectSameMessages (s.unit->getPresetMessages(), preset);
    }
}

TEST (ReleaseFaults, NothingToSendOrNoOneToSendTo)
{
    {
        SCOPED_TRACE ("an empty dump sends nothing and ends at 1.0");
        Session s (Model::axeFxIII);
        ASSERT_TRUE (s.connect());
        s.unit->clearRecords();

        // No restore came first, so there is no dump: a total of 0 counts as complete, and
        // progress goes to 1.0.
        const auto report = s.releasePreset();
        EXPECT_TRUE (report.ran);
        EXPECT_EQ (report.total, 0);
        EXPECT_TRUE (report.isComplete());
        EXPECT_EQ (s.link->releaseProgress.load(), 1.0f);
        EXPECT_TRUE (s.unit->getReceived().empty());
    }

    {
        SCOPED_TRACE ("no output: nothing sent, nothing awaited, not complete");
        auto unit = SimulatedUnit::create();
        unit->addInput ("Axe-Fx III MIDI In");
        // addPorts is false, so the unit's only port is the input. The link is started directly,
        // without waiting to connect.
        Session s (unit, false, false);
        s.link->start();
        s.link->restorePreset (SimulatedUnit::makePreset (Model::axeFxIII, 1, "Stored"), std::nullopt, false);

        const auto report = s.releasePreset();
        // ran is false and progress is 0.0, yet total is 18: the report still counts the stored
        // messages.
        EXPECT_FALSE (report.ran);
        EXPECT_EQ (report.acknowledged, 0);
        EXPECT_EQ (report.total, 18);
        EXPECT_FALSE (report.isComplete());
        EXPECT_EQ (s.link->releaseProgress.load(), 0.0f);
        EXPECT_TRUE (unit->getReceived().empty());
    }
}

TEST (ReleaseFaults, AUnitThatVanishesMidReleaseIsReported)
{
    Session s (Model::fm9);
    ASSERT_TRUE (s.connect());
    const auto preset = SimulatedUnit::makePreset (Model::fm9, 6, "Vanishing");
    s.link->restorePreset (preset, juce::String ("Vanishing"), false);
    // The unit stops answering after the eighth preset message, so 8 of the 10 are acknowledged.
    s.unit->setVanishAfterPresetMessages (8);

    const auto report = s.releasePreset();

    EXPECT_TRUE (report.ran);
    EXPECT_TRUE (report.unitGone);
    EXPECT_EQ (report.acknowledged, 8);
    EXPECT_EQ (report.total, 10);
    EXPECT_FALSE (s.link->isConnected()) << "a unit that answers nothing is let go";
    EXPECT_FALSE (report.isComplete());
    expectSameMessages (s.link->getPreset().messages, preset);
}

//==============================================================================
// The release runs on the link's own thread: asking returns at once, progress
// moves while it runs, and asking again does not start a second one.
TEST (ReleaseThread, RunsApartFromTheCallerAndOnlyOnceAtATime)
{
    Session s (Model::axeFxIII);
    ASSERT_TRUE (s.connect());
    const auto preset = SimulatedUnit::makePreset (Model::axeFxIII, 8, "Slow Acks");
    s.link->restorePreset (preset, std::nullopt, false);
    // At 40 ms per reply, the 18 messages take at least 18 × 40 = 720 ms, which leaves progress
    // values to sample along the way.
    s.unit->setReplyDelay (40ms);
    s.unit->clearRecords();

    ASSERT_TRUE (s.link->requestRelease());
    // Fewer than two messages right after asking: requestRelease returned before the first
    // acknowledgement.
    EXPECT_LT (s.unit->getReceived().size(), 2u) << "the caller did not wait for the unit";
    EXPECT_FALSE (s.link->requestRelease()) << "a release already running is not started twice";

    std::vector<float> progress;
    ASSERT_TRUE (waitUntil (
        [&]
        {
            // Sampled on every poll of waitUntil while the release runs.
            progress.push_back (s.link->releaseProgress.load());
            return s.link->getLastRelease().serial == 1;
        },
        20s));

    EXPECT_TRUE (std::any_of (progress.begin(), progress.end(), [] (float p) { return p > 0.2f && p < 0.8f; }))
        << "progress was readable while the release ran";
    // Sorted: progress never goes backwards.
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));
    EXPECT_TRUE (s.link->getLastRelease().isComplete());
    expectSameMessages (s.sentMessages(), preset);
}

TEST (ReleaseThread, ACatchAskedForDuringAReleaseRunsWhenItEnds)
{
    Session s (Model::fm9);
    ASSERT_TRUE (s.connect());
    const auto released = SimulatedUnit::makePreset (Model::fm9, 11, "Released");
    s.link->restorePreset (released, juce::String ("Released"), false);
    s.unit->loadPreset (12, "On The Unit");
    s.unit->clearRecords();

    ASSERT_TRUE (s.link->requestRelease());
    // Waits until the release is running, so the Catch is asked for while the connection is busy.
    ASSERT_TRUE (waitUntil ([&] { return s.link->isReleasing(); }));
    EXPECT_EQ (s.catchPreset(), Outcome::committed);

    // The whole release went first, then the Catch asked, and took back what was released.
    const auto sent = s.sentMessages();
    // The released messages come first, then the Catch's two requests. Byte 5 is the function
    // code: 0x0D for the name query, 0x03 for the preset request.
    ASSERT_EQ (sent.size(), released.size() + 2);
    expectSameMessages ({ sent.begin(), sent.begin() + (std::ptrdiff_t) released.size() }, released);
    EXPECT_EQ (sent[released.size()].getRawData()[5], 0x0D);
    EXPECT_EQ (sent[released.size() + 1].getRawData()[5], 0x03);
    EXPECT_TRUE (s.link->getLastRelease().isComplete());
    // The Catch took back what the release had just put on the unit.
    expectSameMessages (s.link->getPreset().messages, released);
}

TEST (ReleaseThread, TeardownEndsARunningReleasePromptlyAndSendsNothingMore)
{
    Session s (Model::axeFxIII);
    ASSERT_TRUE (s.connect());
    s.link->restorePreset (SimulatedUnit::makePreset (Model::axeFxIII, 1, "Unanswered"), std::nullopt, false);
    // Nothing is acknowledged, so the release would sit through the wait after every message.
    s.unit->setAcknowledgement ([] (int) { return false; });
    s.unit->clearRecords();

    ASSERT_TRUE (s.link->requestRelease());
    // One message received: the release is waiting on the header's acknowledgement.
    ASSERT_TRUE (waitUntil ([&] { return s.unit->getReceived().size() == 1; }));

    const auto start = std::chrono::steady_clock::now();
    s.link.reset();
    // Teardown cuts that wait short instead of sitting it out.
    EXPECT_LT (std::chrono::steady_clock::now() - start, 500ms);

    // After 100 ms nothing more has arrived and no output is left open.
    std::this_thread::sleep_for (100ms);
    EXPECT_EQ (s.unit->getReceived().size(), 1u);
    EXPECT_EQ (s.unit->getSendsAfterClose(), 0);
    EXPECT_EQ (s.unit->getOpenOutputCount(), 0);
}

//==============================================================================
// Every link in the process hears every reply of the unit; transfers are taken in
// turn on the one connection, so neither takes the other's messages.
TEST (SharedUnit, TwoLinksTransferInTurnAndNeitherMixesPresets)
{
    Session a (Model::axeFxIII, true);
    // b shares a's unit and connection, so both links receive every reply.
    Session b (a);
    ASSERT_TRUE (a.connect());
    ASSERT_TRUE (b.connect());

    const auto onUnit = a.unit->getPresetMessages();
    const auto fromB = SimulatedUnit::makePreset (Model::axeFxIII, 21, "From B");
    b.link->restorePreset (fromB, juce::String ("From B"), false);
    a.unit->setReplyDelay (5ms);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        const auto catchesBefore = a.link->getLastCatch().serial;
        const auto releasesBefore = b.link->getLastRelease().serial;

        // Catch and release are asked for together; which runs first on the shared connection is
        // not fixed.
        a.link->requestCatch();
        ASSERT_TRUE (b.link->requestRelease());

        ASSERT_TRUE (waitUntil (
            [&] {
                return a.link->getLastCatch().serial != catchesBefore
                       && b.link->getLastRelease().serial != releasesBefore;
            },
            30s));

        EXPECT_EQ (a.link->getLastCatch().outcome, Outcome::committed);
        EXPECT_TRUE (b.link->getLastRelease().isComplete()) << b.link->getLastRelease().acknowledged;

        // A caught one preset or the other, whole; the unit holds B's.
        const auto caught = a.link->getPreset().messages;
        ASSERT_EQ (caught.size(), 18u);
        // Message 1 tells the presets apart: B's if the release went first, otherwise what the
        // unit held before it. From round 1 on, both are B's.
        const auto& expected = SimulatedUnit::bytesOf (caught[1]) == SimulatedUnit::bytesOf (fromB[1]) ? fromB : onUnit;
        expectSameMessages (caught, expected);
        // Whichever order they ran in, the unit ends up holding B's preset.
        expectSameMessages (a.unit->getPresetMessages(), fromB);

        // Both catching at once: each takes the one preset whole.
        a.link->requestCatch();
        // a's Catch runs on its own while b's is waited for here; both must commit the same preset
        // whole.
        EXPECT_EQ (b.catchPreset(), Outcome::committed);
        // catchesBefore + 2 counts a's Catch from the first half of this round and this one.
        ASSERT_TRUE (waitUntil ([&] { return a.link->getLastCatch().serial == catchesBefore + 2; }, 30s));
        EXPECT_EQ (a.link->getLastCatch().outcome, Outcome::committed);
        expectSameMessages (a.link->getPreset().messages, fromB);
        expectSameMessages (b.link->getPreset().messages, fromB);
    }
}

TEST (SharedUnit, StrayTrafficAloneChangesNothing)
{
    Session s (Model::fm9);
    ASSERT_TRUE (s.connect());

    auto& link = *s.link;
    link.restorePreset (SimulatedUnit::makePreset (Model::fm9, 1, "Kept"), juce::String ("Kept"), false);
    // The flags are set by hand, so the link looks as if it were waiting for a name, an
    // acknowledgement and a dump all at once. activeUnit is the unit the connection found.
    link.activeUnit = link.getConnection().getUnits().front().get();
    link.awaitingNameReply = true;
    link.awaitingAck = true;
    link.capturing = true;

    const auto strays = s.unit->getStrayMessages();
    // At least 8 strays, each sent three times over.
    ASSERT_GE (strays.size(), 8u);

    for (int round = 0; round < 3; ++round)
        for (const auto& m : strays)
            s.unit->sendFromUnit (m);

    ASSERT_TRUE (s.unit->waitUntilIdle());
    // Every stray reached the link in each of the three rounds.
    EXPECT_GE (s.unit->getDeliveryCount(), (int) strays.size() * 3);
    EXPECT_TRUE (link.awaitingNameReply.load());
    EXPECT_TRUE (link.awaitingAck.load());
    EXPECT_TRUE (link.capturing.load());
    EXPECT_EQ (link.getCapturedMessageCount(), 0);
    // Ten stored messages: the FM9 preset restored above, untouched.
    EXPECT_EQ (link.storedMessages.size(), 10);
    EXPECT_EQ (link.presetName.toString(), "Kept");
}
} // namespace

namespace
{
// Closing one instance never waits for another's transfer on the shared connection.
TEST (SharedUnit, ALinkGoesAtOnceWhileAnotherReleases)
{
    Session a (Model::axeFxIII);
    // b shares a's connection but is never started.
    auto b = std::make_unique<Session> (a);
    ASSERT_TRUE (a.connect());
    a.link->restorePreset (SimulatedUnit::makePreset (Model::axeFxIII, 2, "Slow"), std::nullopt, false);
    // Nothing is acknowledged, so a's release keeps running through its waits.
    a.unit->setAcknowledgement ([] (int) { return false; });

    ASSERT_TRUE (a.link->requestRelease());
    ASSERT_TRUE (waitUntil ([&] { return a.link->isReleasing() && ! a.unit->getReceived().empty(); }));

    const auto start = std::chrono::steady_clock::now();
    b.reset();
    // Destroying b does not wait for a's release on the shared connection.
    EXPECT_LT (std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_TRUE (a.link->isReleasing()) << "the other release goes on";
}
} // namespace
