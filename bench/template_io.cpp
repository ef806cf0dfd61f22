// Time to save and to load a template of 1,000 values (a large device's whole configuration).
#include "model/Template.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

namespace
{
// Kept at 1,000 so that 900 item values plus 100 global values fill it exactly.
constexpr int kNumValues = 1000;

/** 1,000 values: 180 items of 5 parameters, then 100 global values. */
tnv::Template::ValueMap MakeValues()
{
    tnv::Template::ValueMap values;
    // Both loops stop once 900 item values exist: 900 / 5 gives items 0 to 179, keys such as
    // "179_5".
    for (int item = 0; values.size() < kNumValues - 100; ++item)
        for (int param = 1; param <= 5 && values.size() < kNumValues - 100; ++param)
            values[juce::String (item) + "_" + juce::String (param)] = (item * 7 + param) % 128;
    for (int g = 0; g < 100; ++g)
        values["global_" + juce::String (g / 10) + "_" + juce::String (g % 10 + 64)] = g;
    return values;
}

// A temporary folder created on construction and removed with its contents on destruction, so each
// benchmark leaves no files behind.
struct Scratch
{
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
    juce::File folder { juce::File::createTempFile ("tandrel-bench") };
};

void BM_SaveTemplate (benchmark::State& state)
{
    Scratch scratch;
    const auto values = MakeValues();
    const tnv::Template templ (scratch.folder.getChildFile ("Bench.tst"), "Bench Pad", false);

    // Every iteration saves the whole map again over the same file.
    for (auto _ : state)
        if (! templ.Save (values))
            state.SkipWithError ("save failed");

    state.counters["values"] = static_cast<double> (values.size());
    // Read after the loop: the size of the file the last save wrote.
    state.counters["bytes"] = static_cast<double> (templ.GetFile().getSize());
}

void BM_LoadTemplate (benchmark::State& state)
{
    Scratch scratch;
    const auto saved = MakeValues();
    const tnv::Template templ (scratch.folder.getChildFile ("Bench.tst"), "Bench Pad", false);
    templ.Save (saved);

    // A copy of the saved map is loaded into on each iteration.
    auto values = saved;
    for (auto _ : state)
    {
        if (templ.Load (values).failed())
            state.SkipWithError ("load failed");
        benchmark::DoNotOptimize (values);
    }

    state.counters["values"] = static_cast<double> (values.size());
}

void BM_BuildFileText (benchmark::State& state)
{
    const auto values = MakeValues();
    // Builds the same file text with no file access, so comparing it with the save shows what
    // writing the file adds.
    for (auto _ : state)
        benchmark::DoNotOptimize (tnv::Template::BuildFileText ("Bench Pad", values));
}
} // namespace

BENCHMARK (BM_SaveTemplate)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LoadTemplate)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BuildFileText)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
