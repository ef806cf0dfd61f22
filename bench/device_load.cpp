// Time to load each sample device definition into the device model (done on every device choice).
#include "SampleData.h"

#include "model/Device.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
void BM_LoadDefinition (benchmark::State& state, const char* fileName)
{
    for (auto _ : state)
        if (tnv::Device::GetInstance()->SetDevice (fileName).failed())
            state.SkipWithError ("load failed");

    state.counters["items"] = static_cast<double> (tnv::Device::GetInstance()->GetItems().size());
}

void BM_CompareFirmwareRevision (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (tnv::Device::CompareFirmwareRevision ("v2.14.0007-rc3", "v2.14.12"));
}
} // namespace

BENCHMARK_CAPTURE (BM_LoadDefinition, Tessel16, "Tessel16.json")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_LoadDefinition, Quarry8, "Quarry8.json")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_LoadDefinition, VexorGrid, "VexorGrid.json")->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CompareFirmwareRevision);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;

    benchmark::Initialize (&argc, argv);

    // The sample data folder: the first argument left after the benchmark options, else the
    // source tree's "data".
    const tnv::bench::ScratchSampleData data (argc > 1 ? argv[1] : nullptr);
    if (! data.IsReady())
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    tnv::Device::DeleteInstance();
    return 0;
}
