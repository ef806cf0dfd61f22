#pragma once

#include <juce_core/juce_core.h>

namespace tnv
{
/** Parses JSON text from files the program reads (definitions, templates) and reads the
    parsed values safely.

    The framework's parser recurses once per nesting level, so a hostile or broken file nested a
    million levels deep would overflow the stack. Text nested deeper than any real file could be
    is refused before it reaches the parser, and so are numbers whose integer part or exponent
    the parser would read into an overflowing integer.
*/
class JsonReader
{
public:
    static constexpr int kMaxNesting = 64;
    /** Longest integer part of a number that the parser reads without overflowing. */
    static constexpr int kMaxIntegerDigits = 18;
    /** Longest exponent of a number (leading zeros not counted) that the parser reads without
        overflowing. */
    static constexpr int kMaxExponentDigits = 9;

    /** Deepest nesting of arrays and objects in the text, counted outside strings; stops
        counting once the limit is passed. */
    static int NestingDepth (const juce::String& text, int limit);

    /** Parses the text into result (no value on failure); text nested deeper than maxNesting
        fails without being parsed, and so does a number whose integer part is longer than
        kMaxIntegerDigits or whose exponent is longer than kMaxExponentDigits. */
    static juce::Result Parse (const juce::String& text, juce::var& result, int maxNesting = kMaxNesting);

    //==============================================================================
    // Readers of the parsed values that never index a value of the wrong type.

    /** Integer value: numbers truncated toward zero and clamped to the 32-bit range, text by
        its leading integer (optional sign, blanks skipped, saturating), anything else 0. */
    static int VarToInt (const juce::var& value);
    /** Text value: text as is, numbers as decimal text, anything else (void, objects,
        arrays) empty. */
    static juce::String VarToString (const juce::var& value);
    /** Property of an object; void when the value is no object or has no such property. */
    static juce::var GetProperty (const juce::var& object, const juce::Identifier& name);
    /** True for a JSON object (juce::var::isObject() is also true for arrays). */
    static bool IsObject (const juce::var& value) { return value.getDynamicObject() != nullptr; }
    /** True when the value is an object holding that property (null counts as present). */
    static bool HasProperty (const juce::var& object, const juce::Identifier& name);
    /** Elements of an array value; an empty array for anything else. */
    static juce::Array<juce::var> GetArray (const juce::var& value);
    /** Leading integer of a text (optional sign, blanks skipped), saturated to 32 bits. */
    static int LeadingInt (const juce::String& text);

private:
    struct ScanResult
    {
        int deepest = 0;
        int longestInteger = 0;
        int longestExponent = 0;
    };

    /** One pass over the text outside strings: nesting depth, longest integer part and
        longest exponent of its numbers. */
    static ScanResult Scan (const juce::String& text, int limit);
};
} // namespace tnv
