// The Standalone app: the framework's own window and Options menu (audio and MIDI
// device settings, state files), opened straight onto the panel.
//
// Snapwell passes audio through untouched and, without a host, is only a preset
// keeper, so the app opens no audio input: there is then no feedback loop to
// guard against and no "Audio input is muted" notice above the panel.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/StandaloneOptions.h"
#include "plugin/StandaloneSettings.h"

namespace
{
// The framework's window with an Options menu whose settings hold no MIDI (see
// StandaloneOptions). The framework's own start-up reads its saved MIDI devices
// before the plug-in is prepared, so before the connection's thread starts.
class SnapwellWindow final : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

private:
    enum MenuItem
    {
        audioSettings = 1, // the framework's numbers, which handleMenuResult takes
        saveState = 2,
        loadState = 3,
        resetState = 4
    };

    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu m;
        m.addItem (audioSettings, TRANS ("Audio Settings..."));
        m.addSeparator();
        m.addItem (saveState, TRANS ("Save current state..."));
        m.addItem (loadState, TRANS ("Load a saved state..."));
        m.addSeparator();
        m.addItem (resetState, TRANS ("Reset to default state"));

        m.showMenuAsync (juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent (menuChosen, this));
    }

    static void menuChosen (int result, SnapwellWindow* window)
    {
        if (window == nullptr || result == 0)
            return;

        if (result == audioSettings)
            StandaloneOptions::showAudioSettings (window->getDeviceManager(), 2);
        else
            window->handleMenuResult (result);
    }
};

class SnapwellStandaloneApp final : public juce::JUCEApplication
{
public:
    SnapwellStandaloneApp()
    {
        appProperties.setStorageParameters (StandaloneSettings::options());
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // No inputs, two outputs: the devices open without a microphone.
        juce::Array<juce::StandalonePluginHolder::PluginInOuts> channels;
        channels.add ({ 0, 2 });

        // The title names the version: the one place a user of the app sees it without a menu.
        mainWindow = std::make_unique<SnapwellWindow> (
            getApplicationName() + " " + getApplicationVersion(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false, juce::String(), nullptr, channels);

        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<SnapwellWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new SnapwellStandaloneApp();
}
