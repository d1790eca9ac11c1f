// What the real path costs: whole Catches and Releases of real size through the
// plug-in's port layer (JuceMidiPorts, the framework's ALSA code, the preloaded
// sequencer stand-in, the virtual unit's ports), against the same through the
// seam (the simulated unit behind the port interface). The same protocol code
// answers on both.

#include "realports/PreloadStandIn.h"
#include "realports/RealPortsSupport.h"
#include "support/SimulatedUnit.h"

#include "realports/UsbDeviceUnit.h"

#include "device/DeviceLink.h"
#include "device/JuceMidiPorts.h"
#include "plugin/BasaltProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using Model = UnitProtocol::Model;

Model modelOf (const benchmark::State& state)
{
    return state.range (0) == 1 ? Model::fm9 : Model::axeFxIII;
}

struct RealRig
{
    explicit RealRig (Model model) : unit (optionsFor (model)), link (std::make_unique<JuceMidiPorts>())
    {
        link.start();
    }

    static VirtualUnit::Options optionsFor (Model model)
    {
        VirtualUnit::Options options;
        options.model = model;
        return options;
    }

    VirtualUnit unit;
    DeviceLink link;
};

struct SeamRig
{
    explicit SeamRig (Model model) : unit (SimulatedUnit::create (model))
    {
        const juce::String name = model == Model::fm9 ? "FM9" : "Axe-Fx III";
        unit->addOutput (name + " MIDI 1");
        unit->addInput (name + " MIDI 1");
        link = std::make_unique<DeviceLink> (unit->makePorts());
        link->start();
    }

    std::shared_ptr<SimulatedUnit> unit;
    std::unique_ptr<DeviceLink> link;
};

DeviceLink& linkOf (RealRig& rig)
{
    return rig.link;
}
DeviceLink& linkOf (SeamRig& rig)
{
    return *rig.link;
}

// Per iteration: a whole Catch, from the request to the committed preset, including
// the 10 ms the name query is given. Arg 0: Axe-Fx III (18 messages), arg 1: FM9 (10).
template <typename Rig> void BM_Catch (benchmark::State& state)
{
    Rig rig (modelOf (state));
    auto& link = linkOf (rig);

    if (! waitUntil ([&] { return link.isConnected(); }))
        return state.SkipWithError ("the unit did not connect");

    for (auto _ : state)
    {
        const auto before = link.getLastCatch().serial;
        link.requestCatch();

        while (link.getLastCatch().serial == before)
            std::this_thread::sleep_for (std::chrono::microseconds (100));

        if (link.getLastCatch().outcome != DeviceLink::CatchOutcome::committed)
            return state.SkipWithError ("the Catch did not commit");
    }

    state.SetItemsProcessed (state.iterations() * UnitProtocol::messagesPerPreset (modelOf (state)));
}

// Per iteration: a Release of a whole preset, each message acknowledged; the
// pacing floor is 10 ms per message.
template <typename Rig> void BM_Release (benchmark::State& state)
{
    const auto model = modelOf (state);
    Rig rig (model);
    auto& link = linkOf (rig);

    if (! waitUntil ([&] { return link.isConnected(); }))
        return state.SkipWithError ("the unit did not connect");

    link.restorePreset (UnitProtocol::makePreset (model, 5, "Release"), std::nullopt, false);

    for (auto _ : state)
    {
        const auto before = link.getLastRelease().serial;
        link.requestRelease();

        while (link.getLastRelease().serial == before)
            std::this_thread::sleep_for (std::chrono::microseconds (100));

        if (! link.getLastRelease().isComplete())
            return state.SkipWithError ("the Release was not acknowledged in full");
    }

    state.SetItemsProcessed (state.iterations() * UnitProtocol::messagesPerPreset (model));
}

// Per iteration: a whole Axe-Fx III dump (18 messages, 49,336 bytes) from the unit
// to an input callback, with no pacing: the transport alone. Real: the virtual
// unit's port, the stand-in, JUCE's decoder and concatenator, the device manager.
// Seam: the simulated unit's queue and thread.
class Counter final : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++count; }
    std::atomic<int> count { 0 };
};

void BM_DumpToInputReal (benchmark::State& state)
{
    VirtualUnit unit (RealRig::optionsFor (Model::axeFxIII));
    JuceMidiPorts ports;
    Counter counter;
    const auto input = findPort (ports.getAvailableInputs(), unit.getSendingPortName());
    ports.setInputEnabled (input, true);
    ports.addInputCallback (input, &counter);
    const auto dump = UnitProtocol::makePreset (Model::axeFxIII, 1, "Bench");

    for (auto _ : state)
    {
        const auto target = counter.count.load() + (int) dump.size();

        for (const auto& m : dump)
            unit.sendNow (m);

        while (counter.count.load() < target)
            std::this_thread::yield();
    }

    ports.removeInputCallback (input, &counter);
    state.SetBytesProcessed (state.iterations() * totalBytes (dump));
}

void BM_DumpToInputSeam (benchmark::State& state)
{
    auto unit = SimulatedUnit::create (Model::axeFxIII);
    const auto input = unit->addInput ("Axe-Fx III MIDI 1");
    auto ports = unit->makePorts();
    Counter counter;
    ports->setInputEnabled (input, true);
    ports->addInputCallback (input, &counter);
    const auto dump = UnitProtocol::makePreset (Model::axeFxIII, 1, "Bench");

    for (auto _ : state)
    {
        const auto target = counter.count.load() + (int) dump.size();

        for (const auto& m : dump)
            unit->sendFromUnit (m);

        while (counter.count.load() < target)
            std::this_thread::yield();
    }

    ports->removeInputCallback (input, &counter);
    state.SetBytesProcessed (state.iterations() * totalBytes (dump));
}

//==============================================================================
// Instances in one process, as a host holds them: each prepared, one panel's watch
// on, all on the process's one connection to the real port layer. Reports the
// resident memory each instance adds and the process's threads.
long residentKiB()
{
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
    return fields.size() > 1 ? (long) (fields[1].getLargeIntValue() * (juce::int64) getpagesize() / 1024) : 0;
}

int threadCount()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

void BM_Instances (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    VirtualUnit unit (RealRig::optionsFor (Model::axeFxIII));
    double kiBPerInstance = 0, threads = 0, threadsBefore = 0;

    for (auto _ : state)
    {
        // One instance first, so that the connection and the framework's first-use
        // costs are not counted as what each instance adds.
        auto first = std::make_unique<BasaltProcessor>();
        first->prepareToPlay (48000.0, 512);
        first->link.addWatcher();
        waitUntil ([&] { return first->link.isConnected(); });
        threadsBefore = threadCount();
        const auto before = residentKiB();

        std::vector<std::unique_ptr<BasaltProcessor>> more;

        for (int i = 1; i < count; ++i)
        {
            more.push_back (std::make_unique<BasaltProcessor>());
            more.back()->prepareToPlay (48000.0, 512);
        }

        const auto after = residentKiB();
        kiBPerInstance = count > 1 ? (double) (after - before) / (count - 1) : 0.0;
        threads = threadCount();
        first->link.removeWatcher();
    }

    state.counters["KiB_per_extra_instance"] = kiBPerInstance;
    state.counters["threads_with_one"] = threadsBefore;
    state.counters["threads"] = threads;
}

// From a re-plug under the same identifiers (a power cycle between two looks) to the
// unit connected again on ports opened afresh, with a panel open.
void BM_ReturnToConnected (benchmark::State& state)
{
    UsbDeviceUnit unit (Model::axeFxIII, "Axe-Fx III", "Axe-Fx III MIDI 1");
    DeviceLink link (std::make_unique<JuceMidiPorts>());
    link.addWatcher();

    if (! waitUntil ([&] { return link.isConnected(); }))
        return state.SkipWithError ("the unit did not connect");

    for (auto _ : state)
    {
        const auto before = link.getConnection().getUnits();
        unit.replug();

        if (! waitUntil (
                [&]
                {
                    const auto now = link.getConnection().getUnits();
                    return ! now.empty() && (before.empty() || now.front() != before.front());
                },
                std::chrono::seconds (30)))
            return state.SkipWithError ("the unit was not found again");
    }

    link.removeWatcher();
}

// A panel watching for 60 s, an answering Axe-Fx III and a silent FM9 (as a unit
// whose ports another program holds looks to Snapwell) on the real port layer:
// "reopened" counts the times the working unit was let go and found again (0 is the
// goal), "notConnectedSamples" the 5 ms samples that read it as not connected.
void BM_WatchWithASilentSecondUnit (benchmark::State& state)
{
    VirtualUnit::Options silent;
    silent.model = Model::fm9;
    silent.silent = true;
    VirtualUnit working (RealRig::optionsFor (Model::axeFxIII)), quiet (silent);
    DeviceLink link (std::make_unique<JuceMidiPorts>());
    link.addWatcher();

    if (! waitUntil ([&] { return link.isConnected(); }, std::chrono::seconds (10)))
        return state.SkipWithError ("the virtual unit did not connect");

    int reopened = 0, notConnected = 0, samples = 0;

    for (auto _ : state)
    {
        auto unit = link.getConnection().pickUnit (std::nullopt);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (state.range (0));

        while (std::chrono::steady_clock::now() < end)
        {
            const auto now = link.getConnection().pickUnit (std::nullopt);
            notConnected += now == nullptr ? 1 : 0;

            if (now != nullptr && now != unit)
            {
                ++reopened;
                unit = now;
            }

            ++samples;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    link.removeWatcher();
    state.counters["reopened"] = reopened;
    state.counters["notConnectedSamples"] = notConnected;
    state.counters["samples"] = samples;
}

BENCHMARK (BM_WatchWithASilentSecondUnit)->Arg (60)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Instances)->Arg (1)->Arg (10)->Arg (100)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReturnToConnected)->Iterations (5)->UseRealTime()->Unit (benchmark::kMillisecond);

BENCHMARK (BM_DumpToInputReal)->UseRealTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DumpToInputSeam)->UseRealTime()->Unit (benchmark::kMicrosecond);

BENCHMARK_TEMPLATE (BM_Catch, RealRig)->Arg (0)->Arg (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_Catch, SeamRig)->Arg (0)->Arg (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_Release, RealRig)->Arg (0)->UseRealTime()->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK_TEMPLATE (BM_Release, SeamRig)->Arg (0)->UseRealTime()->Unit (benchmark::kMillisecond)->Iterations (10);
} // namespace

int main (int argc, char** argv)
{
    if (! preloadSequencerStandIn (argv))
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
