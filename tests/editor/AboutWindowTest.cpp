// "About Snapwell" on the panel's menu: the version CMake's project gives, the licence
// and where the notices are, in a real window on the test command's display (its
// screenshot is kept in <build>/screenshots).

#include "EditorTestSupport.h"
#include "WindowTestSupport.h"
#include "editor/AboutSnapwell.h"

#include <gtest/gtest.h>

namespace
{
using namespace EditorTestSupport;

juce::AlertWindow* findAboutWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (alert->getName() == AboutSnapwell::title())
                return alert;

    return nullptr;
}
} // namespace

TEST (AboutSnapwell, TheMenuEndsWithAboutAndItsTextNamesVersionLicenceAndNotices)
{
    auto processor = makeDisconnectedProcessor();
    ShownPanel panel (*processor);

    juce::String lastItem;
    int lastId = 0;

    const auto menu = panel.editor.fileActions.createMenu(); // the iterator holds a reference to it
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
        {
            lastItem = it.getItem().text;
            lastId = it.getItem().itemID;
        }

    EXPECT_EQ (lastItem, juce::String::fromUTF8 ("About Snapwell\xe2\x80\xa6"));
    EXPECT_EQ (lastId, PresetFileActions::aboutItem);

    const auto text = AboutSnapwell::text();
    EXPECT_TRUE (text.startsWith (juce::String ("Snapwell ") + SNAPWELL_PROJECT_VERSION + "\n")) << text;
    EXPECT_TRUE (text.contains ("GNU General Public License")) << text;
    EXPECT_TRUE (text.contains ("version 3 or later")) << text;
#if JUCE_WINDOWS
    EXPECT_TRUE (text.contains ("C:\\Program Files\\Snapwell")) << text;
#elif JUCE_LINUX
    EXPECT_TRUE (text.contains ("/usr/share/doc/snapwell")) << text;
#endif
}

TEST (AboutSnapwell, PickedFromTheMenuItOpensAWindowThatOkCloses)
{
    if (! WindowTestSupport::haveDisplay())
        GTEST_SKIP() << "DISPLAY is not set: real windows need an X server (the test command runs under xvfb-run)";

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The alert window takes the keyboard focus, which no panel window does; the
    // libraries X loads for it at run time leave blocks that LeakSanitizer reports
    // from modules already unloaded at exit, which no suppression can name.
    GTEST_SKIP() << "the X libraries behind a focused window leak where LeakSanitizer cannot name them";
#endif
#endif

    WindowTestSupport::createWindowManagerAtoms();
    auto processor = makeDisconnectedProcessor();
    ShownPanel panel (*processor);
    panel.editor.addToDesktop (0);
    pumpFor (300);

    panel.editor.fileActions.perform (PresetFileActions::aboutItem);
    ASSERT_TRUE (pumpUntil ([] { return findAboutWindow() != nullptr && findAboutWindow()->isShowing(); }, 5000));
    pumpFor (500); // painted

    auto* about = findAboutWindow();
    const auto folder = juce::File (SNAPWELL_SCREENSHOT_DIR);
    folder.createDirectory(); // a clean build has none before the first window test
    const auto shot = WindowTestSupport::photographWindow (*about, folder.getChildFile ("about-window.png"));
    EXPECT_TRUE (shot.isValid());
    EXPECT_GT (about->getWidth(), 200);

    // OK is the window's one button.
    ASSERT_EQ (about->getNumButtons(), 1);
    about->exitModalState (0);
    EXPECT_TRUE (pumpUntil ([] { return findAboutWindow() == nullptr; }, 5000));

    panel.editor.removeFromDesktop();
}
