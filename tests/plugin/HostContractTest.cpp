/*
 * Checks what a host sees of the processor: its name, buses and MIDI flags, which layouts it
 * accepts, its single program, that audio passes through unchanged, and that MIDI ports are
 * searched once and not before preparation. Each test builds its own processor over
 * RecordingPorts, which count every port call into a Calls object the test keeps. The search
 * starts in prepareToPlay and runs off the calling thread, so tests poll for it with waitUntil.
 * GatedPorts holds the search inside its output listing to show that prepareToPlay returns while
 * the search is still blocked.
 */
#include "plugin/BasaltProcessor.h"
#include "support/RecordingPorts.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Set = juce::AudioChannelSet;

// The members are declared calls first, then processor, so calls already exists when the
// processor's RecordingPorts are built from it.
struct ProcessorWithPorts
{
    std::shared_ptr<RecordingPorts::Calls> calls = std::make_shared<RecordingPorts::Calls>();
    // The processor owns the ports; the test reads the port calls only through the shared Calls
    // object.
    BasaltProcessor processor { std::make_unique<RecordingPorts> (calls) };
};

TEST (HostContract, IdentityBusesAndMidiFlags)
{
    ProcessorWithPorts p;
    auto& processor = p.processor;

    EXPECT_EQ (processor.getName(), "Snapwell");
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

// An empty inputs or outputs array means the proposed layout has no bus on that side.
struct LayoutCase
{
    const char* description;
    juce::Array<Set> inputs, outputs;
    bool accepted;
};

TEST (HostContract, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    // By these cases, a layout is accepted only when the first input and first output are both
    // mono or both stereo; a second input bus, as in the last row, does not change that.
    const LayoutCase cases[] {
        { "stereo in, stereo out", { Set::stereo() }, { Set::stereo() }, true },
        { "mono in, mono out", { Set::mono() }, { Set::mono() }, true },
        { "stereo in, mono out", { Set::stereo() }, { Set::mono() }, false },
        { "mono in, stereo out", { Set::mono() }, { Set::stereo() }, false },
        { "quad in, quad out", { Set::quadraphonic() }, { Set::quadraphonic() }, false },
        { "5.1 in, 5.1 out", { Set::create5point1() }, { Set::create5point1() }, false },
        { "stereo in, disabled out", { Set::stereo() }, { Set::disabled() }, false },
        { "no input bus, stereo out", {}, { Set::stereo() }, false },
        { "disabled in, mono out", { Set::disabled() }, { Set::mono() }, false },
        { "no buses at all", {}, {}, false },
        { "stereo pair plus an ignored side-chain", { Set::stereo(), Set::mono() }, { Set::stereo() }, true },
    };

    // A single processor serves every row, because isBusesLayoutSupported only answers about a
    // proposed layout and does not apply it.
    ProcessorWithPorts p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (p.processor.isBusesLayoutSupported (layout), c.accepted) << c.description;
    }
}

TEST (HostContract, OneProgramNamedAfterThePresetWhateverTheIndex)
{
    ProcessorWithPorts p;
    auto& processor = p.processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Never blank, even before a preset is held: a host lists the program by this name.
    for (int index : { 0, 5, -1 })
        EXPECT_EQ (processor.getProgramName (index), BasaltProcessor::placeholderProgramName) << index;

    // Setting the link's preset name is all it takes to change the name reported for every program
    // index.
    processor.link.presetName.set ("Clean  Lead");

    for (int index : { 0, 5, -1 })
        EXPECT_EQ (processor.getProgramName (index), "Clean  Lead") << index;

    // Both calls are ignored: the current program stays 0 and the name stays the preset's.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Clean  Lead");
}

// The parameter is a channel count, not a channel set: gtest keeps its parameters until
// after JUCE's leak detector has counted at exit, which would report the set's BigInteger.
class PassThrough : public testing::TestWithParam<int>
{
};

// memcmp compares the raw bits, because float == would fail on NaN and would treat -0 as equal to
// +0.
TEST_P (PassThrough, AudioLeavesBitForBitUnchanged)
{
    ProcessorWithPorts p;
    auto& processor = p.processor;
    // The parameter 1 gives mono and 2 gives stereo.
    const auto set = GetParam() == 1 ? Set::mono() : Set::stereo();

    // Both buses are set so that the buffer's channel count matches the layout being processed.
    ASSERT_TRUE (processor.setChannelLayoutOfBus (true, 0, set));
    ASSERT_TRUE (processor.setChannelLayoutOfBus (false, 0, set));

    constexpr int numSamples = 512;
    juce::AudioBuffer<float> buffer (set.size(), numSamples);
    // The fixed seed makes the input the same on every run.
    juce::Random random (42);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    // Values that arithmetic would disturb: denormals, infinities, NaN, -0.
    buffer.setSample (0, 0, std::numeric_limits<float>::denorm_min());
    buffer.setSample (0, 1, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 2, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (0, 3, -0.0f);

    // This copy of the input is taken before processing, so it is what the output is compared
    // against.
    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);

    processor.prepareToPlay (48000.0, numSamples);
    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), original.getReadPointer (ch), sizeof (float) * numSamples),
                   0)
            << "channel " << ch;

    // The note-on is still the only event, so processBlock neither removes nor adds MIDI.
    EXPECT_EQ (midi.getNumEvents(), 1);
}

INSTANTIATE_TEST_SUITE_P (MonoAndStereo, PassThrough, testing::Values (1, 2),
                          [] (const auto& param) { return param.param == 1 ? "Mono" : "Stereo"; });

// Construction calls no port. However many times prepareToPlay runs, outputs and inputs are each
// listed only once.
TEST (HostContract, ConstructionTouchesNoPortAndPrepareSearchesOnce)
{
    ProcessorWithPorts p;
    auto& processor = p.processor;

    EXPECT_EQ (p.calls->total(), 0);
    EXPECT_FALSE (processor.link.getConnection().hasSearched());
    EXPECT_EQ (processor.link.modelByte.load(), 0x10);
    EXPECT_EQ (processor.link.storedMessages.size(), 0);

    // Fifty calls with different rates and block sizes; checked below, they produce one listing of
    // each kind between them.
    for (int i = 0; i < 50; ++i)
        processor.prepareToPlay (44100.0 + i, 64 + i);

    // The search runs off this thread, so the test waits up to five seconds for it to finish.
    ASSERT_TRUE (waitUntil ([&] { return processor.link.getConnection().hasSearched(); }, 5s));

    // Later starts find the search done and do nothing.
    processor.prepareToPlay (48000.0, 256);
    // This pause gives a second search time to start if one were launched; the counts below then
    // show that none was.
    juce::Thread::sleep (200);

    EXPECT_EQ (p.calls->listOutputs.load(), 1);
    EXPECT_EQ (p.calls->listInputs.load(), 1);
    EXPECT_FALSE (processor.link.isConnected());
}

// Ports whose listing blocks until the test opens the gate, like a slow MIDI driver.
class GatedPorts final : public MidiPorts
{
public:
    // The gate belongs to the test, and the test signals it to let the blocked listing return.
    explicit GatedPorts (juce::WaitableEvent& gateToWaitFor) : gate (gateToWaitFor) {}

    // Sets listing and then blocks until the gate is signalled; the search thread is the one that
    // blocks here.
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override
    {
        listing = true;
        gate.wait();
        return {};
    }

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return {}; }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return nullptr; }
    bool isInputEnabled (const juce::String&) override { return false; }
    void setInputEnabled (const juce::String&, bool) override {}
    void addInputCallback (const juce::String&, juce::MidiInputCallback*) override {}
    void removeInputCallback (const juce::String&, juce::MidiInputCallback*) override {}

    // Atomic because it is written on the search thread and read on the test thread.
    std::atomic<bool> listing { false };

private:
    juce::WaitableEvent& gate;
};

TEST (HostContract, PrepareToPlayNeverWaitsForTheSearch)
{
    juce::WaitableEvent gate;
    auto ports = std::make_unique<GatedPorts> (gate);
    auto& gated = *ports;
    // gated stays valid after the move because the processor owns the ports. gate is declared
    // first, so it outlives the processor that waits on it.
    BasaltProcessor processor { std::move (ports) };

    // Every call returns while the search is stuck in the port listing.
    for (int i = 0; i < 10; ++i)
        processor.prepareToPlay (48000.0, 512);

    // Spins until the search is inside the listing, so the next calls are made while the search is
    // stuck.
    while (! gated.listing)
        juce::Thread::yield();

    for (int i = 0; i < 10; ++i)
        processor.prepareToPlay (96000.0, 128);

    EXPECT_FALSE (processor.link.getConnection().hasSearched());

    // Releases the listing, and the search can then finish.
    gate.signal();
    EXPECT_TRUE (waitUntil ([&] { return processor.link.getConnection().hasSearched(); }, 5s));
}

TEST (HostContract, DestroyingAnUnpreparedProcessorTouchesNothing)
{
    auto calls = std::make_shared<RecordingPorts::Calls>();
    // The processor is destroyed at once, without prepareToPlay, and the counts show that no port
    // was touched.
    std::make_unique<BasaltProcessor> (std::make_unique<RecordingPorts> (calls)).reset();
    EXPECT_EQ (calls->total(), 0);
}
} // namespace
