// The Standalone app: the framework's own window and Options menu (audio and MIDI
// device settings, state files), opened straight onto the panel.
//
// Snapwell passes audio through untouched and, without a host, is only a preset
// keeper, so the app opens no audio input: there is then no feedback loop to
// guard against and no "Audio input is muted" notice above the panel.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/StandaloneSettings.h"

namespace
{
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
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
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
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new SnapwellStandaloneApp();
}
