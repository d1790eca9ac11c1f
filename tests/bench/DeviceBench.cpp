// What the device link costs: the input-thread handler per preset message, the
// whole-dump check, and whole Catches and Releases against a simulated unit, thread
// hand-offs included.

#include "device/DeviceLink.h"
#include "support/RecordingPorts.h"
#include "support/SimulatedUnit.h"

#include <benchmark/benchmark.h>

namespace
{
using Model = SimulatedUnit::Model;

void BM_HandlerPresetBodyWhileCapturing (benchmark::State& state)
{
    DeviceLink link (std::make_unique<RecordingPorts> (std::make_shared<RecordingPorts::Calls>()));
    UnitConnection::Unit unit;
    link.activeUnit = &unit;

    // A chunk of the length a unit really sends, after the header that opens a capture.
    const auto preset = SimulatedUnit::makePreset (Model::axeFxIII, 1, "Bench");
    const auto& body = preset[1];

    auto open = [&]
    {
        link.abandonCapture();
        link.capturing = true;
        link.handleUnitMessage (unit, preset.front());
    };

    open();

    for (auto _ : state)
    {
        link.handleUnitMessage (unit, body);

        if (! link.capturing.load())
        {
            state.PauseTiming();
            open();
            state.ResumeTiming();
        }
    }

    state.SetItemsProcessed (state.iterations());
    state.SetBytesProcessed (state.iterations() * body.getRawDataSize());
    state.counters["messageBytes"] = body.getRawDataSize();
}

BENCHMARK (BM_HandlerPresetBodyWhileCapturing);

// The test every Catch, Release and import makes of a whole dump before keeping or sending it.
void BM_WholeDumpCheck (benchmark::State& state)
{
    const auto preset = SimulatedUnit::makePreset (state.range (0) == 0 ? Model::axeFxIII : Model::fm9, 1, "Bench");
    size_t bytes = 0;

    for (const auto& m : preset)
        bytes += (size_t) m.getRawDataSize();

    for (auto _ : state)
        benchmark::DoNotOptimize (WholeDump::check (preset).isWhole());

    state.SetBytesProcessed (state.iterations() * (int64_t) bytes);
}

BENCHMARK (BM_WholeDumpCheck)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

struct Rig
{
    explicit Rig (Model model) : unit (SimulatedUnit::create (model))
    {
        unit->addOutput (model == Model::fm9 ? "FM9 MIDI Out" : "Axe-Fx III MIDI Out");
        unit->addInput (model == Model::fm9 ? "FM9 MIDI In" : "Axe-Fx III MIDI In");
        link = std::make_unique<DeviceLink> (unit->makePorts());
        link->start();
    }

    bool connect()
    {
        return waitUntil ([&] { return link->isConnected(); }) && unit->waitUntilIdle();
    }

    std::shared_ptr<SimulatedUnit> unit;
    std::unique_ptr<DeviceLink> link;
};

// Per iteration: a whole Catch, from the request to the committed preset, including
// the 10 ms the name query is given. Arg 0: Axe-Fx III (18 messages), arg 1: FM9 (10).
void BM_WholeCatch (benchmark::State& state)
{
    const auto model = state.range (0) == 1 ? Model::fm9 : Model::axeFxIII;
    Rig rig (model);

    if (! rig.connect())
        return state.SkipWithError ("the simulated unit did not connect");

    for (auto _ : state)
    {
        const auto before = rig.link->getLastCatch().serial;
        rig.link->requestCatch();

        while (rig.link->getLastCatch().serial == before)
            std::this_thread::sleep_for (std::chrono::microseconds (100));

        if (rig.link->getLastCatch().outcome != DeviceLink::CatchOutcome::committed)
            return state.SkipWithError ("the Catch did not commit");
    }

    state.SetItemsProcessed (state.iterations() * rig.unit->getMessagesPerPreset());
}

BENCHMARK (BM_WholeCatch)->Arg (0)->Arg (1)->UseRealTime()->Unit (benchmark::kMillisecond);

// Per iteration: a Release of 18 real-size messages, each acknowledged at once. The
// floor on the wire is 18 x 10 ms; "ratioToFloor" is how close the thread keeps to it.
void BM_ReleaseAgainstItsFloor (benchmark::State& state)
{
    Rig rig (Model::axeFxIII);

    if (! rig.connect())
        return state.SkipWithError ("the simulated unit did not connect");

    rig.link->restorePreset (SimulatedUnit::makePreset (Model::axeFxIII, 5, "Release"), std::nullopt, false);
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto before = rig.link->getLastRelease().serial;
        const auto start = std::chrono::steady_clock::now();
        rig.link->requestRelease();

        while (rig.link->getLastRelease().serial == before)
            std::this_thread::sleep_for (std::chrono::microseconds (100));

        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        if (! rig.link->getLastRelease().isComplete())
            return state.SkipWithError ("the Release was not acknowledged in full");
    }

    const auto floorSeconds = 18 * 0.010;
    state.counters["ratioToFloor"] =
        seconds / (double) std::max<benchmark::IterationCount> (state.iterations(), 1) / floorSeconds;
}

BENCHMARK (BM_ReleaseAgainstItsFloor)->UseRealTime()->Unit (benchmark::kMillisecond)->Iterations (20);
} // namespace
