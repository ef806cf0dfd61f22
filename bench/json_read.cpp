// Time to read JSON texts shaped like the program's files, at growing sizes: a template's one
// object of many members, an array of many records (a definition's controls), and the same
// template read into a value map. The time per member shows whether reading stays linear.
#include "model/JsonReader.h"
#include "model/Template.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

namespace
{
/** One object of `members` members named like a template's value keys, all names different. */
juce::String TemplateText (int members)
{
    juce::MemoryOutputStream text;
    text << "{\n\t\"device\": \"Bench Pad\"";
    for (int i = 0; i < members; ++i)
        text << ",\n\t\"" << (i * 7919) % 1000003 << "_" << i % 7 << "\": " << i % 128;
    text << "\n}";
    return text.toString();
}

/** An array of `records` small records, as a definition's controls with their items. */
juce::String RecordsText (int records)
{
    juce::MemoryOutputStream text;
    text << "{\"controls\": [";
    for (int i = 0; i < records; ++i)
        text << (i > 0 ? ", " : "") << "{\"id\": " << i << ", \"items\": [{\"id\": " << i << ", \"name\": \"Knob " << i
             << "\", \"type\": \"knob\"}]}";
    text << "]}";
    return text.toString();
}

void Count (benchmark::State& state, const juce::String& text, int members)
{
    state.SetComplexityN (members);
    state.counters["members"] = members;
    state.counters["bytes"] = static_cast<double> (text.getNumBytesAsUTF8());
    state.counters["per member"] = benchmark::Counter (static_cast<double> (members),
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** Parses the text of `count` members (or records) that `make` writes. */
void BM_Parse (benchmark::State& state, juce::String (*make) (int))
{
    const auto count = static_cast<int> (state.range (0));
    const auto text = make (count);
    for (auto _ : state)
    {
        juce::var result;
        if (tnv::JsonReader::Parse (text, result).failed())
            state.SkipWithError ("parse failed");
        benchmark::DoNotOptimize (result);
    }
    Count (state, text, count);
}

void BM_LoadTemplateText (benchmark::State& state)
{
    const auto members = static_cast<int> (state.range (0));
    const auto text = TemplateText (members);
    // The value map of a large device: its keys are the first 1,000 members of the text.
    tnv::Template::ValueMap values;
    for (int i = 0; i < std::min (members, 1000); ++i)
        values[juce::String ((i * 7919) % 1000003) + "_" + juce::String (i % 7)] = 0;
    for (auto _ : state)
    {
        if (tnv::Template::LoadText (text, "Bench Pad", values).failed())
            state.SkipWithError ("load failed");
        benchmark::DoNotOptimize (values);
    }
    Count (state, text, members);
}
} // namespace

BENCHMARK_CAPTURE (BM_Parse, TemplateObject, TemplateText)->RangeMultiplier (4)->Range (1 << 10, 1 << 16)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE (BM_Parse, Records, RecordsText)->RangeMultiplier (4)->Range (1 << 10, 1 << 16)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (BM_LoadTemplateText)->RangeMultiplier (4)->Range (1 << 10, 1 << 16)->Unit (benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
