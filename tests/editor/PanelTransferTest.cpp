// Catch and Release from the panel's switches, with the panel's own timer running:
// what the name display, the bars and the release-on-load switch do.

#include "EditorTestSupport.h"
#include "editor/PanelLayout.h"
#include "editor/ProgressBarStep.h"
#include "editor/TransferNotices.h"

#include <gtest/gtest.h>

namespace
{
using namespace EditorTestSupport;
using Model = SimulatedUnit::Model;

// Drives the editor's Catch and Release switches against a simulated unit and checks what the
// panel shows. The message loop is pumped so the editor's own timer runs, as it would in a host.
// Panel wraps ShownPanel, and its pumpUntil samples both progress bars on every poll and ORs their
// visibility into two sticky flags. That way a bar that appears and hides between two checks is
// still seen. The tests cover a good catch then release, both switches pending in one tick,
// failure notices that expire after TransferNotices::ticksShown ticks, a release cut short by
// unplugging, and the release-on-load switch carried into a new panel.
struct Panel : ShownPanel
{
    using ShownPanel::ShownPanel;

    // Pumps the message loop (the panel's timer among it), noting what the bars did.
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        return EditorTestSupport::pumpUntil (
            [&]
            {
                // Sampled before the condition on every poll rather than once at the end. A bar
                // that shows and hides between two polls of the caller's condition would otherwise
                // go unnoticed.
                catchBarSeen |= editor.catchProgressBar.isVisible();
                releaseBarSeen |= editor.releaseProgressBar.isVisible();
                return condition();
            },
            timeoutMs);
    }

    // Sticky: once set they stay true for the life of this Panel, and a new Panel starts with both
    // false.
    bool catchBarSeen = false, releaseBarSeen = false;
};

TEST (PanelTransfers, CatchThenReleaseFromTheSwitches)
{
    ConnectedProcessor connected ("Before The Click");
    ASSERT_TRUE (connected.connected);
    auto& link = connected.processor->link;
    link.restorePreset ({}, juce::String(), false); // a new project: the bar starts empty
    Panel panel (*connected.processor);
    auto& e = panel.editor;

    // Catch: the name shows, the bar climbs, reaches its end, and hides.
    connected.unit->loadPreset (21, "Caught By Click");
    e.catchButton.triggerClick();
    // The name label changing is the first sign the catch landed, but the transfer may still be
    // finishing, hence the second wait below.
    ASSERT_TRUE (panel.pumpUntil ([&] { return e.nameLabel.getText() == "Caught By Click"; }));
    // Both must hold at once. "Bar hidden" alone is also true before the bar first appears, so the
    // catch record's serial pins the wait to this click's catch having ended.
    ASSERT_TRUE (panel.pumpUntil ([&] { return ! e.catchProgressBar.isVisible() && link.getLastCatch().serial == 2; }));
    EXPECT_TRUE (panel.catchBarSeen);
    // The bar is left at its full value, not reset, when it hides after a complete catch.
    EXPECT_NEAR (e.catchProgressBar.getValue(), 1.0, 1e-6);

    // Release: the bar climbs while the release runs, then hides; the unit takes it back.
    const auto caught = link.getPreset().messages;
    // The unit moves to a different preset, so a good release shows up as its messages turning
    // back into the caught ones.
    connected.unit->loadPreset (22, "Somewhere Else");
    // Slowing each reply stretches the release over many polls, giving the bar time to be seen.
    connected.unit->setReplyDelay (std::chrono::milliseconds (30));
    e.releaseButton.triggerClick();

    // Waiting first for the start matters: waiting only for "not releasing" could succeed before
    // the release has begun.
    ASSERT_TRUE (panel.pumpUntil ([&] { return link.isReleasing(); }));
    ASSERT_TRUE (panel.pumpUntil ([&] { return ! link.isReleasing(); }));
    EXPECT_TRUE (panel.releaseBarSeen) << "the bar climbed while the release ran";
    ASSERT_TRUE (panel.pumpUntil ([&] { return ! e.releaseProgressBar.isVisible(); }));
    // The unit must finish handling what it was sent before its stored messages are compared.
    ASSERT_TRUE (connected.unit->waitUntilIdle());
    EXPECT_EQ (SimulatedUnit::bytesOfAll (connected.unit->getPresetMessages()), SimulatedUnit::bytesOfAll (caught));
    EXPECT_EQ (e.nameLabel.getText(), "Caught By Click") << "a release that went well says nothing";
}

TEST (PanelTransfers, BothSwitchesInOneTickCatchFirst)
{
    ConnectedProcessor connected ("Unit Preset");
    ASSERT_TRUE (connected.connected);
    Panel panel (*connected.processor);
    auto& e = panel.editor;
    // Clears the unit's log, so received[0] is the first message this tick sends.
    connected.unit->clearRecords();

    e.releasePending = true;
    e.catchPending = true;
    // Both flags are set by hand and serviced by one direct tick, with no pumping in between, so a
    // single callback has to choose an order.
    e.timerCallback();

    // Release serial 1 means the release that followed the catch has ended.
    ASSERT_TRUE (panel.pumpUntil ([&] { return connected.processor->link.getLastRelease().serial == 1; }));
    const auto received = connected.unit->getReceived();
    ASSERT_GE (received.size(), 3u);
    // Only byte 5 of each message is compared to tell the two requests apart, catch first.
    EXPECT_EQ (received[0].message.getRawData()[5], 0x0D);
    EXPECT_EQ (received[1].message.getRawData()[5], 0x03);

    // The release that followed sent the preset just caught.
    EXPECT_EQ (received.size(), 2u + connected.unit->getPresetMessages().size());
}

TEST (PanelTransfers, WhatWentWrongIsSaidForAWhileThenTheNameReturns)
{
    // One failure scenario. breakIt injects the fault after the panel is up, release picks which
    // switch to click, and expected is the exact notice text.
    struct NoticeCase
    {
        const char* description;
        std::function<void (ConnectedProcessor&)> breakIt;
        bool release;
        juce::String expected;
    };

    // Copied, not erased: the framework's MidiMessage move assignment drops the heap
    // block of the message it overwrites.
    const auto fullPreset = SimulatedUnit::makePreset (Model::axeFxIII, 5, "Short");
    // Only the first and last messages are kept, giving the two-message stored preset named in the
    // last case's notice.
    const std::vector<juce::MidiMessage> shortPreset { fullPreset.front(), fullPreset.back() };

    const NoticeCase cases[] {
        { "a catch without its last message", [] (ConnectedProcessor& c) { c.unit->setDropLastPresetMessage (true); },
          false, "Incomplete Catch: the unit stopped after 17 of 18 messages. Previous preset kept." },
        { "a catch that loses a chunk every time",
          [] (ConnectedProcessor& c) { c.unit->setDumpFault (SimulatedUnit::DumpFault::drop, 3); }, false,
          "Incomplete Catch: 17 of 18 messages. Previous preset kept." },
        { "a catch that damages a chunk every time",
          [] (ConnectedProcessor& c) { c.unit->setDumpFault (SimulatedUnit::DumpFault::damage, 3); }, false,
          "Incomplete Catch: message 4 of 18 damaged. Previous preset kept." },
        { "a release one message of which goes unacknowledged",
          [&] (ConnectedProcessor& c)
          {
              // A full preset is stored first, so the release has all its messages to send and
              // only the acknowledgement fails.
              c.processor->link.restorePreset (fullPreset, juce::String ("Unit Preset"), false);
              // Every message but index 5 is acknowledged, so 17 of the 18 are confirmed.
              c.unit->setAcknowledgement ([] (int i) { return i != 5; });
          },
          true, "Release: unit confirmed only 17 of 18 messages." },
        { "a stored preset cut short is not released",
          [&] (ConnectedProcessor& c) { c.processor->link.restorePreset (shortPreset, juce::String ("Unit Preset"), false); },
          true, "Not released: the preset is incomplete (2 of 18 messages)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ConnectedProcessor connected ("Unit Preset");
        ASSERT_TRUE (connected.connected);
        Panel panel (*connected.processor);
        auto& e = panel.editor;
        // Faults are injected after the panel is built, so only the click's transfer meets them.
        c.breakIt (connected);

        (c.release ? e.releaseButton : e.catchButton).triggerClick();

        ASSERT_TRUE (panel.pumpUntil ([&] { return e.nameLabel.getText() == c.expected; }));
        // While a notice is up, the label switches to lime text on black, and its description
        // carries the same text.
        EXPECT_EQ (e.nameLabel.findColour (juce::Label::textColourId), juce::Colours::limegreen);
        EXPECT_EQ (e.nameLabel.findColour (juce::Label::backgroundColourId), juce::Colours::black);
        EXPECT_EQ (e.nameLabel.getDescription(), c.expected);

        // The notice goes after its few seconds; the name and its style come back.
        for (int tick = 0; tick <= TransferNotices::ticksShown; ++tick)
            e.timerCallback();

        // Every case ends on the name from before the failure, since a failed catch keeps the
        // previous preset and a failed release does not rename it.
        EXPECT_EQ (e.nameLabel.getText(), "Unit Preset");
        EXPECT_EQ (e.nameLabel.findColour (juce::Label::textColourId), juce::Colours::black);
        EXPECT_NE (e.nameLabel.getDescription(), c.expected);
    }
}

TEST (PanelTransfers, AReleaseCutShortByAVanishingUnitTakesItsBarDown)
{
    ConnectedProcessor connected ("Unit Preset");
    ASSERT_TRUE (connected.connected);
    auto& link = connected.processor->link;
    Panel panel (*connected.processor);
    auto& e = panel.editor;

    // A 40 ms reply delay keeps the release running long enough to unplug the unit partway
    // through.
    connected.unit->setReplyDelay (std::chrono::milliseconds (40));
    // Cleared so that the count of four below counts only messages from this release.
    connected.unit->clearRecords();
    e.releaseButton.triggerClick();

    // Unplugged a few messages in: the open panel's port watch lets the unit go.
    ASSERT_TRUE (panel.pumpUntil ([&] { return connected.unit->getReceived().size() >= 4; }));
    connected.unit->setPluggedIn (false);
    ASSERT_TRUE (panel.pumpUntil ([&] { return link.getLastRelease().serial == 1; }));
    // The release record marks that it ended because the unit went away, not because of a reply.
    ASSERT_TRUE (link.getLastRelease().unitGone);
    EXPECT_LT (link.releaseProgress.load(), 1.0f);
    EXPECT_TRUE (panel.releaseBarSeen);

    // Over, short of its end: the bar goes rather than stay up at the share reached.
    EXPECT_TRUE (panel.pumpUntil ([&] { return ! e.releaseProgressBar.isVisible(); }, 3000))
        << "still shown at " << e.releaseProgressBar.getValue();
    EXPECT_LT (e.releaseProgressBar.getValue(), (double) ProgressBarStep::lowThreshold);

    // Further ticks must not bring the bar back at the share it had reached.
    for (int tick = 0; tick < 20; ++tick)
        e.timerCallback();

    EXPECT_FALSE (e.releaseProgressBar.isVisible());
}

TEST (PanelTransfers, TheReleaseOnLoadSwitchSetsTheFlagAndANewPanelShowsIt)
{
    // No unit is needed: the flag lives on the processor, which outlives both panels.
    auto processor = makeDisconnectedProcessor();

    {
        Panel panel (*processor);
        EXPECT_FALSE (panel.editor.releaseOnLoadButton.getToggleState());
        EXPECT_EQ (panel.editor.releaseOnLoadButton.getBounds(), PanelLayout::releaseOnLoadButton.toRectangle());
        EXPECT_TRUE (panel.editor.releaseOnLoadButton.getClickingTogglesState());
        EXPECT_FALSE (panel.editor.releaseOnLoadButton.getWantsKeyboardFocus());
        EXPECT_TRUE (panel.editor.releaseOnLoadButton.getTooltip().isNotEmpty());

        panel.editor.releaseOnLoadButton.triggerClick();
        // The free pumpUntil is used, since bar sampling is not needed here; it waits until the
        // click has reached the processor's flag.
        ASSERT_TRUE (pumpUntil ([&] { return processor->releaseOnLoad.load(); }));
    }

    Panel reopened (*processor);
    // The reopened switch shows the flag without any click.
    EXPECT_TRUE (reopened.editor.releaseOnLoadButton.getToggleState());

    reopened.editor.releaseOnLoadButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! processor->releaseOnLoad.load(); }));
}
} // namespace
