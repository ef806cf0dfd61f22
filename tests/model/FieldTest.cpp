/*
 * Checks how Field builds itself from a JSON record parsed by the framework. The constructor reads
 * the ids, name, value kind, list entries, default value and display conditions. SetUI later lays
 * the picture-editor members over that from a second record. Each test turns a literal into a
 * Field through FieldFrom and compares the getters with the expected values. These include the
 * values that come back when members are missing, have the wrong type, or when the record is not
 * an object at all.
 */
#include "model/Field.h"

#include <gtest/gtest.h>

using tnv::Field;

namespace
{
// The framework's parser gives a void var when the text is not JSON, and any var, object or not,
// is handed straight to the Field constructor; the wrong-shape test relies on that path.
Field FieldFrom (const char* json)
{
    const juce::var record = juce::JSON::parse (juce::String (json));
    return Field (record);
}
} // namespace

TEST (FieldTest, ReadsARecord)
{
    // The record gives no default value, so the expected 1 comes from minValue. The members only
    // SetUI writes keep their starting values: no component, bit number -1 and an empty image
    // path.
    const Field field = FieldFrom (R"({"id": 7, "name": "Velocity", "paramId": 12, "globalParamId": 3,
        "type": "RANGE", "minValue": 1, "maxValue": 127})");
    EXPECT_EQ (field.GetId(), 7);
    EXPECT_EQ (field.GetName(), "Velocity");
    EXPECT_EQ (field.GetParamId(), 12);
    EXPECT_EQ (field.GetGlobalParamId(), 3);
    EXPECT_EQ (field.GetValueType(), Field::RANGE);
    EXPECT_EQ (field.GetMinValue(), 1);
    EXPECT_EQ (field.GetMaxValue(), 127);
    EXPECT_EQ (field.GetDefaultValue(), 1);
    EXPECT_EQ (field.GetComponentType(), Field::NONE);
    EXPECT_EQ (field.GetBitNumber(), -1);
    EXPECT_TRUE (field.GetImagePath().isEmpty());
}

TEST (FieldTest, ValueKindsListsAndDefaults)
{
    // Each case gives the record, the expected kind as a Field enumerator, the list length, the
    // default value and, when not null, the text of the first list entry.
    struct Case { const char* json; int kind; size_t listSize; int defaultValue; const char* firstText; };
    // Type texts match only in upper case: "range" and "Note" fall back to LIST, as do a number
    // and a missing type. RANGE drops the record's list and defaults to minValue (5). LIST
    // defaults to its first entry's value, 4 and not the smaller 2. CC_NUM and NOTE build 128
    // entries and MMC builds 12 with default 1. CHANNEL puts 16 numbered channels before the
    // record's own entries, giving 17. List elements that are not objects still count, the first
    // with empty text and value 0.
    const Case cases[] = {
        { R"({"type": "RANGE", "minValue": 5, "list": [{"str": "x", "val": 1}]})", Field::RANGE, 0, 5, nullptr },
        { R"({"type": "range", "list": [{"str": "Off", "val": 3}]})",              Field::LIST, 1, 3, "Off" },
        { R"({"type": "Note", "list": [{"str": "Off", "val": 3}]})",               Field::LIST, 1, 3, "Off" },
        { R"({"list": [{"str": "A", "val": 4}, {"str": "B", "val": 2}]})",         Field::LIST, 2, 4, "A" },
        { R"({"type": "CC_NUM"})",                                                  Field::CC_NUM, 128, 0, "0 - Bank Select MSB" },
        { R"({"type": "NOTE"})",                                                    Field::NOTE, 128, 0, "C-2" },
        { R"({"type": "MMC"})",                                                     Field::MMC, 12, 1, "Stop" },
        { R"({"type": "CHANNEL", "list": [{"str": "Omni", "val": 16}]})",          Field::CHANNEL, 17, 0, "1" },
        { R"({"type": 3})",                                                         Field::LIST, 0, 0, nullptr },
        // A plain list without entries has no first entry: its default is 0.
        { R"({"type": "LIST"})",                                                    Field::LIST, 0, 0, nullptr },
        { R"({"list": "not a list"})",                                              Field::LIST, 0, 0, nullptr },
        { R"({"list": [5, null, {"str": 7}]})",                                     Field::LIST, 3, 0, "" },
    };
    // Inside this loop a wrong list size ends the whole test, so front() is only reached when the
    // size matched and the expected size is above zero.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const Field field = FieldFrom (c.json);
        EXPECT_EQ (field.GetValueType(), c.kind);
        ASSERT_EQ (field.GetList().size(), c.listSize);
        EXPECT_EQ (field.GetDefaultValue(), c.defaultValue);
        if (c.firstText != nullptr)
        {
            EXPECT_EQ (field.GetList().front().first, c.firstText);
        }
    }

    // Channel texts count from 1 but values from 0: entry 15 reads "16" with value 15. The
    // record's "Omni" entry follows at index 16 and keeps its own value 16.
    const Field channel = FieldFrom (R"({"type": "CHANNEL", "list": [{"str": "Omni", "val": 16}]})");
    EXPECT_EQ (channel.GetList()[15], std::make_pair (juce::String ("16"), 15));
    EXPECT_EQ (channel.GetList()[16], std::make_pair (juce::String ("Omni"), 16));
}

TEST (FieldTest, GlobalParamId)
{
    // A missing or null globalParamId gives -1. A present value is converted to int, so 0 stays 0,
    // the text "4" gives 4 and 2.7 is cut to 2.
    const std::pair<const char*, int> cases[] = {
        { R"({})", -1 },
        { R"({"globalParamId": null})", -1 },
        { R"({"globalParamId": 0})", 0 },
        { R"({"globalParamId": "4"})", 4 },
        { R"({"globalParamId": 2.7})", 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FieldFrom (c.first).GetGlobalParamId(), c.second) << c.first;
}

TEST (FieldTest, Conditions)
{
    // One condition is kept per array element whatever its shape. An element that is not an object
    // becomes paramId 0 with no values, and a values member that is not an array gives an empty
    // value list.
    const Field field = FieldFrom (R"({"conditions": [
        {"paramId": 2, "values": [0, 1]},
        {"paramId": 5, "values": []},
        "not an object",
        {"paramId": 6, "values": 3}]})");
    const auto& conditions = field.GetConditions();
    ASSERT_EQ (conditions.size(), 4u);
    EXPECT_EQ (conditions[0], (Field::Condition { 2, { 0, 1 } }));
    EXPECT_EQ (conditions[1], (Field::Condition { 5, {} }));
    EXPECT_EQ (conditions[2], (Field::Condition { 0, {} }));
    EXPECT_EQ (conditions[3], (Field::Condition { 6, {} }));

    const Field shown = FieldFrom (R"({"conditions": [{"paramId": 2, "values": [0, 1]}]})");
    // The lambda stands in for the lookup of a parameter's current value. The condition holds when
    // the returned value is among the accepted ones: 1 is in [0, 1], while 2 and -1 are not.
    EXPECT_TRUE (shown.ConditionsHold ([] (int) { return 1; }));
    EXPECT_FALSE (shown.ConditionsHold ([] (int) { return 2; }));
    EXPECT_FALSE (shown.ConditionsHold ([] (int) { return -1; }));  // value not stored

    // A condition without accepted values hides the editor whatever the values are.
    const Field hidden = FieldFrom (R"({"conditions": [{"paramId": 2, "values": []}]})");
    for (int value : { -1, 0, 1, 127 })
        EXPECT_FALSE (hidden.ConditionsHold ([value] (int) { return value; }));

    // A default-constructed Field has no conditions, so ConditionsHold passes even when the lookup
    // reports -1.
    EXPECT_TRUE (Field().ConditionsHold ([] (int) { return -1; }));
}

TEST (FieldTest, OnPictureEditorRecords)
{
    Field field = FieldFrom (R"({"id": 4})");
    // panelName feeds GetUIName, and componentType is matched against exact camel-case texts such
    // as "noteSlider".
    field.SetUI (juce::JSON::parse (R"({"id": 4, "bitNumber": 2, "imagePath": "dial.png", "stripCount": 128,
        "panelName": "A B", "componentType": "noteSlider", "x": 10, "y": 20, "width": 30, "height": 40})"));
    EXPECT_EQ (field.GetBitNumber(), 2);
    EXPECT_EQ (field.GetImagePath(), "dial.png");
    EXPECT_EQ (field.GetStripCount(), 128);
    EXPECT_EQ (field.GetUIName(), "A B");
    EXPECT_EQ (field.GetComponentType(), Field::NOTE_SLIDER);
    EXPECT_EQ (field.GetX(), 10);
    EXPECT_EQ (field.GetY(), 20);
    EXPECT_EQ (field.GetWidth(), 30);
    EXPECT_EQ (field.GetHeight(), 40);

    // Unknown component texts (other case, other type) leave the kind as it was; the other
    // members are overwritten again.
    const char* records[] = { R"({"componentType": "Slider"})", R"({"componentType": 1})", R"({})" };
    for (const char* record : records)
    {
        field.SetUI (juce::JSON::parse (juce::String (record)));
        EXPECT_EQ (field.GetComponentType(), Field::NOTE_SLIDER) << record;
        // A later record without bitNumber reads 0 rather than the -1 of a fresh Field, so SetUI
        // writes every member again even when the record lacks it.
        EXPECT_EQ (field.GetBitNumber(), 0) << record;
        EXPECT_TRUE (field.GetImagePath().isEmpty()) << record;
        EXPECT_EQ (field.GetWidth(), 0) << record;
    }

    const std::pair<const char*, int> kinds[] = {
        { "slider", Field::SLIDER }, { "noteSlider", Field::NOTE_SLIDER },
        { "checkbox", Field::CHECKBOX }, { "bitCheckbox", Field::BIT_CHECKBOX },
    };
    // Each known componentType text maps to its kind. Here the record is a DynamicObject built
    // directly, which the juce::var takes over through reference counting.
    for (const auto& kind : kinds)
    {
        Field f;
        auto* record = new juce::DynamicObject();
        record->setProperty ("componentType", kind.first);
        f.SetUI (juce::var (record));
        EXPECT_EQ (f.GetComponentType(), kind.second) << kind.first;
    }
}

TEST (FieldTest, RecordsOfTheWrongShapeReadAsEmpty)
{
    // An array, a number, a text or null in place of an object all give the empty Field: id 0,
    // kind LIST, globalParamId -1, and no list entries or conditions.
    for (const char* json : { "[]", "5", "\"text\"", "null" })
    {
        SCOPED_TRACE (json);
        const Field field = FieldFrom (json);
        EXPECT_EQ (field.GetId(), 0);
        EXPECT_EQ (field.GetValueType(), Field::LIST);
        EXPECT_EQ (field.GetGlobalParamId(), -1);
        EXPECT_TRUE (field.GetList().empty());
        EXPECT_TRUE (field.GetConditions().empty());
    }
}
