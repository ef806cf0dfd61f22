#include <gtest/gtest.h>

#include "model/JsonReader.h"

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
