// The panel's way to .syx files: the right-click menu, a dropped file, a file
// dragged out of the name display.

#include "EditorTestSupport.h"
#include "WindowTestSupport.h"
#include "device/SyxFile.h"
#include "editor/PanelLayout.h"
#include "support/HostListener.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace
{
using namespace EditorTestSupport;
using Model = SimulatedUnit::Model;

struct Panel : ShownPanel
{
    explicit Panel (BasaltProcessor& p) : ShownPanel (p) { folder.createDirectory(); }

    ~Panel() { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        const auto file = folder.getChildFile (name);
        // replaceWithData overwrites a file already there, so a case can rewrite the same name.
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    // createTempFile only picks an unused path; the constructor turns it into a directory.
    const juce::File folder = juce::File::createTempFile ("syx-panel");
};

struct Item
{
    juce::String text;
    bool enabled, ticked;
};

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;

    // Separators are skipped, so indices count real items only; the size check of four and
    // items[0..2] below rely on that.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.push_back ({ it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked });

    return items;
}

const auto preset = SimulatedUnit::makePreset (Model::axeFxIII, 8, "On File");

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // The load's result is ignored, so a missing file yields an empty block, which then fails the
    // equality checks that use it.
    file.loadFileAsData (bytes);
    return bytes;
}

TEST (PresetFileActions, TheMenuOffersExportOnlyWithAPresetAndTicksReleaseOnLoad)
{
    auto processor = makeDisconnectedProcessor();
    Panel panel (*processor);

    auto items = itemsOf (panel.editor.fileActions.createMenu());
    ASSERT_EQ (items.size(), 4u); // the last is About
    EXPECT_EQ (items[0].text, juce::String::fromUTF8 ("Export preset as .syx\xe2\x80\xa6"));
    EXPECT_FALSE (items[0].enabled) << "nothing stored, nothing to export";
    EXPECT_EQ (items[1].text, juce::String::fromUTF8 ("Import .syx\xe2\x80\xa6"));
    EXPECT_TRUE (items[1].enabled);
    EXPECT_EQ (items[2].text, "Release on load");
    EXPECT_FALSE (items[2].ticked);

    // With a preset stored, the menu's export item becomes enabled.
    processor->link.restorePreset (preset, juce::String ("On File"), false);
    // Chosen from the menu's item id directly, without showing the menu.
    panel.editor.fileActions.perform (PresetFileActions::releaseOnLoadItem);
    EXPECT_TRUE (processor->releaseOnLoad.load());

    items = itemsOf (panel.editor.fileActions.createMenu());
    EXPECT_TRUE (items[0].enabled);
    EXPECT_TRUE (items[2].ticked);

    // The switch follows the flag at the next tick.
    panel.editor.timerCallback();
    EXPECT_TRUE (panel.editor.releaseOnLoadButton.getToggleState());
}

TEST (PresetFileActions, ADroppedFileIsImportedOrTheDisplaySaysWhyNot)
{
    auto processor = makeDisconnectedProcessor();
    Panel panel (*processor);
    auto& e = panel.editor;

    // The text file holds valid .syx bytes, so its refusal below comes from its extension alone.
    const auto good = panel.write ("Dropped Lead.syx", SyxFile::write (preset));
    auto damagedBytes = SyxFile::write (preset);
    // Dropping the last four bytes cuts the final message short.
    damagedBytes.setSize (damagedBytes.getSize() - 4);
    const auto damaged = panel.write ("Damaged.syx", damagedBytes);
    const auto text = panel.write ("notes.txt", SyxFile::write (preset));

    EXPECT_TRUE (e.isInterestedInFileDrag ({ good.getFullPathName() }));
    // A list is accepted when any of its files qualifies.
    EXPECT_TRUE (e.isInterestedInFileDrag ({ text.getFullPathName(), good.getFullPathName() }));
    EXPECT_FALSE (e.isInterestedInFileDrag ({ text.getFullPathName() }));

    e.filesDropped ({ good.getFullPathName() }, 10, 10);
    EXPECT_EQ (processor->link.getPreset().messages.size(), preset.size());
    // The preset takes its name from the file name without the extension.
    EXPECT_EQ (processor->link.getPreset().name, "Dropped Lead");

    const std::pair<juce::File, juce::String> refused[] {
        { damaged, "Not imported: The file is damaged." },
        { panel.folder.getChildFile ("Folder.syx"), "Not imported: A folder, not a file." },
    };
    // A directory named like a .syx file, to reach the folder refusal rather than an extension
    // check.
    ASSERT_TRUE (refused[1].first.createDirectory());

    for (const auto& [file, told] : refused)
    {
        e.filesDropped ({ file.getFullPathName() }, 10, 10);
        // One tick lets the refusal notice reach the name label.
        e.timerCallback();
        EXPECT_EQ (e.nameLabel.getText(), told);
        EXPECT_EQ (processor->link.getPreset().name, "Dropped Lead") << "a bad file changes nothing";
        EXPECT_EQ (processor->link.getPreset().messages.size(), preset.size());
    }
}

TEST (PresetFileActions, ADragOutCarriesTheStoredPresetAsAFileNamedAfterIt)
{
    auto processor = makeDisconnectedProcessor();
    Panel panel (*processor);

    // With nothing stored, the returned file does not exist, so there is nothing to drag.
    EXPECT_FALSE (panel.editor.fileActions.writeFileForDragging().existsAsFile()) << "nothing stored, nothing to drag";

    // A slash becomes an underscore, and "Aux" gains a trailing underscore, like "NUL" in a later
    // test.
    const std::pair<juce::String, juce::String> names[] { { "AC/DC Crunch", "AC_DC Crunch.syx" },
                                                          { "Aux", "Aux_.syx" } };

    for (const auto& [presetName, fileName] : names)
    {
        processor->link.restorePreset (preset, juce::String (presetName), false);
        const auto file = panel.editor.fileActions.writeFileForDragging();
        ASSERT_TRUE (file.existsAsFile()) << presetName;
        EXPECT_EQ (file.getFileName(), fileName);

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (bytes, SyxFile::write (preset));
    }
}

TEST (PresetFileActions, AnExportWritesTheFileItNamesAndAsksBeforeReplacingThatOne)
{
    auto processor = makeDisconnectedProcessor();
    // A plain ShownPanel behind a pointer, so the panel can be destroyed while a question is still
    // open.
    auto panel = std::make_unique<ShownPanel> (*processor);
    auto& actions = panel->editor.fileActions;
    processor->link.restorePreset (preset, juce::String ("On File"), false);
    const auto written = SyxFile::write (preset);

    std::vector<juce::File> asked;
    std::function<void (bool)> answer;
    // The answer is kept rather than given, so the test chooses when, and whether, to reply.
    actions.askToReplace = [&] (const juce::File& target, std::function<void (bool)> a)
    {
        asked.push_back (target);
        answer = std::move (a);
    };

    const juce::TemporaryFile folder ("syx-export");
    ASSERT_TRUE (folder.getFile().createDirectory());
    // Five bytes unlike any .syx output, so an unchanged file is easy to tell apart.
    const juce::MemoryBlock other ("other", 5);
    const auto neighbour = folder.getFile().getChildFile ("Lead v1.syx");
    // Chosen without an extension: ".syx" is appended, not put in place of ".2".
    const auto chosen = folder.getFile().getChildFile ("Lead v1.2");
    const auto target = folder.getFile().getChildFile ("Lead v1.2.syx");
    ASSERT_TRUE (neighbour.replaceWithData (other.getData(), other.getSize()));

    // A dot in the name does not make "Lead v1.2" into "Lead v1.syx".
    actions.exportFile (chosen);
    EXPECT_TRUE (asked.empty()) << "nothing there to replace";
    EXPECT_EQ (contentsOf (target), written);
    EXPECT_EQ (contentsOf (neighbour), other);

    // Once it exists, the question names the file that would be written; no keeps it.
    ASSERT_TRUE (target.replaceWithData (other.getData(), other.getSize()));
    actions.exportFile (chosen);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked.back(), target);
    // Answering no leaves the existing file untouched.
    answer (false);
    EXPECT_EQ (contentsOf (target), other);

    actions.exportFile (chosen);
    ASSERT_EQ (asked.size(), 2u);
    answer (true);
    EXPECT_EQ (contentsOf (target), written);

    // The panel closes while the question is open: a late yes writes nothing.
    ASSERT_TRUE (target.replaceWithData (other.getData(), other.getSize()));
    actions.exportFile (chosen);
    ASSERT_EQ (asked.size(), 3u);
    // The panel is destroyed while the question is open; the yes that follows must then write
    // nothing.
    panel.reset();
    answer (true);
    EXPECT_EQ (contentsOf (target), other);
    // The folder is removed by hand because it holds files.
    folder.getFile().deleteRecursively();
}

// The save dialog asks about replacing the file it was given; the panel asks only
// about a file it writes under another name.
TEST (PresetFileActions, AReplacedFileIsAskedAboutOnce)
{
    auto processor = makeDisconnectedProcessor();
    Panel panel (*processor);
    auto& actions = panel.editor.fileActions;
    processor->link.restorePreset (preset, juce::String ("On File"), false);
    const auto written = SyxFile::write (preset);
    const juce::MemoryBlock other ("other", 5);

    EXPECT_NE (PresetFileActions::exportChooserFlags & juce::FileBrowserComponent::warnAboutOverwriting, 0)
        << "the dialog is to ask about the name it was given";

    int questions = 0;
    // Answers yes at once and only counts, so each case writes its file.
    actions.askToReplace = [&] (const juce::File&, std::function<void (bool)> answer)
    {
        ++questions;
        answer (true);
    };

    struct Case
    {
        const char* chosen;
        const char* existing;
        const char* written;
        bool dialogAsked;
        int questions;
    };

    // When the dialog asked and the written name equals the chosen one, no second question is put.
    // A file written under a different name ("Lead" → "Lead.syx", a trailing space, "NUL" →
    // "NUL_.syx") is asked about if it exists. When nothing exists there, no one asks.
    const Case cases[] {
        { "Lead.syx", "Lead.syx", "Lead.syx", true, 0 }, { "Lead.syx", "Lead.syx", "Lead.syx", false, 1 },
        { "Lead", "Lead.syx", "Lead.syx", true, 1 },     { "Lead.syx ", "Lead.syx", "Lead.syx", true, 1 },
        { "NUL", "NUL_.syx", "NUL_.syx", true, 1 },      { "NUL", nullptr, "NUL_.syx", true, 0 },
        { "Lead", nullptr, "Lead.syx", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.chosen) + (c.existing != nullptr ? " over " + juce::String (c.existing) : "")
                      + (c.dialogAsked ? ", the dialog asked" : ""));
        // Each case starts from an empty folder, so the one-file check counts only what this
        // export wrote.
        panel.folder.deleteRecursively();
        ASSERT_TRUE (panel.folder.createDirectory());

        if (c.existing != nullptr)
            panel.write (c.existing, other);

        questions = 0;
        // The second argument says whether the save dialog itself already asked about replacing
        // the chosen name.
        actions.exportFile (panel.folder.getChildFile (c.chosen), c.dialogAsked);

        EXPECT_EQ (questions, c.questions);
        EXPECT_EQ (contentsOf (panel.folder.getChildFile (c.written)), written);
        // The chosen name, when it differs from the written one, is never created as a second
        // file.
        EXPECT_EQ (panel.folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "one file, the one written";
    }
}

TEST (PresetFileActions, AMenuChoiceMadeAfterThePanelIsGoneDoesNothing)
{
    // Without a display there is no window for the menu, so the test is skipped rather than
    // failed.
    if (! WindowTestSupport::haveDisplay())
        GTEST_SKIP() << "DISPLAY is not set: a menu needs an X server (the test command runs under xvfb-run)";

    WindowTestSupport::createWindowManagerAtoms();

    // A menu takes the keyboard focus, for which libX11 keeps state of its own. JUCE
    // unloads libX11 at exit, and LeakSanitizer would report that state as lost; held
    // loaded, the library keeps it reachable.
#if JUCE_LINUX
    [[maybe_unused]] static void* const x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
#endif

    auto processor = makeDisconnectedProcessor();
    auto panel = std::make_unique<Panel> (*processor);
    // The menu is shown asynchronously; the pumping below waits for it to become the modal
    // component.
    panel->editor.fileActions.showMenu (panel->editor);

    // A SafePointer becomes null if the menu component is deleted, which the final check allows
    // for.
    juce::Component::SafePointer<juce::Component> menu;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            menu = juce::Component::getCurrentlyModalComponent();
            return menu != nullptr && menu->isShowing();
        }));

    // The last item, "Release on load", is highlighted; the panel goes; then the
    // player picks the item, before the menu's own timer notices.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    panel.reset();
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Gives any callback deferred by the menu's choice time to run against the destroyed panel.
    pumpFor (300);

    EXPECT_FALSE (processor->releaseOnLoad.load()) << "a choice from a menu whose panel is gone did something";
    EXPECT_TRUE (pumpUntil ([&] { return menu == nullptr || ! menu->isShowing(); }));
}
} // namespace

namespace
{
std::vector<juce::String> textsOf (const juce::PopupMenu& menu)
{
    std::vector<juce::String> texts;

    for (const auto& item : itemsOf (menu))
        texts.push_back (item.text);

    return texts;
}

// An exact text match against the real items; separators never match.
bool offers (const juce::PopupMenu& menu, const juce::String& text)
{
    const auto texts = textsOf (menu);
    return std::find (texts.begin(), texts.end(), text) != texts.end();
}

TEST (PresetFileActions, UndoBringsBackThePresetACatchOrAnImportReplacedAndTellsTheHost)
{
    ConnectedProcessor connected ("On The Unit");
    ASSERT_TRUE (connected.connected);
    auto& processor = *connected.processor;
    const auto project = SimulatedUnit::makePreset (Model::axeFxIII, 3, "In The Project");
    // A restore, as when a project loads, sets the baseline that undo should bring back.
    processor.link.restorePreset (project, juce::String ("In The Project"), false);

    Panel panel (processor);
    HostListener host;
    // The listener counts state-change notices, to show the host hears about an undo.
    processor.addListener (&host);
    EXPECT_FALSE (offers (panel.editor.fileActions.createMenu(), "Undo Catch")) << "a restore leaves nothing to undo";

    {
        SCOPED_TRACE ("undo an import");
        // The import replaces the stored preset and offers its undo under "Undo import".
        panel.editor.fileActions.importFile (panel.write ("Imported.syx", SyxFile::write (preset)));
        ASSERT_EQ (processor.link.getPreset().name, "Imported");
        ASSERT_TRUE (offers (panel.editor.fileActions.createMenu(), "Undo import"));

        const int changesBefore = host.stateChanges;
        panel.editor.fileActions.perform (PresetFileActions::undoItem);
        EXPECT_EQ (processor.link.getPreset().name, "In The Project");
        EXPECT_EQ (SimulatedUnit::bytesOfAll (processor.link.getPreset().messages),
                   SimulatedUnit::bytesOfAll (project));
        EXPECT_GT (host.stateChanges, changesBefore) << "the host hears that the project changed";
        // Undo holds a single step: once used, it is no longer offered.
        EXPECT_FALSE (offers (panel.editor.fileActions.createMenu(), "Undo import")) << "one step only";
    }

    {
        SCOPED_TRACE ("undo a Catch");
        // After this succeeds the menu offers "Undo Catch", so the stored preset was replaced by
        // one from the unit.
        ASSERT_TRUE (connected.askForName ("On The Unit"));
        ASSERT_TRUE (offers (panel.editor.fileActions.createMenu(), "Undo Catch"));

        const int changesBefore = host.stateChanges;
        panel.editor.fileActions.perform (PresetFileActions::undoItem);
        EXPECT_EQ (processor.link.getPreset().name, "In The Project");
        EXPECT_EQ (SimulatedUnit::bytesOfAll (processor.link.getPreset().messages),
                   SimulatedUnit::bytesOfAll (project));
        EXPECT_GT (host.stateChanges, changesBefore);
    }

    {
        SCOPED_TRACE ("the undo is not saved with the project");
        ASSERT_TRUE (connected.askForName ("On The Unit"));
        juce::MemoryBlock saved;
        // Saved after a fresh catch, while an undo is on offer.
        processor.getStateInformation (saved);

        // A new processor with its own simulated unit's ports, so nothing carries over except the
        // saved bytes.
        BasaltProcessor reopened (SimulatedUnit::create()->makePorts());
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        // The saved state restores the caught preset, but with no change to undo.
        EXPECT_EQ (reopened.link.getUndoableChange(), DeviceLink::PresetChange::none);
        EXPECT_EQ (reopened.link.getPreset().name, "On The Unit");
    }

    // The listener is removed before the host goes out of scope, so the processor keeps no pointer
    // to it.
    processor.removeListener (&host);
}
} // namespace
