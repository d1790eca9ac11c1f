// The whole road a person takes, in a real window on the test command's display:
// clicks on the switches made from outside the window, screenshots read off the
// screen, the clipboard read as another program reads it (see WindowTestSupport),
// and a simulated unit behind the port layer answering as a real one does, or
// failing as real ones fail. Screenshots of each step are kept in
// <build>/screenshots as e2e-*.png.

#include "EditorTestSupport.h"
#include "WindowTestSupport.h"
#include "editor/PanelLayout.h"
#include "editor/ProgressBarStep.h"
#include "editor/WrappedRasterAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using namespace EditorTestSupport;
using namespace WindowTestSupport;
using Model = SimulatedUnit::Model;
using Bytes = SimulatedUnit::Bytes;

/** The preset messages (functions 0x77, 0x78, 0x79) the unit was sent, in order. */
std::vector<Bytes> presetMessagesReceived (const SimulatedUnit& unit)
{
    std::vector<Bytes> sent;

    for (const auto& r : unit.getReceived())
    {
        const auto bytes = SimulatedUnit::bytesOf (r.message);

        if (bytes.size() > 6 && bytes[5] >= 0x77 && bytes[5] <= 0x79)
            sent.push_back (bytes);
    }

    return sent;
}

//==============================================================================
// Pixels.

struct Pixels
{
    int limegreen = 0, black = 0, darkText = 0, total = 0;
};

Pixels countPixels (const juce::Image& shot, juce::Rectangle<int> area)
{
    Pixels counts;
    const auto clipped = area.getIntersection (shot.getBounds());
    const juce::Image::BitmapData pixels (shot, juce::Image::BitmapData::readOnly);

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
            ++counts.total;
            counts.limegreen += (g > 120 && g - r > 70 && g - b > 70) ? 1 : 0;
            counts.black += (r < 8 && g < 8 && b < 8) ? 1 : 0;
            counts.darkText += (r + g + b < 120) ? 1 : 0;
        }

    return counts;
}

//==============================================================================
/** The editor in a top-level window of its own, as a host shows it. */
struct Window
{
    explicit Window (BasaltProcessor& processor) : editor (processor)
    {
        editor.setTopLeftPosition (40, 40);
        editor.addToDesktop (0);
        editor.setVisible (true);
        pumpFor (500); // mapped, painted, and a few ticks
    }

    ~Window() { editor.removeFromDesktop(); }

    BasaltEditor& panel() { return editor.wrappedEditor; }

    float scale() const { return (float) editor.getWidth() / (float) PanelLayout::width; }

    juce::Rectangle<int> onScreen (PanelLayout::Bounds b) const
    {
        return (b.toRectangle().toFloat() * scale()).toNearestInt();
    }

    /** A left click where a person would put the pointer: the middle of the control. */
    void click (PanelLayout::Bounds control)
    {
        const auto p = (control.toRectangle().getCentre().toFloat() * scale()).toInt();
        clickInWindow (editor, p);
    }

    /** Screen pixels of the window, as the screen shows them, kept under the given name. */
    juce::Image screenshot (const juce::String& name)
    {
        pumpFor (150); // whatever was repainted reaches the screen
        const auto folder = juce::File (SNAPWELL_SCREENSHOT_DIR);
        folder.createDirectory();
        const auto image = photographWindow (editor, folder.getChildFile (name + ".png"));
        return image.isValid() ? image.convertedToFormat (juce::Image::ARGB)
                               : juce::Image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    }

    /** Limegreen bar pixels in the bars' slot. */
    int barPixels (const juce::Image& shot) const
    {
        return countPixels (shot, onScreen (PanelLayout::progressBar)).limegreen;
    }

    /** The name display's text area (below the title plate that overlaps its top). */
    Pixels namePixels (const juce::Image& shot) const
    {
        return countPixels (
            shot,
            onScreen (PanelLayout::nameLabel).withTrimmedTop ((int) ((float) PanelLayout::nameTextTop * scale())));
    }

    /** What another program pastes, read while this process serves the clipboard. */
    juce::String paste() { return pasteFromClipboard (editor); }

    WrappedRasterAudioProcessorEditor editor;
};

/** One sample of a bar per pump: its value and whether it shows. */
struct BarSample
{
    double value;
    bool visible, transferRunning;
};

/** A bar set to 1.0 holds the multiple of its 0.01f interval nearest to it, a hair below. */
bool atEnd (double barValue)
{
    return barValue > 0.9999;
}

void expectClimbsThenHides (const std::vector<BarSample>& samples, const char* which)
{
    SCOPED_TRACE (which);
    ASSERT_FALSE (samples.empty());

    // Up in steps, through several visible values. A step may overshoot the share
    // done; the next tick then sets the bar back to the share, never by more than a step.
    std::set<double> shownOnTheWay;
    double highest = 0.0;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        EXPECT_GE (samples[i].value, highest - (double) ProgressBarStep::step - 1.0e-6) << "sample " << i;
        highest = std::max (highest, samples[i].value);

        if (samples[i].visible && samples[i].value > ProgressBarStep::lowThreshold
            && samples[i].value < ProgressBarStep::highThreshold)
            shownOnTheWay.insert (samples[i].value);
    }

    EXPECT_GE (shownOnTheWay.size(), 3u) << "the bar climbs in steps";

    // Reaches its end, shows it for a while, then hides.
    const auto full =
        std::find_if (samples.begin(), samples.end(), [] (const BarSample& s) { return atEnd (s.value) && s.visible; });
    EXPECT_NE (full, samples.end()) << "the bar is seen full";
    EXPECT_TRUE (atEnd (samples.back().value)) << samples.back().value;
    EXPECT_FALSE (samples.back().visible);
}

/** A unit on its USB ports and a processor that has found it, as a host starts it:
    the state (if any) is restored before the first prepareToPlay. */
struct Rig
{
    explicit Rig (std::shared_ptr<SimulatedUnit> unitToUse, const juce::MemoryBlock* state = nullptr)
        : unit (std::move (unitToUse)), processor (std::make_unique<BasaltProcessor> (unit->makePorts()))
    {
        if (state != nullptr)
            processor->setStateInformation (state->getData(), (int) state->getSize());

        processor->prepareToPlay (48000.0, 512);
    }

    bool waitForConnection()
    {
        return pumpUntil ([this] { return processor->link.isConnected(); }, 10000) && unit->waitUntilIdle();
    }

    juce::MemoryBlock save() const
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    std::shared_ptr<SimulatedUnit> unit;
    std::unique_ptr<BasaltProcessor> processor;
};

/** A saved project holding the given preset, made by a processor that never met a unit. */
juce::MemoryBlock projectHolding (const std::vector<juce::MidiMessage>& preset, const juce::String& name)
{
    auto processor = makeDisconnectedProcessor();
    processor->link.restorePreset (preset, name, false);
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    return block;
}

class EndToEndWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "DISPLAY is not set: real windows need an X server (the test command runs under xvfb-run)";

        createWindowManagerAtoms();
    }

    /** Waits, tick by tick, until the name display shows the text. */
    static bool displayShows (Window& window, const juce::String& text, int timeoutMs = 10000)
    {
        return pumpUntil ([&] { return window.panel().nameLabel.getText() == text; }, timeoutMs);
    }

    /** The name display in its warning style, saying something (a notice or the warning). */
    static void expectWarningStyle (const Pixels& name)
    {
        EXPECT_GT (name.black, name.total / 2) << "black ground";
        EXPECT_GT (name.limegreen, 100) << "limegreen text";
    }

    /** The name display in its plain style: dark text on the glass. */
    static void expectPlainStyle (const Pixels& name)
    {
        EXPECT_GT (name.darkText, 60) << "dark text";
        EXPECT_LT (name.black, name.total / 5) << "no black ground";
        EXPECT_EQ (name.limegreen, 0);
    }

    ScopedHome home; // a fresh settings file: the editor opens at its own size
};

//==============================================================================
TEST_F (EndToEndWindow, CatchSaveReopenReleaseAndReleaseOnLoad)
{
    const juce::String caughtName = "Plexi Crunch";
    auto unit = SimulatedUnit::createAxeFxIIIHolding (12, caughtName);
    const auto unitPreset = SimulatedUnit::bytesOfAll (unit->getPresetMessages());
    ASSERT_EQ (unitPreset.size(), 18u);

    std::vector<Bytes> caught;
    juce::MemoryBlock firstSave;

    // 1. Open the editor, click Catch.
    {
        Rig rig (unit);
        ASSERT_TRUE (rig.waitForConnection());
        Window window (*rig.processor);
        auto& panel = window.panel();
        ASSERT_TRUE (pumpUntil ([&] { return ! panel.nameLabel.getText().contains ("No Connection"); }));
        EXPECT_EQ (panel.nameLabel.getText(), "") << "nothing caught yet";
        EXPECT_FALSE (panel.catchProgressBar.isVisible());

        juce::SystemClipboard::copyTextToClipboard ("before the catch");
        // Reading it back ourselves is, under X11, a round trip to the server, which
        // flushes the ownership claim that copying queued; xclip would otherwise find
        // no owner.
        ASSERT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before the catch");
        ASSERT_EQ (window.paste(), "before the catch");

        window.click (PanelLayout::catchButton);

        std::vector<BarSample> samples;
        juce::Image climbing;
        const auto done = pumpUntil (
            [&]
            {
                const auto& bar = panel.catchProgressBar;
                samples.push_back ({ bar.getValue(), bar.isVisible(), rig.processor->link.capturing.load() });

                if (climbing.isNull() && bar.isVisible() && bar.getValue() >= 0.2)
                {
                    climbing = window.screenshot ("e2e-1-catching");
                    samples.push_back ({ bar.getValue(), bar.isVisible(), false });
                }

                return rig.processor->link.getLastCatch().serial == 1 && ! bar.isVisible() && atEnd (bar.getValue());
            },
            15000);
        ASSERT_TRUE (done) << "the catch bar ends full and hidden; last seen at " << samples.back().value
                           << (samples.back().visible ? ", shown" : ", hidden") << ", catches "
                           << rig.processor->link.getLastCatch().serial << ", samples " << samples.size() << ", name '"
                           << panel.nameLabel.getText() << "'";
        ASSERT_FALSE (climbing.isNull()) << "the catch bar was seen on its way up";
        expectClimbsThenHides (samples, "catch bar");

        EXPECT_EQ (rig.processor->link.getLastCatch().outcome, DeviceLink::CatchOutcome::committed);
        EXPECT_EQ (panel.nameLabel.getText(), caughtName);
        EXPECT_EQ (window.paste(), caughtName) << "the caught name is on the clipboard";

        caught = SimulatedUnit::bytesOfAll (rig.processor->link.getPreset().messages);
        EXPECT_EQ (caught, unitPreset) << "the whole preset, as the unit sent it";

        const auto caughtShot = window.screenshot ("e2e-1-caught");
        EXPECT_GT (window.barPixels (climbing), 40) << "the climbing bar is on screen";
        EXPECT_LT (window.barPixels (caughtShot), 5) << "the bar has gone";
        expectPlainStyle (window.namePixels (caughtShot));

        // 2. Save the project.
        firstSave = rig.save();
    }

    // The unit moves on to another preset before the project is reopened.
    unit->loadPreset (20, "Moved On");
    ASSERT_NE (SimulatedUnit::bytesOfAll (unit->getPresetMessages()), caught);

    juce::MemoryBlock secondSave;

    // 2. Reopen the project: a new processor, a new editor; click Release.
    {
        Rig rig (unit, &firstSave);
        ASSERT_TRUE (rig.waitForConnection());
        Window window (*rig.processor);
        auto& panel = window.panel();
        ASSERT_TRUE (displayShows (window, caughtName)) << "the restored name shows";
        EXPECT_FALSE (panel.catchProgressBar.isVisible());
        EXPECT_FALSE (panel.releaseProgressBar.isVisible());
        EXPECT_FALSE (panel.releaseOnLoadButton.getToggleState());

        // Slow acknowledgements make the release last long enough to watch its bar.
        unit->setReplyDelay (std::chrono::milliseconds (80));
        unit->clearRecords();

        window.click (PanelLayout::releaseButton);

        std::vector<BarSample> samples;
        juce::Image releasing;
        int climbingWhileRunning = 0;
        const auto done = pumpUntil (
            [&]
            {
                const auto& bar = panel.releaseProgressBar;
                const auto running = rig.processor->link.isReleasing();
                samples.push_back ({ bar.getValue(), bar.isVisible(), running });

                if (running && bar.isVisible() && bar.getValue() > 0.0 && bar.getValue() < 0.99)
                    ++climbingWhileRunning;

                if (releasing.isNull() && running && bar.isVisible() && bar.getValue() >= 0.2)
                    releasing = window.screenshot ("e2e-2-releasing");

                return rig.processor->link.getLastRelease().serial == 1 && ! bar.isVisible() && atEnd (bar.getValue());
            },
            20000);
        ASSERT_TRUE (done) << "the release bar ends full and hidden";
        ASSERT_FALSE (releasing.isNull()) << "the release bar was seen while the release ran";
        EXPECT_GT (climbingWhileRunning, 0) << "the bar climbs while the release runs";
        expectClimbsThenHides (samples, "release bar");

        const auto report = rig.processor->link.getLastRelease();
        EXPECT_TRUE (report.isComplete());
        EXPECT_EQ (report.total, 18);

        ASSERT_TRUE (unit->waitUntilIdle());
        EXPECT_EQ (presetMessagesReceived (*unit), caught) << "sent in order, byte for byte, nothing else";
        EXPECT_EQ (SimulatedUnit::bytesOfAll (unit->getPresetMessages()), caught) << "the unit holds the caught preset";
        EXPECT_EQ (unit->getPresetName(), caughtName);
        EXPECT_EQ (panel.nameLabel.getText(), caughtName) << "a whole release says nothing";

        const auto released = window.screenshot ("e2e-2-released");
        EXPECT_GT (window.barPixels (releasing), 40) << "the release bar is on screen mid-release";
        EXPECT_LT (window.barPixels (released), 5);
        expectPlainStyle (window.namePixels (released));
        unit->setReplyDelay (std::chrono::milliseconds (0));

        // 3. Switch release-on-load on, and save.
        const auto switchArea = window.onScreen (PanelLayout::releaseOnLoadButton);
        window.click (PanelLayout::releaseOnLoadButton);
        ASSERT_TRUE (pumpUntil ([&] { return rig.processor->releaseOnLoad.load(); }, 5000));
        EXPECT_TRUE (panel.releaseOnLoadButton.getToggleState());
        const auto switchedOn = window.screenshot ("e2e-3-release-on-load-on");
        EXPECT_GT (meanDifference (switchedOn, released, switchArea), 10.0) << "the lever moved";
        EXPECT_LT (meanDifference (switchedOn, released, window.onScreen (PanelLayout::catchButton)), 1.0);

        secondSave = rig.save();
    }

    // 3. The unit holds another preset; reopening the project gives the saved one back, no click.
    unit->loadPreset (33, "Another One");
    ASSERT_NE (SimulatedUnit::bytesOfAll (unit->getPresetMessages()), caught);
    unit->clearRecords();

    {
        Rig rig (unit, &secondSave);
        Window window (*rig.processor);
        EXPECT_TRUE (window.panel().releaseOnLoadButton.getToggleState()) << "the switch shows the saved flag";

        ASSERT_TRUE (pumpUntil ([&] { return rig.processor->link.getLastRelease().serial == 1; }, 20000));
        EXPECT_TRUE (rig.processor->link.getLastRelease().isComplete());
        ASSERT_TRUE (unit->waitUntilIdle());
        EXPECT_EQ (presetMessagesReceived (*unit), caught);
        EXPECT_EQ (SimulatedUnit::bytesOfAll (unit->getPresetMessages()), caught);
        EXPECT_EQ (unit->getPresetName(), caughtName);
        EXPECT_EQ (rig.processor->link.getLastCatch().serial, 0) << "nobody clicked";

        ASSERT_TRUE (displayShows (window, caughtName));
        ASSERT_TRUE (pumpUntil ([&] { return ! window.panel().releaseProgressBar.isVisible(); }, 5000));
        const auto shot = window.screenshot ("e2e-3-released-on-load");
        expectPlainStyle (window.namePixels (shot));
        EXPECT_LT (window.barPixels (shot), 5);
    }
}

//==============================================================================
// What goes wrong, through the same road: the panel says so in the name display.

const auto savedPreset = SimulatedUnit::makePreset (Model::axeFxIII, 30, "Saved Preset");

TEST_F (EndToEndWindow, ASilentUnitCatchesNothingAndThePreviousPresetStays)
{
    auto unit = SimulatedUnit::createAxeFxIIIHolding (4, "On The Unit");
    const auto project = projectHolding (savedPreset, "Saved Preset");
    Rig rig (unit, &project);
    ASSERT_TRUE (rig.waitForConnection());
    Window window (*rig.processor);
    ASSERT_TRUE (displayShows (window, "Saved Preset"));

    unit->setSilent (true);
    window.click (PanelLayout::catchButton);

    // Not even its name when searched for again: it is as good as gone.
    const juce::String notice = "Unit gone during Catch. Previous preset kept.";
    ASSERT_TRUE (displayShows (window, notice, 10000));
    EXPECT_EQ (rig.processor->link.getLastCatch().outcome, DeviceLink::CatchOutcome::unitGone);
    EXPECT_EQ (window.panel().nameLabel.getDescription(), notice) << "a screen reader hears it too";
    EXPECT_EQ (SimulatedUnit::bytesOfAll (rig.processor->link.getPreset().messages),
               SimulatedUnit::bytesOfAll (savedPreset));
    EXPECT_EQ (rig.processor->link.getPreset().name, "Saved Preset");

    const auto shot = window.screenshot ("e2e-4-silent-unit");
    expectWarningStyle (window.namePixels (shot));
}

TEST_F (EndToEndWindow, AUnitThatNeverSendsTheLastMessageLeavesTheOldPreset)
{
    const juce::String oldName = "Old Preset";
    auto unit = SimulatedUnit::createAxeFxIIIHolding (5, oldName);
    Rig rig (unit);
    ASSERT_TRUE (rig.waitForConnection());
    Window window (*rig.processor);

    window.click (PanelLayout::catchButton);
    ASSERT_TRUE (displayShows (window, oldName));
    ASSERT_TRUE (pumpUntil ([&] { return window.paste() == oldName; }, 5000));
    const auto oldPreset = SimulatedUnit::bytesOfAll (rig.processor->link.getPreset().messages);
    ASSERT_EQ (oldPreset.size(), 18u);

    unit->loadPreset (6, "Never Whole");
    unit->setDropLastPresetMessage (true);
    window.click (PanelLayout::catchButton);

    const juce::String notice = "Incomplete Catch: the unit stopped after 17 of 18 messages. Previous preset kept.";
    ASSERT_TRUE (displayShows (window, notice, 10000));
    EXPECT_EQ (rig.processor->link.getLastCatch().outcome, DeviceLink::CatchOutcome::abandoned);
    EXPECT_EQ (SimulatedUnit::bytesOfAll (rig.processor->link.getPreset().messages), oldPreset);
    EXPECT_EQ (rig.processor->link.getPreset().name, oldName);
    EXPECT_EQ (window.paste(), oldName) << "nothing new announced";

    const auto shot = window.screenshot ("e2e-4-incomplete-catch");
    expectWarningStyle (window.namePixels (shot));

    // The catch bar goes back to showing the kept preset, whole, and then hides.
    ASSERT_TRUE (pumpUntil ([&] { return ! window.panel().catchProgressBar.isVisible(); }, 5000));
    EXPECT_TRUE (atEnd (window.panel().catchProgressBar.getValue()));

    // After a few seconds the display returns to the name that was kept.
    ASSERT_TRUE (displayShows (window, oldName, 10000));
    const auto later = window.screenshot ("e2e-4-incomplete-catch-later");
    expectPlainStyle (window.namePixels (later));
    EXPECT_LT (window.barPixels (later), 5);
}

TEST_F (EndToEndWindow, MessagesTheUnitLeavesUnacknowledgedAreReportedAfterTheRelease)
{
    const auto full = SimulatedUnit::makePreset (Model::axeFxIII, 31, "Short One");
    const auto project = projectHolding (full, "Short One");

    auto unit = SimulatedUnit::createAxeFxIIIHolding (7, "On The Unit");
    Rig rig (unit, &project);
    ASSERT_TRUE (rig.waitForConnection());
    Window window (*rig.processor);
    ASSERT_TRUE (displayShows (window, "Short One"));

    // Two unanswered messages keep the waits (a second each) short.
    unit->setAcknowledgement ([] (int i) { return i != 1 && i != 2; });
    unit->clearRecords();
    window.click (PanelLayout::releaseButton);

    const juce::String notice = "Release: unit confirmed only 16 of 18 messages.";
    ASSERT_TRUE (displayShows (window, notice, 15000));
    const auto report = rig.processor->link.getLastRelease();
    EXPECT_TRUE (report.ran);
    EXPECT_EQ (report.acknowledged, 16);
    EXPECT_EQ (report.total, 18);
    EXPECT_EQ (presetMessagesReceived (*unit), SimulatedUnit::bytesOfAll (full)) << "each sent once, in order";
    EXPECT_EQ (window.panel().nameLabel.getDescription(), notice);

    const auto shot = window.screenshot ("e2e-4-unacknowledged");
    expectWarningStyle (window.namePixels (shot));
}

TEST_F (EndToEndWindow, AUnitThatVanishesMidReleaseEndsTheRelease)
{
    const auto project = projectHolding (savedPreset, "Saved Preset");
    auto unit = SimulatedUnit::createAxeFxIIIHolding (8, "On The Unit");
    Rig rig (unit, &project);
    ASSERT_TRUE (rig.waitForConnection());
    Window window (*rig.processor);
    ASSERT_TRUE (displayShows (window, "Saved Preset"));

    unit->setReplyDelay (std::chrono::milliseconds (40));
    unit->clearRecords();
    window.click (PanelLayout::releaseButton);

    // The cable comes out a few messages in.
    ASSERT_TRUE (pumpUntil ([&] { return presetMessagesReceived (*unit).size() >= 4; }, 10000));
    unit->setPluggedIn (false);

    ASSERT_TRUE (pumpUntil ([&] { return rig.processor->link.getLastRelease().serial == 1; }, 15000))
        << "the release ends";
    EXPECT_FALSE (rig.processor->link.isReleasing());
    const auto report = rig.processor->link.getLastRelease();
    EXPECT_TRUE (report.unitGone);
    EXPECT_GE (report.acknowledged, 3);
    EXPECT_LT (report.acknowledged, 18);
    EXPECT_EQ (report.total, 18);

    const auto notice = "Unit gone during Release: " + juce::String (report.acknowledged) + " of 18 confirmed.";
    ASSERT_TRUE (displayShows (window, notice, 3000));
    EXPECT_FALSE (rig.processor->link.isConnected());

    const auto shot = window.screenshot ("e2e-4-unit-gone");
    expectWarningStyle (window.namePixels (shot));

    // The release is over: its bar does not stay up at the share it reached.
    auto& bar = window.panel().releaseProgressBar;
    ASSERT_TRUE (pumpUntil ([&] { return ! bar.isVisible(); }, 3000)) << "still shown at " << bar.getValue();
    EXPECT_LT (window.barPixels (window.screenshot ("e2e-4-unit-gone-bar-hidden")), 5);

    // Nothing more reaches the unplugged unit.
    const auto sentBefore = unit->getReceived().size();
    pumpFor (300);
    EXPECT_EQ (unit->getReceived().size(), sentBefore);
}
} // namespace
