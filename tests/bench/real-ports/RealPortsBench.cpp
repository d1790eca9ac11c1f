// What the real path costs: whole Catches and Releases of real size through the
// plug-in's port layer (JuceMidiPorts, the framework's ALSA code, the preloaded
// sequencer stand-in, the virtual unit's ports), against the same through the
// seam (the simulated unit behind the port interface). The same protocol code
// answers on both.

#include "realports/PreloadStandIn.h"
#include "realports/RealPortsSupport.h"
#include "support/SimulatedUnit.h"

#include "device/DeviceLink.h"
#include "device/JuceMidiPorts.h"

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
