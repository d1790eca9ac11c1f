// Every change of what a save would write reaches the host as a change of the
// plug-in's own state, on the message thread: the framework marks the project as
// modified (VST3 setDirty, LV2 state:StateChanged) only for that flag.

#include "device/SyxFile.h"
#include "plugin/BasaltProcessor.h"
#include "plugin/PresetFiles.h"
#include "support/HostListener.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Model = SimulatedUnit::Model;

// Runs the message loop in 10 ms slices until the condition holds, returning true at once if it
// already does; pumping rather than sleeping is what lets work posted to the message thread run on
// this thread while the test waits.
bool pumpUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! condition())
    {
        // At the deadline the condition is asked once more, so one that came true during the last
        // slice still passes.
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

// Everything posted before this call has run once it returns true.
bool drainMessageQueue()
{
    // Held by shared pointer so the flag stays valid if the wait times out and the posted lambda
    // runs after this function has returned.
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return pumpUntil ([done] { return done->load(); });
}

// Bytes of what a save writes now; the tests compare them before and after each change.
juce::MemoryBlock save (BasaltProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A simulated FM9 with one output and one input port, a processor on those ports and a listener
// counting the host callbacks it receives.
struct Rig
{
    Rig() : unit (SimulatedUnit::create (Model::fm9))
    {
        unit->addOutput ("FM9 MIDI Out");
        unit->addInput ("FM9 MIDI In");
        processor = std::make_unique<BasaltProcessor> (unit->makePorts());
        processor->addListener (&listener);
    }

    // Unhooks the listener in the body, which runs before the members are destroyed; the listener,
    // declared after the processor, goes first.
    ~Rig() { processor->removeListener (&listener); }

    std::shared_ptr<SimulatedUnit> unit;
    std::unique_ptr<BasaltProcessor> processor;
    HostListener listener;
    juce::TemporaryFile folder { "state-change" };
};

TEST (StateChangeReport, EachChangeOfTheSavedStateIsReportedOnceOnTheMessageThread)
{
    Rig rig;
    rig.processor->prepareToPlay (48000.0, 512);
    // Counts are taken only once the link is connected and the unit is idle.
    ASSERT_TRUE (waitUntil ([&] { return rig.processor->link.isConnected(); }));
    ASSERT_TRUE (rig.unit->waitUntilIdle());
    ASSERT_TRUE (rig.folder.getFile().createDirectory());

    const auto syx = rig.folder.getFile().getChildFile ("From A File.syx");
    const auto bytes = SyxFile::write (SimulatedUnit::makePreset (Model::fm9, 4, "From A File"));
    ASSERT_TRUE (syx.replaceWithData (bytes.getData(), bytes.getSize()));

    struct Change
    {
        const char* description;
        std::function<void()> make;
        bool withNewName;
    };

    // withNewName marks the changes that load a named preset, the Catch and the import, and so
    // also report one program change; the release-on-load switch reports a state change only.
    const Change changes[] {
        { "a committed Catch",
          [&]
          {
              rig.unit->loadPreset (7, "Caught");
              // A Catch's serial changes when it finishes, so reading it first tells this Catch
              // apart from earlier ones.
              const auto before = rig.processor->link.getLastCatch().serial;
              rig.processor->link.requestCatch();
              ASSERT_TRUE (pumpUntil ([&] { return rig.processor->link.getLastCatch().serial != before; }));
              ASSERT_EQ (rig.processor->link.getLastCatch().outcome, DeviceLink::CatchOutcome::committed);
          },
          true },
        { "an import", [&] { ASSERT_EQ (PresetFiles::importFrom (rig.processor->link, syx), ""); }, true },
        { "release on load switched on", [&] { rig.processor->setReleaseOnLoad (true); }, false },
        { "release on load switched off", [&] { rig.processor->setReleaseOnLoad (false); }, false },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.description);
        // Baselines are taken per change, so for the import, with n state and m program changes
        // before, the checks expect n+1 and m+1.
        const auto savedBefore = save (*rig.processor);
        const auto statesBefore = rig.listener.stateChanges.load();
        const auto programsBefore = rig.listener.programChanges.load();

        change.make();
        // Reports are posted to the message thread, so the queue is drained before anything is
        // counted.
        ASSERT_TRUE (drainMessageQueue());

        EXPECT_NE (save (*rig.processor), savedBefore) << "the change is one a save writes";
        EXPECT_EQ (rig.listener.stateChanges.load(), statesBefore + 1);
        EXPECT_EQ (rig.listener.programChanges.load(), programsBefore + (change.withNewName ? 1 : 0));
    }

    EXPECT_EQ (rig.listener.offMessageThread.load(), 0);
}

TEST (StateChangeReport, WhatChangesNoSavedStateIsNotReported)
{
    Rig rig;
    rig.processor->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (waitUntil ([&] { return rig.processor->link.isConnected(); }));
    ASSERT_TRUE (rig.unit->waitUntilIdle());

    // The host's own restore, a switch set to what it already was, a Catch cut short
    // and a file that is not a preset.
    const auto state = save (*rig.processor);
    // Restoring the state just saved must report nothing.
    rig.processor->setStateInformation (state.getData(), (int) state.getSize());
    rig.processor->setReleaseOnLoad (false);

    rig.unit->setDropLastPresetMessage (true);
    rig.processor->link.requestCatch();
    // The serial is 1 because this is the first Catch in this rig; the dropped preset message
    // leaves it abandoned.
    ASSERT_TRUE (pumpUntil ([&] { return rig.processor->link.getLastCatch().serial == 1; }));
    EXPECT_EQ (rig.processor->link.getLastCatch().outcome, DeviceLink::CatchOutcome::abandoned);

    ASSERT_TRUE (rig.folder.getFile().createDirectory());
    const auto notAPreset = rig.folder.getFile().getChildFile ("Not A Preset.syx");
    ASSERT_TRUE (notAPreset.replaceWithText ("hello"));
    EXPECT_NE (PresetFiles::importFrom (rig.processor->link, notAPreset), "");

    ASSERT_TRUE (drainMessageQueue());
    EXPECT_EQ (rig.listener.stateChanges.load(), 0);
    // Equal bytes show that none of the four steps touched what a save writes.
    EXPECT_EQ (save (*rig.processor), state);
}
} // namespace
