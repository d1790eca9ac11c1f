// A project saved with release-on-load gives its preset back to the unit when it
// is reopened: once the unit is connected, without a click, and only when no other
// instance in the process asked for the same unit.

#include "device/SysEx.h"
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

TEST (ReleaseOnLoad, OnlyTheRestoresThatOpenTheProjectAskAndTheLatestOfThemWins)
{
    const auto first = SimulatedUnit::makePreset (Model::axeFxIII, 31, "First");
    const auto firstState = savedState (first, "First", true);
    const auto savedWithRelease = savedState (savedPreset, "Saved Preset", true);

    // The unit is there but has not answered yet, so the wish waits.
    auto unit = SimulatedUnit::createAxeFxIIIHolding (3, "On The Unit");
    unit->setSilent (true);
    BasaltProcessor processor (unit->makePorts());
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (waitUntil ([&] { return processor.link.getConnection().hasSearched(); }, 5s));
    ASSERT_FALSE (processor.link.isConnected());

    // A host that restores twice while opening: only the second is released.
    restore (processor, firstState);
    restore (processor, savedWithRelease);
    unit->setSilent (false);
    unit->sendFromUnit (
        SimulatedUnit::makeNameReply (Model::axeFxIII, 3, SimulatedUnit::makeNameField ("On The Unit")));

    ASSERT_TRUE (waitUntil ([&] { return processor.link.getLastRelease().serial == 1; }, 20s));
    ASSERT_TRUE (unit->waitUntilIdle());
    EXPECT_TRUE (unitHolds (*unit, savedPreset));
    EXPECT_EQ (processor.link.getLastRelease().total, 18);

    // Later restores (an undo, a preset browser, A/B) never send, whatever they hold.
    unit->loadPreset (4, "Edited On The Unit");
    unit->clearRecords();
    restore (processor, firstState);
    std::this_thread::sleep_for (std::chrono::milliseconds (UnitConnection::releaseOnLoadQuietMs * 2));
    EXPECT_EQ (processor.link.getLastRelease().serial, 1);
    EXPECT_TRUE (unit->getReceived().empty());
    EXPECT_EQ (unit->getPresetName(), "Edited On The Unit");
}

// Several instances of one project on one connection, as a host holds them.
struct Project
{
    explicit Project (int instances) : unit (SimulatedUnit::createAxeFxIIIHolding (5, "On The Unit"))
    {
        connection = std::make_shared<UnitConnection> (unit->makePorts());

        for (int i = 0; i < instances; ++i)
            processors.push_back (std::make_unique<BasaltProcessor> (connection));
    }

    std::shared_ptr<SimulatedUnit> unit;
    std::shared_ptr<UnitConnection> connection;
    std::vector<std::unique_ptr<BasaltProcessor>> processors;
};

TEST (ReleaseOnLoad, OfSeveralInstancesOneAskingReleasesOnceAndTwoAskingSendNothing)
{
    struct Case
    {
        const char* description;
        std::vector<bool> asking;
    };

    for (const auto& c :
         { Case { "one of three asks", { false, true, false } }, Case { "two of three ask", { true, false, true } },
           Case { "all three ask", { true, true, true } } })
    {
        SCOPED_TRACE (c.description);
        Project project ((int) c.asking.size());
        std::vector<std::vector<juce::MidiMessage>> presets;
        int askingCount = 0;

        for (size_t i = 0; i < c.asking.size(); ++i)
        {
            const auto name = "Track " + juce::String ((int) i + 1);
            presets.push_back (SimulatedUnit::makePreset (Model::axeFxIII, 40 + (int) i, name));
            restore (*project.processors[i], savedState (presets.back(), name, c.asking[i]));
            askingCount += c.asking[i] ? 1 : 0;
        }

        for (auto& p : project.processors)
            p->prepareToPlay (48000.0, 512);

        // Settled once the unit has answered and the opening restores have been quiet a while.
        ASSERT_TRUE (waitUntil ([&] { return ! project.connection->takesReleaseOnLoadWishes(); }, 10s));
        std::this_thread::sleep_for (500ms);
        ASSERT_TRUE (project.unit->waitUntilIdle());

        int sent = 0;

        for (const auto& r : project.unit->getReceived())
            sent += SysEx::isPresetMessage (r.message) ? 1 : 0;

        if (askingCount == 1)
        {
            const auto index =
                (size_t) std::distance (c.asking.begin(), std::find (c.asking.begin(), c.asking.end(), true));
            ASSERT_TRUE (waitUntil ([&] { return project.processors[index]->link.getLastRelease().serial == 1; }));
            EXPECT_TRUE (project.processors[index]->link.getLastRelease().isComplete());
            EXPECT_TRUE (unitHolds (*project.unit, presets[index]));
            EXPECT_EQ (sent, 18) << "one preset, once";
        }
        else
        {
            EXPECT_EQ (sent, 0);
            EXPECT_EQ (project.unit->getPresetName(), "On The Unit");
        }

        for (size_t i = 0; i < c.asking.size(); ++i)
        {
            const auto report = project.processors[i]->link.getLastRelease();

            if (c.asking[i] && askingCount > 1)
            {
                EXPECT_EQ (report.serial, 1);
                EXPECT_FALSE (report.ran);
                EXPECT_EQ (report.askedTogether, askingCount);
            }
            else if (! c.asking[i])
            {
                EXPECT_EQ (report.serial, 0) << "instance " << i << " did not ask";
            }
        }
    }
}

TEST (ReleaseOnLoad, AnInstanceAddedOnceTheProjectIsOpenNeverReleases)
{
    // A duplicated track: a new instance whose first restore is a copy of an asking state.
    Project project (1);
    restore (*project.processors[0], savedState (savedPreset, "Saved Preset", true));
    project.processors[0]->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (waitUntil ([&] { return project.processors[0]->link.getLastRelease().serial == 1; }, 10s));
    ASSERT_TRUE (project.unit->waitUntilIdle());

    project.unit->loadPreset (6, "Edited Since");
    project.unit->clearRecords();

    juce::MemoryBlock copy;
    project.processors[0]->getStateInformation (copy);
    project.processors.push_back (std::make_unique<BasaltProcessor> (project.connection));
    restore (*project.processors[1], copy);
    project.processors[1]->prepareToPlay (48000.0, 512);

    std::this_thread::sleep_for (std::chrono::milliseconds (UnitConnection::releaseOnLoadQuietMs * 2));
    EXPECT_TRUE (project.unit->getReceived().empty());
    EXPECT_EQ (project.processors[1]->link.getLastRelease().serial, 0);
    EXPECT_TRUE (project.processors[1]->releaseOnLoad.load()) << "the saved wish itself is kept";
}
} // namespace
