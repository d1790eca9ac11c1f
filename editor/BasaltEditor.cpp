#include "editor/BasaltEditor.h"

#include "editor/PanelArt.h"
#include "editor/PanelLayout.h"
#include "editor/PanelReadout.h"
#include "plugin/BasaltProcessor.h"

namespace
{
const juce::Colour barColour{0xff32cd32};

// Every image is stretched over its button's bounds; transparent pixels still take
// clicks, and no button ever takes the keyboard focus.
void setImages (juce::ImageButton& button, const juce::Image& normal, const juce::Image& over,
                const juce::Image& down)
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
    bar.setRange (0.0, 1.0, (double)0.01f);
    bar.setValue (value, juce::sendNotificationAsync);
    bar.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 40);
}

const char* const lampNames[]{"Centre status lamp", "Left status lamp", "Right status lamp"};
const juce::String connectedDescription{"Unit connected"};
const juce::String disconnectedDescription{"No unit connected"};

template <typename Setter, typename Value>
void setIfDifferent (const Value& current, const Value& wanted, Setter&& set)
{
    if (current != wanted)
        set (wanted);
}
} // namespace

BasaltEditor::BasaltEditor (BasaltProcessor& processorToShow) : processor (processorToShow)
{
    setImages (releaseButton, PanelArt::switchLeverDown(), PanelArt::switchLeverDown(),
               PanelArt::switchLeverUp());
    describe (releaseButton, "Release", "Sends the caught preset back to the unit",
              "Click to send the preset stored in this project to the unit.");
    addAndMakeVisible (releaseButton);
    releaseButton.addListener (this);

    addAndMakeVisible (nameLabel);
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    nameLabel.setJustificationType (juce::Justification::horizontallyCentred);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    nameLabel.setBorderSize ({PanelLayout::nameTextTop, 5, PanelLayout::nameTextBottom, 5});
    describe (nameLabel, "Preset name", "The name of the caught preset, or the connection warning", {});

    setImages (catchButton, PanelArt::switchLeverDown(), PanelArt::switchLeverDown(),
               PanelArt::switchLeverUp());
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

    // While the panel is open, a unit switched on or unplugged shows without a click.
    processor.link.addWatcher();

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

    catchProgressBar.setColour (juce::Slider::trackColourId, barColour);
    releaseProgressBar.setColour (juce::Slider::trackColourId, barColour);

    // The button takes the banner's own shape; an undecodable banner gives 0.
    const auto bannerWidth = (int)((float)PanelArt::makerBanner().getWidth() * PanelLayout::bannerScale);
    const auto bannerHeight = (int)((float)PanelArt::makerBanner().getHeight() * PanelLayout::bannerScale);
    bannerButton.setBounds (PanelLayout::bannerButton.x, PanelLayout::bannerButton.y, bannerWidth,
                            bannerHeight);
}

//==============================================================================
void BasaltEditor::timerCallback()
{
    const auto readout = PanelReadout::read (processor);
    showName (readout.presetName, readout.connected);
    showLamps (readout.connected);
}

void BasaltEditor::buttonClicked (juce::Button* button)
{
    if (button == &releaseButton)
        releasePending = true;
    else if (button == &catchButton)
        catchPending = true;
}

//==============================================================================
void BasaltEditor::showName (const juce::String& presetName, bool connected)
{
    // While the link is down the warning replaces the name; deciding the final text
    // first keeps the label from flipping between the two (and repainting) each tick.
    const auto text = connected ? presetName : noConnectionText;
    const auto font = connected ? juce::Font (16.0f, juce::Font::bold) : juce::Font (12.0f, juce::Font::bold);
    const auto textColour = connected ? juce::Colours::black : juce::Colours::limegreen;
    const auto background = connected ? juce::Colours::transparentBlack : juce::Colours::black;

    setIfDifferent (nameLabel.getText(), text,
                    [this] (const juce::String& t) { nameLabel.setText (t, juce::dontSendNotification); });
    setIfDifferent (nameLabel.getFont(), font, [this] (const juce::Font& f) { nameLabel.setFont (f); });
    setIfDifferent (nameLabel.findColour (juce::Label::textColourId), textColour,
                    [this] (juce::Colour c) { nameLabel.setColour (juce::Label::textColourId, c); });
    setIfDifferent (nameLabel.findColour (juce::Label::backgroundColourId), background,
                    [this] (juce::Colour c) { nameLabel.setColour (juce::Label::backgroundColourId, c); });
}

void BasaltEditor::showLamps (bool connected)
{
    // A lamp whose toggle state a click has latched shows its dark image whatever
    // state is set here.
    const auto state = connected ? juce::Button::buttonNormal : juce::Button::buttonDown;
    const auto& description = connected ? connectedDescription : disconnectedDescription;

    for (auto& lamp : statusLamps)
    {
        setIfDifferent (lamp.getState(), state, [&lamp] (juce::Button::ButtonState s) { lamp.setState (s); });
        setIfDifferent (lamp.getDescription(), description,
                        [&lamp] (const juce::String& d) { lamp.setDescription (d); });
    }
}
