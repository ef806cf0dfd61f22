/*
 * Checks the name tables and lookups of DataUtilitaries. Each table filler appends its rows, in
 * value order, after whatever the list already holds. The single lookups give fixed texts for
 * controller, note and MMC numbers, and an empty string for any number outside their table.
 * IncrementFilename raises or adds a trailing "_number" on a name of any length without wrapping.
 * The tests share no state and can run in any order.
 */
#include "model/DataUtilitaries.h"

#include <gtest/gtest.h>

#include <limits>

using tnv::DataUtilitaries;
using tnv::NameValueList;

TEST (DataUtilitariesTest, TablesHaveTheirRowsInValueOrder)
{
    // Each case names a filler, its number of rows and the value of its first row; the MMC table
    // starts at 1, the other three at 0.
    struct Case { const char* table; void (*fill) (NameValueList&); int rows; int firstValue; };
    const Case cases[] = {
        { "controllers", &DataUtilitaries::GetControlChanges, 128, 0 },
        { "notes",       &DataUtilitaries::GetNotes,          128, 0 },
        { "mmc",         &DataUtilitaries::GetMMC,            12,  1 },
        { "channels",    &DataUtilitaries::GetChannel,        16,  0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.table);
        // The row placed first shows that a filler appends rather than clearing the list, so table
        // row r sits at index r + 1.
        NameValueList list { { "kept", 999 } };
        c.fill (list);
        ASSERT_EQ (list.size(), static_cast<size_t> (c.rows + 1));
        EXPECT_EQ (list.front().first, "kept");
        // For example, in the mmc table index 1 holds value 1 and index 12 holds value 12; in
        // notes, index 128 holds 127.
        for (int row = 0; row < c.rows; ++row)
            EXPECT_EQ (list[static_cast<size_t> (row + 1)].second, c.firstValue + row);

        // Appending again repeats every row.
        c.fill (list);
        // Repeated rows are not merged: for the controllers a second fill gives 2 * 128 + 1 = 257
        // entries.
        EXPECT_EQ (list.size(), static_cast<size_t> (2 * c.rows + 1));
    }
}

TEST (DataUtilitariesTest, RowTexts)
{
    struct Case { juce::String actual; const char* expected; };
    // A control-change text joins the number and its name with " - ". Note names count octaves
    // from -2, so 0 is C-2, 13 is C#-1, 60 is C3 and 127 is G8.
    const Case cases[] = {
        { DataUtilitaries::GetControlChange (0),   "0 - Bank Select MSB" },
        { DataUtilitaries::GetControlChange (3),   "3 - Undefined" },
        { DataUtilitaries::GetControlChange (19),  "19 - General Purpose Controller 4" },
        { DataUtilitaries::GetControlChange (31),  "31 - Undefined" },
        { DataUtilitaries::GetControlChange (51),  "51 - General Purpose Controller 4 LSB" },
        { DataUtilitaries::GetControlChange (71),  "71 - Timbre/Harmonic Intens." },
        { DataUtilitaries::GetControlChange (84),  "84 - Portamento Control" },
        { DataUtilitaries::GetControlChange (90),  "90 - Undefined" },
        { DataUtilitaries::GetControlChange (101), "101 - RPN - MSB" },
        { DataUtilitaries::GetControlChange (119), "119 - Undefined" },
        { DataUtilitaries::GetControlChange (120), "120 - All Sound Off" },
        { DataUtilitaries::GetControlChange (127), "127 - Poly Mode On" },
        { DataUtilitaries::GetNote (0),   "C-2" },
        { DataUtilitaries::GetNote (13),  "C#-1" },
        { DataUtilitaries::GetNote (60),  "C3" },
        { DataUtilitaries::GetNote (127), "G8" },
        { DataUtilitaries::GetMMC (1),  "Stop" },
        { DataUtilitaries::GetMMC (9),  "Pause" },
        { DataUtilitaries::GetMMC (12), "inList Reset" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected);

    // Channel rows are named 1 to 16, although the first test shows their values run 0 to 15.
    NameValueList channels;
    DataUtilitaries::GetChannel (channels);
    EXPECT_EQ (channels.front().first, "1");
    EXPECT_EQ (channels.back().first, "16");
}

TEST (DataUtilitariesTest, LookupsOutsideTheirTablesGiveEmptyText)
{
    // The numbers come from device bytes; no lookup may read outside its table.
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    // Each lookup must treat -1, the first value past its table, 255 and both int extremes as
    // absent, with no wrap or read outside the table.
    for (int n : { -1, 128, 255, kMin, kMax })
    {
        EXPECT_TRUE (DataUtilitaries::GetControlChange (n).isEmpty()) << n;
        EXPECT_TRUE (DataUtilitaries::GetNote (n).isEmpty()) << n;
    }
    // 0 and 13 lie just outside the MMC table of rows 1 to 12.
    for (int c : { 0, 13, -1, kMin, kMax })
        EXPECT_TRUE (DataUtilitaries::GetMMC (c).isEmpty()) << c;
}

TEST (DataUtilitariesTest, IncrementFilename)
{
    // Only the part after the last underscore counts. A run of digits with a nonzero value is
    // replaced by that value plus one, and its leading zeros go (Take_007 becomes Take_8). A
    // suffix of value 0, one with a letter or a sign, an empty suffix or no underscore at all gets
    // "_1" appended instead. The last three cases need arithmetic on the digit text, since
    // 2147483648 and longer numbers do not fit an int.
    const std::pair<const char*, const char*> cases[] = {
        { "New Template",   "New Template_1" },
        { "New Template_1", "New Template_2" },
        { "A_9",            "A_10" },
        { "A_99",           "A_100" },
        { "Take_007",       "Take_8" },
        { "Take_0",         "Take_0_1" },
        { "Take_000",       "Take_000_1" },
        { "Take_",          "Take__1" },
        { "Take_1a",        "Take_1a_1" },
        { "Take_-3",        "Take_-3_1" },
        { "x",              "x_1" },
        { "",               "_1" },
        { "a_b_5",          "a_b_6" },
        // Numbers of any length: never shortened, never wrapped.
        { "x_2147483647",   "x_2147483648" },
        { "x_99999999999",  "x_100000000000" },
        { "x_99999999999999999999999", "x_100000000000000000000000" },
    };
    for (const auto& c : cases)
    {
        juce::String name (c.first);
        DataUtilitaries::IncrementFilename (name);
        EXPECT_EQ (name, c.second) << c.first;
    }
}
