// The Standalone app's own settings and the panel's size are kept in two files: where
// one file held both (the framework's choice on Windows), each save dropped what the
// other had written.

#include "editor/EditorTestSupport.h"
#include "editor/WrappedRasterAudioProcessorEditor.h"
#include "plugin/StandaloneSettings.h"

#include <gtest/gtest.h>

namespace
{
using EditorTestSupport::ScopedHome;

TEST (StandaloneSettings, TheAppAndThePanelKeepWhatEachSaved)
{
    ScopedHome home;
    const auto appOptions = StandaloneSettings::options();
    const auto appFile = appOptions.getDefaultFile();
    const auto panelFile = ScopedHome::userSettingsFile();
    EXPECT_NE (appFile.getFullPathName(), panelFile.getFullPathName());

    appFile.getParentDirectory().createDirectory();
    panelFile.getParentDirectory().createDirectory();

    // As the running app has them: both read at the start, each saved later with its own keys.
    juce::PropertiesFile app (appOptions);
    juce::PropertiesFile panel (panelFile, WrappedRasterAudioProcessorEditor::settingsOptions());
    panel.setValue (WrappedRasterAudioProcessorEditor::sizeRatioKey, 2.0);
    ASSERT_TRUE (panel.save());
    app.setValue ("windowX", 120);
    ASSERT_TRUE (app.save());

    const juce::PropertiesFile panelAgain (panelFile, WrappedRasterAudioProcessorEditor::settingsOptions());
    const juce::PropertiesFile appAgain (appOptions);
    EXPECT_EQ (panelAgain.getDoubleValue (WrappedRasterAudioProcessorEditor::sizeRatioKey), 2.0);
    EXPECT_EQ (appAgain.getIntValue ("windowX"), 120);
}
} // namespace
