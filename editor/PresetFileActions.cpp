/*
 * Turns the panel's menu choices, file dialogs and drags into preset transfers through PresetFiles
 * and the processor's device link. showMenu builds the menu from the link's current state and
 * hands the picked item to perform. perform starts an export or import chooser, undoes the last
 * change, flips release on load or opens the About window. Dialogs and questions answer later, so
 * their callbacks reach these actions only through a weak reference and do nothing once these
 * actions are gone. Export runs chooseExportFile, then exportFile, then writeExport, with
 * askToReplace in between when the target already exists.
 */
#include "editor/PresetFileActions.h"

#include "editor/AboutSnapwell.h"
#include "editor/TransferNotices.h"
#include "plugin/BasaltProcessor.h"
#include "plugin/PresetFiles.h"

namespace
{
// The default askToReplace: only a result of 1 counts as replacing, so Cancel or any other result
// answers no.
void askWithAlertWindow (const juce::File& target, std::function<void (bool)> answer)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle ("Replace file?")
                                      .withMessage ("\"" + target.getFileName() + "\" already exists in "
                                                    + target.getParentDirectory().getFullPathName()
                                                    + ". Replace it with this preset?")
                                      .withButton ("Replace")
                                      .withButton ("Cancel"),
                                  [answer] (int button) { answer (button == 1); });
}
} // namespace

// askToReplace starts as the alert window; being a public member, it can be swapped before any
// export asks.
PresetFileActions::PresetFileActions (BasaltProcessor& processorToUse,
                                      std::function<void (const juce::String&)> tellUser)
    : askToReplace (askWithAlertWindow), processor (processorToUse), tell (std::move (tellUser))
{
}

PresetFileActions::~PresetFileActions()
{
    // Removes the drag folder and every file writeFileForDragging left in it.
    dragFolder.deleteRecursively();
}

juce::PopupMenu PresetFileActions::createMenu()
{
    juce::PopupMenu menu;
    // Export is greyed out until a preset is stored; import is always offered.
    const bool hasPreset = processor.link.storedMessages.size() > 0;
    menu.addItem (exportItem, juce::String::fromUTF8 ("Export preset as .syx\xe2\x80\xa6"), hasPreset);
    menu.addItem (importItem, juce::String::fromUTF8 ("Import .syx\xe2\x80\xa6"));
    menu.addSeparator();
    // The tick shows the current setting, so picking the item asks for the opposite.
    menu.addItem (releaseOnLoadItem, "Release on load", true, processor.releaseOnLoad.load());

    // The undo item appears only while the link reports an undoable change, and its label names
    // that change.
    if (const auto change = processor.link.getUndoableChange(); change != DeviceLink::PresetChange::none)
    {
        menu.addSeparator();
        menu.addItem (undoItem, change == DeviceLink::PresetChange::caught ? "Undo Catch" : "Undo import");
    }

    menu.addSeparator();
    menu.addItem (aboutItem, juce::String::fromUTF8 ("About Snapwell\xe2\x80\xa6"));
    return menu;
}

void PresetFileActions::showMenu (juce::Component& parent)
{
    // The menu stays open while the host may close the panel: a choice made after
    // that is no choice (the deletion check gives 0, the weak reference is empty).
    menuParent = &parent;
    // menuParent is remembered so that perform can open the About window over it.
    createMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&parent).withMousePosition().withDeletionCheck (parent),
        [weak = juce::WeakReference<PresetFileActions> (this)] (int item)
        {
            if (weak != nullptr)
                weak->perform (item);
        });
}

void PresetFileActions::perform (int item)
{
    // A dismissed menu gives 0, which matches no MenuItem and so does nothing. Release on load is
    // flipped through setReleaseOnLoad; when that refuses, the panel tells the user why instead.
    if (item == exportItem)
        chooseExportFile();
    else if (item == importItem)
        chooseImportFile();
    else if (item == undoItem)
        processor.undoLastPresetChange();
    else if (item == releaseOnLoadItem && ! processor.setReleaseOnLoad (! processor.releaseOnLoad.load()))
        tell (TransferNotices::releaseOnLoadWhileKept);
    else if (item == aboutItem)
        AboutSnapwell::show (menuParent.getComponent());
}

void PresetFileActions::chooseExportFile()
{
    // The suggested file sits in the user's Documents folder, named after the stored preset.
    const auto name = PresetFiles::fileNameFor (processor.link.getPreset().name);
    // Held in a member so the chooser lives while its asynchronous dialog is open; a newer dialog
    // replaces it.
    chooser = std::make_unique<juce::FileChooser> (
        "Export preset", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (name),
        "*.syx");

    // The dialog asks about the name it gives back; exportFile asks only about a file
    // written under another name.
    chooser->launchAsync (exportChooserFlags,
                          [weak = juce::WeakReference<PresetFileActions> (this)] (const juce::FileChooser& fc)
                          {
                              // An empty File means the dialog was cancelled. true tells
                              // exportFile that the dialog has already asked about this exact
                              // file.
                              if (weak != nullptr && fc.getResult() != juce::File())
                                  weak->exportFile (fc.getResult(), true);
                          });
}

void PresetFileActions::chooseImportFile()
{
    chooser = std::make_unique<juce::FileChooser> (
        "Import preset", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.syx");

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [weak = juce::WeakReference<PresetFileActions> (this)] (const juce::FileChooser& fc)
                          {
                              if (weak != nullptr && fc.getResult() != juce::File())
                                  weak->importFile (fc.getResult());
                          });
}

void PresetFileActions::importFile (const juce::File& file)
{
    // importFrom gives back an empty string on success and a reason otherwise.
    const auto error = PresetFiles::importFrom (processor.link, file);

    if (error.isNotEmpty())
        tell ("Not imported: " + error + ".");
}

void PresetFileActions::exportFile (const juce::File& chosen, bool dialogAskedAboutChosen)
{
    const auto target = PresetFiles::exportTargetFor (chosen);

    // For example, a chosen file that is itself the target, with the dialog having asked, is
    // written at once. A target that exists under another name goes through askToReplace first.
    if (! target.exists() || (dialogAskedAboutChosen && target == chosen))
    {
        writeExport (target);
        return;
    }

    // The answer may come after these actions are gone, so the target is captured by value and the
    // write goes through the weak reference.
    askToReplace (target,
                  [weak = juce::WeakReference<PresetFileActions> (this), target] (bool replace)
                  {
                      if (replace && weak != nullptr)
                          weak->writeExport (target);
                  });
}

void PresetFileActions::writeExport (const juce::File& target)
{
    if (! PresetFiles::exportTo (processor.link, target))
        tell ("Could not write the file.");
}

bool PresetFileActions::isPresetFile (const juce::String& path)
{
    // Decided by the extension alone; the contents are not read.
    return juce::File (path).hasFileExtension ("syx");
}

juce::File PresetFileActions::writeFileForDragging()
{
    // createTempFile gave only a path, so the folder is made before its first use.
    dragFolder.createDirectory();
    const auto file = dragFolder.getChildFile (PresetFiles::fileNameFor (processor.link.getPreset().name));
    // Removing an older copy first means a failed export leaves no file, which dragOut checks for.
    file.deleteFile();
    PresetFiles::exportTo (processor.link, file);
    return file;
}

void PresetFileActions::dragOut (juce::Component& source)
{
    const auto file = writeFileForDragging();

    // No drag starts when nothing was written, as when no preset is stored.
    if (file.existsAsFile())
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, &source);
}
