/*
 * Provides the number-to-name tables that MIDI settings show to the user: controller numbers, note
 * numbers, MIDI Machine Control commands and channels. It also increments the numbered suffix of a
 * file name and computes a 64-bit FNV-1a hash. The Get* list functions build rows from fixed name
 * arrays. The single-value lookups read cached copies of those same lists by row, so both forms
 * always give the same text.
 */
#include "model/DataUtilitaries.h"

#include <cstdint>
#include <limits>

namespace tnv
{
namespace
{
// Indexed by controller number, 0 to 127. A nullptr entry is a number with no name here, and
// GetControlChanges shows it as "Undefined".
const char* const kControllerNames[128] = {
    "Bank Select MSB", "Modulation Wheel", "Breath Controller", nullptr, "Foot Controller",
    "Portamento Time", "Data Entry MSB", "Channel Volume", "Balance", nullptr,
    "Pan", "Expression Controller", "Effect Control 1", "Effect Control 2", nullptr,
    nullptr, "General Purpose Controller 1", "General Purpose Controller 2",
    "General Purpose Controller 3", "General Purpose Controller 4",
    // 20 - 31
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 32 - 51
    "Bank Select LSB", "Modulation Wheel LSB", "Breath Controller LSB", nullptr, "Foot Controller LSB",
    "Portamento Time LSB", "Data Entry LSB", "Channel Volume LSB", "Balance LSB", nullptr,
    "Pan LSB", "Expression Controller LSB", "Effect Control 1 LSB", "Effect Control 2 LSB", nullptr,
    nullptr, "General Purpose Controller 1 LSB", "General Purpose Controller 2 LSB",
    "General Purpose Controller 3 LSB", "General Purpose Controller 4 LSB",
    // 52 - 63
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 64 - 84
    "Sustain", "Portamento On/Off", "Sostenuto On/Off", "Soft Pedal On/Off", "Legato FootControl",
    "Hold 2", "Sound Variation", "Timbre/Harmonic Intens.", "Release Time", "Attack Time",
    "Brightness", "Decay Time", "Vibrato Rate", "Vibrato Depth", "Vibrato Delay",
    "Sound Controller 10", "General Purpose Controller 5", "General Purpose Controller 6",
    "General Purpose Controller 7", "General Purpose Controller 8", "Portamento Control",
    // 85 - 90
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 91 - 101
    "Reverb Send Level", "Tremolo Depth", "Chorus Send Level", "Celeste Depth", "Phaser Depth",
    "Data Increment", "Data Decrement", "NRPN - LSB", "NRPN - MSB", "RPN - LSB", "RPN - MSB",
    // 102 - 119
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 120 - 127
    "All Sound Off", "Reset All Controllers", "Local Control On/Off", "All Notes Off",
    "Omni Mode Off", "Omni Mode On", "Mono Mode On", "Poly Mode On"
};

// Indexed by note number modulo 12; GetNotes takes the octave from the quotient.
const char* const kPitchNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

const char* const kMMCNames[12] = { "Stop", "Play", "Deferred Play", "Fast Forward", "Rewind",
                                    "Record Strobe", "Record Exit", "Record Ready", "Pause",
                                    "Eject", "Chase", "inList Reset" };

// The list is built once, on the first call, and kept for the rest of the program; C++ makes that
// first initialisation run only once even under concurrent calls. Row i holds value i, so a
// controller number is also its row index.
const NameValueList& ControllerTable()
{
    static const NameValueList table = [] { NameValueList l; DataUtilitaries::GetControlChanges (l); return l; }();
    return table;
}

const NameValueList& NoteTable()
{
    static const NameValueList table = [] { NameValueList l; DataUtilitaries::GetNotes (l); return l; }();
    return table;
}

// Rows 0 to 11 hold the values 1 to 12, so GetMMC (int) reads row c - 1.
const NameValueList& MMCTable()
{
    static const NameValueList table = [] { NameValueList l; DataUtilitaries::GetMMC (l); return l; }();
    return table;
}

juce::String RowText (const NameValueList& table, int row)
{
    // A negative or too-large row gives an empty text instead of indexing past the vector.
    if (row < 0 || row >= static_cast<int> (table.size()))
        return {};
    return table[static_cast<size_t> (row)].first;
}
} // namespace

void DataUtilitaries::GetControlChanges (NameValueList& list)
{
    // Each row is the number, a dash and the name. For example, 7 gives "7 - Channel Volume" and 3
    // gives "3 - Undefined".
    for (int n = 0; n < 128; ++n)
    {
        const char* controllerName = kControllerNames[n] != nullptr ? kControllerNames[n] : "Undefined";
        list.emplace_back (juce::String (n) + " - " + controllerName, n);
    }
}

void DataUtilitaries::GetNotes (NameValueList& list)
{
    // The octave is n / 12 - 2. Note 60 gives "C" and 5 - 2 = 3, so "C3"; 0 gives "C-2" and 127
    // gives "G8".
    for (int n = 0; n < 128; ++n)
        list.emplace_back (juce::String (kPitchNames[n % 12]) + juce::String (n / 12 - 2), n);
}

void DataUtilitaries::GetMMC (NameValueList& list)
{
    for (int c = 1; c <= 12; ++c)
        list.emplace_back (juce::String (kMMCNames[c - 1]), c);
}

void DataUtilitaries::GetChannel (NameValueList& list)
{
    for (int c = 0; c < 16; ++c)
        list.emplace_back (juce::String (c + 1), c);
}

juce::String DataUtilitaries::GetControlChange (int n) { return RowText (ControllerTable(), n); }
juce::String DataUtilitaries::GetNote (int n)          { return RowText (NoteTable(), n); }
// INT_MIN is refused before the lookup because c - 1 would overflow int for it.
juce::String DataUtilitaries::GetMMC (int c)           { return c == std::numeric_limits<int>::min() ? juce::String() : RowText (MMCTable(), c - 1); }

void DataUtilitaries::IncrementFilename (juce::String& name)
{
    // Only the last underscore counts, so "a_b_3" becomes "a_b_4".
    const int underscore = name.lastIndexOfChar ('_');
    if (underscore < 0)
    {
        name << "_1";
        return;
    }

    const juce::String digits = name.substring (underscore + 1);
    // An empty or non-digit tail starts a new series instead, so "a_" becomes "a__1" and "a_b"
    // becomes "a_b_1".
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
    {
        name << "_1";
        return;
    }

    // Decimal arithmetic on the text itself, so that no length of number overflows.
    std::string number = digits.trimCharactersAtStart ("0").toStdString();
    // An all-zero tail such as "Take_0" or "Take_00" is kept and "_1" is appended after it.
    if (number.empty())
    {
        name << "_1";
        return;
    }

    // Ripple carry from the last digit: each '9' becomes '0' and the carry moves left, and the
    // first other digit is raised by one. "199" becomes "200".
    int i = static_cast<int> (number.size()) - 1;
    for (; i >= 0; --i)
    {
        if (number[static_cast<size_t> (i)] == '9')
        {
            number[static_cast<size_t> (i)] = '0';
            continue;
        }
        ++number[static_cast<size_t> (i)];
        break;
    }
    // The carry passed every digit, so all were nines: "99" has become "00" and gets a leading
    // '1', giving "100".
    if (i < 0)
        number.insert (number.begin(), '1');

    name = name.substring (0, underscore) + "_" + juce::String (number);
}

juce::uint64 DataUtilitaries::Fnv1a64 (const void* data, size_t size)
{
    // Each byte is XORed in and then multiplied. The unsigned arithmetic wraps modulo 2^64, so
    // long inputs never overflow.
    juce::uint64 hash = 0xcbf29ce484222325ull;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

} // namespace tnv
