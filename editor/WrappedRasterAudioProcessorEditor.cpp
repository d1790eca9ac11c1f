#include "editor/WrappedRasterAudioProcessorEditor.h"

#include "editor/PanelLayout.h"
#include "plugin/BasaltProcessor.h"

#include <cmath>
#include <limits>

juce::PropertiesFile::Options WrappedRasterAudioProcessorEditor::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Snapwell";
    options.filenameSuffix = "settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

float WrappedRasterAudioProcessorEditor::usableFactor (double storedFactor)
{
    const auto factor = (float) storedFactor;
    const auto width = 606.0f * factor;
    const auto height = factor * 271.0f;
    constexpr auto intLimit = (float) std::numeric_limits<int>::max();

    // Hand-edited or damaged files can hold anything; an editor of no size, or one
    // whose size overflows, could never be dragged back, so such a value opens at 1.
    if (! std::isfinite (factor) || ! (width >= 1.0f && height >= 1.0f) || width >= intLimit || height >= intLimit)
        return 1.0f;

    return factor;
}

WrappedRasterAudioProcessorEditor::WrappedRasterAudioProcessorEditor (BasaltProcessor& p)
    : WrappedRasterAudioProcessorEditor (p, std::optional<juce::File>())
{
}

WrappedRasterAudioProcessorEditor::WrappedRasterAudioProcessorEditor (BasaltProcessor& p,
                                                                      const juce::File& allUsersSettingsFile)
    : WrappedRasterAudioProcessorEditor (p, std::optional<juce::File> (allUsersSettingsFile))
{
}

WrappedRasterAudioProcessorEditor::WrappedRasterAudioProcessorEditor (BasaltProcessor& p,
                                                                      std::optional<juce::File> allUsersSettingsFile)
    : juce::AudioProcessorEditor (p), wrappedEditor (p)
{
    // Every pixel is drawn (the panel, and the ground under it where a host's size is
    // off the panel's shape): an opaque window is the cheaper one to paint on every
    // system, and the only kind whose repaints the pump hands on where the system's
    // vertical blank never comes.
    setOpaque (true);
    addAndMakeVisible (wrappedEditor);
    appProperties.setStorageParameters (settingsOptions());

    if (allUsersSettingsFile.has_value())
    {
        allUsersSettingsOverride = std::make_unique<juce::PropertiesFile> (*allUsersSettingsFile, settingsOptions());

        if (auto* settings = appProperties.getUserSettings())
            settings->setFallbackPropertySet (allUsersSettingsOverride.get());
    }

    if (auto* constrainer = getConstrainer())
    {
        constrainer->setFixedAspectRatio ((double) PanelLayout::width / (double) PanelLayout::height);
        constrainer->setSizeLimits (PanelLayout::width / 2, PanelLayout::height / 2, PanelLayout::width * 2,
                                    PanelLayout::height * 2);
    }

    auto factor = 1.0f;

    if (auto* settings = appProperties.getUserSettings())
        factor = usableFactor (settings->getDoubleValue (sizeRatioKey, 1.0));

    setResizable (true, true);

    // Set directly, not through the constrainer: a factor outside the drag limits
    // (written by hand) is shown as stored until the corner is dragged.
    setSize ((int) (606.0f * factor), (int) (factor * 271.0f));
}

WrappedRasterAudioProcessorEditor::~WrappedRasterAudioProcessorEditor()
{
    if (allUsersSettingsOverride != nullptr)
        if (auto* settings = appProperties.getUserSettings())
            settings->setFallbackPropertySet (nullptr);
}

void WrappedRasterAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void WrappedRasterAudioProcessorEditor::resized()
{
    // A zero width would give a transform that cannot be inverted (and a factor no
    // editor could open at); nothing to show until the host gives a real size.
    if (getWidth() <= 0)
        return;

    const auto factor = (float) getWidth() / 606.0f;
    wrappedEditor.setTransform (juce::AffineTransform::scale (factor));
    wrappedEditor.setBounds (0, 0, PanelLayout::width, PanelLayout::height);

    if (auto* settings = appProperties.getUserSettings())
        settings->setValue (sizeRatioKey, (double) factor);
}
