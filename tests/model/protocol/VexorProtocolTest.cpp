/*
 * Tests VexorProtocol against a simulated device loaded from the VexorGrid.json definition, which
 * SimProtocolRig can edit before use. The protocol refuses single-value operations and sends
 * nothing for them. The other tests check what it builds instead: the 2992-byte template block,
 * the eight-byte records made from item values, the blank padding of names and the acknowledgement
 * template matched against replies. Items are looked up through the Device and Editor singletons
 * after the rig has loaded the definition, so each test creates its rig first.
 */
#include "support/SimProtocolRig.h"

#include "model/Item.h"
#include "model/ItemType.h"
#include "model/protocol/SysexData.h"
#include "model/protocol/VexorProtocol.h"
#include "definition/Errors.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

TANDREL_THREADED_SUITE (VexorProtocol);

namespace
{
using tnv::test::SimProtocolRig;
using tnv::VexorProtocol;
using Bytes = std::vector<juce::uint8>;

// Reads a little-endian 16-bit value, the form in which the block stores its table offsets: bytes
// 40 06 give 0x0640 = 1600.
int u16At (const Bytes& block, size_t offset)
{
    return block[offset] | (block[offset + 1] << 8);
}

Bytes slice (const Bytes& block, size_t offset, size_t length)
{
    return Bytes (block.begin() + (long) offset, block.begin() + (long) (offset + length));
}

// Returns the first item of the Device singleton whose type id matches, skipping items that have
// no type, or nullptr when none matches.
tnv::Item* firstItemOfType (const juce::String& type)
{
    for (auto* item : tnv::Device::GetInstance()->GetItems())
        if (item->GetItemType() != nullptr && item->GetItemType()->GetId() == type)
            return item;
    return nullptr;
}

/** Removes the items with these ids from the definition's controls. */
SimProtocolRig::DefinitionEdit withoutItems (std::vector<int> ids, std::function<void (juce::var&)> more = {})
{
    // Captures copies of ids and more, since the edit is called after this function has returned.
    return [ids, more] (juce::DynamicObject& d)
    {
        auto* controls = d.getProperty ("controls").getArray();
        for (auto& control : *controls)
        {
            auto* items = control["items"].getArray();
            // Walks backwards so that removing an item doesn't shift the ones still to be visited.
            for (int i = items->size(); --i >= 0;)
                if (std::find (ids.begin(), ids.end(), (int) (*items)[i]["id"]) != ids.end())
                    items->remove (i);
            // The extra edit sees only the items left after removal, in every control.
            if (more != nullptr)
                for (auto& item : *items)
                    more (item);
        }
    };
}

TEST (VexorProtocol, RefusesSingleValueOperations)
{
    SimProtocolRig rig ("VexorGrid.json");
    ASSERT_TRUE (rig.loadResult.wasOk()) << rig.loadResult.getErrorMessage();
    ASSERT_TRUE (rig.Open().wasOk());
    // Clears whatever opening the device sent, so the final check sees only traffic from the calls
    // below.
    rig.device->ClearReceived();

    auto* protocol = rig.Protocol();
    auto* item = rig.model->GetItems().front();
    auto* field = rig.model->GetField (1);
    const juce::String forbidden (kForbiddenAction);
    EXPECT_EQ (protocol->Set (item, field).getErrorMessage(), forbidden);
    EXPECT_EQ (protocol->SetItem (item).getErrorMessage(), forbidden);
    EXPECT_EQ (protocol->Request (item, field).getErrorMessage(), forbidden);
    EXPECT_EQ (protocol->RequestAll().getErrorMessage(), forbidden);
    // Store and Recall return nothing to check; the empty received list shows they send nothing
    // either.
    protocol->Store (1);
    protocol->Recall (1);

    ASSERT_TRUE (rig.device->WaitUntilIdle (1000));
    EXPECT_TRUE (rig.device->GetReceived().empty());
    EXPECT_EQ (protocol->GetItemUsed(), nullptr);
}

TEST (VexorProtocol, BlockOfTheFullDefinitionHasTheDocumentedLayout)
{
    SimProtocolRig rig ("VexorGrid.json");
    ASSERT_TRUE (rig.loadResult.wasOk());

    // The layout is 4 bytes, a 15-character name, a 0, then four little-endian name-table offsets:
    // 1600, 2040, 2664 and 2984. Group headers and eight-byte records run from byte 28 up to 1600.
    const auto block = VexorProtocol::BuildTemplateBlock();
    ASSERT_EQ (block.size(), 2992u);
    EXPECT_EQ (slice (block, 0, 4), (Bytes { 1, 0, 0, 0 }));
    EXPECT_EQ (juce::String ((const char*) block.data() + 4, 15), " New Template  ");
    EXPECT_EQ (block[19], 0);
    EXPECT_EQ (slice (block, 20, 8), (Bytes { 0x40, 0x06, 0xf8, 0x07, 0x68, 0x0a, 0xa8, 0x0b }));

    // Group headers: the first of set 1, the first wide group of set 2, set 3 and set 4.
    EXPECT_EQ (slice (block, 28, 2), (Bytes { 0x00, 0x01 }));
    // Set 1 is 49 ten-byte groups, each made of a two-byte header and one record.
    const size_t setTwo = 28 + 49 * 10;
    EXPECT_EQ (slice (block, setTwo, 2), (Bytes { 0x00, 0x11 }));
    EXPECT_EQ (slice (block, setTwo + 24 * 10, 2), (Bytes { 24, 0x18 }));
    // Set 2 spans 72 header bytes and 78 records.
    const size_t setThree = setTwo + 72 + 78 * 8;
    EXPECT_EQ (slice (block, setThree, 2), (Bytes { 0x00, 0x24 }));
    EXPECT_EQ (block[setThree + 2 + 4 * 8], 1) << "the fifth record of a set-3 group is flagged";
    EXPECT_EQ (block[setThree + 2 + 3 * 8], 0);
    // Set 4's header sits 50 bytes before the first name table, leaving room for six records.
    EXPECT_EQ (slice (block, 1600 - 50, 2), (Bytes { 0x09, 0x36 }));

    // Name table 1 has blanks for 38 to 43.
    EXPECT_EQ (slice (block, 1600 + 38 * 8, 8), Bytes (8, 0x20));
}

TEST (VexorProtocol, RecordByteTwoFollowsTheItemType)
{
    SimProtocolRig rig ("VexorGrid.json");
    ASSERT_TRUE (rig.loadResult.wasOk());
    auto* editor = tnv::Editor::GetInstance();

    // Each pair in values is a parameter id and a value, set through the Editor before the record
    // is built.
    struct Case { const char* type; std::vector<std::pair<int, int>> values; Bytes record; };
    const std::vector<Case> cases {
        { "encoder", { { 1, 2 }, { 2, 3 }, { 3, 2 }, { 5, 5 }, { 6, 1 }, { 7, 2 }, { 8, 3 } },
          { 0, 0x23, 0x25, 0, 0x03, 0x41, 0x00, 0x00 } },
        { "selectSwitch", { { 1, 1 }, { 2, 0 }, { 5, 3 }, { 6, 0 }, { 7, 0 }, { 8, 127 } },
          { 0, 0x10, 0x03, 0, 0x7f, 0, 0, 0 } },
        { "switch", { { 1, 0 }, { 2, 15 }, { 4, 3 }, { 5, 1 }, { 6, 127 }, { 7, 127 }, { 8, 127 } },
          { 0, 0x0f, 0x0d, 0, 0xff, 0xff, 0x1f, 0 } },
        { "pad", { { 1, 4 }, { 2, 1 }, { 4, 1 }, { 5, 2 }, { 6, 0 }, { 7, 1 }, { 8, 0 } },
          { 0, 0x41, 0x06, 0, 0x80, 0, 0, 0 } },
        { "touchpad", { { 1, 1 }, { 2, 1 }, { 6, 0 }, { 7, 0 }, { 8, 0 } },
          { 0, 0x11, 0x00, 0, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        auto* item = firstItemOfType (c.type);
        ASSERT_NE (item, nullptr) << c.type;
        for (const auto& [paramId, value] : c.values)
            editor->SetValue (item->GetId(), paramId, false, value);

        // In these cases the second argument decides byte 0: 0 for false and 1 for true.
        const auto record = VexorProtocol::BuildRecord (*item, false);
        EXPECT_EQ (Bytes (record.begin(), record.end()), c.record) << c.type;
        EXPECT_EQ (VexorProtocol::BuildRecord (*item, true)[0], 1) << c.type;
    }
}

TEST (VexorProtocol, NamesAreCutToEightCharactersAndPaddedWithBlanks)
{
    // Removes nothing and renames items 0, 1 and 2, which take the first three slots of the first
    // name table.
    SimProtocolRig rig ("VexorGrid.json", withoutItems ({}, [] (juce::var& item)
    {
        const int id = item["id"];
        if (id == 0)
            item.getDynamicObject()->setProperty ("name", "Twelve chars");
        else if (id == 1)
            item.getDynamicObject()->setProperty ("name", "");
        else if (id == 2)
            item.getDynamicObject()->setProperty ("name", "Pad");
    }));
    ASSERT_TRUE (rig.loadResult.wasOk()) << rig.loadResult.getErrorMessage();

    const auto block = VexorProtocol::BuildTemplateBlock();
    // The first table's offset is read from the block itself. Twelve characters are cut to eight,
    // an empty name becomes eight blanks, and Pad is padded with five blanks.
    const size_t table = (size_t) u16At (block, 20);
    EXPECT_EQ (juce::String ((const char*) block.data() + table, 8), "Twelve c");
    EXPECT_EQ (slice (block, table + 8, 8), Bytes (8, 0x20));
    EXPECT_EQ (juce::String ((const char*) block.data() + table + 16, 8), "Pad     ");
}

TEST (VexorProtocol, MissingFixedItemsKeepTheLayoutWithBlankRecords)
{
    // Removing items 5 and 768 must not move anything: the block keeps its size and offsets, and
    // each missing item still gets its header, a zero record and a blank name.
    SimProtocolRig rig ("VexorGrid.json", withoutItems ({ 5, 768 }));
    ASSERT_TRUE (rig.loadResult.wasOk()) << rig.loadResult.getErrorMessage();
    ASSERT_EQ (rig.model->GetItem (5), nullptr);

    const auto block = VexorProtocol::BuildTemplateBlock();
    ASSERT_EQ (block.size(), 2992u);
    EXPECT_EQ (slice (block, 20, 8), (Bytes { 0x40, 0x06, 0xf8, 0x07, 0x68, 0x0a, 0xa8, 0x0b }));

    // Item 5: group header (5, 01) then a zero record; its name is blank.
    EXPECT_EQ (slice (block, 28 + 5 * 10, 2), (Bytes { 5, 0x01 }));
    EXPECT_EQ (slice (block, 28 + 5 * 10 + 2, 8), Bytes (8, 0));
    EXPECT_EQ (slice (block, 1600 + 5 * 8, 8), Bytes (8, 0x20));
    // Item 768: the first record of set 4, and the only name of table 4.
    EXPECT_EQ (slice (block, 1600 - 48, 8), Bytes (8, 0));
    EXPECT_EQ (slice (block, 2984, 8), Bytes (8, 0x20));
}

TEST (VexorProtocol, AcknowledgementCarriesTheFrameCounter)
{
    struct Case { int counter; juce::String ack; bool matches; };
    // The counter is the seventh byte of the acknowledgement. Uppercase text still matches, while
    // a different counter or a status of 1 doesn't.
    const std::vector<Case> cases {
        { 0, "f0003a7e030100010a000000000000000000f7", true },
        { 5, "f0003a7e030105010a000000000000000000f7", true },
        { 127, "F0003A7E03017F010A000000000000000000F7", true },
        { 5, "f0003a7e030106010a000000000000000000f7", false },   // another counter
        { 5, "f0003a7e030105010a010000000000000001f7", false },   // status 1
    };
    for (const auto& c : cases)
        EXPECT_EQ (tnv::IProtocol::Match (c.ack, VexorProtocol::ExpectedAcknowledgement (c.counter), true), c.matches)
            << c.counter << " " << c.ack;

    // The simulated device's own acknowledgement is the template.
    const juce::uint8 status = 0;
    // An encoded one-byte status frame with command 0x0a and counter 42 must match the template
    // for 42.
    tnv::SysexData ack (tnv::SysexData::Ids::FromHex ("003a7e", "03"), 0x0a, &status, 1, true, 42);
    EXPECT_TRUE (tnv::IProtocol::Match (tnv::IProtocol::toHexString (ack.bytes, ack.length),
                                        VexorProtocol::ExpectedAcknowledgement (42), true));
}
} // namespace
