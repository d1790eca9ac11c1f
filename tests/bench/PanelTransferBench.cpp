// What a Catch or Release costs the message thread: the longest stall of its
// timers while a real-size release runs, and one panel tick while a capture or a
// release runs and while nothing happens.

#include "editor/BasaltEditor.h"
#include "editor/EditorTestSupport.h"
#include "editor/PanelLayout.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace EditorTestSupport;
using Model = SimulatedUnit::Model;

void initialiseJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
}

/** A 100 ms timer that notes how late each of its calls comes. */
struct LatenessProbe final : juce::Timer
{
    LatenessProbe() { startTimer (100); }
    ~LatenessProbe() override { stopTimer(); }

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (last > 0.0)
            worstLatenessMs = juce::jmax (worstLatenessMs, now - last - 100.0);

        last = now;
    }

    double last = 0.0, worstLatenessMs = 0.0;
};

// Per iteration: a release of 18 real-size messages, each acknowledged, with the
// panel open and its timer running on this (the message) thread.
void BM_MessageThreadDuringARelease (benchmark::State& state)
{
    initialiseJuce();
    ConnectedProcessor connected ("Bench");

    if (! connected.connected)
        return state.SkipWithError ("the simulated unit did not connect");

    BasaltEditor panel (*connected.processor);
    panel.setBounds (0, 0, PanelLayout::width, PanelLayout::height);
    panel.setVisible (true);
    double worst = 0.0;

    for (auto _ : state)
    {
        LatenessProbe probe;
        const auto before = connected.processor->link.getLastRelease().serial;
        panel.releasePending = true;

        pumpUntil ([&] { return connected.processor->link.getLastRelease().serial != before; }, 30000);
        worst = juce::jmax (worst, probe.worstLatenessMs);

        if (! connected.processor->link.getLastRelease().isComplete())
            return state.SkipWithError ("the release was not acknowledged in full");
    }

    state.counters["worstTimerLateness_ms"] = worst;
}

BENCHMARK (BM_MessageThreadDuringARelease)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);

// One tick of the panel. Arg 0: nothing happening; 1: a capture halfway; 2: a
// release running (its progress moving between ticks).
void BM_PanelTick (benchmark::State& state)
{
    initialiseJuce();
    ConnectedProcessor connected ("Bench");

    if (! connected.connected)
        return state.SkipWithError ("the simulated unit did not connect");

    auto& link = connected.processor->link;
    BasaltEditor panel (*connected.processor);
    panel.setBounds (0, 0, PanelLayout::width, PanelLayout::height);
    panel.setVisible (true);

    const auto preset = SimulatedUnit::makePreset (Model::axeFxIII, 4, "Bench");
    const auto what = state.range (0);

    if (what == 1)
    {
        panel.catchAnimating = true;
        const auto unit = link.getConnection().getUnits().front();
        link.activeUnit = unit.get();
        link.capturing = true;

        for (size_t i = 0; i < preset.size() / 2; ++i)
            link.handleUnitMessage (*unit, preset[i]);
    }
    else if (what == 2)
    {
        // Nobody acknowledges, so the release runs for as long as the benchmark does.
        connected.unit->setAcknowledgement ([] (int) { return false; });
        link.restorePreset (preset, std::nullopt, false);
        link.requestRelease();
    }

    for (auto _ : state)
        panel.timerCallback();

    state.SetLabel (what == 0 ? "idle" : what == 1 ? "capture running" : "release running");
}

BENCHMARK (BM_PanelTick)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
} // namespace
