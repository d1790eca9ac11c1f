// The scaling wrapper without a window: the size it opens at from the stored
// factor, what a resize stores, the drag limits, and which settings file it reads.

#include "EditorTestSupport.h"
#include "editor/PanelLayout.h"
#include "editor/WrappedRasterAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace EditorTestSupport;

// Writes the XML layout the editor's settings read, with one sizeRatio entry whose text is kept as
// given, so text such as "big" or "nan" reaches the editor unparsed. The parent folder is created
// first so the write does not depend on it existing; a failed write ends only this helper, not the
// calling test.
void writeSettings (const juce::File& file, const juce::String& sizeRatioText)
{
    file.getParentDirectory().createDirectory();
    juce::XmlElement xml ("PROPERTIES");
    auto* value = xml.createNewChildElement ("VALUE");
    value->setAttribute ("name", "sizeRatio");
    value->setAttribute ("val", sizeRatioText);
    ASSERT_TRUE (xml.writeTo (file));
}

// Reads back the raw sizeRatio text rather than a number, with "<no file>" and "<no key>" markers
// so a test can tell a file that was never written from one without the entry.
juce::String storedText (const juce::File& file)
{
    const auto xml = juce::XmlDocument::parse (file);

    if (xml == nullptr)
        return "<no file>";

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "sizeRatio")
            return value->getStringAttribute ("val");

    return "<no key>";
}

// Whatever the outer size, the panel keeps its own 606 by 271 bounds and is only scaled by its
// transform: a factor of 1.5 draws it 909 wide without resizing it.
void expectPanelScaledBy (const WrappedRasterAudioProcessorEditor& editor, float factor)
{
    EXPECT_EQ (editor.wrappedEditor.getBounds(), juce::Rectangle<int> (0, 0, 606, 271));
    EXPECT_EQ (editor.wrappedEditor.getTransform(), juce::AffineTransform::scale (factor));
}

struct OpenCase
{
    const char* stored; // nullptr: no settings file
    int width, height;
};

// Lets GoogleTest name each case by its stored text in test output.
void PrintTo (const OpenCase& c, std::ostream* os)
{
    *os << (c.stored == nullptr ? "no file" : c.stored);
}

class WrapperOpens : public testing::TestWithParam<OpenCase>
{
};

// The expected factor comes from the opened width: stored "0.5" opens 303 wide, and 303 / 606
// gives 0.5 for the transform; 271 × 0.5 = 135.5 gives a height of 135.
TEST_P (WrapperOpens, AtTheStoredFactorOrAtOneWhenItIsUnusable)
{
    const auto c = GetParam();
    ScopedHome home;

    if (c.stored != nullptr)
        writeSettings (home.userSettingsFile(), c.stored);

    auto processor = makeDisconnectedProcessor();
    WrappedRasterAudioProcessorEditor editor (*processor);

    EXPECT_EQ (editor.getWidth(), c.width);
    EXPECT_EQ (editor.getHeight(), c.height);
    expectPanelScaledBy (editor, (float) editor.getWidth() / 606.0f);
    EXPECT_TRUE (editor.isResizable());
}

// A stored factor is used as it is, even outside the drag limits (3); values that
// would give no size, an undefined one or one past int open at 1.
INSTANTIATE_TEST_SUITE_P (StoredFactors, WrapperOpens,
                          testing::Values (OpenCase { nullptr, 606, 271 }, OpenCase { "1", 606, 271 },
                                           OpenCase { "0.5", 303, 135 }, OpenCase { "1.5", 909, 406 },
                                           OpenCase { "2", 1212, 542 }, OpenCase { "3", 1818, 813 },
                                           OpenCase { "0", 606, 271 }, OpenCase { "-1.5", 606, 271 },
                                           OpenCase { "nan", 606, 271 }, OpenCase { "inf", 606, 271 },
                                           OpenCase { "-inf", 606, 271 }, OpenCase { "1e10", 606, 271 },
                                           OpenCase { "0.001", 606, 271 }, OpenCase { "big", 606, 271 }));

// The limits follow from the panel width: 1.0e6 × 606 is 606 000 000, under the int maximum of 2
// 147 483 647, while 4.0e6 × 606 is about 2.4e9 and passes it; 1.0e-3 × 606 is 0.6, less than one
// pixel.
TEST (WrapperFactor, OnlyFactorsGivingARealSizeAreUsed)
{
    using W = WrappedRasterAudioProcessorEditor;
    EXPECT_EQ (W::usableFactor (1.5), 1.5f);
    EXPECT_EQ (W::usableFactor (3.0), 3.0f);
    EXPECT_EQ (W::usableFactor (1.0e6), 1.0e6f); // huge but still an int size

    for (const auto bad :
         { 0.0, -0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
           -std::numeric_limits<double>::infinity(), 4.0e6, 1.0e300, 1.0e-3 })
        EXPECT_EQ (W::usableFactor (bad), 1.0f) << bad;
}

TEST (Wrapper, AResizeStoresTheWidthOverThePanelWidth)
{
    ScopedHome home;
    auto processor = makeDisconnectedProcessor();

    {
        WrappedRasterAudioProcessorEditor editor (*processor);
        editor.setSize (909, 500); // the height takes no part
        EXPECT_EQ (editor.appProperties.getUserSettings()->getDoubleValue ("sizeRatio", 0.0), 1.5);
        expectPanelScaledBy (editor, 1.5f);
    }

    // Written when the editor closes, and the next editor opens at that size.
    EXPECT_EQ (storedText (home.userSettingsFile()), "1.5");
    WrappedRasterAudioProcessorEditor reopened (*processor);
    // The reopened height 406 is 271 × 1.5 = 406.5 cut to a whole pixel.
    EXPECT_EQ (reopened.getBounds(), juce::Rectangle<int> (0, 0, 909, 406));
}

TEST (Wrapper, IsWhatTheProcessorGivesTheHost)
{
    ScopedHome home;
    auto processor = makeDisconnectedProcessor();
    ASSERT_TRUE (processor->hasEditor());
    // The editor is owned here once created; the cast succeeds only if the host is handed the
    // wrapper itself, whose direct child must be the panel.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto* wrapper = dynamic_cast<WrappedRasterAudioProcessorEditor*> (editor.get());
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->getBounds(), juce::Rectangle<int> (0, 0, 606, 271));
    EXPECT_EQ (wrapper->wrappedEditor.getParentComponent(), wrapper);
}

// Pins the file each editor reads and writes: XML named Snapwell with the suffix settings, an
// all-users file beside the per-user one, and saving three seconds after a change.
TEST (Wrapper, SettingsFileOptions)
{
    const auto o = WrappedRasterAudioProcessorEditor::settingsOptions();
    EXPECT_EQ (o.applicationName, "Snapwell");
    EXPECT_EQ (o.filenameSuffix, "settings");
    EXPECT_EQ (o.folderName, "");
    EXPECT_EQ (o.osxLibrarySubFolder, "Application Support");
    EXPECT_TRUE (o.commonToAllUsers);
    EXPECT_FALSE (o.ignoreCaseOfKeyNames);
    EXPECT_FALSE (o.doNotSave);
    EXPECT_EQ (o.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (o.processLock, nullptr);
}

struct DragCase
{
    juce::Rectangle<int> asked, got;
};

TEST (Wrapper, TheCornerKeepsTheShapeWithinHalfAndTwiceThePanel)
{
    ScopedHome home;
    auto processor = makeDisconnectedProcessor();
    WrappedRasterAudioProcessorEditor editor (*processor);

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are half and twice the panel: 606 / 2 = 303 and 606 × 2 = 1212 wide, 271 / 2 =
    // 135.5 cut to 135 and 271 × 2 = 542 high.
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 606.0 / 271.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 303);
    EXPECT_EQ (constrainer->getMinimumHeight(), 135);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1212);
    EXPECT_EQ (constrainer->getMaximumHeight(), 542);

    // What the corner does with the size the mouse asks for.
    const DragCase drags[] {
        { { 0, 0, 909, 406 }, { 0, 0, 909, 406 } },
        { { 0, 0, 3000, 2000 }, { 0, 0, 1212, 542 } },
        { { 0, 0, 100, 40 }, { 0, 0, 303, 135 } },
    };

    for (const auto& d : drags)
    {
        // The asked size goes through the constrainer as a corner drag's does: 3000 by 2000 is cut
        // to 1212 by 542, 100 by 40 raised to 303 by 135. Each check allows a pixel either way for
        // rounding, and the stored ratio must match the width that was settled on.
        editor.setBoundsConstrained (d.asked);
        EXPECT_NEAR (editor.getWidth(), d.got.getWidth(), 1) << d.asked.toString();
        EXPECT_NEAR (editor.getHeight(), d.got.getHeight(), 1) << d.asked.toString();
        EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 606.0 / 271.0, 0.01);
        EXPECT_NEAR (editor.appProperties.getUserSettings()->getDoubleValue ("sizeRatio", 0.0),
                     editor.getWidth() / 606.0, 1.0e-6);
    }
}

struct FilesCase
{
    const char* user;     // nullptr: no per-user file
    const char* allUsers; // nullptr: no all-users file
    int openWidth;
};

void PrintTo (const FilesCase& c, std::ostream* os)
{
    *os << "user " << (c.user ? c.user : "none") << ", all users " << (c.allUsers ? c.allUsers : "none");
}

class WrapperSettingsFiles : public testing::TestWithParam<FilesCase>
{
};

// The per-user file wins whenever it holds the key: with "1.5" there and "2" for all users the
// editor opens 909 wide, and "2" gives 1212 only when there is no per-user file. After the resize
// to 707 the per-user file holds 707 / 606, about 1.1667, while the all-users file keeps its text
// or stays absent.
TEST_P (WrapperSettingsFiles, TheAllUsersFileIsReadOnlyWhenThePerUserFileLacksTheKey)
{
    const auto c = GetParam();
    ScopedHome home;
    // Kept inside the scoped home so that no system location is read or written.
    const auto allUsersFile = home.getFolder().getChildFile ("all-users/Snapwell.settings");

    if (c.user != nullptr)
        writeSettings (home.userSettingsFile(), c.user);

    if (c.allUsers != nullptr)
        writeSettings (allUsersFile, c.allUsers);

    auto processor = makeDisconnectedProcessor();

    {
        // The second argument names the all-users file the editor reads.
        WrappedRasterAudioProcessorEditor editor (*processor, allUsersFile);
        EXPECT_EQ (editor.getWidth(), c.openWidth);
        editor.setSize (707, 316);
    }

    // Only the per-user file is written.
    EXPECT_NEAR (storedText (home.userSettingsFile()).getDoubleValue(), 707.0 / 606.0, 1.0e-6);
    EXPECT_EQ (storedText (allUsersFile), c.allUsers != nullptr ? juce::String (c.allUsers) : "<no file>");
}

INSTANTIATE_TEST_SUITE_P (Files, WrapperSettingsFiles,
                          testing::Values (FilesCase { nullptr, "2", 1212 }, FilesCase { "1.5", "2", 909 },
                                           FilesCase { nullptr, nullptr, 606 }, FilesCase { "0.5", nullptr, 303 }));

TEST (Wrapper, ByDefaultTheAllUsersFileIsTheSystemOne)
{
    // Without the stand-in the all-users file is the framework's own (/var on Linux,
    // ProgramData on Windows): the editor still opens from the per-user file alone.
    ScopedHome home;
    writeSettings (home.userSettingsFile(), "2");
    auto processor = makeDisconnectedProcessor();
    WrappedRasterAudioProcessorEditor editor (*processor);
    EXPECT_EQ (editor.getWidth(), 1212);
#if JUCE_WINDOWS
    const auto systemFile = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                                .getChildFile ("Snapwell/Snapwell.settings");
#else
    const auto systemFile = juce::File ("/var/.Snapwell/Snapwell.settings");
#endif
    // With false, getCommonSettings returns the all-users settings even when their file cannot be
    // written, so its path can be compared; the width above came from the per-user file alone.
    EXPECT_EQ (editor.appProperties.getCommonSettings (false)->getFile(), systemFile);
}
} // namespace
