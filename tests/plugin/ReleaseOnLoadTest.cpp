// A project saved with release-on-load gives its preset back to the unit when it
// is reopened: once the unit is connected, on the link's own thread, without a click.

#include "plugin/BasaltProcessor.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Model = SimulatedUnit::Model;

// A state as a project holds it: the given preset, with or without release on load.
juce::MemoryBlock savedState (const std::vector<juce::MidiMessage>& preset, const juce::String& name,
                              bool releaseOnLoad)
{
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
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

bool unitHolds (const SimulatedUnit& unit, const std::vector<juce::MidiMessage>& preset)
{
    return SimulatedUnit::bytesOfAll (unit.getPresetMessages()) == SimulatedUnit::bytesOfAll (preset);
}

const auto savedPreset = SimulatedUnit::makePreset (Model::axeFxIII, 30, "Saved Preset");

TEST (ReleaseOnLoad, TheFlagTravelsWithTheProjectAndIsOffWithoutIt)
{
    auto unit = SimulatedUnit::createAxeFxIIIHolding (1, "On The Unit");

    for (const bool flag : { true, false })
    {
        SCOPED_TRACE (flag);
        BasaltProcessor processor (unit->makePorts());
        restore (processor, savedState (savedPreset, "Saved Preset", flag));
        EXPECT_EQ (processor.releaseOnLoad.load(), flag);

        // A project saved without it, restored over one with it, turns it off.
        restore (processor, savedState (savedPreset, "Saved Preset", false));
        EXPECT_FALSE (processor.releaseOnLoad.load());
    }

    // Nothing was sent: none of these processors ever found the unit.
    EXPECT_TRUE (unit->getReceived().empty());
}

TEST (ReleaseOnLoad, ARestoreBeforeTheUnitIsFoundReleasesOnceItAnswers)
{
    auto unit = SimulatedUnit::createAxeFxIIIHolding (2, "On The Unit");
    BasaltProcessor processor (unit->makePorts());

    // Hosts restore before they prepare: the unit is not even searched for yet.
    restore (processor, savedState (savedPreset, "Saved Preset", true));
    EXPECT_TRUE (unit->getReceived().empty()) << "the restore itself sends nothing";

    processor.prepareToPlay (48000.0, 512);

    ASSERT_TRUE (waitUntil ([&] { return processor.link.getLastRelease().serial == 1; }, 20s));
    EXPECT_TRUE (processor.link.getLastRelease().isComplete());
    ASSERT_TRUE (unit->waitUntilIdle());
    EXPECT_TRUE (unitHolds (*unit, savedPreset));
    EXPECT_EQ (unit->getPresetName(), "Saved Preset");
}

TEST (ReleaseOnLoad, ARestoreWhileConnectedReleasesAtOnceAndTheLatestRestoreWins)
{
    const auto first = SimulatedUnit::makePreset (Model::axeFxIII, 31, "First");
    const auto firstState = savedState (first, "First", true);
    const auto savedWithRelease = savedState (savedPreset, "Saved Preset", true);
    const auto savedWithoutRelease = savedState (savedPreset, "Saved Preset", false);

    // The unit is there but has not answered yet, so the wish waits.
    auto unit = SimulatedUnit::createAxeFxIIIHolding (3, "On The Unit");
    unit->setSilent (true);
    BasaltProcessor processor (unit->makePorts());
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (processor.link.initMidiThread.waitForThreadToExit (5000));
    ASSERT_FALSE (processor.link.isConnected());

    // Two restores before the unit answers: only the second is released.
    restore (processor, firstState);
    restore (processor, savedWithRelease);
    unit->setSilent (false);
    unit->sendFromUnit (
        SimulatedUnit::makeNameReply (Model::axeFxIII, 3, SimulatedUnit::makeNameField ("On The Unit")));

    ASSERT_TRUE (waitUntil ([&] { return processor.link.getLastRelease().serial == 1; }, 20s));
    ASSERT_TRUE (unit->waitUntilIdle());
    EXPECT_TRUE (unitHolds (*unit, savedPreset));
    EXPECT_EQ (processor.link.getLastRelease().total, 18);

    // Connected now: a further restore releases at once; one without the flag does not.
    unit->loadPreset (4, "Moved On");
    restore (processor, firstState);
    ASSERT_TRUE (waitUntil ([&] { return processor.link.getLastRelease().serial == 2; }, 20s));
    ASSERT_TRUE (unit->waitUntilIdle());
    EXPECT_TRUE (unitHolds (*unit, first));

    unit->clearRecords();
    restore (processor, savedWithoutRelease);
    std::this_thread::sleep_for (300ms);
    EXPECT_EQ (processor.link.getLastRelease().serial, 2);
    EXPECT_TRUE (unit->getReceived().empty());
}
} // namespace
