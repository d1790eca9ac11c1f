// What the .syx file path costs for a real-size Axe-Fx III preset (18 messages,
// 49,336 bytes), and what one look at the system's port lists costs.

#include "device/JuceMidiPorts.h"
#include "device/SyxFile.h"
#include "plugin/PresetFiles.h"
#include "support/RecordingPorts.h"
#include "support/SimulatedUnit.h"

#include <benchmark/benchmark.h>

namespace
{
const auto preset = SimulatedUnit::makePreset (SimulatedUnit::Model::axeFxIII, 2, "Bench Preset");

void BM_ExportSyx (benchmark::State& state)
{
    DeviceLink link (std::make_unique<RecordingPorts> (std::make_shared<RecordingPorts::Calls>()));
    link.restorePreset (preset, juce::String ("Bench Preset"), false);
    const juce::TemporaryFile file (".syx");

    for (auto _ : state)
        benchmark::DoNotOptimize (PresetFiles::exportTo (link, file.getFile()));

    state.SetBytesProcessed (state.iterations() * (int64_t) SyxFile::write (preset).getSize());
}

BENCHMARK (BM_ExportSyx)->Unit (benchmark::kMicrosecond);

void BM_ImportSyx (benchmark::State& state)
{
    DeviceLink link (std::make_unique<RecordingPorts> (std::make_shared<RecordingPorts::Calls>()));
    const juce::TemporaryFile file (".syx");
    const auto bytes = SyxFile::write (preset);
    file.getFile().replaceWithData (bytes.getData(), bytes.getSize());

    for (auto _ : state)
        if (PresetFiles::importFrom (link, file.getFile()).isNotEmpty())
            return state.SkipWithError ("the file was refused");

    state.SetBytesProcessed (state.iterations() * (int64_t) bytes.getSize());
}

BENCHMARK (BM_ImportSyx)->Unit (benchmark::kMicrosecond);

// A look while connected lists the outputs; a search while not lists both. On a
// machine with no MIDI system this measures the framework's fast failure only.
void BM_PortListingThroughTheFramework (benchmark::State& state)
{
    JuceMidiPorts ports;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (ports.getAvailableOutputs());
        benchmark::DoNotOptimize (ports.getAvailableInputs());
    }
}

BENCHMARK (BM_PortListingThroughTheFramework)->Unit (benchmark::kMicrosecond);
} // namespace
