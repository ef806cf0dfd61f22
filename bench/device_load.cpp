// Time to load each sample device definition into the device model (done on every device choice).
#include "model/Device.h"
#include "definition/Config.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>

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
    // source tree's "data". Loaded from a copy, so that nothing in the repository changes.
    const juce::File data = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                     : juce::File (TANDREL_SOURCE_DIR).getChildFile ("data");
    if (! data.getChildFile ("Resources").isDirectory())
    {
        std::fprintf (stderr, "No sample data folder at %s\n", data.getFullPathName().toRawUTF8());
        return 1;
    }
    const juce::File scratch = juce::File::createTempFile ("tandrel-bench");
    data.copyDirectoryTo (scratch);
    tnv::SetTNVDataDir (scratch);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    tnv::Device::DeleteInstance();
    scratch.deleteRecursively();
    return 0;
}
