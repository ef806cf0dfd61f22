/*
 * Tests the editor, which holds template values in a string-keyed map. Keys are built by BuildKey
 * from an item id, a parameter id and a global flag, for example "3_12" or "global_-1_5", and
 * SplitKey reads them back. The map iterates keys in code-point order, and GetValueIds and
 * GetItemValuesIds follow that order. EditorTest builds on TemplateTestDevice, which supplies the
 * device definition and the user and factory template folders. Against it the tests cover reading
 * and writing by field or by key, clamping to field ranges, broadcasts driven by the modified
 * flag, and template loads that must leave everything untouched when they fail.
 */
#include "model/Editor.h"
#include "model/Device.h"
#include "model/TemplateList.h"
#include "definition/Errors.h"
#include "model/TemplateTestDevice.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <vector>

namespace tnv::test
{
namespace
{
using VI = Editor::ValueId;

/** Counts the editor's change broadcasts, delivered synchronously on request. */
struct BroadcastCounter : juce::ChangeListener
{
    // The counter registers on construction and unregisters on destruction, so the editor never
    // keeps a pointer to a destroyed counter.
    explicit BroadcastCounter (Editor& e) : editor (e) { editor.addChangeListener (this); }
    ~BroadcastCounter() override { editor.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    /** Delivers what is pending and returns the number of broadcasts since the last call. */
    int Take()
    {
        // dispatchPendingMessages delivers the queued broadcasts synchronously, so counts are
        // exact without running a message loop.
        editor.dispatchPendingMessages();
        const int n = count;
        count = 0;
        return n;
    }

    Editor& editor;
    int count = 0;
};
} // namespace

TEST (EditorKeys, BuildAndSplitAreInverse)
{
    struct Case { int id; int param; bool global; const char* key; };
    // Negative ids, zero and the int extremes all survive a round trip through BuildKey and
    // SplitKey.
    const Case cases[] = { { 3, 12, false, "3_12" },   { -1, 5, true, "global_-1_5" }, { 2, 1, true, "global_2_1" },
                           { -4, -2, false, "-4_-2" }, { 0, 0, false, "0_0" },          { 2147483647, -2147483647 - 1, true, "global_2147483647_-2147483648" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Editor::BuildKey (c.id, c.param, c.global), c.key);
        EXPECT_EQ (Editor::SplitKey (c.key), (VI { c.id, c.param, c.global })) << c.key;
    }

    // "global" must be the exact, case-sensitive head.
    EXPECT_EQ (Editor::SplitKey ("Global_2_1"), (VI { 0, 2, false }));
}

TEST (EditorKeys, SplitReadsEachPartOfAnOddKeyAsANumber)
{
    // Keys of template files need not be keys the editor builds: each part reads as its leading
    // number (0 when it has none), a part past the second "_" of a key is ignored.
    struct Case { const char* key; VI expected; };
    // A part with no leading number reads as 0, so "+2_x" gives 2 and 0. An empty part also gives
    // 0, as in "_5". In "globalx_1_2" the head is not global, so it reads as 0 and the next part
    // gives 1.
    const Case cases[] = { { "abc", { 0, 0, false } },         { "5", { 5, 0, false } },
                           { "global", { 0, 0, false } },      { "global_7", { 7, 0, true } },
                           { " 3_4", { 3, 4, false } },        { "+2_x", { 2, 0, false } },
                           { "1_2_3", { 1, 2, false } },       { "global_1_2_3", { 1, 2, true } },
                           { "_5", { 0, 5, false } },          { "global__5", { 0, 5, true } },
                           { "globalx_1_2", { 0, 1, false } }, { "\xc3\xa9_3", { 0, 3, false } } };

    for (const auto& c : cases)
        EXPECT_EQ (Editor::SplitKey (juce::String::fromUTF8 (c.key)), c.expected) << c.key;
}

class EditorTest : public TemplateTestDevice
{
protected:
    Editor& editor = *Editor::GetInstance();
    Item* ItemById (int id) { return Device::GetInstance()->GetItem (id); }
    Field* FieldById (int id) { return Device::GetInstance()->GetField (id); }

    juce::File WriteUser (const juce::String& name, const std::string& bytes)
    {
        return WriteBytes (UserFolder().getChildFile (name + ".tst"), bytes);
    }

    Template UserTemplate (const juce::String& name) { return Template (UserFolder().getChildFile (name + ".tst"), kDeviceName, false); }
};

TEST_F (EditorTest, MapHoldsDefaultsInCodePointOrder)
{
    std::vector<std::pair<juce::String, int>> entries (editor.GetValueMap().begin(), editor.GetValueMap().end());
    // The keys sort by code point: '0' (0x30) sorts before '_' (0x5F), so every "10_" key precedes
    // "1_1". Likewise '-' sorts before '2', so "global_-1_7" precedes "global_2_1".
    const std::vector<std::pair<juce::String, int>> expected = {
        { "10_1", 0 }, { "10_10", 5 }, { "10_2", 3 }, { "1_1", 0 },  { "1_10", 5 }, { "1_2", 3 },
        { "21_1", 0 }, { "21_10", 5 }, { "21_2", 3 }, { "global_-1_7", 30 }, { "global_2_1", 0 }, { "global_2_3", 0 }
    };
    EXPECT_EQ (entries, expected);

    const auto ids = editor.GetValueIds();
    ASSERT_EQ (ids.size(), expected.size());
    // GetValueIds lists the ids in map order, so the first is 10_1 and the last is global_2_3.
    EXPECT_EQ (ids.front(), (VI { 10, 1, false }));
    EXPECT_EQ (ids.back(), (VI { 2, 3, true }));
}

TEST_F (EditorTest, ItemValuesStayWithinTheirItem)
{
    // Only keys of the given item are returned: item 1 gets none of the "10_" keys that precede it
    // in the map.
    EXPECT_EQ (editor.GetItemValuesIds (ItemById (1)), (std::vector<VI> { { 1, 1, false }, { 1, 10, false }, { 1, 2, false } }));
    EXPECT_EQ (editor.GetItemValuesIds (ItemById (10)), (std::vector<VI> { { 10, 1, false }, { 10, 10, false }, { 10, 2, false } }));
    // The highest item id stops before the global keys.
    EXPECT_EQ (editor.GetItemValuesIds (ItemById (21)), (std::vector<VI> { { 21, 1, false }, { 21, 10, false }, { 21, 2, false } }));
    EXPECT_TRUE (editor.GetItemValuesIds (nullptr).empty());
}

TEST_F (EditorTest, GetAndSetByFieldAndByKey)
{
    auto* item = ItemById (21);
    auto* mode = FieldById (2);
    auto* tempo = FieldById (4);

    // Field 2 is an item field and field 4 a global one. The key reads show that the tempo field
    // is stored under global_-1_7.
    editor.SetValue (item, mode, 9);
    editor.SetValue (nullptr, tempo, 140);
    EXPECT_EQ (editor.GetValue (item, mode), 9);
    EXPECT_EQ (editor.GetValue (21, 2, false), 9);
    EXPECT_EQ (editor.GetValue (nullptr, tempo), 140);
    EXPECT_EQ (editor.GetValue (-1, 7, true), 140);

    // Unknown keys read -1 and are never created.
    const auto sizeBefore = editor.GetValueMap().size();
    // Each of these pairs has no key in the map. Reads return -1, and the sets below leave the map
    // size unchanged.
    EXPECT_EQ (editor.GetValue (item, tempo), -1);     // tempo is no item field
    EXPECT_EQ (editor.GetValue (nullptr, mode), -1);   // mode is no global field
    EXPECT_EQ (editor.GetValue (item, nullptr), -1);
    editor.SetValue (item, tempo, 77);
    editor.SetValue (99, 1, false, 77);
    EXPECT_EQ (editor.GetValueMap().size(), sizeBefore);
    EXPECT_EQ (editor.GetValue (99, 1, false), -1);
}

TEST_F (EditorTest, ItemValuesInOneWalkReadAsGetValueReadsThem)
{
    editor.SetValue (1, 10, false, 77);
    editor.SetValue (10, 2, false, 9);
    // Keys no definition spells: GetValue never finds them, so neither does the walk.
    editor.GetValueMap()["1_02"] = 41;
    editor.GetValueMap()["1_-3"] = 42;
    editor.GetValueMap()["1_x"] = 43;

    for (const int id : { 1, 10, 21, 2, 99 })
    {
        // Twelve slots cover parameter ids 0 to 11, which include 1, 2 and 10. Each slot must
        // equal what GetValue returns for the same id.
        int values[12];
        editor.GetItemValues (id, values, 12);
        for (int paramId = 0; paramId < 12; ++paramId)
            EXPECT_EQ (values[paramId], editor.GetValue (id, paramId, false)) << id << "_" << paramId;
    }

    // Parameters past the count are left out.
    int first[3];
    editor.GetItemValues (1, first, 3);
    // Parameter 0 has no key and reads -1. Parameter 1 holds its default of 0 and parameter 2 its
    // default of 3. Parameter 10 lies past the count and is not read.
    EXPECT_EQ (std::vector<int> (first, first + 3), (std::vector<int> { -1, 0, 3 }));
}

TEST_F (EditorTest, BroadcastsFollowTheModifiedFlag)
{
    BroadcastCounter counter (editor);

    // Writing the value already stored leaves the flag clear, so no broadcast is queued.
    editor.SetValue (1, 2, false, 3);   // the value already stored
    EXPECT_FALSE (editor.IsModified());
    EXPECT_EQ (counter.Take(), 0);

    editor.SetValue (1, 2, false, 9);
    // Setting the value back to 3 does not clear the flag, because values are not compared with
    // those last loaded.
    editor.SetValue (1, 2, false, 3);
    EXPECT_TRUE (editor.IsModified());
    EXPECT_EQ (counter.Take(), 1);      // two changes in a row broadcast once

    editor.SetModified (true);
    EXPECT_EQ (counter.Take(), 0);      // no change of the flag
    // The second argument makes the clearing silent.
    editor.SetModified (false, true);
    EXPECT_EQ (counter.Take(), 0);      // silent
    editor.SetModified (true);
    EXPECT_EQ (counter.Take(), 1);

    editor.ChangeTitle ("Same");
    // Any broadcast from the first ChangeTitle is flushed and the counter reset, so Take counts
    // only the second, identical title.
    editor.dispatchPendingMessages();
    counter.count = 0;
    editor.ChangeTitle ("Same");
    EXPECT_EQ (counter.Take(), 1);      // always
    EXPECT_EQ (editor.GetTitle(), "Same");

    // A definition load clears a set flag with one broadcast, and a clear flag with none.
    ASSERT_TRUE (LoadDefinition (kDeviceName).wasOk());
    EXPECT_FALSE (editor.IsModified());
    EXPECT_EQ (counter.Take(), 1);
    ASSERT_TRUE (LoadDefinition (kDeviceName).wasOk());
    EXPECT_EQ (counter.Take(), 0);
}

TEST_F (EditorTest, SetEditorContentLoadsTitleValuesAndClearsFlag)
{
    WriteUser ("Live Set", ValidTemplate (7));
    editor.SetValue (1, 1, false, 2);
    BroadcastCounter counter (editor);

    // The title comes from the file name without its .tst extension, and the value 7 comes from
    // ValidTemplate (7).
    ASSERT_TRUE (editor.SetEditorContent (UserTemplate ("Live Set"), false).wasOk());
    EXPECT_EQ (editor.GetTitle(), "Live Set");
    EXPECT_FALSE (editor.IsModified());
    EXPECT_EQ (editor.GetValue (1, 1, false), 7);
    EXPECT_EQ (counter.Take(), 1);

    editor.SetValue (1, 1, false, 3);
    counter.Take();
    // With true as the second argument the load is silent, even though it clears a set flag.
    ASSERT_TRUE (editor.SetEditorContent (UserTemplate ("Live Set"), true).wasOk());
    EXPECT_FALSE (editor.IsModified());
    EXPECT_EQ (counter.Take(), 0);      // silent: no broadcast at all
}

TEST_F (EditorTest, LoadedValuesAreClampedToTheirFields)
{
    // channel 0..15, list 3 or 9, range 5..120, tempo 30..300, clock 0..127, list without entries: no limits
    WriteUser ("Wild", std::string ("{ \"device\": \"") + kDeviceName + "\", \"1_1\": 20, \"1_2\": 1, \"1_10\": 247, "
                   "\"10_1\": -3, \"10_2\": 12, \"10_10\": 4, \"21_1\": 15, \"21_2\": 5, \"21_10\": 120, "
                   "\"global_-1_7\": 1000, \"global_2_1\": 247, \"global_2_3\": 99 }");

    ASSERT_TRUE (editor.SetEditorContent (UserTemplate ("Wild"), true).wasOk());

    const std::vector<std::pair<juce::String, int>> expected = {
        { "10_1", 0 }, { "10_10", 5 }, { "10_2", 9 }, { "1_1", 15 }, { "1_10", 120 }, { "1_2", 3 },
        { "21_1", 15 }, { "21_10", 120 }, { "21_2", 5 }, { "global_-1_7", 300 }, { "global_2_1", 127 }, { "global_2_3", 99 }
    };
    EXPECT_EQ ((std::vector<std::pair<juce::String, int>> (editor.GetValueMap().begin(), editor.GetValueMap().end())), expected);
}

TEST_F (EditorTest, ClampingSkipsKeysWithoutLimitsAndKeysGoneFromTheMap)
{
    auto& values = editor.GetValueMap();
    values.erase ("1_1");
    values.erase ("21_10");
    values["1_10"] = 247;        // range 5..120
    values["10_1"] = -3;         // channel 0..15
    values["global_2_3"] = 999;  // list without entries: no limits
    values["global_-1_7"] = 10;  // tempo 30..300

    // The return value counts the changed keys: 1_10, 10_1 and global_-1_7. The erased keys are
    // not recreated, and 999 is kept. A second pass finds nothing to change and returns 0.
    EXPECT_EQ (editor.ClampToFieldRanges(), 3);

    const std::vector<std::pair<juce::String, int>> expected = {
        { "10_1", 0 }, { "10_10", 5 }, { "10_2", 3 }, { "1_10", 120 }, { "1_2", 3 },
        { "21_1", 0 }, { "21_2", 3 }, { "global_-1_7", 30 }, { "global_2_1", 0 }, { "global_2_3", 999 }
    };
    EXPECT_EQ ((std::vector<std::pair<juce::String, int>> (values.begin(), values.end())), expected);
    EXPECT_EQ (editor.ClampToFieldRanges(), 0);
}

TEST_F (EditorTest, FailedLoadKeepsTitleFlagAndValues)
{
    WriteUser ("Good", ValidTemplate (9));
    WriteUser ("Corrupt", "{ \"device\": ");
    WriteUser ("Foreign", "{ \"device\": \"Other Pad\", \"1_1\": 1 }");
    WriteUser ("Array", "[ 1, 2 ]");
    WriteUser ("Empty", "");

    struct Case { const char* name; std::string error; };
    // A truncated or empty file fails to parse. Both another device's template and a top-level
    // array are reported as the wrong device.
    const Case cases[] = { { "Corrupt", kTemplateParseFail }, { "Foreign", kWrongDeviceTemplate },
                           { "Array", kWrongDeviceTemplate }, { "Empty", kTemplateParseFail } };

    for (const bool modifiedBefore : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (modifiedBefore ? " (modified)" : ""));
            // Good is reloaded before every case, so each failure starts from the same state. When
            // modifiedBefore is true, the flag is set afterwards with a SetValue.
            ASSERT_TRUE (editor.SetEditorContent (UserTemplate ("Good"), true).wasOk());
            if (modifiedBefore)
                editor.SetValue (1, 10, false, 100);
            const auto valuesBefore = editor.GetValueMap();
            // Broadcasts left over from the reload are flushed before the counter exists, so Take
            // sees only what the failed load sent.
            editor.dispatchPendingMessages();
            BroadcastCounter counter (editor);

            const auto result = editor.SetEditorContent (UserTemplate (c.name), false);
            EXPECT_EQ (result.getErrorMessage().toStdString(), c.error);
            EXPECT_EQ (editor.GetTitle(), "Good");
            EXPECT_EQ (editor.IsModified(), modifiedBefore);
            EXPECT_EQ (editor.GetValueMap(), valuesBefore);
            EXPECT_EQ (counter.Take(), 0);
        }
    }
}

TEST_F (EditorTest, MissingFileLoadsTheFirstTemplateOfTheList)
{
    WriteBytes (FactoryFolder().getChildFile ("Default.tst"), ValidTemplate (8));
    WriteBytes (FactoryFolder().getChildFile ("Alpha.tst"), ValidTemplate (6));
    // Update() refreshes the template list so that it includes the two files just written.
    TemplateList::GetInstance()->Update();

    ASSERT_TRUE (editor.SetEditorContent (UserTemplate ("Deleted Meanwhile"), true).wasOk());
    // The title Default and its value 8 show which template was loaded: Alpha was not picked, even
    // though it sorts first by name.
    EXPECT_EQ (editor.GetTitle(), "Default");
    EXPECT_EQ (editor.GetValue (21, 10, false), 8);
}

TEST_F (EditorTest, MissingFileWithEmptyListFailsAndChangesNothing)
{
    // The template list is empty, so the missing file has no fallback. The load fails with
    // kTemplateNotFound, and the title, the values and the flag set by SetValue all stay as they
    // were.
    ASSERT_EQ (TemplateList::GetInstance()->GetNumTemplates(), 0);
    editor.ChangeTitle ("Current");
    editor.SetValue (1, 10, false, 50);
    const auto valuesBefore = editor.GetValueMap();

    const auto result = editor.SetEditorContent (UserTemplate ("Gone"), false);
    EXPECT_EQ (result.getErrorMessage().toStdString(), kTemplateNotFound);
    EXPECT_EQ (editor.GetTitle(), "Current");
    EXPECT_TRUE (editor.IsModified());
    EXPECT_EQ (editor.GetValueMap(), valuesBefore);
}
} // namespace tnv::test
