#pragma once

#include <juce_core/juce_core.h>

namespace tnv
{
/** Parses JSON text from files the program reads (definitions, templates) and reads the
    parsed values safely.

    The text is read once, with the framework's JSON grammar and leniencies, into the
    framework's values. Reading refuses what no real file holds and what could not be read
    into a value safely: arrays and objects nested deeper than a limit, objects of more
    members than a limit, numbers whose integer part, fraction or exponent has more digits than
    the limits below, and a minus sign that no digit follows. Its time grows linearly with the
    length of the text, but for the members of each object, which the framework's objects
    take in a time that grows with their square.
*/
class JsonReader
{
public:
    static constexpr int kMaxNesting = 64;
    /** Most members of one object (a repeated name counts once). The largest object of a real
        file, a template of the largest device, holds about 1,100. */
    static constexpr int kMaxMembers = 8192;
    /** Longest integer part of a number, leading zeros counted (it is read into 64 bits). */
    static constexpr int kMaxIntegerDigits = 18;
    /** Longest fraction of a number: room for the exact decimal expansion of any double (at
        most 1,074 digits). */
    static constexpr int kMaxFractionDigits = 1100;
    /** Longest exponent of a number, leading zeros not counted (it is read into 32 bits). */
    static constexpr int kMaxExponentDigits = 9;

    /** Parses the text into result (no value on failure). Arrays and objects nested deeper
        than maxNesting, objects of more than kMaxMembers members, numbers beyond the digit
        limits and a minus sign without a digit after it (blanks between them are allowed)
        fail. */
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
};
} // namespace tnv
