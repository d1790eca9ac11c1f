// What release on load did shows in the name display of a panel opened afterwards
// (panels are usually closed while a project opens), until the instance's next
// Catch, Release, import or switch change.

#include "EditorTestSupport.h"
#include "editor/TransferNotices.h"

#include <gtest/gtest.h>

namespace
{
using namespace EditorTestSupport;
using namespace std::chrono_literals;
using Model = SimulatedUnit::Model;
using Kind = ReleaseOnLoad::Outcome::Kind;

juce::MemoryBlock armedState (int number)
{
    auto unit = SimulatedUnit::createAxeFxIIIHolding (1, "Unused");
    BasaltProcessor processor (unit->makePorts());
    processor.link.restorePreset (SimulatedUnit::makePreset (Model::axeFxIII, number, "Track " + juce::String (number)),
                                  "Track " + juce::String (number), false);
    processor.releaseOnLoad = true;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

TEST (ReleaseOnLoadPanel, APanelOpenedAfterTheProjectOpenedShowsWhatHappened)
{
    struct Case
    {
        const char* description;
        int armed;
        Kind outcome;
        juce::String shown;
        bool lasting; // stays in the display, rather than for a notice's few seconds
    };

    const Case cases[] {
        { "two asked", 2, Kind::askedTogether, "Release on load: 2 Snapwells asked for the Axe-Fx III; none sent.",
          true },
        { "one asked", 1, Kind::released, "Released on load to the Axe-Fx III.", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto unit = SimulatedUnit::createAxeFxIIIHolding (1, "On The Unit");
        auto connection = std::make_shared<UnitConnection> (unit->makePorts());
        std::atomic<juce::uint32> now { 1000 };
        connection->getReleaseOnLoad().useClock ([&] { return now.load(); });

        std::vector<std::unique_ptr<BasaltProcessor>> processors;

        for (int i = 0; i < c.armed; ++i)
        {
            processors.push_back (std::make_unique<BasaltProcessor> (connection));
            const auto state = armedState (10 + i);
            processors.back()->setStateInformation (state.getData(), (int) state.getSize());
            processors.back()->prepareToPlay (48000.0, 512);
        }

        auto& processor = *processors.front();
        now += ReleaseOnLoad::quietMs;
        ASSERT_TRUE (waitUntil ([&] { return processor.link.getReleaseOnLoadOutcome().kind == c.outcome; }, 10s));
        ASSERT_TRUE (waitUntil ([&] { return processor.link.getLastRelease().serial == (c.armed == 1 ? 1 : 0); }, 10s));
        ASSERT_TRUE (waitUntil ([&] { return ! processor.link.isReleasing(); }, 10s));
        ASSERT_TRUE (unit->waitUntilIdle());

        // Opened afterwards, and once more after that.
        for (int opening = 0; opening < 2; ++opening)
        {
            ShownPanel panel (processor);
            auto& e = panel.editor;
            e.timerCallback();
            EXPECT_EQ (e.nameLabel.getText(), c.shown);
            EXPECT_EQ (e.nameLabel.findColour (juce::Label::backgroundColourId), juce::Colours::black);

            for (int i = 0; i < 2 * TransferNotices::ticksShown; ++i)
                e.timerCallback();

            EXPECT_EQ (e.nameLabel.getText(), c.lasting ? c.shown : juce::String ("Track 10"));
        }

        // The instance's own switch change ends it.
        processor.setReleaseOnLoad (false);

        {
            // Closed before its processor, as a host closes them.
            ShownPanel panel (processor);
            panel.editor.timerCallback();
            EXPECT_EQ (panel.editor.nameLabel.getText(), "Track 10");
        }

        processors.clear();
    }
}
} // namespace
