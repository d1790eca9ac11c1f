// The Windows build's real port layer under Wine: WinMM, through Wine's ALSA MIDI
// driver, to the sequencer stand-in preloaded into Wine, where a simulated unit lives
// (tests/seq-standin/SequencerUnit.cpp). run-under-wine.sh starts this program with
// the unit described in the environment; the tests read the same description.
//
// Judged by the results file gtest writes before the program ends, never by its exit
// status: Wine 8 crashes at every exit of a process whose MIDI driver had a sequencer
// (in its driver's notify thread), even a program that only listed the ports.
//
// SNAPWELL_TEST_INPUT=juce reads the unit through the framework's own Windows input
// instead of ours, to compare.

#include "device/DeviceLink.h"
#include "device/JuceMidiPorts.h"
#include "device/WindowsMidiPorts.h"
#include "editor/TransferNotices.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
using namespace std::chrono_literals;
using Outcome = DeviceLink::CatchOutcome;
using Bytes = std::vector<juce::uint8>;

juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String (value) : juce::String();
}

/** The unit as the environment describes it to the stand-in's simulated unit. */
struct UnitSetUp
{
    bool fm9 = environment ("SNAPWELL_SEQ_UNIT") == "fm9";
    int pace = environment ("SNAPWELL_SEQ_UNIT_PACE").getIntValue();
    bool drops = environment ("SNAPWELL_SEQ_UNIT_DROP").isNotEmpty();

    // The unit's Linux folder, seen through Wine's drive for the root.
    juce::File record { "Z:" + environment ("SNAPWELL_SEQ_UNIT_RECORD") };

    int messagesPerPreset() const { return fm9 ? 10 : 18; }
};

Bytes bytesOf (const juce::MidiMessage& m)
{
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}

std::vector<Bytes> bytesOf (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<Bytes> all;

    for (const auto& m : messages)
        all.push_back (bytesOf (m));

    return all;
}

/** The messages of a .syx file the unit wrote, F0 to F7 each. */
std::vector<Bytes> readSyx (const juce::File& file)
{
    juce::MemoryBlock block;
    std::vector<Bytes> messages;

    if (! file.loadFileAsData (block))
        return messages;

    const auto* data = static_cast<const juce::uint8*> (block.getData());

    for (size_t i = 0; i < block.getSize(); ++i)
    {
        if (data[i] == 0xF0)
            messages.emplace_back();

        if (! messages.empty())
            messages.back().push_back (data[i]);
    }

    return messages;
}

std::unique_ptr<MidiPorts> makePorts()
{
    if (environment ("SNAPWELL_TEST_INPUT") == "juce")
        return std::make_unique<JuceMidiPorts>();

    return std::make_unique<WindowsMidiPorts>();
}

struct Link
{
    Link() : link (makePorts()) {}

    bool connect()
    {
        link.start();
        return waitUntil ([this] { return link.isConnected(); }, 20s);
    }

    Outcome catchPreset()
    {
        const auto before = link.getLastCatch().serial;
        link.requestCatch();
        return waitUntil ([&] { return link.getLastCatch().serial != before; }, 30s) ? link.getLastCatch().outcome
                                                                                     : Outcome::none;
    }

    DeviceLink link;
};

class WinePorts : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (unit.record.isDirectory()) << "no unit: run through run-under-wine.sh";
        sent = readSyx (unit.record.getChildFile ("sent.syx"));
        ASSERT_EQ ((int) sent.size(), unit.messagesPerPreset());
        ASSERT_TRUE (link.connect()) << "the unit answered no name query through Wine's MIDI driver";
    }

    UnitSetUp unit;
    std::vector<Bytes> sent; // the preset the unit holds, as it wrote it
    Link link;
};

//==============================================================================
TEST_F (WinePorts, TwentyCatchesInARowEachStoreTheWholeDump)
{
    if (unit.drops)
        GTEST_SKIP() << "this unit drops a message";

    int whole = 0;

    for (int i = 0; i < 20; ++i)
    {
        const auto outcome = link.catchPreset();
        const auto stored = bytesOf (link.link.getPreset().messages);
        const bool isWhole = outcome == Outcome::committed && stored == sent;
        whole += isWhole ? 1 : 0;

        if (! isWhole)
            ADD_FAILURE() << "Catch " << i + 1 << ": outcome " << (int) outcome << ", " << stored.size() << " of "
                          << sent.size() << " messages stored";
    }

    EXPECT_EQ (whole, 20);
}

TEST_F (WinePorts, AReleaseGivesTheUnitExactlyWhatItSent)
{
    if (unit.drops)
        GTEST_SKIP() << "this unit drops a message";

    const auto received = unit.record.getChildFile ("received.syx");
    received.deleteFile();

    ASSERT_EQ (link.catchPreset(), Outcome::committed);
    ASSERT_TRUE (bytesOf (link.link.getPreset().messages) == sent)
        << "the Catch stored another preset than the unit sent";

    const auto before = link.link.getLastRelease().serial;
    ASSERT_TRUE (link.link.requestRelease());
    ASSERT_TRUE (waitUntil ([&] { return link.link.getLastRelease().serial != before; }, 30s));

    const auto report = link.link.getLastRelease();
    EXPECT_TRUE (report.isComplete()) << report.acknowledged << " of " << report.total << " acknowledged";
    EXPECT_EQ (report.total, unit.messagesPerPreset());

    ASSERT_TRUE (waitUntil ([&] { return received.existsAsFile(); }, 5s)) << "the unit took no whole preset";
    const auto taken = readSyx (received);
    EXPECT_TRUE (taken == sent) << "the unit took " << taken.size() << " messages, not the " << sent.size()
                                << " it sent";
}

// The unit leaves one message out of every dump after the first.
TEST_F (WinePorts, ADumpMissingAMessageKeepsThePreviousPresetAndSaysSo)
{
    if (! unit.drops)
        GTEST_SKIP() << "this unit drops nothing";

    ASSERT_EQ (link.catchPreset(), Outcome::committed);
    const auto first = link.link.getPreset();
    ASSERT_TRUE (bytesOf (first.messages) == sent) << "the first Catch stored another preset than the unit sent";

    const auto outcome = link.catchPreset();
    EXPECT_NE (outcome, Outcome::committed);
    EXPECT_NE (outcome, Outcome::none) << "the Catch did not end";
    EXPECT_TRUE (bytesOf (link.link.getPreset().messages) == sent) << "the stored preset changed";
    EXPECT_EQ (link.link.getPreset().name, first.name);
    EXPECT_TRUE (TransferNotices::describe (link.link.getLastCatch()).contains ("Previous preset kept"))
        << TransferNotices::describe (link.link.getLastCatch());
}
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const auto failed = RUN_ALL_TESTS();

    // The results file is written; Wine's exit may crash from here on (see the top).
    std::fflush (stdout);
    return failed;
}
