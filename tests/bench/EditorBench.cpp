// What opening the editor costs, and what an open editor costs while nothing happens.

#include "editor/PanelLayout.h"
#include "editor/WrappedRasterAudioProcessorEditor.h"
#include "editor/EditorTestSupport.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace EditorTestSupport;

void initialiseJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
}

// Editor construction at a stored scale, then its first paint (a snapshot paints
// exactly what a window's first paint does). Cold: the art is decoded again, as
// for the first editor in a process; warm: the image cache already holds it.
void BM_EditorOpenAndFirstPaint (benchmark::State& state)
{
    initialiseJuce();
    const auto scale = (int) state.range (0);
    const auto cold = state.range (1) != 0;
    ScopedHome home;
    auto processor = makeDisconnectedProcessor();

    {
        WrappedRasterAudioProcessorEditor editor (*processor);
        editor.setSize (606 * scale, 271 * scale); // stored when this editor closes
    }

    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();
        }

        WrappedRasterAudioProcessorEditor editor (*processor);
        auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        benchmark::DoNotOptimize (image.getPixelData());

        if (editor.getWidth() != 606 * scale)
            state.SkipWithError ("the editor did not open at the stored scale");
    }

    state.SetLabel (juce::String (scale).toStdString() + "x, " + (cold ? "cold image cache" : "warm image cache"));
}

BENCHMARK (BM_EditorOpenAndFirstPaint)
    ->ArgsProduct ({ { 1, 2 }, { 0, 1 } })
    ->ArgNames ({ "scale", "cold" })
    ->Unit (benchmark::kMillisecond);

// One iteration is one second of an open, idle panel: ten ticks. Reports the
// repaints those ticks asked for (the goal is none) besides the CPU time.
void BM_IdleEditorSecondOfTicks (benchmark::State& state)
{
    initialiseJuce();
    const auto connected = state.range (0) != 0;
    ScopedHome home;
    auto disconnected = makeDisconnectedProcessor();
    std::unique_ptr<ConnectedProcessor> unit;

    if (connected)
    {
        unit = std::make_unique<ConnectedProcessor> ("Idle Preset");

        if (! unit->connected)
        {
            state.SkipWithError ("the simulated unit did not connect");
            return;
        }
    }

    auto& processor = connected ? *unit->processor : *disconnected;
    WrappedRasterAudioProcessorEditor editor (processor);
    editor.setVisible (true);
    auto& panel = editor.wrappedEditor;
    RepaintCounter repaints (editor);
    panel.timerCallback(); // the first tick shows the state; from then on nothing changes

    if (repaints.count == 0)
        state.SkipWithError ("the counter saw no repaint from the first tick");

    repaints.count = 0;
    constexpr int ticksPerSecond = 1000 / BasaltEditor::timerIntervalMs;

    for (auto _ : state)
        for (int i = 0; i < ticksPerSecond; ++i)
            panel.timerCallback();

    state.counters["repaints/s"] = benchmark::Counter ((double) repaints.count / (double) state.iterations());
    state.SetLabel (connected ? "unit connected" : "no unit");
}

BENCHMARK (BM_IdleEditorSecondOfTicks)->Arg (0)->Arg (1)->ArgName ("connected")->Unit (benchmark::kMicrosecond);
} // namespace
