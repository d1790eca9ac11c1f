// The panel without a window: its children, their settings and start state, and
// what a timer tick shows for a connected and a disconnected unit.

#include "EditorTestSupport.h"
#include "editor/BasaltEditor.h"
#include "editor/PanelArt.h"
#include "editor/PanelLayout.h"
#include "editor/TransferNotices.h"
#include "support/HostListener.h"

#include <gtest/gtest.h>

namespace
{
using namespace EditorTestSupport;

using Panel = ShownPanel;

TEST (Panel, ChildrenLieWhereTheLayoutSaysInStackingOrder)
{
    auto processor = makeDisconnectedProcessor();
    Panel panel (*processor);
    auto& e = panel.editor;

    const std::pair<juce::Component*, PanelLayout::Bounds> expected[] {
        { &e.releaseButton, PanelLayout::releaseButton },  { &e.nameLabel, PanelLayout::nameLabel },
        { &e.catchButton, PanelLayout::catchButton },      { &e.statusLamps[0], PanelLayout::lampCentre },
        { &e.statusLamps[1], PanelLayout::lampLeft },      { &e.statusLamps[2], PanelLayout::lampRight },
        { &e.catchProgressBar, PanelLayout::progressBar }, { &e.releaseProgressBar, PanelLayout::progressBar },
        { &e.bannerButton, PanelLayout::bannerButton },    { &e.releaseOnLoadButton, PanelLayout::releaseOnLoadButton },
    };

    // The count must match exactly, so a child added to the editor or taken from it fails here,
    // before any index is compared.
    ASSERT_EQ (e.getNumChildComponents(), (int) std::size (expected));

    // Children are looked up by index, and a later child paints in front of an earlier one. So the
    // array's order is the front-to-back rule, and the release bar, which shares the catch bar's
    // slot, sits in front of it.
    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        const auto& [component, bounds] = expected[i];
        EXPECT_EQ (e.getChildComponent (i), component) << "stacking position " << i;
        // Bounds are compared in the layout's own units, with no scale applied to the panel shown
        // here.
        EXPECT_EQ (component->getBounds(), bounds.toRectangle()) << "stacking position " << i;
    }

    // The banner button's size comes from the banner art; ours gives the layout's 142 x 28.
    const auto banner = PanelArt::makerBanner();
    // The int cast truncates, so a banner whose scaled size has a fraction passes only if the
    // editor rounds it down the same way.
    EXPECT_EQ (e.bannerButton.getWidth(), (int) ((float) banner.getWidth() * PanelLayout::bannerScale));
    EXPECT_EQ (e.bannerButton.getHeight(), (int) ((float) banner.getHeight() * PanelLayout::bannerScale));
}

TEST (Panel, ImageButtonsStretchTheirArtAndNeverTakeFocus)
{
    auto processor = makeDisconnectedProcessor();
    Panel panel (*processor);
    auto& e = panel.editor;

    // One row per button. The normal image is expected for both the normal and the hover state,
    // and the down image for the pressed state.
    struct ButtonCase
    {
        juce::ImageButton* button;
        juce::Image normal, down;
        bool toggles;
        juce::Button::ButtonState state; // the lamps open dark: no unit here
    };

    // For the lamps the normal art is lit and the down art is dark. Because they open in
    // buttonDown with no unit, they start out showing dark. The levers show the lever up only
    // while pressed. The banner swaps its blank for the maker art.
    const ButtonCase cases[] {
        { &e.catchButton, PanelArt::switchLeverDown(), PanelArt::switchLeverUp(), false, juce::Button::buttonNormal },
        { &e.releaseButton, PanelArt::switchLeverDown(), PanelArt::switchLeverUp(), false, juce::Button::buttonNormal },
        { &e.statusLamps[0], PanelArt::lampLit(), PanelArt::lampDark(), true, juce::Button::buttonDown },
        { &e.statusLamps[1], PanelArt::lampLit(), PanelArt::lampDark(), true, juce::Button::buttonDown },
        { &e.statusLamps[2], PanelArt::lampLit(), PanelArt::lampDark(), true, juce::Button::buttonDown },
        { &e.bannerButton, PanelArt::bannerBlank(), PanelArt::makerBanner(), true, juce::Button::buttonNormal },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button->getTitle().toStdString());
        EXPECT_TRUE (c.normal.isValid());
        EXPECT_EQ (c.button->getNormalImage(), c.normal);
        // Hovering shows the same art as resting, so the pointer passing over a control changes
        // nothing on screen.
        EXPECT_EQ (c.button->getOverImage(), c.normal);
        EXPECT_EQ (c.button->getDownImage(), c.down);
        EXPECT_EQ (c.button->getClickingTogglesState(), c.toggles);
        EXPECT_FALSE (c.button->getWantsKeyboardFocus());
        // The start state differs per row: only the lamps begin held down, because this processor
        // has no unit.
        EXPECT_EQ (c.button->getState(), c.state);
        EXPECT_FALSE (c.button->getToggleState());

        // Alpha threshold 0: a fully transparent corner still takes the click.
        EXPECT_TRUE (static_cast<juce::Component*> (c.button)->hitTest (0, 0));
    }

    // Calling buttonClicked directly skips click delivery. Only the pending flags are checked,
    // with no tick run, so the request is recorded and not yet acted on.
    e.buttonClicked (&e.catchButton);
    EXPECT_TRUE (e.catchPending);
    // The flags are independent: a catch request leaves the release flag untouched.
    EXPECT_FALSE (e.releasePending);
    e.buttonClicked (&e.releaseButton);
    EXPECT_TRUE (e.releasePending);
}

TEST (Panel, StartsWithTheDisplaySetAndHiddenBars)
{
    // The connected processor's preset is then emptied, so the display has no name to show. Any
    // text it shows would therefore have to come from elsewhere.
    ConnectedProcessor connected ("");
    ASSERT_TRUE (connected.connected);
    connected.processor->link.restorePreset ({}, juce::String(), false); // a new project: nothing caught
    Panel panel (*connected.processor);
    auto& e = panel.editor;

    EXPECT_TRUE (e.nameLabel.getText().isEmpty());
    EXPECT_EQ (e.nameLabel.getFont(), juce::Font (16.0f, juce::Font::bold));
    EXPECT_EQ (e.nameLabel.getJustificationType().getFlags(), 4);
    EXPECT_EQ (e.nameLabel.findColour (juce::Label::textColourId), juce::Colour (0xff000000));
    // Both start true, so the check fails unless the call writes false into each of them.
    bool clicks = true, childClicks = true;
    e.nameLabel.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
    EXPECT_FALSE (e.nameLabel.isEditable());

    // Both empty: the release bar, set up full, is emptied by the readout of a link
    // that has released nothing.
    for (auto [bar, value] : { std::pair { &e.catchProgressBar, 0.0 }, std::pair { &e.releaseProgressBar, 0.0 } })
    {
        EXPECT_FALSE (bar->isVisible());
        EXPECT_EQ (bar->getSliderStyle(), juce::Slider::LinearBar);
        EXPECT_NEAR (bar->getValue(), value, 1.0e-6); // snapped to the single-precision interval
        EXPECT_EQ (bar->getRange(), juce::Range<double> (0.0, 1.0));
        // This is 0.01f widened to double, which is why the exact literal has so many digits.
        EXPECT_EQ (bar->getInterval(), 0.009999999776482582);
        EXPECT_EQ (bar->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_FALSE (bar->isTextBoxEditable());
        EXPECT_EQ (bar->getTextBoxWidth(), 20);
        EXPECT_EQ (bar->getTextBoxHeight(), 40);
        EXPECT_EQ (bar->findColour (juce::Slider::trackColourId), juce::Colour (0xff32cd32));
    }

    // Nothing is animating, pending or held when the panel opens. Every counter and flag starts at
    // its rest value.
    EXPECT_FALSE (e.catchAnimating || e.catchPending || e.releasePending);
    EXPECT_EQ (e.catchBarHold, 0);
    EXPECT_EQ (e.releaseBarHold, 0);
}

TEST (Panel, ScreenReadersHearWhatEachControlIs)
{
    auto processor = makeDisconnectedProcessor();
    Panel panel (*processor);
    auto& e = panel.editor;

    const std::pair<juce::Component*, const char*> titles[] {
        { &e.catchButton, "Catch" },
        { &e.releaseButton, "Release" },
        { &e.statusLamps[0], "Centre status lamp" },
        { &e.statusLamps[1], "Left status lamp" },
        { &e.statusLamps[2], "Right status lamp" },
        { &e.bannerButton, "Maker banner" },
    };

    for (const auto& [component, title] : titles)
    {
        EXPECT_EQ (component->getTitle(), title);
        // Only a non-empty description is required; its wording is not pinned by this test.
        EXPECT_TRUE (component->getDescription().isNotEmpty()) << title;
        EXPECT_TRUE (component->isAccessible()) << title;
    }

    EXPECT_EQ (e.nameLabel.getTitle(), "Preset name");
    EXPECT_EQ (e.bannerButton.getTitle(), "Maker banner");

    // The lamps tell the connection state.
    e.timerCallback();
    // Only the left lamp's description is checked after one tick of a processor with no unit.
    EXPECT_EQ (e.statusLamps[1].getDescription(), "No unit connected");
}

TEST (PanelTick, WithoutAUnitShowsTheWarningAndDarkLamps)
{
    auto processor = makeDisconnectedProcessor();
    // A name is set before the panel opens. This shows that the warning replaces even a name kept
    // from the project.
    processor->link.presetName.set ("Kept From The Project");
    Panel panel (*processor);
    auto& e = panel.editor;

    e.timerCallback();

    // The warning style is smaller text, limegreen on black. It matches what expectWarningStyle
    // counts in screenshots of a real window.
    EXPECT_EQ (e.nameLabel.getText(), BasaltEditor::noConnectionText);
    EXPECT_EQ (e.nameLabel.getFont(), juce::Font (12.0f, juce::Font::bold));
    EXPECT_EQ (e.nameLabel.findColour (juce::Label::textColourId), juce::Colours::limegreen);
    EXPECT_EQ (e.nameLabel.findColour (juce::Label::backgroundColourId), juce::Colours::black);

    // buttonDown selects each lamp's down image, the dark art.
    for (auto& lamp : e.statusLamps)
        EXPECT_EQ (lamp.getState(), juce::Button::buttonDown);
}

// Snapwell finds a unit again by itself: the warning says it is looking and what the
// player can do, asks for no restart, and fits the display at the warning's size.
TEST (PanelTick, TheNoConnectionTextTellsWhatToDoAndFitsTheDisplay)
{
    auto processor = makeDisconnectedProcessor();
    Panel panel (*processor);
    auto& e = panel.editor;
    e.timerCallback();
    const auto font = e.nameLabel.getFont();
    // Only the area inside the label's border can hold text.
    const auto area = e.nameLabel.getBorderSize().subtractedFrom (e.nameLabel.getLocalBounds());
    // Truncating division counts whole lines. For example, a 40-pixel area with a 14-pixel font
    // gives 2.85, which becomes 2. The jmax keeps at least one line even when the font is taller
    // than the area.
    const auto linesThatFit = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));

    // Both variants are checked against the display, whichever one the tick chose to show.
    for (const auto& text : { BasaltEditor::noConnectionTextSharedPorts, BasaltEditor::noConnectionTextExclusivePorts })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (text.containsIgnoreCase ("restart"));
        EXPECT_TRUE (text.startsWith ("Looking for the "));
        EXPECT_TRUE (text.contains ("USB"));

        const auto lines = juce::StringArray::fromLines (text);
        // Lines are split at explicit breaks and each is measured on its own, so the text must fit
        // without relying on the label's wrapping.
        EXPECT_LE (lines.size(), linesThatFit);

        for (const auto& line : lines)
            EXPECT_LE (font.getStringWidthFloat (line), (float) area.getWidth()) << line;
    }

    // Only the exclusive-ports variant has to name the programs that may be holding the ports.
    EXPECT_TRUE (BasaltEditor::noConnectionTextExclusivePorts.contains ("AxeEdit"));
    EXPECT_TRUE (BasaltEditor::noConnectionTextExclusivePorts.contains ("FM9-Edit"));
    EXPECT_TRUE (BasaltEditor::noConnectionTextExclusivePorts.contains ("DAW")) << "a DAW with the ports enabled holds them too";
}

TEST (PanelTick, WithAUnitShowsItsPresetNameAndLitLamps)
{
    ConnectedProcessor connected ("Plexi Crunch");
    ASSERT_TRUE (connected.connected);
    ASSERT_EQ (connected.processor->link.presetName.toString(), "Plexi Crunch");
    Panel panel (*connected.processor);
    auto& e = panel.editor;

    // Setting the toggle without notification leaves it latched and runs no click handler.
    e.statusLamps[1].setToggleState (true, juce::dontSendNotification); // latched by a click
    e.timerCallback();

    EXPECT_EQ (e.nameLabel.getText(), "Plexi Crunch");
    EXPECT_EQ (e.nameLabel.getFont(), juce::Font (16.0f, juce::Font::bold));
    EXPECT_EQ (e.nameLabel.findColour (juce::Label::textColourId), juce::Colours::black);
    EXPECT_EQ (e.nameLabel.findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);

    // The state is buttonNormal even for the latched lamp: the tick sets the button state and
    // leaves its toggle alone.
    for (auto& lamp : e.statusLamps)
        EXPECT_EQ (lamp.getState(), juce::Button::buttonNormal);

    // The tick leaves a latched lamp's toggle alone, so it keeps showing lampDark.
    EXPECT_TRUE (e.statusLamps[1].getToggleState());
    EXPECT_EQ (e.statusLamps[0].getDescription(), "Unit connected");
}

TEST (PanelTick, TheWarningGivesWayToTheNameWhenTheLinkComesUp)
{
    ConnectedProcessor connected ("Clean Lead");
    ASSERT_TRUE (connected.connected);
    Panel panel (*connected.processor);
    auto& e = panel.editor;

    // Unplugged, then back: the open panel's watch lets the unit go and finds it again.
    connected.unit->setPluggedIn (false);
    // The link notices the unplug on its own; the tick only reads what the link reports. So the
    // test waits on the link first, and ticks afterwards.
    ASSERT_TRUE (waitUntil ([&] { return ! connected.processor->link.isConnected(); }));
    // The display is driven by hand here: it changes only when a tick is called.
    e.timerCallback();
    EXPECT_EQ (e.nameLabel.getText(), BasaltEditor::noConnectionText);

    connected.unit->setPluggedIn (true);
    ASSERT_TRUE (waitUntil ([&] { return connected.processor->link.isConnected(); }));
    e.timerCallback();
    EXPECT_EQ (e.nameLabel.getText(), "Clean Lead");
    // The font goes back to the plain style's 16 points once the warning is gone.
    EXPECT_EQ (e.nameLabel.getFont(), juce::Font (16.0f, juce::Font::bold));
}

TEST (PanelTick, AKeptUnreadableStateIsToldInTheNoticeStyleUntilAPresetReplacesIt)
{
    ConnectedProcessor connected ("On The Unit");
    ASSERT_TRUE (connected.connected);
    auto& processor = *connected.processor;
    // The preset is emptied first, so no caught name competes with the notice about the kept
    // block.
    processor.link.restorePreset ({}, juce::String(), false); // as a project opens: no preset yet
    // This 12-byte block is one the processor cannot parse. keepsUnreadableState confirms that the
    // processor holds the block rather than dropping it.
    const auto unreadable = juce::MemoryBlock ("VC2!\x05\x00\x00\x00<Par", 12);
    processor.setStateInformation (unreadable.getData(), (int) unreadable.getSize());
    ASSERT_TRUE (processor.keepsUnreadableState());

    Panel panel (processor);
    auto& e = panel.editor;
    e.timerCallback();

    EXPECT_EQ (e.nameLabel.getText(), "This project's Snapwell data could not be read. It is kept unchanged.");
    EXPECT_EQ (e.nameLabel.getFont(), juce::Font (12.0f, juce::Font::bold));
    EXPECT_EQ (e.nameLabel.findColour (juce::Label::textColourId), juce::Colours::limegreen);
    EXPECT_EQ (e.nameLabel.findColour (juce::Label::backgroundColourId), juce::Colours::black);
    // The description mirrors the text, so a screen reader hears the same notice.
    EXPECT_EQ (e.nameLabel.getDescription(), e.nameLabel.getText());

    // Not a notice of a few seconds: it stays while the block is kept.
    for (int i = 0; i < 2 * TransferNotices::ticksShown; ++i)
        e.timerCallback();

    // After twice the ticks a timed notice lasts, this notice is still shown.
    EXPECT_EQ (e.nameLabel.getText(), TransferNotices::keptUnreadableState);

    // Kept for a reader to look at.
    const auto folder = juce::File (SNAPWELL_SCREENSHOT_DIR);
    folder.createDirectory();
    juce::FileOutputStream png (folder.getChildFile ("editor-kept-unreadable-state.png"));
    // FileOutputStream appends to an existing file. Rewinding and truncating makes a rerun
    // overwrite the previous run's PNG instead of growing it.
    ASSERT_TRUE (png.openedOk() && png.setPosition (0) && png.truncate().wasOk());
    // The snapshot is taken at twice the panel's size for a reader to look at.
    EXPECT_TRUE (
        juce::PNGImageFormat().writeImageToStream (e.createComponentSnapshot (e.getLocalBounds(), true, 2.0f), png));

    // A one-message import gives the processor a preset of its own, which ends the kept-block
    // notice on the next tick.
    processor.link.importPreset ({ juce::MidiMessage::createSysExMessage ("\x01", 1) }, "Imported");
    e.timerCallback();
    EXPECT_EQ (e.nameLabel.getText(), "Imported");
    EXPECT_EQ (e.nameLabel.getFont(), juce::Font (16.0f, juce::Font::bold));
}

// A host paints a panel as soon as it opens, before any tick: the first frame must
// already tell the truth about the unit.
TEST (Panel, TheFirstFrameAlreadyShowsWhatATickWould)
{
    ConnectedProcessor connected ("First Frame");
    ASSERT_TRUE (connected.connected);
    auto disconnected = makeDisconnectedProcessor();
    auto unreadable = makeDisconnectedProcessor();
    const auto block = juce::MemoryBlock ("VC2!\x05\x00\x00\x00<Par", 12);
    unreadable->setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (unreadable->keepsUnreadableState());

    struct Case
    {
        const char* description;
        BasaltProcessor& processor;
        juce::String text;
        juce::Button::ButtonState lamps;
    };

    // The unreadable case has no unit either, so its lamps open dark as in the no-unit case.
    const Case cases[] {
        { "no unit", *disconnected, BasaltEditor::noConnectionText, juce::Button::buttonDown },
        { "a unit", *connected.processor, "First Frame", juce::Button::buttonNormal },
        { "unreadable data kept", *unreadable, TransferNotices::keptUnreadableState, juce::Button::buttonDown },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // A new panel is built per case, so each first frame is that panel's very first state.
        Panel panel (c.processor);
        auto& e = panel.editor;

        EXPECT_EQ (e.nameLabel.getText(), c.text);

        for (auto& lamp : e.statusLamps)
            EXPECT_EQ (lamp.getState(), c.lamps);

        // One snapshot is taken before any tick and one after a single tick. Any differing pixel
        // means the constructor showed something other than what a tick shows.
        const auto firstFrame = e.createComponentSnapshot (e.getLocalBounds());
        e.timerCallback();
        const auto afterTick = e.createComponentSnapshot (e.getLocalBounds());
        const juce::Image::BitmapData first (firstFrame, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData later (afterTick, juce::Image::BitmapData::readOnly);
        int differing = 0;

        // Both snapshots cover the same local bounds, so looping over the first one's size covers
        // both.
        for (int y = 0; y < first.height; ++y)
            for (int x = 0; x < first.width; ++x)
                differing += first.getPixelColour (x, y) != later.getPixelColour (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << "the first tick changed what the first frame showed";
    }
}

// The kept block is the project's own data, perhaps from a later version: it is saved
// back byte for byte, so a flip could be kept nowhere. The switch stays as it is and
// the panel says why, and the host is not told of a change that would not be saved.
TEST (Panel, TheReleaseOnLoadSwitchStaysPutWhileUnreadableDataIsKept)
{
    HostListener listener;

    auto processor = makeDisconnectedProcessor();
    const auto block = juce::MemoryBlock ("VC2!\x05\x00\x00\x00<Par", 12);
    processor->setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (processor->keepsUnreadableState());
    // The listener is added only after the state is set, so only the flips below can count as
    // state changes.
    processor->addListener (&listener);

    {
        Panel panel (*processor);
        auto& e = panel.editor;

        // Both routes to the flag are tried, the switch and the file menu's item. Each one must be
        // refused in the same way.
        const std::pair<const char*, std::function<void()>> flips[] {
            { "the switch", [&] { e.releaseOnLoadButton.triggerClick(); } },
            { "the menu", [&] { e.fileActions.perform (PresetFileActions::releaseOnLoadItem); } },
        };

        for (const auto& [how, flip] : flips)
        {
            SCOPED_TRACE (how);
            flip();
            // The pump lets the click, delivered through the message loop, arrive before the
            // checks.
            pumpFor (50);
            e.timerCallback();

            EXPECT_FALSE (processor->releaseOnLoad.load());
            EXPECT_FALSE (e.releaseOnLoadButton.getToggleState());
            EXPECT_EQ (listener.stateChanges, 0);
            EXPECT_EQ (e.nameLabel.getText(), TransferNotices::releaseOnLoadWhileKept);

            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            // Saving gives back the kept block unchanged, so the refused flip leaves no trace in
            // the project.
            EXPECT_EQ (saved, block);
        }

        // A preset of its own lets the switch work again.
        processor->link.importPreset ({ juce::MidiMessage::createSysExMessage ("\x01", 1) }, "Imported");
        pumpFor (50);
        // The count is reset so that only the click below is measured, not anything the import
        // caused.
        listener.stateChanges = 0;
        e.releaseOnLoadButton.triggerClick();
        pumpFor (50);
        EXPECT_TRUE (processor->releaseOnLoad.load());
        // Once a preset replaces the kept block, one click changes the flag and tells the host
        // exactly once.
        EXPECT_EQ (listener.stateChanges, 1);
    }

    processor->removeListener (&listener);
}

TEST (Panel, TheReleaseOnLoadSwitchAndItsMenuItemTellTheHost)
{
    HostListener listener;

    auto processor = makeDisconnectedProcessor();
    processor->addListener (&listener);

    {
        Panel panel (*processor);
        auto& e = panel.editor;

        e.releaseOnLoadButton.triggerClick(); // delivered by the message loop, as a click is
        pumpFor (50);
        EXPECT_TRUE (processor->releaseOnLoad.load());
        EXPECT_EQ (listener.stateChanges, 1);

        // The menu item acts at once, so its change is checked without pumping, unlike the click
        // above.
        e.fileActions.perform (PresetFileActions::releaseOnLoadItem);
        EXPECT_FALSE (processor->releaseOnLoad.load());
        EXPECT_EQ (listener.stateChanges, 2);
    }

    processor->removeListener (&listener);
}

// The parameter chooses a panel with a unit or without one.
class IdlePanel : public testing::TestWithParam<bool>
{
};

TEST_P (IdlePanel, TicksRepaintNothingWhileNothingChanges)
{
    const bool withUnit = GetParam();
    std::unique_ptr<ConnectedProcessor> connected;
    // A disconnected processor is always made, and it is used only when the parameter is false.
    auto disconnected = makeDisconnectedProcessor();

    if (withUnit)
    {
        connected = std::make_unique<ConnectedProcessor> ("Idle Preset");
        ASSERT_TRUE (connected->connected);
    }

    Panel panel (withUnit ? *connected->processor : *disconnected);
    auto& e = panel.editor;
    RepaintCounter repaints (e);

    // Installing the counter repaints once; the panel opened showing what the ticks show.
    repaints.count = 0;

    // Fifty ticks with nothing changed must not repaint at all. A tick that reset the same text or
    // colours every time would fail here.
    for (int i = 0; i < 50; ++i)
        e.timerCallback();

    EXPECT_EQ (repaints.count, 0);

    // A real change is still shown, with one repaint of the display.
    if (withUnit)
    {
        connected->processor->link.presetName.set ("Renamed");
        e.timerCallback();
        EXPECT_EQ (e.nameLabel.getText(), "Renamed");
    }
    else
    {
        // With no unit there is no name to change, so a notice stands in as the real change to
        // show.
        e.showNotice ("A notice");
        e.timerCallback();
        EXPECT_EQ (e.nameLabel.getText(), "A notice");
    }

    // Counted since the reset, the single change shows with exactly one repaint, and no extra
    // repaints are triggered by the ticks around it.
    EXPECT_EQ (repaints.count, 1);
}

// The name generator gives the two runs readable suffixes, Connected and Disconnected.
INSTANTIATE_TEST_SUITE_P (ConnectedOrNot, IdlePanel, testing::Bool(),
                          [] (const auto& info) { return info.param ? "Connected" : "Disconnected"; });
} // namespace
