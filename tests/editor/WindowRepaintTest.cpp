// The panel in a real window keeps painting what changes after the window was first
// shown. JUCE 7.0.5 gives a window's repaints to the system only at a vertical blank
// of its display, which some systems never report (Wine 8: IDXGIOutput::WaitForVBlank
// is a stub there); such a window would keep the picture it drew when it was shown.

#include "EditorTestSupport.h"
#include "WindowTestSupport.h"
#include "editor/PanelLayout.h"
#include "editor/WrappedRasterAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace EditorTestSupport;

/** Counts the times the window paints the area under it. */
struct PaintProbe final : juce::Component
{
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

/** A host's window around the editor: opaque, as the VST3 wrapper's content and the
    Standalone app's window are. */
struct HostWindow final : juce::Component
{
    explicit HostWindow (juce::Component& editor)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

class WindowRepaint : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! WindowTestSupport::haveDisplay())
            GTEST_SKIP() << "DISPLAY is not set: real windows need an X server (the test command runs under xvfb-run)";

#if ! JUCE_WINDOWS
        // Only X11 windows of the framework's own need them (Wine's windows do not).
        WindowTestSupport::createWindowManagerAtoms();
#endif
    }

    ScopedHome home;
};

struct Change
{
    const char* what;
    PanelLayout::Bounds area;
    std::function<void (BasaltProcessor&, BasaltEditor&)> make;
    std::function<bool (const BasaltEditor&)> madeOnThePanel;
};

TEST_F (WindowRepaint, ChangesAfterTheWindowIsShownArePainted)
{
    auto processor = makeDisconnectedProcessor();
    WrappedRasterAudioProcessorEditor editor (*processor);
    auto& panel = editor.wrappedEditor;

    const Change changes[] {
        { "a notice in the display", PanelLayout::nameLabel,
          [] (BasaltProcessor&, BasaltEditor& p) { p.showNotice ("Painted notice"); },
          [] (const BasaltEditor& p) { return p.nameLabel.getText() == "Painted notice"; } },
        { "release on load, set from the host's side", PanelLayout::releaseOnLoadButton,
          [] (BasaltProcessor& p, BasaltEditor&) { p.setReleaseOnLoad (true); },
          [] (const BasaltEditor& p) { return p.releaseOnLoadButton.getToggleState(); } },
    };

    // Declared after the editor: each leaves the panel before the panel goes.
    std::vector<std::unique_ptr<PaintProbe>> probes;

    for (const auto& change : changes)
    {
        probes.push_back (std::make_unique<PaintProbe>());
        panel.addAndMakeVisible (*probes.back());
        probes.back()->setBounds (change.area.toRectangle());
    }

    HostWindow window (editor);
    window.setTopLeftPosition (40, 40);
    window.addToDesktop (0);
    window.setVisible (true);

    // The window's first picture, with the warning the first ticks set; then quiet.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            return panel.nameLabel.getText() == BasaltEditor::noConnectionText
                   && std::all_of (probes.begin(), probes.end(), [] (const auto& p) { return p->paints > 0; });
        },
        5000));
    pumpFor (500);

    // An idle panel paints nothing, so each paint below is its change's.
    for (auto& probe : probes)
        probe->paints = 0;

    pumpFor (300);

    for (auto& probe : probes)
        EXPECT_EQ (probe->paints, 0);

    for (size_t i = 0; i < std::size (changes); ++i)
    {
        SCOPED_TRACE (changes[i].what);
        auto& probe = *probes[i];

        // The previous change's paint may have taken in this area too.
        probe.paints = 0;
        changes[i].make (*processor, panel);

        // The panel's next tick makes the change; its repaint reaches the window soon after.
        // Both are waited for: a slow machine can paint the area once more before the tick.
        EXPECT_TRUE (pumpUntil ([&] { return changes[i].madeOnThePanel (panel) && probe.paints > 0; }, 2000));

        // The change did happen on the panel, so a missing paint was the window's.
        EXPECT_TRUE (changes[i].madeOnThePanel (panel));
    }

    window.removeFromDesktop();
}
} // namespace
