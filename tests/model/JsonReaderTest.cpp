/*
 * Tests JsonReader, a JSON parser that adds its own limits to the framework's grammar: nesting
 * depth, members per object, integer digits, exponent digits and fraction digits, plus a rule for
 * a lone '-'. Parse fills a var and returns a juce::Result, and on refusal the var must stay void.
 * Further tests cover VarToInt, VarToString, GetArray, GetProperty and HasProperty on values of
 * the wrong kind. The equivalence tests feed hand-written, randomly built and randomly broken
 * texts to both parsers and compare them through Describe, skipping texts the reader refuses by
 * its own rules.
 */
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

TEST (JsonReader, RefusesNestingAndNumbersBeyondItsLimits)
{
    // Integers may have 18 digits but not 19, whatever the sign and whether or not a fraction
    // follows. An exponent may have 9 significant digits but not 10, and leading zeros do not
    // count, so 1e00000000000000000001 passes. Depth 64 passes and 65 fails. Digits and brackets
    // inside strings or names are never counted, and long fraction digits pass.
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
        // A refused text must leave result void, not a partly built value.
        if (! c.parses)
        {
            EXPECT_TRUE (result.isVoid());
        }
    }
}

namespace
{
juce::String Repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

/** An object of `members` members "m0", "m1"... whose values are their numbers, `extra` written
    after them. */
juce::String ObjectOfMembers (int members, const juce::String& extra = {})
{
    juce::MemoryOutputStream text;
    text << "{";
    // For 3 members with extra ", \"m0\": -1" the text is {"m0": 0, "m1": 1, "m2": 2, "m0": -1}.
    for (int i = 0; i < members; ++i)
        text << (i > 0 ? ", " : "") << "\"m" << i << "\": " << i;
    text << extra << "}";
    return text.toString();
}
} // namespace

/** An object may hold as many members as the limit, wherever it stands; a name given again
    is no new member. */
TEST (JsonReader, RefusesObjectsOfMoreMembersThanTheLimit)
{
    constexpr int kLimit = tnv::JsonReader::kMaxMembers;
    static_assert (kLimit >= 8192, "far more members than the largest object of a real file (about 1,100)");
    // The whole error text is compared, so it must match the reader's message for this limit word
    // for word.
    const juce::String tooMany ("JSON object with more than " + juce::String (kLimit) + " members");
    // "m0" and "m8191" already exist in an object of kLimit members, since kLimit is at least
    // 8192, so repeating them keeps the count at the limit. A repeated "m1" followed by "new"
    // makes kLimit + 1.
    const struct
    {
        const char* name;
        juce::String text;
        juce::String error;
    } cases[] = {
        { "at the limit", ObjectOfMembers (kLimit), {} },
        { "at the limit, names given again", ObjectOfMembers (kLimit, ", \"m0\": -1, \"m8191\": -2"), {} },
        { "at the limit inside arrays and objects", "[1, {\"a\": [" + ObjectOfMembers (kLimit) + "]}]", {} },
        { "one more", ObjectOfMembers (kLimit + 1), tooMany },
        { "one more after names given again", ObjectOfMembers (kLimit, ", \"m1\": 0, \"new\": 0"), tooMany },
        { "one more inside arrays and objects", "[1, {\"a\": [" + ObjectOfMembers (kLimit + 1) + "]}]", tooMany },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::var result;
        const auto parsed = tnv::JsonReader::Parse (c.text, result);
        EXPECT_EQ (parsed.getErrorMessage(), c.error);
        // The result must be void exactly when an error text is expected.
        EXPECT_EQ (result.isVoid(), c.error.isNotEmpty());
    }

    // The object at the limit holds every member in its place, a name given again its last value.
    juce::var result;
    // Repeating "m7" keeps kLimit members: the name stays in its first place and takes the last
    // value, "again", as the loop checks index by index.
    ASSERT_TRUE (tnv::JsonReader::Parse (ObjectOfMembers (kLimit, ", \"m7\": \"again\""), result).wasOk());
    auto* object = result.getDynamicObject();
    ASSERT_NE (object, nullptr);
    const auto& members = object->getProperties();
    ASSERT_EQ (members.size(), kLimit);
    for (int i = 0; i < kLimit; ++i)
    {
        // ASSERT stops at the first mismatch rather than reporting up to thousands of them.
        ASSERT_EQ (members.getName (i).toString(), "m" + juce::String (i));
        ASSERT_EQ (members.getValueAt (i), i == 7 ? juce::var ("again") : juce::var (i));
    }
}

/** What the reader refuses wherever it stands: a text in single quotes reads as a text, so a
    double quote inside one hides nothing from the limits. */
TEST (JsonReader, RefusesWithItsOwnTexts)
{
    const juce::String deep ("JSON text nested more than 64 levels deep");
    const juce::String noDigit ("Expected a digit after '-'");
    const struct
    {
        const char* name;
        juce::String text;
        juce::String error;
    } cases[] = {
        { "a million brackets behind a quote in single quotes",
          "{\"a\": ['\"', " + Repeated ("[", 1000000) + Repeated ("]", 1000000) + ", '\"']}", deep },
        { "objects nested 100,000 deep behind a quote in single quotes",
          "['\"', " + Repeated ("{\"a\": ", 100000) + "1" + Repeated ("}", 100000) + ", '\"']", deep },
        { "brackets behind an escaped single quote and a double quote",
          "['\\'\"', " + Repeated ("[", 100000) + Repeated ("]", 100000) + ", '\"']", deep },
        { "exponent behind a quote in single quotes", "['\"', 1e99999999999, '\"']",
          "JSON number with an exponent of more than 9 digits" },
        { "integer behind a quote in single quotes", "['\"', 12345678901234567890, '\"']", "JSON number with more than 18 digits" },
        { "fraction of 1,101 digits", "[0." + Repeated ("3", 1101) + "]", "JSON number with more than 1100 fraction digits" },
        { "minus before a letter", "[-x]", "1:3: error: " + noDigit },
        { "minus before a decimal point", "[-.5]", "1:3: error: " + noDigit },
        { "minus before an exponent", "[-e5]", "1:3: error: " + noDigit },
        { "minus before a minus", "[- -1.5]", "1:4: error: " + noDigit },
        { "minus at the end", "[1, -", "1:6: error: " + noDigit },
        { "minus before a bracket", "{\"a\": -}", "1:8: error: " + noDigit },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::var result;
        const auto parsed = tnv::JsonReader::Parse (c.text, result);
        EXPECT_EQ (parsed.getErrorMessage(), c.error);
        EXPECT_TRUE (result.isVoid());
    }

    juce::var result;
    // 1100 fraction digits is exactly the limit and passes. "- 5" shows that spaces may stand
    // between the minus and its digits, reading -5.
    EXPECT_TRUE (tnv::JsonReader::Parse ("[0." + Repeated ("3", 1100) + ", - 5, -0.5]", result).wasOk());
    EXPECT_EQ (static_cast<int> (result[1]), -5);
    EXPECT_EQ (static_cast<double> (result[2]), -0.5);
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
    // The object and array are handed to vars in the cases below, which hold them by reference
    // count.
    auto* object = new juce::DynamicObject();
    object->setProperty ("a", 1);
    juce::Array<juce::var> array { 5 };

    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    // Conversion clamps rather than wraps. Doubles are cut toward zero (3.9 gives 3, -3.9 gives
    // -3). Out-of-range doubles, 64-bit ints and long digit texts stop at the int limits. A text
    // reads its leading number after spaces ("42abc" gives 42, "abc" gives 0). Void, objects and
    // arrays give 0.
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
    // Void, a number and a text stand where a container is expected: the readers give an empty
    // array, a void property and false instead of failing.
    for (const juce::var& notContainer : { juce::var(), juce::var (5), juce::var ("text") })
    {
        EXPECT_TRUE (tnv::JsonReader::GetArray (notContainer).isEmpty());
        EXPECT_TRUE (tnv::JsonReader::GetProperty (notContainer, "id").isVoid());
        EXPECT_FALSE (tnv::JsonReader::HasProperty (notContainer, "id"));
    }
    // VarToString gives a number as its text, but gives an empty text for void and for an array.
    EXPECT_EQ (tnv::JsonReader::VarToString (juce::var (5)), "5");
    EXPECT_EQ (tnv::JsonReader::VarToString (juce::var()), "");
    EXPECT_EQ (tnv::JsonReader::VarToString (juce::JSON::parse ("[1]")), "");
}

namespace
{
/** A parsed value spelled out with the kind of every part, object members in their order. */
juce::String Describe (const juce::var& value)
{
    // Spelling out each kind makes an int and a double of the same value, or a number and its
    // text, describe differently, so the comparison catches a change of kind.
    if (auto* object = value.getDynamicObject())
    {
        juce::String out ("{");
        for (const auto& member : object->getProperties())
            out << member.name.toString().quoted() << ":" << Describe (member.value) << ",";
        return out + "}";
    }
    if (auto* array = value.getArray())
    {
        juce::String out ("[");
        for (const auto& element : *array)
            out << Describe (element) << ",";
        return out + "]";
    }
    if (value.isVoid())   return "void";
    if (value.isBool())   return static_cast<bool> (value) ? "true" : "false";
    if (value.isInt())    return "int " + juce::String (static_cast<int> (value));
    if (value.isInt64())  return "int64 " + juce::String (static_cast<juce::int64> (value));
    // 17 significant digits are enough to tell any two distinct doubles apart.
    if (value.isDouble()) return "double " + juce::String (static_cast<double> (value), 17);
    if (value.isString()) return "text " + value.toString().quoted();
    return "other";
}

juce::String Utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** True for the failures of JsonReader's own limits and rules, which the framework's parser
    lacks. */
bool RefusedByOwnRule (const juce::Result& result)
{
    // The '-' rule's message carries a position prefix such as "1:3: error: ", hence endsWith
    // rather than startsWith.
    return result.getErrorMessage().startsWith ("JSON ") || result.getErrorMessage().endsWith ("Expected a digit after '-'");
}

/** JsonReader::Parse against the framework's parser: the same value or the same failure text.
    Texts the reader refuses by its own rules are left out: the framework's parser cannot read
    them safely or reads them wrongly. */
void ExpectSameAsFramework (const juce::String& text)
{
    juce::var ours;
    const auto result = tnv::JsonReader::Parse (text, ours);
    if (RefusedByOwnRule (result))
        return;

    juce::var theirs;
    const auto expected = juce::JSON::parse (text, theirs);
    // Both parsers must agree on success, on the error text with its position, and on the value,
    // kind by kind and in member order.
    ASSERT_EQ (result.wasOk(), expected.wasOk()) << text;
    ASSERT_EQ (result.getErrorMessage(), expected.getErrorMessage()) << text;
    ASSERT_EQ (Describe (ours), Describe (theirs)) << text;
}
} // namespace

TEST (JsonReader, ReadsEveryTextAsTheFrameworkDoes)
{
    const juce::String cases[] = {
        "", "   ", "{}", "[]", "x", "{} trailing", "[1] [2]", "\t\r\n{ } ",
        R"({"a": 1, "b": -2, "c": 3000000000, "d": -3000000000, "e": 1.5, "f": -2e3, "g": 0.5E-1})",
        R"({"a": true, "b": false, "c": null, "d": "text", "e": 'single', "f": [1, "2", [3]], "g": {}})",
        R"({"a": 1, "a": 2, "b": 3})",
        R"(["\" \\ \/ \' \a \b \f \n \r \t \u00e9 \u20AC \q"])",
        R"(["\u12"])", R"(["\u12G4"])", R"(["\u0000"])", R"(["unterminated)", R"(["\)",
        R"({"": 1})", R"({a: 1})", R"({"a" 1})", R"({"a": 1 "b": 2})", R"({"a": 1,})", R"({"a": )",
        R"([1 2])", R"([1,])", R"([)", R"([1,)", R"({)", R"({"a")", "[tru]", "[nul]", "[fals]",
        "[- 5]", "[-a]", "[- -1.5]", "[-.5]", "[01]", "[1x]", "[1.]", "[.5]", "[1e]", "[1e+]",
        "[2147483647, 2147483648, -2147483648, -2147483649]", "[123456789012345678]",
        "[1,\n2,\n  x]",
        Utf8 ("[\"caf\xc3\xa9\", \"\xe2\x82\xac\"]"), Utf8 ("{\"\xc3\xa9t\xc3\xa9\": 1}"),
        Utf8 ("[1,\xe3\x80\x80" "2]"), Utf8 ("[\xc2\xa0" "1]"),
        R"({"a": {"b": 1, "c": [{"b": 2, "b": 3}]}, "a": 2, "c": {"a": 1}, "b": 4, "a": 5})",
        R"({"x": 1, "y": 2, "x": 1, "y": 2.0, "y": "2"})",
        Utf8 ("{\"\xc3\xa9\": 1, \"e\": 2, \"\xe2\x82\xac\": 3, \"\\u00e9\": 4, \"E\": 5}"),
    };
    for (const auto& text : cases)
        ExpectSameAsFramework (text);

    // Objects side by side and nested, large and small, names repeated within and across them.
    juce::String large ("{");
    // i % 18 gives 20 members but only 18 names, k0 to k17, so k0 and k1 come again with values 18
    // and 19.
    for (int i = 0; i < 20; ++i)
        large << (i > 0 ? ", " : "") << "\"k" << i % 18 << "\": " << i;
    large << "}";
    ExpectSameAsFramework ("[" + large + R"(, {"k3": 1, "k3": [2, {"k3": 3, "k4": 4}], "x": 5}, {"k0": 1}, )" + large
                           + R"(, {"a": )" + large + R"(, "a": {"k1": 0}, "b": {}}])");

    // The resource files from the source tree's data/Resources folder must also read alike in both
    // parsers.
    for (const auto* name : { "Quarry8.json", "Quarry8.ui", "VexorGrid.json", "VexorGrid.ui" })
        ExpectSameAsFramework (juce::File (TANDREL_SOURCE_DIR).getChildFile ("data/Resources").getChildFile (name).loadFileAsString());
}

/** Large objects whose names come in no order, repeat within an object and recur in other
    objects: the members, their order and the value a repeated name keeps are the framework's. */
TEST (JsonReader, ReadsLargeObjectsAsTheFrameworkDoes)
{
    // A fixed seed makes the generated objects the same on every run.
    juce::Random random (4242);
    // 6,100 members of at most 4,067 names: close to the most members an object may hold.
    for (const int members : { 10, 17, 40, 3000, 6100 })
    {
        juce::MemoryOutputStream text;
        text << "{";
        for (int i = 0; i < members; ++i)
        {
            // Names are drawn from members * 2 / 3 + 1 numbers, so repeats are sure once the
            // member count exceeds that. About one value in four is a nested object with a random
            // name and an array.
            text << (i > 0 ? ", " : "") << "\"" << random.nextInt (members * 2 / 3 + 1) << "_k\": ";
            if (random.nextInt (4) == 0)
                text << "{\"" << random.nextInt (members) << "_k\": " << i << ", \"x\": [" << i << "]}";
            else
                text << i;
        }
        text << "}";
        SCOPED_TRACE (members);
        ExpectSameAsFramework (text.toString());
    }
}

TEST (JsonReader, ReadsBrokenTextsAsTheFrameworkDoes)
{
    // A text with every construct, broken a few characters at a time.
    const juce::String sample = R"({"name": "Tessel 16", "n": [1, -2, 3.5e2, -0.25, 9999999999], "t": true,
        "f": false, "z": null, 's': 'it\'s', "e": "\u00e9\n\t\"", "o": {"a": [], "b": {}, "c": [[1], {"d": 2}]}})";
    const char* pieces[] = { "{", "}", "[", "]", ":", ",", "\"", "'", "\\", "-", "0", "7", ".", "e", "E", "+",
                             " ", "\n", "t", "f", "n", "u", "\xc3\xa9", "\xe3\x80\x80" };

    // A fixed seed makes any failing text reproducible. Each of the 3000 rounds makes one to three
    // edits at random places: delete a character, insert a piece, or replace a character with a
    // piece. The pieces are JSON punctuation, number characters, the first letters of literals and
    // multi-byte UTF-8 characters.
    juce::Random random (20261215);
    for (int round = 0; round < 3000; ++round)
    {
        auto text = sample;
        for (int edits = 1 + random.nextInt (3); --edits >= 0;)
        {
            const int at = random.nextInt (text.length() + 1);
            const juce::String piece (juce::CharPointer_UTF8 (pieces[random.nextInt ((int) std::size (pieces))]));
            switch (random.nextInt (3))
            {
                case 0:  text = text.substring (0, at) + text.substring (at + 1); break;
                case 1:  text = text.substring (0, at) + piece + text.substring (at); break;
                default: text = text.substring (0, at) + piece + text.substring (at + 1); break;
            }
        }
        ExpectSameAsFramework (text);
        // A fatal mismatch inside ExpectSameAsFramework ends the run here, so one fault does not
        // produce thousands of reports.
        if (HasFatalFailure())
            return;
    }
}
