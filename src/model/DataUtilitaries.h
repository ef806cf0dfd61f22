#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace tnv
{
/** An ordered list of named values: (text shown to the user, value). */
using NameValueList = std::vector<std::pair<juce::String, int>>;

/** Value-name tables and the file-name incrementer.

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

    /** The 64-bit FNV-1a hash of the bytes. */
    static juce::uint64 Fnv1a64 (const void* data, size_t size);
};
} // namespace tnv
