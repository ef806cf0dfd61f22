#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace tnv
{
/** An ordered list of named values: (text shown to the user, value). */
using NameValueList = std::vector<std::pair<juce::String, int>>;

/** Value-name tables, the file-name incrementer and safe readers of definition data.

    The table functions append their rows, in ascending value order, to the list they are
    given and leave earlier entries in place. The single-row lookups return an empty text for
    a number outside their table (the numbers come from the device).
*/
class DataUtilitaries
{
public:
    DataUtilitaries() = delete;

    /** 128 rows "n - name", values 0 to 127. */
    static void GetControlChanges (NameValueList& list);
    /** 128 rows of note names ("C-2" to "G8"), values 0 to 127. */
    static void GetNotes (NameValueList& list);
    /** 12 rows of MIDI Machine Control command names, values 1 to 12. */
    static void GetMMC (NameValueList& list);
    /** 16 rows "1" to "16", values 0 to 15. */
    static void GetChannel (NameValueList& list);

    /** Text of controller n (0 to 127); empty outside the table. */
    static juce::String GetControlChange (int n);
    /** Text of note n (0 to 127); empty outside the table. */
    static juce::String GetNote (int n);
    /** Name of MIDI Machine Control command c (1 to 12); empty outside the table. */
    static juce::String GetMMC (int c);

    /** Makes a name the next one in its series, in place: "x" -> "x_1", "A_9" -> "A_10",
        "Take_007" -> "Take_8", "Take_0" -> "Take_0_1". Never shortens the number part. */
    static void IncrementFilename (juce::String& name);

    //==============================================================================
    // Readers of parsed JSON that never index a value of the wrong type.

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
