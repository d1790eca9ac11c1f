// Several threads at once on one instance, as hosts and the unit really do it. The
// assertions catch torn results; the sanitizer builds of the test command run the
// same tests and catch any unguarded access on the way.

#include "plugin/BasaltProcessor.h"
#include "support/SimulatedUnit.h"
#include "support/StateBlock.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Bytes = SimulatedUnit::Bytes;
using Model = SimulatedUnit::Model;

struct Rig
{
    Rig() : unit (SimulatedUnit::create (Model::axeFxIII))
    {
        unit->addOutput ("Axe-Fx III MIDI Out");
        unit->addInput ("Axe-Fx III MIDI In");
        processor = std::make_unique<BasaltProcessor> (unit->makePorts());
    }

    bool connect()
    {
        processor->prepareToPlay (48000.0, 512);
        return waitUntil ([&] { return processor->link.isConnected(); }) && unit->waitUntilIdle();
    }

    std::shared_ptr<SimulatedUnit> unit;
    std::unique_ptr<BasaltProcessor> processor;
};

// Two threads sending long SysEx on one output at once: each message arrives whole.
TEST (Concurrency, SendsFromTwoThreadsOnOneOutputNeverInterleave)
{
    Rig rig;
    ASSERT_TRUE (rig.connect());
    // An output of the test's own on the unit's port: the connection's are its thread's alone.
    const auto ports = rig.unit->makePorts();
    const auto output = ports->openOutput (rig.processor->link.getConnection().getUnits().front()->outputIdentifier);
    ASSERT_NE (output, nullptr);
    rig.unit->setSilent (true);
    rig.unit->clearRecords();

    // Longer than the 4 KB at which the real encoder is reallocated.
    auto pattern = [] (juce::uint8 fill)
    {
        Bytes bytes (5000, fill);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        return SimulatedUnit::messageOf (bytes);
    };

    constexpr int perThread = 200;
    auto sender = [&] (juce::uint8 fill)
    {
        const auto message = pattern (fill);

        for (int i = 0; i < perThread; ++i)
            output->sendMessageNow (message);
    };

    std::thread a (sender, (juce::uint8) 0x11), b (sender, (juce::uint8) 0x22);
    a.join();
    b.join();

    const auto received = rig.unit->getReceived();
    ASSERT_EQ (received.size(), (size_t) perThread * 2);

    const auto first = SimulatedUnit::bytesOf (pattern (0x11)), second = SimulatedUnit::bytesOf (pattern (0x22));

    for (const auto& r : received)
    {
        const auto bytes = SimulatedUnit::bytesOf (r.message);
        ASSERT_TRUE (bytes == first || bytes == second) << "a message arrived mixed";
    }
}

// Saves and restores on the host's state thread, Catches committing on the link's
// thread, name replies and stray traffic on the input thread, program-name reads on
// yet another: every save is of one whole preset.
TEST (Concurrency, SavesRestoresCatchesAndNameReadsAtOnce)
{
    Rig rig;
    ASSERT_TRUE (rig.connect());
    rig.unit->setStrays (true);

    const auto restoredPreset = SimulatedUnit::makePreset (Model::axeFxIII, 40, "Restored");
    juce::MemoryBlock restoredState;

    {
        BasaltProcessor other (rig.unit->makePorts());
        other.link.restorePreset (restoredPreset, juce::String ("Restored"), false);
        other.getStateInformation (restoredState);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, tornSaves { 0 }, nameReads { 0 };

    std::thread stateThread (
        [&]
        {
            BasaltProcessor reader (rig.unit->makePorts());

            while (! stop.load())
            {
                rig.processor->setStateInformation (restoredState.getData(), (int) restoredState.getSize());

                juce::MemoryBlock block;
                rig.processor->getStateInformation (block);

                // What was saved is one preset, whole, with its own name.
                reader.setStateInformation (block.getData(), (int) block.getSize());
                const auto saved = reader.link.getPreset();
                const bool whole =
                    saved.messages.size() == 18 && (saved.name == "Restored" || saved.name == "On The Unit");
                tornSaves += whole ? 0 : 1;
                ++saves;
            }
        });

    std::thread nameReader (
        [&]
        {
            while (! stop.load())
            {
                const auto name = rig.processor->getProgramName (0);
                EXPECT_TRUE (name == "Restored" || name == "On The Unit"
                             || name == BasaltProcessor::placeholderProgramName)
                    << name;
                ++nameReads;
            }
        });

    std::thread unitChatter (
        [&]
        {
            const auto reply =
                SimulatedUnit::makeNameReply (Model::axeFxIII, 1, SimulatedUnit::makeNameField ("On The Unit"));

            while (! stop.load())
            {
                rig.unit->sendFromUnit (reply);
                std::this_thread::sleep_for (2ms);
            }
        });

    rig.unit->loadPreset (41, "On The Unit");

    for (int i = 0; i < 10 || saves.load() < 50; ++i)
    {
        const auto before = rig.processor->link.getLastCatch().serial;
        rig.processor->link.requestCatch();
        ASSERT_TRUE (waitUntil ([&] { return rig.processor->link.getLastCatch().serial != before; }, 20s));
    }

    stop = true;
    stateThread.join();
    nameReader.join();
    unitChatter.join();

    EXPECT_GT (saves.load(), 10);
    EXPECT_GT (nameReads.load(), 10);
    EXPECT_EQ (tornSaves.load(), 0);
}

// A project that cannot be read is opened again and again while Catches commit on the
// link's thread: a save is the kept block exactly or the caught preset whole, and once a
// Catch has committed the block is gone.
TEST (Concurrency, UnreadableRestoresSavesAndCatchesAtOnce)
{
    Rig rig;
    ASSERT_TRUE (rig.connect());
    rig.unit->loadPreset (41, "On The Unit");

    const auto unreadable = stateBlockFromText ("<Parameters><PresetMsg0 theProperty='[240, 1, 247]'/>");
    juce::MemoryBlock noPreset;
    BasaltProcessor (rig.unit->makePorts()).getStateInformation (noPreset);

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, keptSaves { 0 }, tornSaves { 0 };

    std::thread stateThread (
        [&]
        {
            BasaltProcessor reader (rig.unit->makePorts());

            while (! stop.load())
            {
                // A readable restore with no preset (it also ends a Catch in progress), then
                // for a while only unreadable ones, during which a Catch can commit.
                rig.processor->setStateInformation (noPreset.getData(), (int) noPreset.getSize());
                const auto phaseEnd = std::chrono::steady_clock::now() + 30ms;

                while (std::chrono::steady_clock::now() < phaseEnd)
                {
                    rig.processor->setStateInformation (unreadable.getData(), (int) unreadable.getSize());

                    juce::MemoryBlock block;
                    rig.processor->getStateInformation (block);
                    ++saves;

                    if (block == unreadable)
                    {
                        ++keptSaves;
                        continue;
                    }

                    reader.setStateInformation (block.getData(), (int) block.getSize());
                    const auto saved = reader.link.getPreset();
                    tornSaves += (saved.messages.size() == 18 && saved.name == "On The Unit") ? 0 : 1;
                }
            }
        });

    int commits = 0;

    for (int i = 0; i < 1000 && (commits < 5 || keptSaves.load() < 5); ++i)
    {
        const auto before = rig.processor->link.getLastCatch().serial;
        rig.processor->link.requestCatch();
        ASSERT_TRUE (waitUntil ([&] { return rig.processor->link.getLastCatch().serial != before; }, 20s));
        commits += rig.processor->link.getLastCatch().outcome == DeviceLink::CatchOutcome::committed ? 1 : 0;
    }

    stop = true;
    stateThread.join();

    const auto before = rig.processor->link.getLastCatch().serial;
    rig.processor->link.requestCatch();
    ASSERT_TRUE (waitUntil ([&] { return rig.processor->link.getLastCatch().serial != before; }, 20s));
    ASSERT_EQ (rig.processor->link.getLastCatch().outcome, DeviceLink::CatchOutcome::committed);
    EXPECT_TRUE (waitUntil ([&] { return ! rig.processor->keepsUnreadableState(); }));

    juce::MemoryBlock block;
    rig.processor->getStateInformation (block);
    BasaltProcessor reader (rig.unit->makePorts());
    reader.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (reader.link.getPreset().messages.size(), 18u);

    EXPECT_GE (commits, 5) << "Catches must commit while unreadable blocks come in";
    EXPECT_GE (keptSaves.load(), 5);
    EXPECT_EQ (tornSaves.load(), 0);
}
} // namespace
