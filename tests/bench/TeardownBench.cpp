// How long closing an instance takes while its transfer waits on the unit, in each
// of the places a transfer can wait: the goal is under 100 ms in the worst of them.
// The connection outlives the instance, as another instance's would.

#include "device/DeviceLink.h"
#include "support/SimulatedUnit.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
using Model = SimulatedUnit::Model;
using namespace std::chrono_literals;

struct Phase
{
    const char* label;
    bool release;
    std::function<void (SimulatedUnit&)> fault;
    size_t heardWhenWaiting; // what the unit has heard once the transfer waits where meant
};

const std::vector<Phase>& phases()
{
    static const std::vector<Phase> all {
        { "Catch waiting for a dump that stopped", false, [] (SimulatedUnit& u) { u.setDumpCut (3); }, 3 },
        { "Catch checking a unit gone silent", false,
          [] (SimulatedUnit& u)
          {
              u.setDumpCut (3);
              u.setNameRepliesLeft (1);
          },
          4 },
        { "Catch searching again for a unit that heard nothing", false, [] (SimulatedUnit& u) { u.setSilent (true); },
          5 },
        { "Release waiting for an acknowledgement", true,
          [] (SimulatedUnit& u) { u.setAcknowledgement ([] (int) { return false; }); }, 2 },
        { "Release checking a unit gone silent", true,
          [] (SimulatedUnit& u)
          {
              u.setAcknowledgement ([] (int) { return false; });
              u.setNameRepliesLeft (0);
          },
          3 },
    };
    return all;
}

// Per iteration: the instance's destruction alone. "worstMs" is the longest seen.
void BM_InstanceTeardownWhileItsTransferWaits (benchmark::State& state)
{
    const auto& phase = phases()[(size_t) state.range (0)];
    state.SetLabel (phase.label);
    double worst = 0.0;

    for (auto _ : state)
    {
        auto unit = SimulatedUnit::create (Model::axeFxIII);
        unit->addOutput ("Axe-Fx III MIDI Out");
        unit->addInput ("Axe-Fx III MIDI In");
        auto connection = std::make_shared<UnitConnection> (unit->makePorts());
        auto link = std::make_unique<DeviceLink> (connection);
        link->start();

        if (! waitUntil ([&] { return link->isConnected(); }) || ! unit->waitUntilIdle())
            return state.SkipWithError ("the simulated unit did not connect");

        phase.fault (*unit);

        if (phase.release)
        {
            link->restorePreset (SimulatedUnit::makePreset (Model::axeFxIII, 1, "Out"), juce::String ("Out"), false);
            link->requestRelease();
        }
        else
        {
            link->requestCatch();
        }

        if (! waitUntil ([&] { return unit->getReceived().size() >= phase.heardWhenWaiting; }, 15s))
            return state.SkipWithError ("the transfer never got there");

        std::this_thread::sleep_for (50ms); // well inside the wait

        const auto start = std::chrono::steady_clock::now();
        link.reset();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        state.SetIterationTime (seconds);
        worst = std::max (worst, seconds * 1000.0);
    }

    state.counters["worstMs"] = worst;
}

BENCHMARK (BM_InstanceTeardownWhileItsTransferWaits)
    ->DenseRange (0, 4)
    ->UseManualTime()
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);
} // namespace
