// A caught preset's name lands on the system clipboard, where another program can
// paste it, and the host hears of the new program name, both on the message
// thread. Needs an X server: the test command provides a virtual one.

#include "device/SyxFile.h"
#include "plugin/BasaltProcessor.h"
#include "plugin/PresetFiles.h"
#include "support/SimulatedUnit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Model = SimulatedUnit::Model;

bool haveDisplay()
{
#if JUCE_WINDOWS
    return true;
#else
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
#endif
}

// The X clipboard is served by its owner's message loop, so waiting means pumping.
bool pumpUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

// Everything posted before this call has run once it returns true.
bool drainMessageQueue()
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return pumpUntil ([done] { return done->load(); });
}

// What another program pastes, read while this process keeps serving the clipboard.
// Windows keeps the clipboard itself: reading it through the system's own call is
// what any other program does.
juce::String paste()
{
#if JUCE_WINDOWS
    return juce::SystemClipboard::getTextFromClipboard();
#else
    juce::ChildProcess xclip;

    if (! xclip.start (juce::StringArray { "xclip", "-o", "-selection", "clipboard" }))
    {
        ADD_FAILURE() << "could not start xclip";
        return {};
    }

    if (! pumpUntil ([&] { return ! xclip.isRunning(); }))
    {
        xclip.kill();
        ADD_FAILURE() << "xclip did not finish";
        return {};
    }

    EXPECT_EQ (xclip.getExitCode(), 0u);
    return xclip.readAllProcessOutput();
#endif
}

struct HostListener final : juce::AudioProcessorListener
{
    std::atomic<int> programChanges { 0 }, offMessageThread { 0 };
    juce::String nameSeen;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;

        if (details.programChanged)
        {
            nameSeen = p->getProgramName (0);
            ++programChanges;
        }
    }
};

struct Rig
{
    explicit Rig (Model model) : unit (SimulatedUnit::create (model))
    {
        const juce::String prefix = model == Model::fm9 ? "FM9" : "Axe-Fx III";
        unit->addOutput (prefix + " MIDI Out");
        unit->addInput (prefix + " MIDI In");
        processor = std::make_unique<BasaltProcessor> (unit->makePorts());
        processor->addListener (&listener);
    }

    ~Rig() { processor->removeListener (&listener); }

    bool connect()
    {
        processor->prepareToPlay (48000.0, 512);
        return waitUntil ([&] { return processor->link.isConnected(); }) && unit->waitUntilIdle();
    }

    // Waits, serving the message thread, until the Catch has ended and its news is out.
    DeviceLink::CatchOutcome catchPreset()
    {
        const auto before = processor->link.getLastCatch().serial;
        processor->link.requestCatch();

        if (! pumpUntil ([&] { return processor->link.getLastCatch().serial != before; }) || ! drainMessageQueue())
            return DeviceLink::CatchOutcome::none;

        return processor->link.getLastCatch().outcome;
    }

    std::shared_ptr<SimulatedUnit> unit;
    std::unique_ptr<BasaltProcessor> processor;
    HostListener listener;
};

TEST (PresetAnnouncement, ACaughtNameReachesTheClipboardAndTheHostOnTheMessageThread)
{
    if (! haveDisplay())
        GTEST_SKIP() << "DISPLAY is not set: the clipboard needs an X server (the test command runs under xvfb-run)";

    struct NameCase
    {
        const char* description;
        juce::String unitName, expected;
    };

    const NameCase cases[] {
        { "an ordinary name", "Clip Lead 7", "Clip Lead 7" },
        { "inner spaces kept", "Clean  Lead", "Clean  Lead" },
        { "a name of spaces puts empty text on the clipboard; the host sees the placeholder", "", "" },
    };

    Rig rig (Model::fm9);
    ASSERT_TRUE (rig.connect());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        rig.unit->loadPreset (7, c.unitName);
        juce::SystemClipboard::copyTextToClipboard ("before");
        const auto changesBefore = rig.listener.programChanges.load();

        ASSERT_EQ (rig.catchPreset(), DeviceLink::CatchOutcome::committed);

        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.expected);
        EXPECT_EQ (paste(), c.expected);
        EXPECT_EQ (rig.listener.programChanges.load(), changesBefore + 1) << "the host hears of every caught name";
        EXPECT_EQ (rig.listener.nameSeen, c.expected.isEmpty() ? BasaltProcessor::placeholderProgramName : c.expected);
    }

    EXPECT_EQ (rig.listener.offMessageThread.load(), 0);
}

TEST (PresetAnnouncement, ACatchThatDoesNotCompleteTellsNobody)
{
    if (! haveDisplay())
        GTEST_SKIP() << "DISPLAY is not set: the clipboard needs an X server (the test command runs under xvfb-run)";

    Rig rig (Model::axeFxIII);
    ASSERT_TRUE (rig.connect());
    rig.unit->loadPreset (3, "Never Whole");
    rig.unit->setDropLastPresetMessage (true);
    juce::SystemClipboard::copyTextToClipboard ("before");

    ASSERT_EQ (rig.catchPreset(), DeviceLink::CatchOutcome::abandoned);

    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
    EXPECT_EQ (paste(), "before");
    EXPECT_EQ (rig.listener.programChanges.load(), 0);
    EXPECT_EQ (rig.processor->getProgramName (0), BasaltProcessor::placeholderProgramName);

    // A name reply that nobody asked for changes nothing either.
    rig.unit->sendFromUnit (
        SimulatedUnit::makeNameReply (Model::axeFxIII, 1, SimulatedUnit::makeNameField ("Unasked")));
    ASSERT_TRUE (rig.unit->waitUntilIdle());
    ASSERT_TRUE (drainMessageQueue());
    EXPECT_EQ (paste(), "before");
    EXPECT_EQ (rig.listener.programChanges.load(), 0);
}

// Only the unit's name reply to a Catch goes to the clipboard: an imported file's name
// is the host's program name, and the player's clipboard stays as it was.
TEST (PresetAnnouncement, AnImportTellsTheHostAndLeavesTheClipboardAlone)
{
    if (! haveDisplay())
        GTEST_SKIP() << "DISPLAY is not set: the clipboard needs an X server (the test command runs under xvfb-run)";

    Rig rig (Model::fm9);
    const juce::TemporaryFile folder ("syx-announce");
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("From A File.syx");
    const auto bytes = SyxFile::write (SimulatedUnit::makePreset (Model::fm9, 2, "Inside"));
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    juce::SystemClipboard::copyTextToClipboard ("before");

    ASSERT_EQ (PresetFiles::importFrom (rig.processor->link, file), "");
    ASSERT_TRUE (drainMessageQueue());

    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), juce::String ("before"));
    EXPECT_EQ (paste(), juce::String ("before"));
    EXPECT_EQ (rig.listener.programChanges.load(), 1);
    EXPECT_EQ (rig.listener.nameSeen, "From A File");
    folder.getFile().deleteRecursively();
}
} // namespace
