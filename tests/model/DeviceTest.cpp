/*
 * Tests how the Device singleton loads a JSON definition and an optional layout file from the
 * resource folder, under a data folder that each test points at a fresh temporary folder. Values
 * are read back through the model's getters and through the Editor singleton, which a load fills
 * with default values. A failed load must leave every part of the earlier model in place,
 * including its connection and sync flags and the control objects themselves. DeviceLogTest sends
 * the process's logger to a file of its own to check a warning given during a load. The tests
 * without a fixture check how firmware revisions compare and when a revision is compatible.
 */
#include "model/Device.h"
#include "model/Editor.h"
#include "model/TextFile.h"
#include "definition/Config.h"
#include "support/SpecialFiles.h"
#include "support/TempFolder.h"
#include "support/ThreadedSuites.h"
#include "CLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <limits>
#include <vector>

using tnv::Device;
using tnv::Field;

namespace
{
/** A definition exercising every key; {NAME} and {PROTOCOL} are replaced. */
const char* const kMain = R"({
  "name": "{NAME}",
  "imagePath": "pad.png",
  "usbVendorId": 14974,
  "manufacturerId": "003a7e",
  "familyId": "0802",
  "productId": "02",
  "templateExtension": ".pad",
  "memories": "4",
  "badInquiryMessage": "Bad firmware.",
  "firmwareFormat": "$0.$1",
  "minFirmware": "1.2",
  "alternatives": [
    {"altName": "Pad", "forceModeChoice": "Pad", "usbProductId": 544, "familyMemberId": "0001",
     "updateOnlyFamilyMemberId": "00f1", "sku": "P-1",
     "firmwareUpdater": {"name": "midiplus", "updaterUsbVendorId": 14974, "updaterUsbProductId": 9,
                         "firmwareFilePattern": "pad_*.bin", "userRebootMessage": "Hold",
                         "postUpdateMessage": "Done", "extraParameters": {"block": 64}}},
    {"altName": "Pad XL", "usbProductId": 545, "familyMemberId": "0001",
     "firmwareUpdater": {"updaterUsbProductId": [9, 10]}},
    {"altName": "Pad SE", "usbProductId": 546, "familyMemberId": "0003",
     "firmwareUpdater": {"name": "huaxin"}},
    {"altName": "Pad Lite", "usbProductId": 547, "familyMemberId": "0004"}
  ],
  "actions": ["sync", "recall", "Store", 5],
  "globalFields": [3, 4, {"group": "Clock", "fields": [5]}, 6, {"group": "DONT_SHOW_IN_PANEL", "fields": [7]}],
  "fields": [
    {"id": 1, "name": "Channel", "paramId": 1, "type": "CHANNEL"},
    {"id": 2, "name": "Number", "paramId": 2, "type": "RANGE", "minValue": 5, "maxValue": 120},
    {"id": 3, "name": "Tempo", "paramId": 64, "type": "RANGE", "minValue": 30, "maxValue": 300},
    {"id": 4, "name": "Mode", "paramId": 65, "globalParamId": 1, "list": [{"str": "A", "val": 2}]},
    {"id": 5, "name": "Clock", "paramId": 66},
    {"id": 6, "name": "Bits", "paramId": 67, "type": "RANGE", "maxValue": 127},
    {"id": 7, "name": "Hidden", "paramId": 68, "type": "RANGE", "minValue": 1, "maxValue": 2}
  ],
  "itemTypes": [
    {"id": "pad", "fields": [1, 2]},
    {"id": 5, "fields": [1, 99]}
  ],
  "controls": [
    {"id": "2", "items": [{"id": 20, "name": "Pad 2", "type": "pad"}]},
    {"id": "10", "items": [{"id": 3, "name": "Knob", "type": 5}, {"id": 1, "name": "Knob push", "type": "missing"}]},
    {"id": 7, "items": []}
  ],
  "protocol": "{PROTOCOL}",
  "bulkOperation": {"bulkParamIds": [1, 2, 2], "bulkItemId": 127}
})";

// The layout that goes with kMain. Control "ghost" appears only here, the control "10" finds the
// custom shape "tri" through the name "Tri", "Rectangle" replaces a built-in shape, and the editor
// record 42 names a field that the definition does not have. Tests change this text by replacing
// exact substrings, so its spacing and key order matter.
const char* const kLayout = R"({
  "shapes": [
    {"id": "tri", "path": [[10, 10], [30, 10], [30, 20]]},
    {"id": "Rectangle", "path": [[0, 0], [1, 0], [1, 1]]}
  ],
  "uicontrols": [
    {"id": "2", "x": 10, "y": 20, "width": 30, "height": 40, "shape": "ellipse"},
    {"id": "10", "x": 1, "y": 2, "width": 3, "height": 4, "shape": "Tri"},
    {"id": "7", "x": 5, "y": 5, "width": 5, "height": 5, "shape": "rounded_rectangle"},
    {"id": "ghost", "x": 9, "y": 9, "width": 9, "height": 9, "shape": "nowhere"}
  ],
  "uiparameditors": [
    {"id": 6, "componentType": "bitCheckbox", "panelName": "a b c", "x": 100, "y": 110, "width": 120, "height": 130},
    {"id": 42, "componentType": "slider", "imagePath": "dial.png", "stripCount": 64}
  ]
})";

// Each test gets a fresh temporary data folder with its resource folder made, and SetDevice finds
// files there by name alone. The Device singleton is not reset between tests, so each test loads a
// definition before it reads anything.
class DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved so that TearDown can put it back: the data folder setting outlives this fixture
        // and its temporary folder.
        previousDataDir = tnv::kTNVDataDir();
        tnv::SetTNVDataDir (temp.folder);
        // kResourceDir is derived from the data folder that was just set, so it can only be
        // created after the switch.
        tnv::kResourceDir().createDirectory();
    }

    void TearDown() override
    {
        tnv::SetTNVDataDir (previousDataDir);
    }

    static juce::File Resource (const juce::String& fileName) { return tnv::kResourceDir().getChildFile (fileName); }

    static void Write (const juce::String& fileName, const juce::String& text)
    {
        // An ASSERT in a void helper only returns from the helper. The calling test goes on, and
        // its own checks then fail.
        ASSERT_TRUE (Resource (fileName).replaceWithText (text));
    }

    /** Writes the sample definition pair under "pad.json" / "pad.ui". */
    static void WriteSample (const juce::String& name = "Pad", const juce::String& protocol = "none", bool withLayout = true)
    {
        // The placeholders are replaced as plain text, with no JSON escaping. That is why the
        // "name with backslash" case passes a\\b in C++ source: the file then reads a\\b, which
        // JSON decodes to a\b.
        Write ("pad.json", juce::String (kMain).replace ("{NAME}", name).replace ("{PROTOCOL}", protocol));
        // Without a layout, pad.ui is deleted so that a file left by an earlier step cannot be
        // read.
        if (withLayout)
            Write ("pad.ui", kLayout);
        else
            Resource ("pad.ui").deleteFile();
    }

    // One instance serves every test in the process, which is why failed loads are checked against
    // the model that stayed behind.
    static Device& Model() { return *Device::GetInstance(); }

    static void LoadSample()
    {
        WriteSample();
        // A failed ASSERT here stops only LoadSample, so a test that calls it goes on with
        // whatever model was there before.
        const auto result = Model().SetDevice ("pad.json");
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    }

    tnv::test::TempFolder temp;
    juce::File previousDataDir;
};
} // namespace

TEST_F (DeviceTest, LoadsIdentityAndSettings)
{
    LoadSample();
    auto& d = Model();
    EXPECT_EQ (d.GetName(), "Pad");
    EXPECT_EQ (d.GetImagePath(), "pad.png");
    EXPECT_EQ (d.GetUsbVendorId(), 14974);
    EXPECT_EQ (d.GetManufacturerId(), "003a7e");
    EXPECT_EQ (d.GetFamilyId(), "0802");
    EXPECT_EQ (d.GetProductId(), "02");
    EXPECT_EQ (d.GetTemplateExtension(), ".pad");
    EXPECT_EQ (d.GetNumMemories(), 4);
    EXPECT_EQ (d.GetBadInquiryMessage(), "Bad firmware.");
    EXPECT_EQ (d.GetFirmwareFormat(), "$0.$1");
    EXPECT_EQ (d.GetMinFirmware(), "1.2");
    EXPECT_EQ (d.GetFileName(), "pad.json");

    // Actions are matched exactly: "Store" is not "store".
    EXPECT_FALSE (d.Support (Device::STORE));
    EXPECT_TRUE (d.Support (Device::RECALL));
    EXPECT_TRUE (d.Support (Device::SYNC));

    // The bulk ids are listed as [1, 2, 2] and read into a set, so the repeated 2 appears only
    // once.
    EXPECT_TRUE (d.GetBulk().enabled);
    EXPECT_EQ (d.GetBulk().paramIds, (std::set<int> { 1, 2 }));
    EXPECT_EQ (d.GetBulk().itemId, 127);
}

TEST_F (DeviceTest, Variants)
{
    LoadSample();
    const auto& variants = Model().GetAllAlternatives();
    // The alternatives stay in file order, and only the first one has every key.
    ASSERT_EQ (variants.size(), 4u);

    const auto& pad = variants[0];
    EXPECT_TRUE (pad.valid);
    EXPECT_EQ (pad.altName, "Pad");
    EXPECT_EQ (pad.forceModeChoice, "Pad");
    EXPECT_EQ (pad.usbProductId, 544);
    EXPECT_EQ (pad.familyMemberId, "0001");
    EXPECT_EQ (pad.updateOnlyFamilyMemberId, "00f1");
    EXPECT_EQ (pad.sku, "P-1");
    ASSERT_TRUE (pad.hasFirmwareUpdater);
    EXPECT_TRUE (pad.firmwareUpdater.valid);
    EXPECT_EQ (pad.firmwareUpdater.name, "midiplus");
    EXPECT_EQ (pad.firmwareUpdater.updaterUsbVendorId, 14974);
    EXPECT_EQ (pad.firmwareUpdater.firmwareFilePattern, "pad_*.bin");
    EXPECT_EQ (pad.firmwareUpdater.userRebootMessage, "Hold");
    EXPECT_EQ (pad.firmwareUpdater.postUpdateMessage, "Done");
    // extraParameters is kept as a juce::var and indexed by its key.
    EXPECT_EQ ((int) pad.firmwareUpdater.extraParameters["block"], 64);

    // "updaterUsbProductId": number, array, absent.
    EXPECT_EQ (variants[0].firmwareUpdater.updaterUsbProductIds, (std::vector<int> { 9 }));
    EXPECT_EQ (variants[1].firmwareUpdater.updaterUsbProductIds, (std::vector<int> { 9, 10 }));
    // An updater object without the key gives a single id of 0, whereas an alternative with no
    // updater at all gives an empty list.
    EXPECT_EQ (variants[2].firmwareUpdater.updaterUsbProductIds, (std::vector<int> { 0 }));

    EXPECT_FALSE (variants[3].hasFirmwareUpdater);
    EXPECT_FALSE (variants[3].firmwareUpdater.valid);
    EXPECT_TRUE (variants[3].firmwareUpdater.updaterUsbProductIds.empty());
    EXPECT_TRUE (Model().FirmwareUpdateIsPossible());

    // A copy compares equal; a change of any one member makes it differ.
    const auto& reference = variants[0].firmwareUpdater;
    EXPECT_EQ (Device::FirmwareUpdaterInfos (reference), reference);
    using Change = std::function<void (Device::FirmwareUpdaterInfos&)>;
    const std::pair<const char*, Change> memberChanges[] = {
        { "valid",                [] (auto& f) { f.valid = ! f.valid; } },
        { "name",                 [] (auto& f) { f.name << "x"; } },
        { "updaterUsbVendorId",   [] (auto& f) { ++f.updaterUsbVendorId; } },
        { "updaterUsbProductIds", [] (auto& f) { f.updaterUsbProductIds.push_back (1); } },
        { "firmwareFilePattern",  [] (auto& f) { f.firmwareFilePattern << "x"; } },
        { "userRebootMessage",    [] (auto& f) { f.userRebootMessage << "x"; } },
        { "postUpdateMessage",    [] (auto& f) { f.postUpdateMessage << "x"; } },
        { "extraParameters",      [] (auto& f) { f.extraParameters = juce::var(); } },
    };
    for (const auto& [member, change] : memberChanges)
    {
        // Each change is made to a fresh copy, so exactly one member differs from the reference.
        auto changedCopy = reference;
        change (changedCopy);
        // Both == and != are checked, so that the two operators must agree member by member.
        EXPECT_FALSE (changedCopy == reference) << member;
        EXPECT_TRUE (changedCopy != reference) << member;
    }
    EXPECT_NE (variants[0].firmwareUpdater, variants[1].firmwareUpdater);
    // A default-built value equals the updater of an alternative that has none, so a missing
    // updater reads as all defaults.
    EXPECT_EQ (Device::FirmwareUpdaterInfos(), variants[3].firmwareUpdater);
    auto changed = variants[0].firmwareUpdater;
    // The same key with a different number differs. Parsing the original text again brings
    // equality back, so the comparison goes by value and not by the identity of the var's object.
    changed.extraParameters = juce::JSON::parse (R"({"block": 65})");
    EXPECT_NE (changed, variants[0].firmwareUpdater);
    changed.extraParameters = juce::JSON::parse (R"({"block": 64})");
    EXPECT_EQ (changed, variants[0].firmwareUpdater);

    // Extra parameters compare as JSON values: member order does not matter, types do.
    const std::tuple<const char*, const char*, bool> extras[] = {
        { R"({"a": 1, "b": [1, 2]})", R"({"b": [1, 2], "a": 1})", true },
        { R"({"a": 1, "b": [1, 2]})", R"({"a": 1, "b": [2, 1]})", false },
        { R"({"a": 1})",              R"({"a": 1, "b": 2})",      false },
        { R"({"a": "1"})",            R"({"a": 1})",              false },
        { R"({"a": null})",           R"({"a": 0})",              false },
        { R"([{"a": 1}])",            R"([{"a": 1}])",            true },
        { R"({"a": {}})",             R"({"a": []})",             false },
        { R"({"a": 1, "b": 2, "c": 3})", R"({"a": 1, "c": 3, "b": 2})", true },
        { R"({"a": 1, "b": 2, "c": 3})", R"({"a": 1, "c": 3, "d": 2})", false },
        { R"({"a": 1, "b": 2})",      R"({"a": 1, "c": 2})",      false },
    };
    for (const auto& [left, right, equal] : extras)
    {
        // The two default-built values differ only in extraParameters, so each result is that
        // member's comparison alone.
        Device::FirmwareUpdaterInfos a, b;
        a.extraParameters = juce::JSON::parse (juce::String (left));
        b.extraParameters = juce::JSON::parse (juce::String (right));
        EXPECT_EQ (a == b, equal) << left << " vs " << right;
    }

    // Ids come in alternative order with repeats dropped: Pad and Pad XL share 0001, so the normal
    // list has three ids. With update-only ids, each alternative also adds its update-only id, or
    // an empty string when it has none, and that empty string appears only once.
    const juce::StringArray normal { "0001", "0003", "0004" };
    const juce::StringArray withUpdateOnly { "0001", "00f1", "", "0003", "0004" };
    EXPECT_EQ (Model().GetAllFamilyMemberIds (false), normal);
    EXPECT_EQ (Model().GetAllFamilyMemberIds (true), withUpdateOnly);
}

TEST_F (DeviceTest, ControlsItemsAndTypes)
{
    LoadSample();
    auto& d = Model();

    // Controls in code-point order of their ids: "10" before "2".
    const auto controls = d.GetControls();
    // Four controls: the three in the definition, plus ghost, which only the layout names.
    ASSERT_EQ (controls.size(), 4u);
    EXPECT_EQ (controls[0]->GetId(), "10");
    EXPECT_EQ (controls[1]->GetId(), "2");
    EXPECT_EQ (controls[2]->GetId(), "7");
    EXPECT_EQ (controls[3]->GetId(), "ghost");

    // Run-time ids in file order; a control that only the layout names has none.
    EXPECT_EQ (controls[1]->GetUUId(), 0);
    EXPECT_EQ (controls[0]->GetUUId(), 1);
    EXPECT_EQ (controls[2]->GetUUId(), 2);
    EXPECT_EQ (controls[3]->GetUUId(), -1);
    EXPECT_TRUE (controls[3]->GetItems().empty());

    // Items are sorted by id (1, 3, 20), but their UUIds follow file order: 20 came first, then 3,
    // then 1.
    const auto items = d.GetItems();
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0]->GetId(), 1);
    EXPECT_EQ (items[1]->GetId(), 3);
    EXPECT_EQ (items[2]->GetId(), 20);
    EXPECT_EQ (items[2]->GetUUId(), 0);
    EXPECT_EQ (items[1]->GetUUId(), 1);
    EXPECT_EQ (items[0]->GetUUId(), 2);
    EXPECT_EQ (items[1]->getName(), "Knob");
    EXPECT_EQ (items[0]->GetControl(), controls[0]);
    EXPECT_EQ (items[2]->GetControl(), controls[1]);
    // A control lists its items in file order, so Knob (3) comes before Knob push (1) although
    // their ids sort the other way.
    EXPECT_EQ (controls[0]->GetItems(), (std::vector<tnv::Item*> { items[1], items[0] }));

    // A numeric type id names the same item type as its text; a missing one is made empty.
    ASSERT_NE (items[1]->GetItemType(), nullptr);
    EXPECT_EQ (items[1]->GetItemType()->GetId(), "5");
    // The item points into the table itself, so every item of one type shares the same ItemType
    // object rather than a copy.
    EXPECT_EQ (items[1]->GetItemType(), &d.GetItemTypeTable().at ("5"));
    ASSERT_NE (items[0]->GetItemType(), nullptr);
    EXPECT_EQ (items[0]->GetItemType()->GetId(), "missing");
    EXPECT_TRUE (items[0]->GetItemType()->GetFields().empty());

    // Field 99 is listed by an item type but not defined: a default field joins the table.
    const auto& fields = items[1]->GetItemType()->GetFields();
    ASSERT_EQ (fields.size(), 2u);
    EXPECT_EQ (fields[0], d.GetField (1));
    ASSERT_NE (d.GetField (99), nullptr);
    EXPECT_EQ (fields[1], d.GetField (99));
    EXPECT_EQ (fields[1]->GetId(), 99);
    // A field made this way has no global parameter id, which reads as -1.
    EXPECT_EQ (fields[1]->GetGlobalParamId(), -1);
    EXPECT_EQ (d.GetItem (20), items[2]);
    // An unknown item id gives nullptr; no default item is made for it.
    EXPECT_EQ (d.GetItem (21), nullptr);
}

TEST_F (DeviceTest, LayoutPlacesControlsAndEditors)
{
    LoadSample();
    auto& d = Model();
    // The table is keyed by the control's id as text, layout-only controls included.
    const auto& table = d.GetControlTable();

    const auto& pad = table.at ("2");
    EXPECT_EQ (juce::Rectangle<int> (pad.GetX(), pad.GetY(), pad.GetWidth(), pad.GetHeight()), juce::Rectangle<int> (10, 20, 30, 40));
    ASSERT_NE (pad.GetShape(), nullptr);
    EXPECT_EQ (pad.GetShape()->GetType(), tnv::Shape::ELLIPSE);

    // Shape names are compared in upper case; a custom shape may replace a built-in one.
    ASSERT_NE (table.at ("10").GetShape(), nullptr);
    // The custom "tri" is stored under its upper-cased id, so the control's "Tri" finds it.
    EXPECT_EQ (table.at ("10").GetShape()->GetId(), "TRI");
    EXPECT_EQ (table.at ("7").GetShape()->GetType(), tnv::Shape::ROUNDED_RECTANGLE);
    // The file's "Rectangle" takes the built-in RECTANGLE's key in the table, so its type becomes
    // CUSTOM.
    EXPECT_EQ (d.GetShapeTable().at ("RECTANGLE").GetType(), tnv::Shape::CUSTOM);

    // An unknown shape name gets an empty shape.
    ASSERT_NE (table.at ("ghost").GetShape(), nullptr);
    // The shape is not nullptr but an empty one: even at 9 by 9 its path has nothing in it.
    EXPECT_TRUE (table.at ("ghost").GetShape()->GetPath (9, 9).isEmpty());

    // Field 6 gets its editor members from its uiparameditors record, and the record's panelName
    // becomes its UI name.
    const Field* bits = d.GetField (6);
    EXPECT_EQ (bits->GetComponentType(), Field::BIT_CHECKBOX);
    EXPECT_EQ (bits->GetUIName(), "a b c");
    EXPECT_EQ (bits->GetX(), 100);
    EXPECT_EQ (bits->GetHeight(), 130);

    // An editor record for a field that no record defines makes a default field with its
    // on-picture members.
    const Field* orphan = d.GetField (42);
    ASSERT_NE (orphan, nullptr);
    EXPECT_EQ (orphan->GetComponentType(), Field::SLIDER);
    EXPECT_EQ (orphan->GetImagePath(), "dial.png");
    EXPECT_EQ (orphan->GetStripCount(), 64);
}

TEST_F (DeviceTest, GlobalFieldGroups)
{
    LoadSample();
    const auto& groups = Model().GetGlobalFields();
    // Plain ids and groups alternate: the plain ids 3 and 4 in a row share one unnamed group, the
    // group Clock ends it, and 6 then starts another unnamed group, which makes four groups.
    ASSERT_EQ (groups.size(), 4u);

    // DONT_SHOW_IN_PANEL is kept as a group like any other; only its name sets it apart.
    const std::pair<const char*, std::vector<int>> expected[] = {
        { "", { 3, 4 } }, { "Clock", { 5 } }, { "", { 6 } }, { "DONT_SHOW_IN_PANEL", { 7 } },
    };
    for (size_t g = 0; g < groups.size(); ++g)
    {
        EXPECT_EQ (groups[g].first, expected[g].first);
        std::vector<int> ids;
        for (const auto* field : groups[g].second)
            ids.push_back (field->GetId());
        EXPECT_EQ (ids, expected[g].second) << "group " << g;
    }
}

TEST_F (DeviceTest, LoadFillsTheEditorWithDefaults)
{
    LoadSample();
    auto* editor = tnv::Editor::GetInstance();
    auto* d = &Model();

    EXPECT_EQ (editor->GetValue (20, 1, false), 0);    // channel: "1"
    EXPECT_EQ (editor->GetValue (20, 2, false), 5);    // range minimum
    EXPECT_EQ (editor->GetValue (3, 1, false), 0);
    // For a global field the first argument is its global parameter id, -1 when it has none: Tempo
    // is looked up as (-1, 64) and Mode as (1, 65).
    EXPECT_EQ (editor->GetValue (-1, 64, true), 30);   // tempo, no global parameter id
    EXPECT_EQ (editor->GetValue (1, 65, true), 2);     // first list entry
    EXPECT_EQ (editor->GetValue (-1, 66, true), 0);    // plain list without entries
    EXPECT_EQ (editor->GetValue (-1, 68, true), 1);    // hidden group included
    // The form taking an item and a field reads the same value as (20, 2, false).
    EXPECT_EQ (editor->GetValue (d->GetItem (20), d->GetField (2)), 5);
}

TEST_F (DeviceTest, OnlyAMainFileLoads)
{
    WriteSample ("Pad", "none", false);
    // Without pad.ui the load still succeeds, but with only the three controls of the definition,
    // no geometry and no shapes.
    ASSERT_TRUE (Model().SetDevice ("pad.json").wasOk());

    const auto controls = Model().GetControls();
    ASSERT_EQ (controls.size(), 3u);
    for (const auto* control : controls)
    {
        EXPECT_EQ (juce::Rectangle<int> (control->GetX(), control->GetY(), control->GetWidth(), control->GetHeight()),
                   juce::Rectangle<int>());
        EXPECT_EQ (control->GetShape(), nullptr);
    }
    // Without a layout the shape table still holds three entries, so these come without any file.
    EXPECT_EQ (Model().GetShapeTable().size(), 3u);
    // With no editor record, field 6 keeps the component type NONE.
    EXPECT_EQ (Model().GetField (6)->GetComponentType(), Field::NONE);
}

/** The pair handed over as text loads as the same files do, and fails as they do. */
TEST_F (DeviceTest, TextsLoadAsTheirFiles)
{
    const auto main = juce::String (kMain).replace ("{NAME}", "Pad").replace ("{PROTOCOL}", "none");
    auto& d = Model();

    // The arguments are the file name, the main text and an optional layout text. The name is
    // still checked, as the path case below shows.
    ASSERT_TRUE (d.SetDeviceFromText ("pad.json", main, juce::String (kLayout)).wasOk());
    EXPECT_EQ (d.GetName(), "Pad");
    EXPECT_EQ (d.GetFileName(), "pad.json");
    EXPECT_EQ (d.GetControls().size(), 4u);
    EXPECT_NE (d.GetControls().front()->GetShape(), nullptr);
    EXPECT_EQ (tnv::Editor::GetInstance()->GetValue (20, 2, false), 5);

    // No layout, or an empty one: as a main file alone.
    for (const auto& layout : { std::optional<juce::String>(), std::optional<juce::String> (juce::String()) })
    {
        ASSERT_TRUE (d.SetDeviceFromText ("pad.json", main, layout).wasOk());
        EXPECT_EQ (d.GetControls().size(), 3u);
    }

    // Each failure must leave the model of the last good load, which is the one without a layout.
    const struct { const char* what; juce::String file, main; std::optional<juce::String> layout; } failures[] = {
        { "main not JSON",   "pad.json",  "{\"name\": \"Other\",", juce::String (kLayout) },
        { "layout not JSON", "pad.json",  main, juce::String ("{\"shapes\": [}") },
        { "path in the name", "../pad.json", main, juce::String (kLayout) },
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (d.SetDeviceFromText (c.file, c.main, c.layout).failed());
        // The count is 3, not 4, because the loop above ended with a load that had no layout.
        EXPECT_EQ (d.GetControls().size(), 3u);
    }
}

/** A file of only a UTF-8 byte order mark holds no text: as the main file it is refused as an
    empty one is, with the same message; as the layout it is an empty layout. (The sanitizer
    builds catch a decoding that reads beyond the three bytes.) */
TEST_F (DeviceTest, AByteOrderMarkAloneIsAnEmptyFile)
{
    auto& d = Model();
    const auto mainFile = Resource ("pad.json");
    LoadSample();
    // An empty file is loaded first, to get the message that a refused empty main file gives.
    ASSERT_TRUE (mainFile.deleteFile() && mainFile.create().wasOk());
    const auto empty = d.SetDevice ("pad.json");
    // Then the file holds only the three bytes of the mark, and its refusal must give the same
    // message.
    ASSERT_TRUE (mainFile.replaceWithData ("\xef\xbb\xbf", 3));
    const auto markOnly = d.SetDevice ("pad.json");
    EXPECT_TRUE (empty.failed());
    EXPECT_EQ (markOnly.getErrorMessage(), empty.getErrorMessage());
    // Both loads failed, so the sample loaded before is still in place.
    EXPECT_EQ (d.GetName(), "Pad");

    WriteSample ("Other");
    // The main file is fine here, and a layout holding only the mark loads as no layout at all,
    // which gives three controls.
    ASSERT_TRUE (Resource ("pad.ui").replaceWithData ("\xef\xbb\xbf", 3));
    const auto layoutMarkOnly = d.SetDevice ("pad.json");
    EXPECT_TRUE (layoutMarkOnly.wasOk()) << layoutMarkOnly.getErrorMessage();
    EXPECT_EQ (d.GetName(), "Other");
    EXPECT_EQ (d.GetControls().size(), 3u);
}

TEST_F (DeviceTest, ProtocolFollowsEachLoad)
{
    const char* known[] = { "orvalen_v1", "orvalen_v2", "vexor" };
    for (const char* name : known)
    {
        WriteSample ("Pad", name);
        ASSERT_TRUE (Model().SetDevice ("pad.json").wasOk());
        auto* first = Model().GetProtocol();
        EXPECT_NE (first, nullptr) << name;
        EXPECT_EQ (Model().GetProtocolName(), name);

        // Every load makes a new object (the previous one still exists while it is made).
        ASSERT_TRUE (Model().SetDevice ("pad.json").wasOk());
        EXPECT_NE (Model().GetProtocol(), nullptr) << name;
        EXPECT_NE (Model().GetProtocol(), first) << name;

        // A protocol the program does not know leaves the device without a protocol object.
        for (const char* unknown : { "none", "ORVALEN_V2", "" })
        {
            WriteSample ("Pad", unknown);
            ASSERT_TRUE (Model().SetDevice ("pad.json").wasOk());
            EXPECT_EQ (Model().GetProtocol(), nullptr) << unknown;
            EXPECT_EQ (Model().GetProtocolName(), unknown);
        }
    }

    // Without a "protocol" key at all.
    Write ("bare.json", R"({"name": "Bare"})");
    ASSERT_TRUE (Model().SetDevice ("bare.json").wasOk());
    EXPECT_EQ (Model().GetProtocol(), nullptr);
}

TEST_F (DeviceTest, ConnectionAndSyncFlags)
{
    LoadSample();
    auto& d = Model();
    // 545 is Pad XL's usbProductId.
    d.SetConnected (true, 545);
    d.SetSync (true);
    EXPECT_TRUE (d.IsConnected());
    EXPECT_TRUE (d.IsSync());
    EXPECT_EQ (d.GetUsbProductId(), 545);

    // A new load clears connection and sync but keeps the product id.
    LoadSample();
    EXPECT_FALSE (d.IsConnected());
    EXPECT_FALSE (d.IsSync());
    EXPECT_EQ (d.GetUsbProductId(), 545);
}

TEST_F (DeviceTest, FailedLoadsLeaveTheModelUnchanged)
{
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        juce::String file;
    };
    // Each case is prepared after a good load and must fail with a message. The name, file name,
    // flags, product id, control objects, alternatives and editor values all stay as they were.
    const Case cases[] = {
        { "layout not JSON",      [] { WriteSample ("Other"); Write ("pad.ui", "{\"shapes\": [}"); }, "pad.json" },
        { "main not JSON",        [] { Write ("pad.json", "{\"name\": \"Other\","); }, "pad.json" },
        { "main missing",         [] { Resource ("pad.json").deleteFile(); }, "pad.json" },
        { "other file missing",   [] {}, "nothing.json" },
        { "main empty",           [] { Write ("pad.json", ""); }, "pad.json" },
        { "main nested too deep", [] { Write ("pad.json", juce::String::repeatedString ("[", 200000)); }, "pad.json" },
        { "layout nested too deep", [] { WriteSample ("Other"); Write ("pad.ui", "{\"shapes\": " + juce::String::repeatedString ("[", 200000)); }, "pad.json" },
        { "main is an array",     [] { Write ("pad.json", "[{\"name\": \"Other\"}]"); }, "pad.json" },
        { "main over its limit",  [] { Write ("pad.json", tnv::test::JsonOfSize (tnv::TextFile::kDefinitionLimit + 1, "Other")); }, "pad.json" },
        { "layout over its limit", [] { WriteSample ("Other"); Write ("pad.ui", tnv::test::JsonOfSize (tnv::TextFile::kLayoutLimit + 1)); }, "pad.json" },
        { "file name with path",  [] { WriteSample ("Other"); }, "../Resources/pad.json" },
        { "name empty",           [] { WriteSample (""); }, "pad.json" },
        { "name is blank",        [] { WriteSample ("  "); }, "pad.json" },
        { "name with slash",      [] { WriteSample ("a/b"); }, "pad.json" },
        { "name with backslash",  [] { WriteSample ("a\\\\b"); }, "pad.json" },
        { "name with colon",      [] { WriteSample ("C:x"); }, "pad.json" },
        { "name going up",        [] { WriteSample (".."); }, "pad.json" },
        { "name dot",             [] { WriteSample ("."); }, "pad.json" },
        { "picture going up",     [] { Write ("pad.json", "{\"name\": \"Other\", \"imagePath\": \"../../x.png\"}"); }, "pad.json" },
        { "picture absolute",     [] { Write ("pad.json", "{\"name\": \"Other\", \"imagePath\": \"/etc/x.png\"}"); }, "pad.json" },
        { "picture with drive",   [] { Write ("pad.json", "{\"name\": \"Other\", \"imagePath\": \"C:x.png\"}"); }, "pad.json" },
    };

    // Copied into a vector so that the special-file cases can be added on platforms that have such
    // files.
    std::vector<Case> all (std::begin (cases), std::end (cases));
    if (tnv::test::kHasSpecialFiles)
    {
        // Refused at once: reading a pipe without a writer would wait for good, /dev/zero never ends.
        all.push_back ({ "main is a named pipe", [] { ASSERT_TRUE (tnv::test::MakeNamedPipe (Resource ("pad.json"))); }, "pad.json" });
        all.push_back ({ "layout is a named pipe", [] { WriteSample ("Other"); ASSERT_TRUE (tnv::test::MakeNamedPipe (Resource ("pad.ui"))); }, "pad.json" });
        all.push_back ({ "main links to /dev/zero", [] { ASSERT_TRUE (tnv::test::MakeLinkToZeros (Resource ("pad.json"))); }, "pad.json" });
        all.push_back ({ "layout links to /dev/zero", [] { WriteSample ("Other"); ASSERT_TRUE (tnv::test::MakeLinkToZeros (Resource ("pad.ui"))); }, "pad.json" });
    }

    for (const auto& c : all)
    {
        SCOPED_TRACE (c.what);
        // The sample is reloaded for each case so that every case starts from the same files and
        // model.
        LoadSample();
        auto& d = Model();
        d.SetConnected (true, 546);
        d.SetSync (true);
        // The pointer shows that the control object itself survives, not just a control with equal
        // values.
        const auto* firstControl = d.GetControls().front();

        c.prepare();
        const auto result = d.SetDevice (c.file);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());

        EXPECT_EQ (d.GetName(), "Pad");
        EXPECT_EQ (d.GetFileName(), "pad.json");
        EXPECT_TRUE (d.IsConnected());
        EXPECT_TRUE (d.IsSync());
        EXPECT_EQ (d.GetUsbProductId(), 546);
        EXPECT_EQ (d.GetControls().size(), 4u);
        EXPECT_EQ (d.GetControls().front(), firstControl);
        EXPECT_EQ (d.GetAllAlternatives().size(), 4u);
        EXPECT_EQ (tnv::Editor::GetInstance()->GetValue (20, 2, false), 5);
    }
}

/** Memory n is stored by command 100 + n and recalled by 200 + n: a count the numbering
    cannot hold (or a negative one) is refused with a reason, and the model stays as it was. */
TEST_F (DeviceTest, MemoryCountsOutsideWhatTheCommandsCanNumberAreRefused)
{
    // A number or a numeric string loads truncated toward zero: 98.7 gives 98, "12" gives 12.
    // Counts of 100 or more, negatives and 1e300 are refused.
    const struct { const char* memories; int loaded; } cases[] = {
        { "0", 0 }, { "99", 99 }, { "\"12\"", 12 }, { "98.7", 98 },
        { "-1", -1 }, { "100", -1 }, { "153", -1 }, { "1000000", -1 }, { "2147483647", -1 },
        { "-2147483648", -1 }, { "1e300", -1 }, { "\"-5\"", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.memories);
        LoadSample();
        // The replacement swaps the quoted "4" for raw text, so the value can be a number, a
        // string or an exponent.
        Write ("pad.json", juce::String (kMain).replace ("{NAME}", "Other").replace ("{PROTOCOL}", "none")
                               .replace ("\"memories\": \"4\"", juce::String ("\"memories\": ") + c.memories));
        const auto result = Model().SetDevice ("pad.json");
        // A loaded value of -1 in the table means the count must be refused.
        if (c.loaded >= 0)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (Model().GetNumMemories(), c.loaded);
            continue;
        }
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("0 to 99")) << result.getErrorMessage();
        EXPECT_EQ (Model().GetName(), "Pad");
        EXPECT_EQ (Model().GetNumMemories(), 4);
    }
}

/** An x or width near INT_MAX overflowed in the picture view's int geometry. Positions and
    sizes of controls and editors lie within -100000 to 100000: a layout with one outside is
    refused with a message naming the layout, the record and the key, and the model stays as
    it was. */
TEST_F (DeviceTest, LayoutPositionsAndSizesOutsideTheirRangeAreRefused)
{
    const struct
    {
        const char* from;
        const char* to;
        const char* refusal;  // empty: loads
    } cases[] = {
        { "\"x\": 10,", "\"x\": 2147483600,", "the \"x\" of the control \"2\" is 2147483600" },
        { "\"width\": 120,", "\"width\": 2147483600,", "the \"width\" of the editor of field 6 is 2147483600" },
        { "\"y\": 20,", "\"y\": -100001,", "the \"y\" of the control \"2\" is -100001" },
        { "\"height\": 130", "\"height\": \"100001\"", "the \"height\" of the editor of field 6 is 100001" },
        { "\"x\": 9,", "\"x\": 1e300,", "the \"x\" of the control \"ghost\" is " },
        { "\"x\": 10,", "\"x\": 100000,", "" },
        { "\"width\": 120,", "\"width\": -100000,", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.to);
        LoadSample();
        // The main file is renamed Other so that a successful load can be told apart from the
        // model kept after a refusal.
        Write ("pad.json", juce::String (kMain).replace ("{NAME}", "Other").replace ("{PROTOCOL}", "none"));
        const auto layout = juce::String (kLayout).replace (c.from, c.to);
        // Stops the case if its "from" text no longer occurs in kLayout, which would otherwise
        // test the layout unchanged.
        ASSERT_NE (layout, juce::String (kLayout));
        Write ("pad.ui", layout);

        const auto result = Model().SetDevice ("pad.json");
        if (juce::String (c.refusal).isEmpty())
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (Model().GetName(), "Other");
            continue;
        }
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith (juce::String ("pad.ui: ") + c.refusal)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().endsWith ("; positions and sizes in a device layout lie between -100000 and 100000."))
            << result.getErrorMessage();
        EXPECT_EQ (Model().GetName(), "Pad");
    }
}

TEST_F (DeviceTest, WrongTypesReadAsEmpty)
{
    // Arrays where objects are expected, plain values where arrays are expected and so on:
    // none of it may be indexed as something it is not.
    Write ("odd.json", R"({
      "name": 12, "imagePath": null, "usbVendorId": "0x10", "memories": 2.9, "minFirmware": 3,
      "alternatives": [5, "x", null, [], {"firmwareUpdater": 7}, {"firmwareUpdater": [1]}],
      "actions": "sync",
      "globalFields": [{"group": "G", "fields": 9}, [1], "8"],
      "fields": {"id": 1},
      "itemTypes": [5, {"id": "t", "fields": "1"}],
      "controls": [null, {"id": "c", "items": [7, {"id": "9x", "type": ["t"]}]}, {"id": "d", "items": {"id": 3}}],
      "bulkOperation": [1]
    })");
    Write ("odd.ui", R"({"shapes": [1, {"path": [[1, 2], 3]}], "uicontrols": {"id": "c"}, "uiparameditors": [3, "x"]})");

    const auto result = Model().SetDevice ("odd.json");
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    auto& d = Model();
    // The number 12 is read as the text "12", "0x10" as 0, and 2.9 memories as 2.
    EXPECT_EQ (d.GetName(), "12");
    EXPECT_EQ (d.GetUsbVendorId(), 0);
    EXPECT_EQ (d.GetNumMemories(), 2);
    EXPECT_EQ (d.GetMinFirmware(), "3");
    // Alternatives that are not objects still take a place each, six in all.
    ASSERT_EQ (d.GetAllAlternatives().size(), 6u);
    for (size_t i : { 4u, 5u })
    {
        EXPECT_TRUE (d.GetAllAlternatives()[i].hasFirmwareUpdater);
        // A firmwareUpdater that is not an object marks the alternative as having an updater, but
        // one that is not valid.
        EXPECT_FALSE (d.GetAllAlternatives()[i].firmwareUpdater.valid);
    }
    // actions given as a plain string gives no supported actions.
    EXPECT_FALSE (d.Support (Device::SYNC));
    // A bulkOperation that is not an object still enables bulk, but with no parameter ids.
    EXPECT_TRUE (d.GetBulk().enabled);
    EXPECT_TRUE (d.GetBulk().paramIds.empty());

    // The "G" group, whose fields value is not an array, keeps its group but has no fields; [1]
    // and "8" form the second, unnamed group.
    ASSERT_EQ (d.GetGlobalFields().size(), 2u);
    EXPECT_TRUE (d.GetGlobalFields()[0].second.empty());
    EXPECT_EQ (d.GetGlobalFields()[1].second.size(), 2u);   // [1] reads as field 0, "8" as 8

    ASSERT_NE (d.GetItem (9), nullptr);
    // A type given as an array leaves the item with an item type whose id is empty.
    EXPECT_EQ (d.GetItem (9)->GetItemType()->GetId(), "");
    // items given as an object gives the control no items.
    EXPECT_EQ (d.GetControlTable().at ("d").GetItems().size(), 0u);
}

TEST_F (DeviceTest, RepeatedIdsStayWithinTheTables)
{
    Write ("rep.json", R"({"name": "Rep",
      "controls": [{"id": "a", "items": [{"id": 1}, {"id": 2}]}, {"id": "a", "items": [{"id": 1}]}]})");
    ASSERT_TRUE (Model().SetDevice ("rep.json").wasOk());
    const auto controls = Model().GetControls();
    // The two records with id "a" make one control. The later record wins and keeps the UUId 1 it
    // got as the second control read.
    ASSERT_EQ (controls.size(), 1u);
    EXPECT_EQ (controls[0]->GetUUId(), 1);
    ASSERT_EQ (controls[0]->GetItems().size(), 1u);
    // Item 1 comes again in the second record, which wins: it is the third item read, so its UUId
    // is 2, and the table holds only two items.
    EXPECT_EQ (controls[0]->GetItems()[0]->GetUUId(), 2);
    EXPECT_EQ (Model().GetItems().size(), 2u);
}

// The logger's flusher thread runs while the definitions load.
TANDREL_THREADED_SUITE (DeviceLogTest);

namespace
{
/** The process's logger writing the "category level" lines given into a file of its own, made
    anew; whatever configuration the logger folder held is put back afterwards, and a logger
    that existed before is made again here (its thread starts within this suite). */
class ScopedLogFile
{
public:
    explicit ScopedLogFile (const juce::String& categories)
    {
        // The logger is deleted first, so that the next getInstance reads the log.conf written
        // below.
        CSingleton<CLog>::deleteInstance();
        conf.getParentDirectory().createDirectory();
        hadConf = conf.existsAsFile();
        previousConf = conf.loadFileAsString();
        // The lines are a title, the output path, a number and the categories to log.
        conf.replaceWithText ("Device test\n" + output.getFullPathName() + "\n0\n" + categories + "\n");
    }

    ~ScopedLogFile()
    {
        // Deleting the logger closes its file before the configuration is put back.
        CSingleton<CLog>::deleteInstance();
        if (hadConf)
            conf.replaceWithText (previousConf);
        else
            conf.deleteFile();
        // hadLogger was set when the members were initialised, which happens before the
        // constructor body deletes the logger.
        if (hadLogger)
            CSingleton<CLog>::getInstance();
    }

    /** The log's text so far; the logger is closed to print every record first. */
    juce::String Text() const
    {
        CSingleton<CLog>::deleteInstance();
        return output.loadFileAsString();
    }

private:
    tnv::test::TempFolder temp;
    // temp is declared before this member because output's initialiser uses temp.folder.
    juce::File output { temp.folder.getChildFile ("device.log") };
    juce::File conf { juce::File (kDefault_Dir()).getChildFile ("log.conf") };
    bool hadConf = false;
    juce::String previousConf;
    const bool hadLogger = CSingleton<CLog>::hasInstance();
};

// The same fixture under a suite name of its own, so that the threaded mark applies to this suite
// only.
class DeviceLogTest : public DeviceTest {};
} // namespace

/** A protocol that cannot send the values of global fields (the Vexor block holds the items'
    records only) loads the definition all the same, with a warning naming every such field. */
TEST_F (DeviceLogTest, GlobalFieldsTheProtocolCannotSendAreNamedInAWarning)
{
    // Every global field is named with its id in parentheses, the hidden group's field included.
    const juce::String unsent ("pad.json: the protocol vexor cannot send the global fields Tempo (3), Mode (4), Clock (5), "
                               "Bits (6), Hidden (7); their values never reach the device.");
    const struct
    {
        const char* protocol;
        bool withGlobalFields;
        juce::String warning;
    } cases[] = {
        { "vexor",      true,  unsent },
        { "vexor",      false, {} },
        { "orvalen_v1", true,  {} },
        { "orvalen_v2", true,  {} },
        { "none",       true,  {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.protocol) + (c.withGlobalFields ? " with global fields" : " without global fields"));
        WriteSample ("Pad", c.protocol);
        if (! c.withGlobalFields) // the groups moved to a key nothing reads
            Write ("pad.json", Resource ("pad.json").loadFileAsString().replace (R"("globalFields": [)", R"("globalFields": [], "unused": [)"));

        // The logger is set up after the files are written and before the load, so only the load's
        // records reach the log.
        ScopedLogFile log ("description warning");
        const auto result = Model().SetDevice ("pad.json");
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (Model().GetGlobalFields().empty(), ! c.withGlobalFields);

        // One record a line, whatever the platform ends its lines with.
        const auto text = log.Text().replace ("\r\n", "\n");
        if (c.warning.isEmpty())
        {
            EXPECT_FALSE (text.contains ("cannot send")) << text;
            continue;
        }
        // Matches a whole record line: the level between separators, then the full warning, then
        // the end of the line.
        EXPECT_TRUE (text.contains (" | warning | " + c.warning + "\n")) << text;
    }
}

TEST (DeviceFirmwareTest, CompareFirmwareRevision)
{
    // The result is the difference of the first unequal runs of digits, not just its sign: 1.0.5
    // against 1.0.12 gives 5 - 12 = -7. Any non-digit separates runs, so r1.2 equals 1-2, and
    // leading zeros do not count. When one side runs out of runs, the longer side wins by 1. A
    // difference that does not fit an int becomes plus or minus INT_MAX.
    constexpr int kMax = std::numeric_limits<int>::max();
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {
        { "1.0.5", "1.0.12", -7 },
        { "2.0", "1.9", 1 },
        { "1.0", "1.0.0", -1 },
        { "1.0.0", "1.0", 1 },
        { "r1.2", "1-2", 0 },
        { "", "", 0 },
        { "abc", "", 0 },
        { "v1", "", 1 },
        { "", "x7", -1 },
        { "10", "9", 1 },
        { "007", "7", 0 },
        { "3", "0", 3 },
        // Digit runs past the int range keep their sign instead of wrapping.
        { "4294967296", "0", kMax },
        { "0", "4294967296", -kMax },
        { "2147483648", "1", kMax },
        { "1.99999999999999999999999", "1.99999999999999999999998", kMax },
        { "1.99999999999999999999998", "1.99999999999999999999999", -kMax },
        { "1.99999999999999999999999", "1.1", kMax },
        { "1.1", "1.99999999999999999999999", -kMax },
        { "1.000000000000000000000000005", "1.5", 0 },
        { "9000000000.1", "9000000000.2", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Device::CompareFirmwareRevision (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST_F (DeviceTest, Compatibility)
{
    WriteSample();
    Write ("nomin.json", R"({"name": "NoMin"})");

    struct Case { const char* file; const char* revision; bool compatible; };
    // An empty revision is never compatible. Pad needs at least 1.2: 1.10 passes because 10 > 2,
    // 1.1.9 fails, v2 passes, and a revision past the int range still passes, since the difference
    // keeps its sign.
    const Case cases[] = {
        { "nomin.json", "", false },
        { "nomin.json", "1.2", true },
        { "pad.json", "", false },
        { "pad.json", "1.2", true },
        { "pad.json", "1.10", true },
        { "pad.json", "1.1.9", false },
        { "pad.json", "v2", true },
        { "pad.json", "99999999999999999999", true },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (Model().SetDevice (c.file).wasOk());
        EXPECT_EQ (Model().IsCompatible (c.revision), c.compatible) << c.file << " " << c.revision;
    }
}

TEST_F (DeviceTest, NoDefinitionIsLoadedWhileATransferRuns)
{
    LoadSample();
    WriteSample ("Other Pad");
    // The pointers are taken before the scopes, to show that the transfer's objects are the same
    // ones afterwards.
    auto* protocol = Model().GetProtocol();
    auto* item = Model().GetItem (20);

    {
        // Scopes are counted: ending the inner one leaves the outer one in force, and SetDevice
        // refuses while any is open.
        const Device::TransferScope outer;
        {
            const Device::TransferScope inner;
            EXPECT_TRUE (Model().IsTransferRunning());
        }
        EXPECT_TRUE (Model().IsTransferRunning()) << "scopes nest";

        const auto refused = Model().SetDevice ("pad.json");
        EXPECT_TRUE (refused.failed());
        EXPECT_EQ (refused.getErrorMessage(), "The device cannot change while a transfer with it runs.");
        // The transfer's objects are still the ones it took.
        EXPECT_EQ (Model().GetName(), "Pad");
        EXPECT_EQ (Model().GetProtocol(), protocol);
        EXPECT_EQ (Model().GetItem (20), item);
    }

    EXPECT_FALSE (Model().IsTransferRunning());
    // Once the last scope has ended, the file that was refused loads.
    const auto loaded = Model().SetDevice ("pad.json");
    EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    EXPECT_EQ (Model().GetName(), "Other Pad");
}
