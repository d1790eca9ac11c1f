// An Undo that comes between a Catch's commit and the Catch's letting go of a kept
// unreadable block brings that block back whole: the next save writes it as it came.

#include "plugin/BasaltProcessor.h"
#include "support/SimulatedUnit.h"
#include "support/StateBlock.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Model = SimulatedUnit::Model;

TEST (UndoHandOver, AnUndoBetweenACatchsCommitAndItsHandOverKeepsTheUnreadableBlock)
{
    auto unit = SimulatedUnit::create (Model::axeFxIII);
    unit->addOutput ("Axe-Fx III MIDI Out");
    unit->addInput ("Axe-Fx III MIDI In");
    unit->loadPreset (41, "Caught");
    BasaltProcessor processor (unit->makePorts());
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (waitUntil ([&] { return processor.link.isConnected(); }));

    const auto unreadable = stateBlockFromText ("<Parameters><PresetMsg0 theProperty='[240, 1, 247]'/>");
    processor.setStateInformation (unreadable.getData(), (int) unreadable.getSize());
    ASSERT_TRUE (processor.keepsUnreadableState());

    // The Catch's thread is held between its commit and the hand-over that follows it.
    std::atomic<bool> committed { false }, undone { false }, handedOver { false };
    const auto handOver = processor.link.onPresetCommitted;
    processor.link.onPresetCommitted = [&] (const juce::String& name, DeviceLink::PresetChange change)
    {
        committed = true;
        waitUntil ([&] { return undone.load(); });
        handOver (name, change);
        handedOver = true;
    };

    processor.link.requestCatch();
    ASSERT_TRUE (waitUntil ([&] { return committed.load(); }));

    // The message thread (this one) undoes the Catch right then.
    EXPECT_TRUE (processor.undoLastPresetChange());
    undone = true;
    ASSERT_TRUE (waitUntil ([&] { return handedOver.load(); }));
    ASSERT_TRUE (waitUntil ([&] { return unit->waitUntilIdle(); }));

    EXPECT_TRUE (processor.keepsUnreadableState());
    EXPECT_TRUE (processor.link.getPreset().messages.empty());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_TRUE (saved == unreadable) << "the save wrote " << saved.getSize() << " bytes";
}
} // namespace
