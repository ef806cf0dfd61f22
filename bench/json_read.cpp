// Time to read JSON texts shaped like the program's files, at growing sizes: a template's one
// object of many members, an array of many records (a definition's controls), and the same
// template read into a value map. The time per member shows whether reading stays linear.
// Then the worst text a file may hold: as many objects of the most members the reader takes
// as the largest file fits, and the sample files themselves.
#include "model/JsonReader.h"
#include "model/Template.h"
#include "model/TextFile.h"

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

/** Objects of `members` members each, their names as short as `members` different names can be
    (two characters), as many as a definition file of the largest size holds. */
juce::String LargestObjectsText (int members)
{
    juce::MemoryOutputStream text;
    text << "[";
    const auto name = [] (int n)
    {
        // 91 characters: '#' to '~' without the backslash.
        const auto character = [] (int c) { return static_cast<char> (c < 57 ? '#' + c : '#' + c + 1); };
        return juce::String::charToString (character (n / 91)) + juce::String::charToString (character (n % 91));
    };
    for (int object = 0;; ++object)
    {
        juce::MemoryOutputStream one;
        one << (object > 0 ? "," : "") << "{";
        for (int i = 0; i < members; ++i)
            one << (i > 0 ? "," : "") << "\"" << name (i) << "\":0";
        one << "}";
        if ((juce::int64) (text.getDataSize() + one.getDataSize() + 1) > tnv::TextFile::kDefinitionLimit)
            break;
        text << one.toString();
    }
    text << "]";
    return text.toString();
}

juce::String SampleFileText (const char* path)
{
    return juce::File (TANDREL_SOURCE_DIR).getChildFile ("data").getChildFile (path).loadFileAsString();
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

/** Parses a text that does not depend on the range. */
void BM_ParseText (benchmark::State& state, juce::String text)
{
    for (auto _ : state)
    {
        juce::var result;
        if (tnv::JsonReader::Parse (text, result).failed())
            state.SkipWithError ("parse failed");
        benchmark::DoNotOptimize (result);
    }
    state.counters["bytes"] = static_cast<double> (text.getNumBytesAsUTF8());
}

/** Parses a largest file of objects of `members` members (the most the reader takes and
    fewer). */
void BM_ParseLargestObjects (benchmark::State& state)
{
    BM_ParseText (state, LargestObjectsText (static_cast<int> (state.range (0))));
}
} // namespace

BENCHMARK_CAPTURE (BM_Parse, TemplateObject, TemplateText)->RangeMultiplier (2)->Range (1 << 10, tnv::JsonReader::kMaxMembers - 1)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE (BM_Parse, Records, RecordsText)->RangeMultiplier (4)->Range (1 << 10, 1 << 16)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (BM_LoadTemplateText)->RangeMultiplier (2)->Range (1 << 10, tnv::JsonReader::kMaxMembers - 1)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (BM_ParseLargestObjects)->RangeMultiplier (4)->Range (1 << 9, tnv::JsonReader::kMaxMembers)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_ParseText, VexorGridDefinition, SampleFileText ("Resources/VexorGrid.json"))->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_ParseText, VexorGridLayout, SampleFileText ("Resources/VexorGrid.ui"))->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_ParseText, VexorGridTemplate, SampleFileText ("Templates/Vexor Grid/Factory/Default.vxg"))->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
