// A project saved with release on load gives its preset back to the unit when it
// is reopened: once the project has opened and a unit of the preset's model is
// there, without a click, and only when no other instance in the process asked for
// the same model. The sessions run through simulated units on one connection, as a
// host process holds them, with the opening's clock in the test's hands.

#include "device/SysEx.h"
#include "plugin/BasaltProcessor.h"
#include "support/SeveralUnits.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Model = SimulatedUnit::Model;
using Kind = ReleaseOnLoad::Outcome::Kind;

// A state as a project holds it: the given preset, with or without release on load.
juce::MemoryBlock savedState (const std::vector<juce::MidiMessage>& preset, const juce::String& name,
                              bool releaseOnLoad)
{
    // The unit exists only to give the processor ports; the block then carries the preset and name
    // restored here and the flag set just after, so savedState needs no connected unit.
    auto unit = SimulatedUnit::createAxeFxIIIHolding (1, "Unused");
    BasaltProcessor processor (unit->makePorts());
    processor.link.restorePreset (preset, name, false);
    processor.releaseOnLoad = releaseOnLoad;

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (BasaltProcessor& processor, const juce::MemoryBlock& block)
{
    // setStateInformation takes an int size, hence the cast; every block built in this file is far
    // below that range.
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

TEST (ReleaseOnLoad, TheFlagTravelsWithTheProjectAndIsOffWithoutIt)
{
    auto unit = SimulatedUnit::createAxeFxIIIHolding (1, "On The Unit");
    const auto preset = SimulatedUnit::makePreset (Model::axeFxIII, 30, "Saved Preset");

    // Each value goes into a fresh processor on the same unit and is then overwritten by an
    // unarmed state, which shows the flag is taken from every restore rather than only ever
    // switched on.
    for (const bool flag : { true, false })
    {
        SCOPED_TRACE (flag);
        BasaltProcessor processor (unit->makePorts());
        restore (processor, savedState (preset, "Saved Preset", flag));
        EXPECT_EQ (processor.releaseOnLoad.load(), flag);

        // A project saved without it, restored over one with it, turns it off.
        restore (processor, savedState (preset, "Saved Preset", false));
        EXPECT_FALSE (processor.releaseOnLoad.load());
    }

    // Nothing was sent: none of these processors ever found the unit.
    EXPECT_TRUE (unit->getReceived().empty());
}

//==============================================================================
/** A host process: simulated units (switched off until a session switches them on),
    one connection to them, the Snapwells of a project, and the opening's clock. */
struct Studio
{
    explicit Studio (std::vector<Model> models, bool switchedOn)
    {
        std::vector<std::unique_ptr<MidiPorts>> ports;

        for (const auto model : models)
        {
            // Each unit gets an output and an input named after its model, e.g. "FM9 MIDI Out" and
            // "FM9 MIDI In", and starts holding preset 1 named "On The Unit", the state a
            // unitHolds value of 1 stands for.
            const juce::String prefix = model == Model::fm9 ? "FM9" : "Axe-Fx III";
            auto unit = SimulatedUnit::create (model);
            unit->addOutput (prefix + " MIDI Out");
            unit->addInput (prefix + " MIDI In");
            unit->loadPreset (1, "On The Unit");
            // A unit built switched off comes on only through switchOn, so a session can restore
            // and close the opening before any unit answers.
            unit->setPluggedIn (switchedOn);
            ports.push_back (unit->makePorts());
            units.push_back (std::move (unit));
        }

        // All units' ports sit behind one SeveralUnits and one shared UnitConnection, and every
        // instance add creates talks through it; this is how two armed instances for one unit can
        // end up reporting askedTogether.
        connection = std::make_shared<UnitConnection> (std::make_unique<SeveralUnits> (std::move (ports)));
        // The opening's clock is the atomic now below rather than real time, so advance and close
        // move it by exact amounts; the lambda captures this, so the connection must be gone
        // before the Studio's members are.
        connection->getReleaseOnLoad().useClock ([this] { return now.load(); });
    }

    // Instances go first, dropping their shares of the connection, then the studio's own share;
    // now is declared after connection, so without this order it would be destroyed before the
    // connection whose clock reads it.
    ~Studio()
    {
        instances.clear();
        connection.reset();
    }

    // Returns the first unit of the model; a model the studio lacks falls back to the first unit
    // rather than failing.
    SimulatedUnit& unit (Model model)
    {
        for (auto& u : units)
            if (u->getModel() == model)
                return *u;

        return *units.front();
    }

    // Each instance shares the connection and is prepared at 48 kHz with 512-sample blocks before
    // anything is restored into it; its place in instances is the index outcomeIs and
    // Session::outcomes use.
    BasaltProcessor& add()
    {
        instances.push_back (std::make_unique<BasaltProcessor> (connection));
        instances.back()->prepareToPlay (48000.0, 512);
        return *instances.back();
    }

    /** A new instance that opens with its track's saved preset. */
    BasaltProcessor& open (Model model, int number, bool armed)
    {
        auto& instance = add();
        restore (instance, stateOf (model, number, armed));
        return instance;
    }

    // e.g. stateOf (axeFxIII, 10, true) saves preset 10 of that model named "Track 10" with
    // release on load on; the held-preset check rebuilds the same name from the number.
    static juce::MemoryBlock stateOf (Model model, int number, bool armed)
    {
        const auto name = "Track " + juce::String (number);
        return savedState (SimulatedUnit::makePreset (model, number, name), name, armed);
    }

    /** A duplicated track: a new instance restored from a copy of another's state. */
    BasaltProcessor& duplicate (BasaltProcessor& original)
    {
        // The copy is taken at this moment, so it carries the original's current flag as
        // setReleaseOnLoad left it, not the one it opened with.
        juce::MemoryBlock copy;
        original.getStateInformation (copy);
        auto& instance = add();
        restore (instance, copy);
        return instance;
    }

    // Only the test's clock moves; no real time passes, so the connection sees the new value the
    // next time it looks.
    void advance (juce::uint32 ms) { now += ms; }

    // One whole quiet interval after the last restore; the session that restores 9 s apart
    // advances quietMs − 1000 and still expects a single opening, so any shorter gap keeps
    // restores together.
    void close() { advance (ReleaseOnLoad::quietMs); }

    void switchOn (Model model) { unit (model).setPluggedIn (true); }

    bool outcomeIs (size_t instance, Kind kind) const
    {
        // Reads the current kind only; sessions poll it with waitUntil because it changes after
        // the call that caused it.
        return instances[instance]->link.getReleaseOnLoadOutcome().kind == kind;
    }

    std::vector<std::shared_ptr<SimulatedUnit>> units;
    std::shared_ptr<UnitConnection> connection;
    // Starts at 1000 ms and changes only through advance; atomic because the connection reads it
    // through the clock while the test writes it.
    std::atomic<juce::uint32> now { 1000 };
    std::vector<std::unique_ptr<BasaltProcessor>> instances;
};

int presetMessagesReceived (const SimulatedUnit& unit)
{
    // Only messages SysEx::isPresetMessage accepts are counted, so any other traffic the unit
    // receives is left out; the session table expects 18 per Axe-Fx III release and 10 per FM9
    // release.
    int sent = 0;

    for (const auto& r : unit.getReceived())
        sent += SysEx::isPresetMessage (r.message) ? 1 : 0;

    return sent;
}

// One scripted session: the units the studio builds, whether they start on, the steps run
// performs, and what should hold once things settle; per-unit lists follow the order of units,
// per-instance lists the order in which run adds instances.
struct Session
{
    const char* description;
    std::vector<Model> units;
    bool unitsOnFromTheStart;
    std::function<void (Studio&)> run;

    // What each unit got (preset messages) and holds (the track's number, 1 when untouched),
    // and each instance's lasting outcome.
    std::vector<int> presetMessagesSent;
    std::vector<int> unitHolds;
    std::vector<Kind> outcomes;
};

const std::vector<Session>& sessions()
{
    // Built once on first use and shared by every run of the test; each lambda only drives the
    // studio, and the checks come from the lists after it.
    static const std::vector<Session> all {
        // The plain ones.
        { "one armed instance, the unit on: sent once",
          { Model::axeFxIII },
          true,
          [] (Studio& s)
          {
              s.open (Model::axeFxIII, 10, true);
              s.close();
          },
          { 18 },
          { 10 },
          { Kind::released } },
        { "one of three armed: only it is sent",
          { Model::axeFxIII },
          true,
          [] (Studio& s)
          {
              // Only the middle instance is armed, so only preset 11 reaches the unit and the
              // other two report none.
              s.open (Model::axeFxIII, 10, false);
              s.open (Model::axeFxIII, 11, true);
              s.open (Model::axeFxIII, 12, false);
              s.close();
          },
          { 18 },
          { 11 },
          { Kind::none, Kind::released, Kind::none } },
        { "two armed for one unit: none sent, both say so",
          { Model::axeFxIII },
          true,
          [] (Studio& s)
          {
              // Both ask the same Axe-Fx III within one opening, so neither preset is sent and the
              // unit keeps preset 1.
              s.open (Model::axeFxIII, 10, true);
              s.open (Model::axeFxIII, 11, true);
              s.close();
          },
          { 0 },
          { 1 },
          { Kind::askedTogether, Kind::askedTogether } },
        { "an FM9 preset goes to an FM9",
          { Model::fm9 },
          true,
          [] (Studio& s)
          {
              s.open (Model::fm9, 10, true);
              s.close();
          },
          { 10 },
          { 10 },
          { Kind::released } },
        { "a host that restores the same state twice while opening: sent once",
          { Model::axeFxIII },
          true,
          [] (Studio& s)
          {
              // The same armed state arrives again 500 ms later, still inside the opening, and
              // counts as the same wish: 18 messages, not 36.
              auto& instance = s.open (Model::axeFxIII, 10, true);
              s.advance (500);
              restore (instance, Studio::stateOf (Model::axeFxIII, 10, true));
              s.close();
          },
          { 18 },
          { 10 },
          { Kind::released } },
        { "a host that restores an empty state before the project's: sent once",
          { Model::axeFxIII },
          true,
          [] (Studio& s)
          {
              // The empty state carries no preset and release on load off; it must not be taken as
              // a withdrawal of the armed state that follows.
              auto& instance = s.add();
              restore (instance, savedState ({}, {}, false));
              restore (instance, Studio::stateOf (Model::axeFxIII, 10, true));
              s.close();
          },
          { 18 },
          { 10 },
          { Kind::released } },
        { "the unit switched on after the project opened: sent when it comes",
          { Model::axeFxIII },
          false,
          [] (Studio& s)
          {
              s.open (Model::axeFxIII, 10, true);
              s.close();
              // The instance must first report that it waits for its unit; only then is the unit
              // switched on, so the release happens on its arrival rather than during the opening.
              ASSERT_TRUE (waitUntil ([&] { return s.outcomeIs (0, Kind::waitingForUnit); }, 5s));
              s.switchOn (Model::axeFxIII);
          },
          { 18 },
          { 10 },
          { Kind::released } },

        // What went wrong before.
        { "opened with nothing armed, then armed and duplicated: the duplicate never sends",
          { Model::axeFxIII },
          true,
          [] (Studio& s)
          {
              // The opening ends with nothing armed and the connection up; a minute later on the
              // test's clock the original is armed by hand and duplicated. The original stays at
              // none, and the duplicate, armed through the copied state, reports addedAfterOpening
              // and sends nothing.
              auto& original = s.open (Model::axeFxIII, 10, false);
              s.close();
              ASSERT_TRUE (waitUntil ([&] { return s.connection->isConnected(); }, 5s));
              s.advance (60000);
              original.setReleaseOnLoad (true);
              s.duplicate (original);
              s.close();
          },
          { 0 },
          { 1 },
          { Kind::none, Kind::addedAfterOpening } },
        { "opened with the unit off, a track duplicated, then the unit on: the original alone sends",
          { Model::axeFxIII },
          false,
          [] (Studio& s)
          {
              // The original's wish is made during the opening while the unit is off; the
              // duplicate is restored 30 s later from its armed state and counts as added after
              // the opening, so only the original's 18 messages arrive once the unit comes.
              auto& original = s.open (Model::axeFxIII, 10, true);
              s.close();
              s.advance (30000);
              s.duplicate (original);
              s.close();
              s.switchOn (Model::axeFxIII);
          },
          { 18 },
          { 10 },
          { Kind::released, Kind::addedAfterOpening } },
        { "one instance per model, the FM9 on first: each unit gets its own preset",
          { Model::axeFxIII, Model::fm9 },
          false,
          [] (Studio& s)
          {
              // The FM9 comes first, and the III instance must report otherModel before the III is
              // switched on; each unit then gets only its own model's preset, the FM9 10 messages
              // and Track 20.
              s.open (Model::axeFxIII, 10, true);
              s.open (Model::fm9, 20, true);
              s.close();
              s.switchOn (Model::fm9);
              ASSERT_TRUE (waitUntil ([&] { return s.outcomeIs (0, Kind::otherModel); }, 10s));
              s.switchOn (Model::axeFxIII);
          },
          { 18, 10 },
          { 10, 20 },
          { Kind::released, Kind::released } },
        { "a lone Axe-Fx III instance, an FM9 on first: released when the III comes",
          { Model::axeFxIII, Model::fm9 },
          false,
          [] (Studio& s)
          {
              // With no FM9 instance, the FM9 that comes first gets nothing and keeps preset 1.
              s.open (Model::axeFxIII, 10, true);
              s.close();
              s.switchOn (Model::fm9);
              ASSERT_TRUE (waitUntil ([&] { return s.outcomeIs (0, Kind::otherModel); }, 10s));
              s.switchOn (Model::axeFxIII);
          },
          { 18, 0 },
          { 10, 1 },
          { Kind::released } },
        { "the switch turned off before the unit answers: nothing sent",
          { Model::axeFxIII },
          false,
          [] (Studio& s)
          {
              // The wish is withdrawn inside the opening; addWatcher gets the unit found, and the
              // wait for the connection gives a send, had there been one, the chance to happen.
              auto& instance = s.open (Model::axeFxIII, 10, true);
              instance.setReleaseOnLoad (false);
              s.close();
              instance.link.addWatcher(); // a panel opened: the unit is found when it comes
              s.switchOn (Model::axeFxIII);
              ASSERT_TRUE (waitUntil ([&] { return s.connection->isConnected(); }, 10s));
          },
          { 0 },
          { 1 },
          { Kind::none } },
        { "Release clicked while the project opens: sent once",
          { Model::axeFxIII },
          true,
          [] (Studio& s)
          {
              auto& instance = s.open (Model::axeFxIII, 10, true);
              ASSERT_TRUE (waitUntil ([&] { return s.connection->isConnected(); }, 5s));
              // A manual Release once connected; waiting for release serial 1 makes sure it went
              // out before the opening closes. The unit gets one preset and the instance ends at
              // none, so the automatic release did not send again.
              instance.link.requestRelease();
              ASSERT_TRUE (waitUntil ([&] { return instance.link.getLastRelease().serial == 1; }, 10s));
              s.close();
          },
          { 18 },
          { 10 },
          { Kind::none } },
        { "two armed instances restored 2 s apart: one opening, none sent",
          { Model::axeFxIII },
          true,
          [] (Studio& s)
          {
              s.open (Model::axeFxIII, 10, true);
              ASSERT_TRUE (waitUntil ([&] { return s.connection->isConnected(); }, 5s));
              // The clock moves 2 s and real time passes while the connection looks at it; the two
              // restores still fall in one opening.
              s.advance (2000);
              std::this_thread::sleep_for (300ms); // the connection looks at its clock meanwhile
              s.open (Model::axeFxIII, 11, true);
              s.close();
          },
          { 0 },
          { 1 },
          { Kind::askedTogether, Kind::askedTogether } },
        { "other plug-ins loading between two armed Snapwells, 9 s apart: still one opening",
          { Model::axeFxIII },
          true,
          [] (Studio& s)
          {
              s.open (Model::axeFxIII, 10, true);
              // The gap is 1000 ms short of quietMs, the 9 s of the description, so the second
              // restore still falls inside the first opening.
              s.advance (ReleaseOnLoad::quietMs - 1000);
              s.open (Model::axeFxIII, 11, true);
              s.close();
          },
          { 0 },
          { 1 },
          { Kind::askedTogether, Kind::askedTogether } },
        { "a second restore with the switch off, after the opening, before the unit answers: nothing sent",
          { Model::axeFxIII },
          false,
          [] (Studio& s)
          {
              auto& instance = s.open (Model::axeFxIII, 10, true);
              s.close();
              ASSERT_TRUE (waitUntil ([&] { return s.outcomeIs (0, Kind::waitingForUnit); }, 5s));
              // A restore with the flag off, after the opening but while the instance waits for
              // its unit, withdraws the wish: nothing is sent once the unit is found.
              restore (instance, Studio::stateOf (Model::axeFxIII, 10, false));
              instance.link.addWatcher(); // a panel opened: the unit is found when it comes
              s.switchOn (Model::axeFxIII);
              ASSERT_TRUE (waitUntil ([&] { return s.connection->isConnected(); }, 10s));
          },
          { 0 },
          { 1 },
          { Kind::none } },
        { "a later restore of another preset withdraws the wish",
          { Model::axeFxIII },
          true,
          [] (Studio& s)
          {
              auto& instance = s.open (Model::axeFxIII, 10, true);
              s.advance (500);
              // A second armed state with a different preset replaces the first wish instead of
              // adding to it: the instance ends at none and nothing is sent.
              restore (instance, Studio::stateOf (Model::axeFxIII, 11, true));
              s.close();
          },
          { 0 },
          { 1 },
          { Kind::none } },
    };

    return all;
}

TEST (ReleaseOnLoad, EachSessionSendsWhatItShouldAndEachInstanceSaysWhatHappened)
{
    for (const auto& session : sessions())
    {
        SCOPED_TRACE (session.description);
        // A fresh studio per session, so no unit, instance or clock carries over from the one
        // before.
        Studio studio (session.units, session.unitsOnFromTheStart);
        session.run (studio);

        // An ASSERT inside run returns only from the lambda, so a fatal failure there is caught
        // here before the studio is examined.
        if (testing::Test::HasFatalFailure())
            return;

        // True once every instance shows its expected kind and every unit has received at least
        // its expected number of preset messages; at least lets the wait end, and the exact count
        // is checked after the pause below.
        const auto settled = [&]
        {
            for (size_t i = 0; i < session.outcomes.size(); ++i)
                if (! studio.outcomeIs (i, session.outcomes[i]))
                    return false;

            for (size_t u = 0; u < session.units.size(); ++u)
                if (presetMessagesReceived (studio.unit (session.units[u])) < session.presetMessagesSent[u])
                    return false;

            return true;
        };

        EXPECT_TRUE (waitUntil (settled, 15s));

        // Nothing more comes after a while: the connection looks at its clock every 100 ms.
        std::this_thread::sleep_for (400ms);

        for (size_t u = 0; u < session.units.size(); ++u)
        {
            auto& unit = studio.unit (session.units[u]);
            // Each unit must report idle before its count and held preset are read.
            ASSERT_TRUE (unit.waitUntilIdle());
            EXPECT_EQ (presetMessagesReceived (unit), session.presetMessagesSent[u]) << "unit " << u;
            // A unitHolds of 1 means the unit still holds its own "On The Unit"; any other number
            // is the "Track N" name stateOf gave that preset.
            EXPECT_EQ (unit.getPresetName(), session.unitHolds[u] == 1 ? juce::String ("On The Unit")
                                                                       : "Track " + juce::String (session.unitHolds[u]))
                << "unit " << u;
        }

        for (size_t i = 0; i < session.outcomes.size(); ++i)
            EXPECT_EQ (studio.instances[i]->link.getReleaseOnLoadOutcome().kind, session.outcomes[i])
                << "instance " << i;

        // Also fails when run added more instances than the session lists outcomes for, which the
        // loop above would not notice.
        EXPECT_EQ (studio.instances.size(), session.outcomes.size());
    }
}

TEST (ReleaseOnLoad, TheOutcomeLastsUntilTheInstancesNextCatchReleaseImportOrSwitchChange)
{
    const auto preset = SimulatedUnit::makePreset (Model::axeFxIII, 10, "Track 10");

    // Each entry is an action on instance 0 that must reset its outcome; the import lambda
    // captures preset by reference, and preset lives for the whole test.
    const std::vector<std::pair<const char*, std::function<void (BasaltProcessor&)>>> clearing {
        { "Catch", [] (BasaltProcessor& p) { p.link.requestCatch(); } },
        { "Release", [] (BasaltProcessor& p) { p.link.requestRelease(); } },
        { "import", [&] (BasaltProcessor& p) { p.link.importPreset (preset, "Imported"); } },
        { "switch off", [] (BasaltProcessor& p) { p.setReleaseOnLoad (false); } },
    };

    for (const auto& [what, clear] : clearing)
    {
        SCOPED_TRACE (what);
        // A fresh studio per action: two armed instances in one opening leave both at
        // askedTogether.
        Studio studio ({ Model::axeFxIII }, true);
        studio.open (Model::axeFxIII, 10, true);
        studio.open (Model::axeFxIII, 11, true);
        studio.close();
        ASSERT_TRUE (waitUntil ([&] { return studio.outcomeIs (0, Kind::askedTogether); }, 10s));

        // Another instance's actions and a later look change nothing of it.
        studio.instances[1]->setReleaseOnLoad (false);
        // A minute on the test's clock plus real time for the connection to look again; with
        // instance 1 switched off just before, none of this may change instance 0's outcome or its
        // count of 2 asking instances.
        studio.advance (60000);
        std::this_thread::sleep_for (300ms);
        EXPECT_TRUE (studio.outcomeIs (0, Kind::askedTogether));
        EXPECT_EQ (studio.instances[0]->link.getReleaseOnLoadOutcome().asked, 2);

        // The action on instance 0 resets its outcome to none at once, with no wait.
        clear (*studio.instances[0]);
        EXPECT_TRUE (studio.outcomeIs (0, Kind::none));
    }
}
} // namespace
