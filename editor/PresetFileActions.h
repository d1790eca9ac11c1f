#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class BasaltProcessor;

/** The panel's way to the preset as a .syx file: the right-click menu, the file
    choosers (the framework's asynchronous ones, so no dialog blocks the host), a
    dropped file, and a file dragged out of the name display. Message thread. */
class PresetFileActions
{
public:
    /** tell shows a few words on the panel (what was wrong with a file). */
    PresetFileActions (BasaltProcessor& processor, std::function<void (const juce::String&)> tell);
    ~PresetFileActions();

    /** The menu a right-click on the panel opens. */
    juce::PopupMenu createMenu();

    /** Opens the menu at the mouse; its choices run when picked. */
    void showMenu (juce::Component& parent);

    /** What picking a menu item does. */
    void perform (int menuItem);

    /** Imports a .syx file as the stored preset; on a bad file the panel says why. */
    void importFile (const juce::File& file);

    /** What choosing a file to export to does: writes the stored preset to the file
        PresetFiles::exportTargetFor names, first asking through askToReplace when that
        file exists, unless it is the chosen file itself and the save dialog has already
        asked about it (dialogAskedAboutChosen); the panel says so when the file cannot
        be written. */
    void exportFile (const juce::File& chosen, bool dialogAskedAboutChosen = false);

    /** The save dialog asks about replacing the file it gives (the system's own dialog
        on macOS always does), so exportFile does not ask about that one again. */
    static constexpr int exportChooserFlags = juce::FileBrowserComponent::saveMode
                                              | juce::FileBrowserComponent::canSelectFiles
                                              | juce::FileBrowserComponent::warnAboutOverwriting;

    /** Asks whether an existing file may be replaced and gives the answer to the
        callback, then or later (it does nothing once these actions are gone). The
        panel asks with an alert window; a test answers for the user. */
    using ReplaceQuestion = std::function<void (const juce::File& target, std::function<void (bool replace)> answer)>;
    ReplaceQuestion askToReplace;

    static bool isPresetFile (const juce::String& path);

    /** A .syx of the stored preset in a temporary folder, named after the preset, for
        a drag out to other programs; a non-existent file when nothing is stored. */
    juce::File writeFileForDragging();

    /** Drags the stored preset out as a file, where the platform allows it. */
    void dragOut (juce::Component& source);

    enum MenuItem
    {
        exportItem = 1,
        importItem,
        releaseOnLoadItem,
        undoItem,
        aboutItem
    };

private:
    void chooseExportFile();
    void chooseImportFile();
    void writeExport (const juce::File& target);

    BasaltProcessor& processor;
    std::function<void (const juce::String&)> tell;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Component::SafePointer<juce::Component> menuParent; // the About window opens over it
    const juce::File dragFolder = juce::File::createTempFile ("snapwell-drag");

    // The menu, the choosers and the question answer after these actions (and the
    // panel holding them) may have gone: their callbacks hold a weak reference.
    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetFileActions)
};
