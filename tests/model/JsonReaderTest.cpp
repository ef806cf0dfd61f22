#include <gtest/gtest.h>

#include "model/JsonReader.h"

#include <limits>

namespace
{
struct JsonCase
{
    const char* name;
    juce::String text;
    bool parses;
};
} // namespace

TEST (JsonReader, RefusesWhatTheParserCannotReadSafely)
{
    const JsonCase cases[] = {
        { "plain object",                 R"({"a": [1, 2, {"b": 3}]})", true },
        { "18-digit integer",             R"({"a": 123456789012345678})", true },
        { "19-digit integer",             R"({"a": 1234567890123456789})", false },
        { "19-digit negative integer",    R"({"a": -1234567890123456789})", false },
        { "19-digit integer part of a fraction", R"({"a": 1234567890123456789.5})", false },
        { "long fraction digits",         R"({"a": 0.12345678901234567890123})", true },
        { "long exponent digits",         R"({"a": 1e00000000000000000001})", true },
        { "long exponent with sign",      R"({"a": 1E+00000000000000000001})", true },
        { "nine-digit exponent",          R"({"a": 1e123456789})", true },
        { "ten-digit exponent",           R"({"a": 1e1234567890})", false },
        { "ten-digit negative exponent",  R"({"a": -1.5E-9999999999})", false },
        { "huge exponent of a fraction",  "[0.4e00669999999999999999999" + juce::String::repeatedString ("9", 400) + "]", false },
        { "huge exponent after zeros",    R"([1e+00000000001234567890])", false },
        { "huge exponent inside a string", R"({"a": "1e1234567890"})", true },
        { "exponent digits in a name",    R"({"e1234567890": 1})", true },
        { "long digits inside a string",  R"({"a": "12345678901234567890123"})", true },
        { "brackets inside a string",     "{\"a\": \"" + juce::String::repeatedString ("[", 100) + "\"}", true },
        { "nested to the limit",          juce::String::repeatedString ("[", 64) + juce::String::repeatedString ("]", 64), true },
        { "nested past the limit",        juce::String::repeatedString ("[", 65) + juce::String::repeatedString ("]", 65), false },
        { "a million brackets",           juce::String::repeatedString ("[", 1000000), false },
        { "not JSON",                     "{\"a\": ", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::var result;
        const auto parsed = tnv::JsonReader::Parse (c.text, result);
        EXPECT_EQ (parsed.wasOk(), c.parses);
        if (! c.parses)
        {
            EXPECT_TRUE (result.isVoid());
        }
    }
}

TEST (JsonReader, ReadsTheNumbersItLetsThrough)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        { "[2.5e3]", 2500.0 },
        { "[-1E-2]", -0.01 },
        { "[1e007]", 1e7 },
        { "[123456789012345678]", 123456789012345678.0 },
        { "[1e123456789]", std::numeric_limits<double>::infinity() },
        { "[1e-123456789]", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::var result;
        ASSERT_TRUE (tnv::JsonReader::Parse (c.text, result).wasOk());
        ASSERT_TRUE (result.isArray());
        EXPECT_EQ (static_cast<double> (result[0]), c.value);
    }
}

TEST (JsonReader, VarToIntReadsEveryKindWithoutOverflow)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("a", 1);
    juce::Array<juce::var> array { 5 };

    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    const std::pair<juce::var, int> cases[] = {
        { juce::var (12), 12 },
        { juce::var (-7), -7 },
        { juce::var (3.9), 3 },
        { juce::var (-3.9), -3 },
        { juce::var (1.0e20), kMax },
        { juce::var (-1.0e20), kMin },
        { juce::var ((juce::int64) 1 << 40), kMax },
        { juce::var (true), 1 },
        { juce::var ("42abc"), 42 },
        { juce::var (" -15"), -15 },
        { juce::var ("abc"), 0 },
        { juce::var ("99999999999999999999"), kMax },
        { juce::var ("-99999999999999999999"), kMin },
        { juce::var(), 0 },
        { juce::var (object), 0 },
        { juce::var (array), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tnv::JsonReader::VarToInt (c.first), c.second) << c.first.toString();
}

TEST (JsonReader, ReadersToleratePlainValuesWhereContainersAreExpected)
{
    for (const juce::var& notContainer : { juce::var(), juce::var (5), juce::var ("text") })
    {
        EXPECT_TRUE (tnv::JsonReader::GetArray (notContainer).isEmpty());
        EXPECT_TRUE (tnv::JsonReader::GetProperty (notContainer, "id").isVoid());
        EXPECT_FALSE (tnv::JsonReader::HasProperty (notContainer, "id"));
    }
    EXPECT_EQ (tnv::JsonReader::VarToString (juce::var (5)), "5");
    EXPECT_EQ (tnv::JsonReader::VarToString (juce::var()), "");
    EXPECT_EQ (tnv::JsonReader::VarToString (juce::JSON::parse ("[1]")), "");
}
