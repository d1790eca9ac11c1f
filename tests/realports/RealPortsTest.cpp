// The device link on the plug-in's own port layer (JuceMidiPorts: the framework's
// MidiInput, MidiOutput and device manager over ALSA), with the virtual unit's
// ports and protocol on the other side, all meeting in the sequencer stand-in.

#include "RealPortsSupport.h"
#include "UsbDeviceUnit.h"

#include "device/DeviceLink.h"
#include "device/JuceMidiPorts.h"
#include "device/SysEx.h"
#include "editor/TransferNotices.h"
#include "plugin/BasaltProcessor.h"
#include "plugin/StandaloneOptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using Model = UnitProtocol::Model;
using Naming = VirtualUnit::PortNaming;
using Outcome = DeviceLink::CatchOutcome;

struct Link
{
    Link() : link (std::make_unique<JuceMidiPorts>()) {}

    bool connect()
    {
        link.start();
        return waitUntil ([this] { return link.isConnected(); });
    }

    Outcome catchPreset()
    {
        const auto before = link.getLastCatch().serial;
        link.requestCatch();
        return waitUntil ([&] { return link.getLastCatch().serial != before; }, 20s) ? link.getLastCatch().outcome
                                                                                     : Outcome::none;
    }

    DeviceLink::ReleaseReport releasePreset()
    {
        const auto before = link.getLastRelease().serial;
        EXPECT_TRUE (link.requestRelease());
        EXPECT_TRUE (waitUntil ([&] { return link.getLastRelease().serial != before; }, 30s))
            << "the Release did not end";
        return link.getLastRelease();
    }

    DeviceLink link;
};

//==============================================================================
struct EndToEndCase
{
    const char* label;
    Model model;
    Naming naming;
    int sysExChunk; // 0: as the sender's encoder cut it; 256: as a USB device's bridge does
};

void PrintTo (const EndToEndCase& c, std::ostream* os)
{
    *os << c.label;
}

class EndToEnd : public testing::TestWithParam<EndToEndCase>
{
protected:
    void TearDown() override { setSysExChunk (0); }
};

TEST_P (EndToEnd, DiscoveryStartUpQueryCatchAndReleaseThroughRealPorts)
{
    const auto param = GetParam();
    setSysExChunk (param.sysExChunk);

    VirtualUnit::Options options;
    options.model = param.model;
    options.naming = param.naming;
    options.presetNumber = 42;
    options.presetName = "Clean  Lead";
    VirtualUnit unit (options);
    ASSERT_TRUE (unit.isPlugged());

    const auto modelByte = UnitProtocol::modelByteOf (param.model);
    const auto original = unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetMessages(); });

    Link l;
    ASSERT_TRUE (l.connect()) << "no answer to the start-up query through the real ports";

    // Found by name, among the Midi Through port; the model byte follows the port's name.
    ASSERT_EQ (l.link.getConnection().getUnits().size(), 1u);
    EXPECT_EQ (l.link.getConnection().getUnits().front()->model, modelByte);
    ASSERT_TRUE (unit.waitUntilIdle());
    const auto heardAtStart = unit.getHeard();
    ASSERT_EQ (heardAtStart.size(), 1u);
    EXPECT_EQ (bytesOf (heardAtStart[0]), bytesOf (SysEx::makePresetNameQuery (modelByte)));

    // Catch: the name query and the preset request go out; the dump comes back whole.
    ASSERT_EQ (l.catchPreset(), Outcome::committed);
    const auto caught = l.link.getPreset();
    EXPECT_EQ (caught.name, "Clean  Lead");
    expectSameMessages (caught.messages, original);
    EXPECT_EQ (totalBytes (caught.messages), param.model == Model::fm9 ? 24680 : 49336);

    // Release: the unit, now on another preset, takes the caught one back, every message acknowledged.
    unit.withProtocol (
        [] (UnitProtocol& p)
        {
            p.loadPreset (7, "Other");
            return 0;
        });
    const auto release = l.releasePreset();
    EXPECT_TRUE (release.isComplete());
    EXPECT_EQ (release.total, UnitProtocol::messagesPerPreset (param.model));
    EXPECT_EQ (release.acknowledged, release.total);

    ASSERT_TRUE (unit.waitUntilIdle());
    expectSameMessages (unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetMessages(); }), original);
    EXPECT_EQ (unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetName(); }), "Clean  Lead");
}

INSTANTIATE_TEST_SUITE_P (
    RealPorts, EndToEnd,
    testing::Values (EndToEndCase { "AxeFxIII_UsbName_WholeEvents", Model::axeFxIII, Naming::usbDevice, 0 },
                     EndToEndCase { "AxeFxIII_UsbName_256ByteChunks", Model::axeFxIII, Naming::usbDevice, 256 },
                     EndToEndCase { "FM9_InOutNames_WholeEvents", Model::fm9, Naming::inAndOut, 0 },
                     EndToEndCase { "FM9_UsbName_256ByteChunks", Model::fm9, Naming::usbDevice, 256 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

//==============================================================================
// Through the framework's ALSA input, as a USB device's bridge cuts SysEx: a dump
// that loses or damages any one of its messages on the way, every time it is sent,
// never becomes the stored preset, and what arrived is said; the same dump sent
// whole afterwards is kept.
TEST (RealPorts, ACatchMissingOrDamagingAnyOneMessageKeepsThePreviousPreset)
{
    using Fault = UnitProtocol::DumpFault;
    const ScopedSysExChunk usbChunks (256);

    VirtualUnit::Options options;
    options.presetName = "New Preset";
    VirtualUnit unit (options);
    ASSERT_TRUE (unit.isPlugged());

    Link l;
    ASSERT_TRUE (l.connect());

    const auto previous = UnitProtocol::makePreset (Model::axeFxIII, 3, "Kept Preset");
    const auto messagesPerPreset = UnitProtocol::messagesPerPreset (Model::axeFxIII);

    for (const auto fault : { Fault::drop, Fault::damage })
    {
        for (int at = 0; at < messagesPerPreset; ++at)
        {
            SCOPED_TRACE ((fault == Fault::drop ? "dropped: message " : "damaged: message ") + std::to_string (at));
            l.link.restorePreset (previous, juce::String ("Kept Preset"), false);
            unit.withProtocol (
                [&] (UnitProtocol& p)
                {
                    p.setDumpFault (fault, at);
                    return 0;
                });

            const auto outcome = l.catchPreset();
            EXPECT_TRUE (outcome == Outcome::incomplete || outcome == Outcome::abandoned) << (int) outcome;
            expectSameMessages (l.link.getPreset().messages, previous);
            EXPECT_EQ (l.link.getPreset().name, "Kept Preset");
            EXPECT_TRUE (TransferNotices::describe (l.link.getLastCatch()).endsWith ("Previous preset kept."))
                << TransferNotices::describe (l.link.getLastCatch());
        }
    }

    unit.withProtocol (
        [] (UnitProtocol& p)
        {
            p.setDumpFault (Fault::none, 0);
            return 0;
        });
    ASSERT_EQ (l.catchPreset(), Outcome::committed);
    expectSameMessages (l.link.getPreset().messages, unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetMessages(); }));
}

//==============================================================================
// The framework's ALSA output shares one encoder per port; only the port layer's
// lock keeps two senders from mixing their bytes.
TEST (RealPorts, TwoThreadsSendingOnOneOutputDeliverEveryMessageWhole)
{
    VirtualUnit::Options options;
    options.silent = true;
    VirtualUnit unit (options);
    ASSERT_TRUE (unit.isPlugged());

    JuceMidiPorts ports;
    const auto identifier = findPort (ports.getAvailableOutputs(), unit.getListeningPortName());
    ASSERT_TRUE (identifier.isNotEmpty());
    auto output = ports.openOutput (identifier);
    ASSERT_NE (output, nullptr);

    constexpr int perThread = 1500;
    const auto first = UnitProtocol::makePreset (Model::axeFxIII, 1, "One");
    const auto second = UnitProtocol::makePreset (Model::axeFxIII, 2, "Two");
    std::atomic<int> ready { 0 };

    auto sender = [&] (const std::vector<juce::MidiMessage>& preset)
    {
        // Both start together, so that their sends overlap.
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();

        for (int i = 0; i < perThread; ++i)
            output->sendMessageNow (preset[1 + (size_t) (i % 16)]);
    };

    std::thread a (sender, std::cref (first)), b (sender, std::cref (second));
    a.join();
    b.join();

    // Mixed bytes can make fewer (or more) messages than were sent: wait until the count settles.
    size_t settled = 0;
    waitUntil (
        [&]
        {
            const auto now = unit.getHeard().size();
            const auto done = now == (size_t) (2 * perThread) || (now == settled && now > 0);
            settled = now;
            std::this_thread::sleep_for (100ms);
            return done;
        });

    const auto heard = unit.getHeard();
    EXPECT_EQ (heard.size(), (size_t) (2 * perThread));

    int fromFirst = 0, fromSecond = 0, mixed = 0;

    for (const auto& m : heard)
    {
        const auto bytes = bytesOf (m);
        const bool inFirst =
            std::any_of (first.begin(), first.end(), [&] (const auto& x) { return bytesOf (x) == bytes; });
        const bool inSecond =
            std::any_of (second.begin(), second.end(), [&] (const auto& x) { return bytesOf (x) == bytes; });
        fromFirst += inFirst ? 1 : 0;
        fromSecond += inSecond ? 1 : 0;
        mixed += inFirst || inSecond ? 0 : 1;
    }

    EXPECT_EQ (mixed, 0) << "messages whose bytes arrived mixed with the other thread's";
    EXPECT_EQ (fromFirst, perThread);
    EXPECT_EQ (fromSecond, perThread);
}

//==============================================================================
// SysEx of 3 KB and more both ways, whole and cut as a USB device's bridge cuts it;
// 4,097 bytes outgrows the framework's initial 4 KB encoder.
struct LongSysExCase
{
    int length;
    int chunk;
};

class LongSysEx : public testing::TestWithParam<LongSysExCase>
{
protected:
    void TearDown() override { setSysExChunk (0); }
};

TEST_P (LongSysEx, ArrivesByteForByteInBothDirections)
{
    const auto [length, chunk] = GetParam();
    setSysExChunk (chunk);

    VirtualUnit::Options options;
    options.silent = true;
    VirtualUnit unit (options);
    ASSERT_TRUE (unit.isPlugged());

    UnitProtocol::Bytes bytes { 0xF0, 0x00, 0x01, 0x74, 0x10, 0x78 };
    juce::Random random ((juce::int64) length * 31 + chunk);

    while ((int) bytes.size() < length - 1)
        bytes.push_back ((juce::uint8) random.nextInt (0x80));

    bytes.push_back (0xF7);
    const auto message = UnitProtocol::messageOf (bytes);

    JuceMidiPorts ports;
    Collector collector;
    const auto input = findPort (ports.getAvailableInputs(), unit.getSendingPortName());
    const auto outputId = findPort (ports.getAvailableOutputs(), unit.getListeningPortName());
    ASSERT_TRUE (input.isNotEmpty() && outputId.isNotEmpty());
    ports.setInputEnabled (input, true);
    ports.addInputCallback (input, &collector);

    const auto eventsBefore = eventsDelivered();

    // Unit to plug-in.
    unit.sendNow (message);
    ASSERT_TRUE (waitUntil ([&] { return collector.count() >= 1; }));

    // Plug-in to unit.
    auto output = ports.openOutput (outputId);
    ASSERT_NE (output, nullptr);
    output->sendMessageNow (message);
    ASSERT_TRUE (waitUntil ([&] { return unit.getHeard().size() >= 1; }));

    std::this_thread::sleep_for (50ms);
    ports.removeInputCallback (input, &collector);

    // One event each way, or as many pieces as the chunk size makes.
    const auto pieces = chunk == 0 ? 1 : (length + chunk - 1) / chunk;
    EXPECT_EQ (eventsDelivered() - eventsBefore, 2 * pieces);

    const auto received = collector.messages();
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (bytesOf (received[0]), bytes);
    ASSERT_EQ (unit.getHeard().size(), 1u);
    EXPECT_EQ (bytesOf (unit.getHeard()[0]), bytes);
}

INSTANTIATE_TEST_SUITE_P (RealPorts, LongSysEx,
                          testing::Values (LongSysExCase { 3082, 0 }, LongSysExCase { 3082, 256 },
                                           LongSysExCase { 4097, 0 }, LongSysExCase { 12000, 256 }),
                          [] (const auto& testInfo) {
                              return std::to_string (testInfo.param.length) + "Bytes_Chunk"
                                     + std::to_string (testInfo.param.chunk);
                          });

//==============================================================================
// The unit goes away in the middle of a Release while the link holds its ports open.
TEST (RealPorts, PortsVanishingMidReleaseEndTheReleaseAndLaterCatchesCleanly)
{
    VirtualUnit::Options options;
    options.vanishAfterPresetMessages = 5;
    VirtualUnit unit (options);
    ASSERT_TRUE (unit.isPlugged());

    auto l = std::make_unique<Link>();
    ASSERT_TRUE (l->connect());

    l->link.restorePreset (UnitProtocol::makePreset (Model::axeFxIII, 3, "Gone"), std::nullopt, false);
    const auto release = l->releasePreset();
    EXPECT_TRUE (release.ran);
    EXPECT_EQ (release.total, 18);
    EXPECT_EQ (release.acknowledged, 5) << "acknowledged until the ports went";
    EXPECT_FALSE (unit.isPlugged());

    JuceMidiPorts lister;
    EXPECT_TRUE (findPort (lister.getAvailableOutputs(), unit.getListeningPortName()).isEmpty());
    EXPECT_TRUE (findPort (lister.getAvailableInputs(), unit.getSendingPortName()).isEmpty());

    // The unit was let go with its ports: a Catch has nobody to ask, and the stored preset stays.
    EXPECT_FALSE (l->link.isConnected());
    EXPECT_EQ (l->catchPreset(), Outcome::noOutput);
    EXPECT_EQ (l->link.getPreset().messages.size(), 18u);
    l.reset();
}
//==============================================================================
// A unit with real-time data on sends all the time, so the port layer is often torn down
// while messages arrive. The framework's device manager frees what its inputs deliver to
// before it closes them; the port layer must have closed them already, or a message
// reaches freed memory and the process crashes.
TEST (RealPorts, PortLayerTornDownWhileTheUnitSendsNonStopTouchesNothingFreed)
{
    VirtualUnit::Options options;
    options.silent = true;
    VirtualUnit unit (options);
    ASSERT_TRUE (unit.isPlugged());

    const auto traffic = UnitProtocol (Model::axeFxIII).getStrayMessages();
    std::atomic<bool> sending { true };
    std::thread sender (
        [&]
        {
            for (size_t i = 0; sending; ++i)
            {
                unit.sendNow (traffic[i % traffic.size()]);

                if (i % 8 == 0)
                    std::this_thread::sleep_for (20us); // heavy, but no faster than the input drains
            }
        });

    for (int round = 0; round < 400; ++round)
    {
        JuceMidiPorts ports;
        Collector collector;
        const auto input = findPort (ports.getAvailableInputs(), unit.getSendingPortName());
        ASSERT_TRUE (input.isNotEmpty());
        ports.setInputEnabled (input, true);
        ports.addInputCallback (input, &collector);
        ASSERT_TRUE (waitUntil ([&] { return collector.count() >= 20; })) << "round " << round;
        ports.removeInputCallback (input, &collector);
        // The ports go here, their input still enabled and busy.
    }

    sending = false;
    sender.join();
}

//==============================================================================
// The processor as a host creates it, on its default ports: a Catch lands in the
// saved state, dump and name, as the unit sent them.
TEST (RealPorts, ProcessorOnItsDefaultPortsCatchesIntoItsSavedState)
{
    VirtualUnit::Options options;
    options.model = Model::fm9;
    options.presetNumber = 9;
    options.presetName = "Saved Lead";
    VirtualUnit unit (options);
    ASSERT_TRUE (unit.isPlugged());
    const auto original = unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetMessages(); });

    BasaltProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (waitUntil ([&] { return processor.link.isConnected(); }));

    const auto before = processor.link.getLastCatch().serial;
    processor.link.requestCatch();
    ASSERT_TRUE (waitUntil ([&] { return processor.link.getLastCatch().serial != before; }, 20s));
    ASSERT_EQ (processor.link.getLastCatch().outcome, Outcome::committed);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);

    const auto* name = xml->getChildByName ("PresetName");
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->getStringAttribute ("theProperty"), "Saved Lead");

    for (size_t k = 0; k < original.size(); ++k)
    {
        const auto* child = xml->getChildByName ("PresetMsg" + juce::String ((int) k));
        ASSERT_NE (child, nullptr) << "message " << k;
        const auto parsed = juce::JSON::parse (child->getStringAttribute ("theProperty"));
        ASSERT_TRUE (parsed.isArray());

        UnitProtocol::Bytes stored;

        for (const auto& b : *parsed.getArray())
            stored.push_back ((juce::uint8) (int) b);

        EXPECT_EQ (stored, bytesOf (original[k])) << "message " << k;
    }

    EXPECT_EQ (xml->getChildByName ("PresetMsg" + juce::String ((int) original.size())), nullptr);
    processor.releaseResources();
}
//==============================================================================
// The unit as Linux lists a USB one: one port, both ways, named "<unit> MIDI 1",
// in a client named after the unit; its SysEx arrives in 256-byte pieces.
TEST (RealPorts, UsbDeviceWithOneDuplexPortIsFoundCaughtAndReleasedInto)
{
    const ScopedSysExChunk chunked (256);
    UsbDeviceUnit unit (Model::axeFxIII, "Axe-Fx III", "Axe-Fx III MIDI 1");
    ASSERT_TRUE (unit.isPlugged());
    unit.withProtocol (
        [] (UnitProtocol& p)
        {
            p.loadPreset (77, "Usb Lead");
            return 0;
        });
    const auto original = unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetMessages(); });

    JuceMidiPorts lister;
    const auto outputId = findPort (lister.getAvailableOutputs(), "Axe-Fx III MIDI 1");
    EXPECT_EQ (outputId, findPort (lister.getAvailableInputs(), "Axe-Fx III MIDI 1")) << "one port, both ways";

    Link l;
    ASSERT_TRUE (l.connect());
    const auto eventsBefore = eventsDelivered();
    ASSERT_EQ (l.catchPreset(), Outcome::committed);
    expectSameMessages (l.link.getPreset().messages, original);

    // The name reply and the 13- and 11-byte messages in one event each; each
    // 3,082-byte chunk in 13 pieces.
    EXPECT_EQ (eventsDelivered() - eventsBefore, 1 + 1 + 16 * 13 + 1);
    EXPECT_EQ (l.link.getPreset().name, "Usb Lead");

    unit.withProtocol (
        [] (UnitProtocol& p)
        {
            p.loadPreset (3, "Other");
            return 0;
        });
    const auto release = l.releasePreset();
    EXPECT_TRUE (release.isComplete());
    EXPECT_EQ (release.acknowledged, 18);
    EXPECT_TRUE (waitUntil (
        [&] { return unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetName(); }) == "Usb Lead"; }));
    expectSameMessages (unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetMessages(); }), original);

    // The start-up query, the Catch's two requests, the 18 released messages: one event each.
    EXPECT_EQ (unit.getPiecesHeard(), 1 + 2 + 18);
}
} // namespace

namespace
{
//==============================================================================
// A power cycle quicker than a look at the ports: Linux gives the re-plugged unit the
// same client number, so the identifiers are unchanged while the ports opened before
// carry nothing. An open panel finds it again within seconds; without one, the next
// Catch does.
TEST (RealPorts, AUnitReplugedUnderTheSameIdentifiersIsFoundAgain)
{
    UsbDeviceUnit unit (Model::axeFxIII, "Axe-Fx III", "Axe-Fx III MIDI 1");
    ASSERT_TRUE (unit.isPlugged());
    unit.withProtocol (
        [] (UnitProtocol& p)
        {
            p.loadPreset (12, "Before");
            return 0;
        });

    Link l;
    ASSERT_TRUE (l.connect());
    const auto identifier = l.link.getConnection().getUnits().front()->outputIdentifier;

    {
        SCOPED_TRACE ("nobody watching: the next Catch finds it");
        unit.replug();
        ASSERT_EQ (l.catchPreset(), Outcome::committed);
        EXPECT_EQ (l.link.getPreset().name, "Before");
        EXPECT_EQ (l.link.getConnection().getUnits().front()->outputIdentifier, identifier);
    }

    {
        SCOPED_TRACE ("watched: found again within a few seconds, then released into");
        l.link.addWatcher();
        const auto heardBefore = unit.getPiecesHeard();
        unit.replug();
        unit.withProtocol (
            [] (UnitProtocol& p)
            {
                p.loadPreset (13, "After");
                return 0;
            });

        // It is asked its name on ports opened afresh, and answers.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE (waitUntil (
            [&]
            {
                const auto units = l.link.getConnection().getUnits();
                return unit.getPiecesHeard() > heardBefore + 1 && ! units.empty();
            },
            15s));
        EXPECT_LT (std::chrono::steady_clock::now() - start, 10s);

        const auto release = l.releasePreset();
        EXPECT_TRUE (release.isComplete()) << release.acknowledged << " of " << release.total;
        EXPECT_TRUE (waitUntil (
            [&] { return unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetName(); }) == "Before"; }));
        l.link.removeWatcher();
    }
}

// Processors made and destroyed on several threads at once, each with a panel's
// watch, leave no sequencer client behind; and looking for an absent unit does not
// cost a client per look.
TEST (RealPorts, ProcessorsOnManyThreadsLeaveNoSequencerClientAndLooksCostNone)
{
    ASSERT_GE (sequencerClientsOpen(), 0) << "needs the sequencer stand-in";
    const auto openAtStart = sequencerClientsOpen();

    {
        SCOPED_TRACE ("many instances, made and destroyed on four threads");
        VirtualUnit::Options options;
        VirtualUnit unit (options);
        std::vector<std::thread> threads;

        for (int t = 0; t < 4; ++t)
            threads.emplace_back (
                []
                {
                    for (int round = 0; round < 5; ++round)
                    {
                        BasaltProcessor processor;
                        processor.link.addWatcher();
                        processor.prepareToPlay (48000.0, 512);
                        juce::Thread::sleep (20 * round);
                        processor.link.removeWatcher();
                    }
                });

        for (auto& thread : threads)
            thread.join();
    }

    EXPECT_EQ (sequencerClientsOpen(), openAtStart) << "a client was left open";

    {
        SCOPED_TRACE ("no unit, three instances, a panel open for ten seconds");
        std::vector<std::unique_ptr<BasaltProcessor>> processors;

        for (int i = 0; i < 3; ++i)
        {
            processors.push_back (std::make_unique<BasaltProcessor>());
            processors.back()->prepareToPlay (48000.0, 512);
        }

        processors.front()->link.addWatcher();
        const auto openedBefore = sequencerClientsOpened();
        std::this_thread::sleep_for (10s);
        EXPECT_LE (sequencerClientsOpened() - openedBefore, 2);
        processors.front()->link.removeWatcher();
    }

    EXPECT_EQ (sequencerClientsOpen(), openAtStart);
}
// An answering unit and a silent second one (as a unit whose ports another program
// holds looks to Snapwell), watched by a panel: the working unit reads as connected
// at every sample and is never let go or opened again.
TEST (RealPorts, ASilentSecondUnitNeverDropsOrReopensTheWorkingOne)
{
    VirtualUnit::Options working;
    working.presetName = "Working";
    VirtualUnit::Options silent;
    silent.model = Model::fm9;
    silent.silent = true;
    VirtualUnit axe (working), fm9 (silent);
    ASSERT_TRUE (axe.isPlugged() && fm9.isPlugged());

    Link l;
    l.link.addWatcher();
    ASSERT_TRUE (l.connect());
    ASSERT_TRUE (waitUntil ([&] { return l.link.getConnection().hasSearched(); }));
    const auto unit = l.link.getConnection().pickUnit (std::nullopt);
    ASSERT_NE (unit, nullptr);

    int samples = 0, notConnected = 0, otherUnit = 0;
    const auto watch =
        std::chrono::milliseconds (UnitConnection::aliveCheckIntervalMs + 2 * UnitConnection::portLookIntervalMs
                                   + UnitConnection::startupReplyWaitMs);

    for (const auto end = std::chrono::steady_clock::now() + watch; std::chrono::steady_clock::now() < end;)
    {
        const auto now = l.link.getConnection().pickUnit (std::nullopt);
        notConnected += now == nullptr ? 1 : 0;
        otherUnit += now != nullptr && now != unit ? 1 : 0;
        ++samples;
        std::this_thread::sleep_for (5ms);
    }

    EXPECT_EQ (notConnected, 0) << "of " << samples << " samples";
    EXPECT_EQ (otherUnit, 0) << "the working unit was let go and opened again";
    EXPECT_EQ (l.catchPreset(), Outcome::committed);
    EXPECT_EQ (l.link.getPreset().name, "Working");
    l.link.removeWatcher();
}

// The Standalone app's audio settings list no MIDI port: the message thread never
// goes into the framework's ALSA client, which the connection's thread uses. With
// no port open, each listing opens a sequencer client, which the stand-in counts.
TEST (RealPorts, TheStandalonesAudioSettingsListNoMidiPort)
{
    ASSERT_GE (sequencerClientsOpened(), 0) << "needs the sequencer stand-in";
    juce::AudioDeviceManager deviceManager;

    {
        SCOPED_TRACE ("the framework's selector with its MIDI lists, as a check of the count");
        const auto before = sequencerClientsOpened();
        juce::AudioDeviceSelectorComponent withMidi (deviceManager, 0, 0, 0, 2, true, true, true, false);
        EXPECT_GT (sequencerClientsOpened(), before);
    }

    const auto before = sequencerClientsOpened();
    auto settings = StandaloneOptions::makeAudioSettings (deviceManager, 2);
    settings->setSize (500, 450);
    EXPECT_EQ (sequencerClientsOpened(), before);
}

} // namespace
