#include "editor/PresetFileActions.h"

#include "device/SyxFile.h"
#include "plugin/BasaltProcessor.h"
#include "plugin/PresetFiles.h"

PresetFileActions::PresetFileActions (BasaltProcessor& processorToUse,
                                      std::function<void (const juce::String&)> tellUser)
    : processor (processorToUse), tell (std::move (tellUser))
{
}

PresetFileActions::~PresetFileActions()
{
    dragFolder.deleteRecursively();
}

juce::PopupMenu PresetFileActions::createMenu()
{
    juce::PopupMenu menu;
    const bool hasPreset = processor.link.storedMessages.size() > 0;
    menu.addItem (exportItem, juce::String::fromUTF8 ("Export preset as .syx\xe2\x80\xa6"), hasPreset);
    menu.addItem (importItem, juce::String::fromUTF8 ("Import .syx\xe2\x80\xa6"));
    menu.addSeparator();
    menu.addItem (releaseOnLoadItem, "Release on load", true, processor.releaseOnLoad.load());
    return menu;
}

void PresetFileActions::showMenu (juce::Component& parent)
{
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&parent).withMousePosition(),
                                [this] (int item) { perform (item); });
}

void PresetFileActions::perform (int item)
{
    if (item == exportItem)
        chooseExportFile();
    else if (item == importItem)
        chooseImportFile();
    else if (item == releaseOnLoadItem)
        processor.setReleaseOnLoad (! processor.releaseOnLoad.load());
}

void PresetFileActions::chooseExportFile()
{
    const auto name = SyxFile::fileNameFor (processor.link.getPreset().name);
    chooser = std::make_unique<juce::FileChooser> (
        "Export preset", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (name),
        "*.syx");

    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this] (const juce::FileChooser& fc)
                          {
                              if (fc.getResult() != juce::File() && ! exportFile (fc.getResult()))
                                  tell ("Could not write the file.");
                          });
}

void PresetFileActions::chooseImportFile()
{
    chooser = std::make_unique<juce::FileChooser> (
        "Import preset", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.syx");

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& fc)
                          {
                              if (fc.getResult() != juce::File())
                                  importFile (fc.getResult());
                          });
}

void PresetFileActions::importFile (const juce::File& file)
{
    const auto error = PresetFiles::importFrom (processor.link, file);

    if (error.isNotEmpty())
        tell ("Not imported: " + error + ".");
}

bool PresetFileActions::exportFile (const juce::File& file)
{
    return PresetFiles::exportTo (processor.link, file.withFileExtension ("syx"));
}

bool PresetFileActions::isPresetFile (const juce::String& path)
{
    return juce::File (path).hasFileExtension ("syx");
}

juce::File PresetFileActions::writeFileForDragging()
{
    dragFolder.createDirectory();
    const auto file = dragFolder.getChildFile (SyxFile::fileNameFor (processor.link.getPreset().name));
    file.deleteFile();
    PresetFiles::exportTo (processor.link, file);
    return file;
}

void PresetFileActions::dragOut (juce::Component& source)
{
    const auto file = writeFileForDragging();

    if (file.existsAsFile())
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, &source);
}
