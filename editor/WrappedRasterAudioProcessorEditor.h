#pragma once

#include "editor/BasaltEditor.h"
#include "editor/RepaintPump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class BasaltProcessor;

/** The editor the host embeds: the panel at its logical 606 x 271, shown scaled by
    one factor on both axes. The user drags the corner to change the factor, which
    is kept in the per-user settings file ("sizeRatio") so the next editor, in any
    project, opens at the same size. */
class WrappedRasterAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit WrappedRasterAudioProcessorEditor (BasaltProcessor& processor);

    /** For tests: reads the all-users settings from this file instead of the
        system-wide one, which a test must never write. */
    WrappedRasterAudioProcessorEditor (BasaltProcessor& processor, const juce::File& allUsersSettingsFile);

    ~WrappedRasterAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The factor a stored value opens the editor at: the value itself, unless it
        would give an empty, negative, undefined or unrepresentable size. */
    static float usableFactor (double storedFactor);

    /** The storage options of the settings file. */
    static juce::PropertiesFile::Options settingsOptions();

    static constexpr const char* sizeRatioKey = "sizeRatio";

    BasaltEditor wrappedEditor;
    juce::ApplicationProperties appProperties;

private:
    WrappedRasterAudioProcessorEditor (BasaltProcessor& processor, std::optional<juce::File> allUsersSettingsFile);

    // Only set by the test constructor; stands in for the all-users file.
    std::unique_ptr<juce::PropertiesFile> allUsersSettingsOverride;

    // Shows the panel's tooltips, inside the host's window.
    juce::TooltipWindow tooltipWindow { this };

    // Carries the window's repaints to the screen where the system's vertical blank never comes.
    RepaintPump repaintPump { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrappedRasterAudioProcessorEditor)
};
