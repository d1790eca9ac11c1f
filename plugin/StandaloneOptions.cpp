/*
 * Builds the framework's audio device selector without its MIDI parts and shows it in a dialog of
 * its own. showAudioSettings calls makeAudioSettings, so both get the same output channel limit.
 */
#include "plugin/StandaloneOptions.h"

namespace StandaloneOptions
{
std::unique_ptr<juce::Component> makeAudioSettings (juce::AudioDeviceManager& deviceManager, int maxOutputChannels)
{
    // No audio input (the app opens none), no MIDI inputs, no MIDI output.
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 0, 0, maxOutputChannels,
                                                                          false, false, true, false);
    selector->setSize (500, 450);
    return selector;
}

void showAudioSettings (juce::AudioDeviceManager& deviceManager, int maxOutputChannels)
{
    juce::DialogWindow::LaunchOptions options;
    // Released from the unique_ptr so that the dialog takes ownership and deletes the selector
    // when it closes.
    options.content.setOwned (makeAudioSettings (deviceManager, maxOutputChannels).release());
    options.dialogTitle = TRANS ("Audio Settings");
    options.dialogBackgroundColour =
        options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // Returns at once: the dialog is not modal, and the menu's callback does not wait for it.
    options.launchAsync();
}
} // namespace StandaloneOptions
