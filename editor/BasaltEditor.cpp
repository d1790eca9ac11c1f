#include "editor/BasaltEditor.h"

#include "editor/PanelArt.h"
#include "editor/PanelLayout.h"
#include "editor/PanelReadout.h"
#include "editor/ProgressBarStep.h"
#include "editor/TransferNotices.h"
#include "plugin/BasaltProcessor.h"

namespace
{
const juce::Colour barColour { 0xff32cd32 };

// Every image is stretched over its button's bounds; transparent pixels still take
// clicks, and no button ever takes the keyboard focus.
void setImages (juce::ImageButton& button, const juce::Image& normal, const juce::Image& over, const juce::Image& down)
{
    button.setImages (false, true, false, normal, 1.0f, juce::Colours::transparentBlack, over, 1.0f,
                      juce::Colours::transparentBlack, down, 1.0f, juce::Colours::transparentBlack, 0.0f);
    button.setWantsKeyboardFocus (false);
}

void describe (juce::Component& component, const juce::String& title, const juce::String& description,
               const juce::String& help)
{
    component.setTitle (title);
    component.setDescription (description);
    component.setHelpText (help);
}

void setUpBar (RBSlider& bar, double value)
{
    bar.setSliderStyle (juce::Slider::LinearBar);
    bar.setRange (0.0, 1.0, (double) 0.01f);
    bar.setValue (value, juce::sendNotificationAsync);
    bar.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 40);
}

const char* const lampNames[] { "Centre status lamp", "Left status lamp", "Right status lamp" };
const juce::String connectedDescription { "Unit connected" };
const juce::String disconnectedDescription { "No unit connected" };
const juce::String nameDescription { "The name of the caught preset, or the connection warning" };

template <typename Setter, typename Value> void setIfDifferent (const Value& current, const Value& wanted, Setter&& set)
{
    if (current != wanted)
        set (wanted);
}
} // namespace

BasaltEditor::BasaltEditor (BasaltProcessor& processorToShow) : processor (processorToShow)
{
    setImages (releaseButton, PanelArt::switchLeverDown(), PanelArt::switchLeverDown(), PanelArt::switchLeverUp());
    describe (releaseButton, "Release", "Sends the caught preset back to the unit",
              "Click to send the preset stored in this project to the unit.");
    addAndMakeVisible (releaseButton);
    releaseButton.addListener (this);

    addAndMakeVisible (nameLabel);
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    nameLabel.setJustificationType (juce::Justification::horizontallyCentred);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    nameLabel.setBorderSize ({ PanelLayout::nameTextTop, 5, PanelLayout::nameTextBottom, 5 });
    describe (nameLabel, "Preset name", nameDescription, {});

    setImages (catchButton, PanelArt::switchLeverDown(), PanelArt::switchLeverDown(), PanelArt::switchLeverUp());
    describe (catchButton, "Catch", "Takes the unit's current preset into the plug-in",
              "Click to store the unit's current preset and its name in this project.");
    addAndMakeVisible (catchButton);
    catchButton.addListener (this);

    for (size_t i = 0; i < std::size (statusLamps); ++i)
    {
        auto& lamp = statusLamps[i];
        lamp.setClickingTogglesState (true);
        setImages (lamp, PanelArt::lampLit(), PanelArt::lampLit(), PanelArt::lampDark());
        describe (lamp, lampNames[i], disconnectedDescription, "Lit while a unit is connected.");
        addAndMakeVisible (lamp);
    }

    setUpBar (catchProgressBar, 0.0);
    catchProgressBar.setTitle ("Catch progress");
    addAndMakeVisible (catchProgressBar);
    catchProgressBar.setVisible (false);

    setUpBar (releaseProgressBar, 1.0);
    releaseProgressBar.setTitle ("Release progress");
    addAndMakeVisible (releaseProgressBar);
    releaseProgressBar.setVisible (false);

    bannerButton.setClickingTogglesState (true);
    setImages (bannerButton, PanelArt::bannerBlank(), PanelArt::bannerBlank(), PanelArt::makerBanner());
    describe (bannerButton, "Maker banner", "Shows or hides the maker's banner", {});
    addAndMakeVisible (bannerButton);

    releaseOnLoadButton.setClickingTogglesState (true);
    setImages (releaseOnLoadButton, PanelArt::switchLeverDown(), PanelArt::switchLeverDown(),
               PanelArt::switchLeverUp());
    describe (releaseOnLoadButton, "Release on load",
              "When up, a reopened project sends its preset to the unit once the unit is connected", {});
    releaseOnLoadButton.setTooltip ("Release on load: send this project's preset to the unit when the project opens");
    releaseOnLoadButton.setToggleState (processor.releaseOnLoad.load(), juce::dontSendNotification);
    addAndMakeVisible (releaseOnLoadButton);
    releaseOnLoadButton.addListener (this);

    // Reports from before this panel opened are not news.
    catchReportsSeen = processor.link.getLastCatch().serial;
    releaseReportsSeen = processor.link.getLastRelease().serial;

    // While the panel is open, a unit switched on or unplugged shows without a click.
    processor.link.addWatcher();

    // A host paints the panel as soon as it opens: its first frame shows what the
    // ticks will, not the art's lit lamps.
    showReadout();
    startTimer (timerIntervalMs);
}

// Everything runs on the message thread, so no tick can come between the
// children going and the timer base stopping.
BasaltEditor::~BasaltEditor()
{
    processor.link.removeWatcher();
}

//==============================================================================
void BasaltEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    const auto art = PanelArt::panelBackground();

    if (art.isValid())
        g.drawImage (art, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void BasaltEditor::resized()
{
    releaseButton.setBounds (PanelLayout::releaseButton.toRectangle());
    nameLabel.setBounds (PanelLayout::nameLabel.toRectangle());
    catchButton.setBounds (PanelLayout::catchButton.toRectangle());
    statusLamps[0].setBounds (PanelLayout::lampCentre.toRectangle());
    statusLamps[1].setBounds (PanelLayout::lampLeft.toRectangle());
    statusLamps[2].setBounds (PanelLayout::lampRight.toRectangle());
    catchProgressBar.setBounds (PanelLayout::progressBar.toRectangle());
    releaseProgressBar.setBounds (PanelLayout::progressBar.toRectangle());
    releaseOnLoadButton.setBounds (PanelLayout::releaseOnLoadButton.toRectangle());

    catchProgressBar.setColour (juce::Slider::trackColourId, barColour);
    releaseProgressBar.setColour (juce::Slider::trackColourId, barColour);

    // The button takes the banner's own shape; an undecodable banner gives 0.
    const auto bannerWidth = (int) ((float) PanelArt::makerBanner().getWidth() * PanelLayout::bannerScale);
    const auto bannerHeight = (int) ((float) PanelArt::makerBanner().getHeight() * PanelLayout::bannerScale);
    bannerButton.setBounds (PanelLayout::bannerButton.x, PanelLayout::bannerButton.y, bannerWidth, bannerHeight);
}

//==============================================================================
void BasaltEditor::timerCallback()
{
    runPendingRequests();
    showReadout();
}

void BasaltEditor::showReadout()
{
    const auto readout = PanelReadout::read (processor);
    takeNewReports (readout);
    showName (readout.presetName, readout.connected, lastingNotice (readout));
    showBars (readout);
    showLamps (readout.connected);

    // The flag also changes from the menu and with a restored project.
    if (releaseOnLoadButton.getToggleState() != readout.releaseOnLoad)
        releaseOnLoadButton.setToggleState (readout.releaseOnLoad, juce::dontSendNotification);
}

void BasaltEditor::buttonClicked (juce::Button* button)
{
    if (button == &releaseButton)
        releasePending = true;
    else if (button == &catchButton)
        catchPending = true;
    else if (button == &releaseOnLoadButton && ! processor.setReleaseOnLoad (releaseOnLoadButton.getToggleState()))
    {
        releaseOnLoadButton.setToggleState (processor.releaseOnLoad.load(), juce::dontSendNotification);
        showNotice (TransferNotices::releaseOnLoadWhileKept);
    }
}

//==============================================================================
void BasaltEditor::mouseDown (const juce::MouseEvent& e)
{
    draggingOut = false;

    if (e.mods.isPopupMenu())
        fileActions.showMenu (*this);
}

void BasaltEditor::mouseDrag (const juce::MouseEvent& e)
{
    // The label lets clicks through to the panel, so a drag from it lands here.
    if (! draggingOut && e.mods.isLeftButtonDown() && e.getDistanceFromDragStart() > 8
        && nameLabel.getBounds().contains (e.getMouseDownPosition()))
    {
        draggingOut = true;
        fileActions.dragOut (*this);
    }
}

bool BasaltEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return std::any_of (files.begin(), files.end(), PresetFileActions::isPresetFile);
}

void BasaltEditor::filesDropped (const juce::StringArray& files, int, int)
{
    for (const auto& path : files)
    {
        if (PresetFileActions::isPresetFile (path))
        {
            fileActions.importFile (juce::File (path));
            return;
        }
    }
}

//==============================================================================
// The link does the waiting on its own thread; the tick only asks. A Catch asked for
// in the same tick as a Release goes first.
void BasaltEditor::runPendingRequests()
{
    if (catchPending)
    {
        catchAnimating = true;
        catchPending = false;
        processor.link.requestCatch();
    }

    if (releasePending)
    {
        releasePending = false;

        if (processor.link.requestRelease())
            releaseProgressBar.setValue (0.0, juce::sendNotificationAsync);
    }
}

void BasaltEditor::showNotice (const juce::String& text)
{
    if (text.isNotEmpty())
    {
        notice = text;
        noticeTicksLeft = TransferNotices::ticksShown;
    }
}

void BasaltEditor::takeNewReports (const PanelReadout& readout)
{
    auto show = [this] (const juce::String& text) { showNotice (text); };

    if (readout.lastCatch.serial != catchReportsSeen)
    {
        catchReportsSeen = readout.lastCatch.serial;
        show (TransferNotices::describe (readout.lastCatch));
    }

    if (readout.releaseOnLoadOutcome != releaseOnLoadSeen)
    {
        releaseOnLoadSeen = readout.releaseOnLoadOutcome;
        show (TransferNotices::describe (readout.releaseOnLoadOutcome));
    }

    // After the outcome: a release on load that went wrong says how.
    if (readout.lastRelease.serial != releaseReportsSeen)
    {
        releaseReportsSeen = readout.lastRelease.serial;
        show (TransferNotices::describe (readout.lastRelease));
    }

    if (noticeTicksLeft > 0 && --noticeTicksLeft == 0)
        notice.clear();
}

void BasaltEditor::showBars (const PanelReadout& r)
{
    // While a Catch runs its own capture shows; once it is committed (or dropped) the
    // stored preset does.
    const auto count = r.capturedMessages > 0 ? r.capturedMessages : r.storedMessages;
    const auto catchShare = (float) count / (float) r.expectedMessages;
    ProgressBarStep::apply (catchProgressBar, catchBarHold, r.storedMessages > 0 && ! r.capturing, catchShare,
                            catchAnimating);

    // A release that ended short (the unit went away) never reaches the end its bar
    // climbs to; once it is over the bar empties and goes instead of staying up.
    if (! r.releasing && r.releaseProgress < 1.0f)
    {
        releaseBarHold = 0;
        ProgressBarStep::apply (releaseProgressBar, releaseBarHold, false, 0.0f, true);
        return;
    }

    ProgressBarStep::apply (releaseProgressBar, releaseBarHold, r.releaseProgress > ProgressBarStep::highThreshold,
                            r.releaseProgress, true);
}

//==============================================================================
juce::String BasaltEditor::lastingNotice (const PanelReadout& readout)
{
    if (readout.keepsUnreadableState)
        return TransferNotices::keptUnreadableState;

    // A preset that went out needs no lasting word; one that did not stays told.
    if (readout.releaseOnLoadOutcome.kind == ReleaseOnLoad::Outcome::Kind::released)
        return {};

    return TransferNotices::describe (readout.releaseOnLoadOutcome);
}

void BasaltEditor::showName (const juce::String& presetName, bool connected, const juce::String& lasting)
{
    // While the link is down the warning replaces the name; deciding the final text
    // first keeps the label from flipping between the two (and repainting) each tick.
    // A notice about the latest transfer takes the warning's style for its few seconds;
    // a kept unreadable state, or a release on load that did not send, is told in the
    // same style for as long as it lasts.
    const auto shown = notice.isNotEmpty() ? notice : lasting;
    const bool plain = connected && shown.isEmpty();
    const auto text = shown.isNotEmpty() ? shown : connected ? presetName : noConnectionText;
    const auto font = plain ? juce::Font (16.0f, juce::Font::bold) : juce::Font (12.0f, juce::Font::bold);
    const auto textColour = plain ? juce::Colours::black : juce::Colours::limegreen;
    const auto background = plain ? juce::Colours::transparentBlack : juce::Colours::black;

    setIfDifferent (nameLabel.getText(), text,
                    [this] (const juce::String& t) { nameLabel.setText (t, juce::dontSendNotification); });
    setIfDifferent (nameLabel.getFont(), font, [this] (const juce::Font& f) { nameLabel.setFont (f); });
    setIfDifferent (nameLabel.findColour (juce::Label::textColourId), textColour,
                    [this] (juce::Colour c) { nameLabel.setColour (juce::Label::textColourId, c); });
    setIfDifferent (nameLabel.findColour (juce::Label::backgroundColourId), background,
                    [this] (juce::Colour c) { nameLabel.setColour (juce::Label::backgroundColourId, c); });

    // A screen reader hears the notice as well.
    setIfDifferent (nameLabel.getDescription(), shown.isNotEmpty() ? shown : nameDescription,
                    [this] (const juce::String& d) { nameLabel.setDescription (d); });
}

void BasaltEditor::showLamps (bool connected)
{
    // A lamp whose toggle state a click has latched shows its dark image whatever
    // state is set here.
    const auto state = connected ? juce::Button::buttonNormal : juce::Button::buttonDown;
    const auto& description = connected ? connectedDescription : disconnectedDescription;

    for (auto& lamp : statusLamps)
    {
        // A lamp under a held button keeps its pressed state until the release: set
        // back in between, the press would end without becoming a click.
        if (! lamp.isMouseButtonDown())
            setIfDifferent (lamp.getState(), state, [&lamp] (juce::Button::ButtonState s) { lamp.setState (s); });

        setIfDifferent (lamp.getDescription(), description,
                        [&lamp] (const juce::String& d) { lamp.setDescription (d); });
    }
}
