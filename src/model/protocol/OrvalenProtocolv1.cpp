/*
 * Builds the v1 message texts from a header of F0 plus the device's manufacturer and product ids,
 * closed by f7 and passed through Normalise. Requests and bulk requests also fill in the expected
 * reply pattern and the byte positions that ProcessResponse reads. It keeps a key table indexed by
 * each item's run-time id, filled from the item's parameter 1 by UpdateMidiMessage.
 * ProcessMidiMessages compares that table with incoming controller numbers, records the item found
 * and notifies listeners. The header and the table size are read once, in the constructor, so the
 * device definition must already be loaded by then.
 */
#include "model/protocol/OrvalenProtocolv1.h"

#include "model/Device.h"
#include "model/Editor.h"
#include "model/Item.h"

namespace tnv
{
OrvalenProtocolv1::OrvalenProtocolv1()
{
    auto* device = Device::GetInstance();
    header = "f0" + device->GetManufacturerId() + device->GetProductId();
    itemControllers.resize (device->GetItemTable().size());
}

OrvalenProtocolv1::~OrvalenProtocolv1() = default;

juce::String OrvalenProtocolv1::GetSetCommandFormat (int id, int paramId)
{
    const int value = Editor::GetInstance()->GetValue (id, paramId, IsGlobal (paramId));
    // The item id is left out when id is 0 or less, so global values travel without one.
    return Normalise (header + toHexString (paramId) + "03" + (id > 0 ? toHexString (id) : juce::String())
                      + toHexString (value) + footer);
}

juce::String OrvalenProtocolv1::GetRequestCommandFormat (int id, int paramId, Response& expected)
{
    const auto item = id > 0 ? toHexString (id) : juce::String();
    expected.pattern = Normalise (header + toHexString (paramId) + "02" + item + "??" + footer);
    expected.itemIdPos = id > 0 ? 7 : 0;
    expected.valuePos = id > 0 ? 8 : 7;
    return Normalise (header + toHexString (paramId) + "01" + item + footer);
}

juce::String OrvalenProtocolv1::GetStoreCommandFormat (int)
{
    return {};
}

juce::String OrvalenProtocolv1::GetRecallCommandFormat (int)
{
    return {};
}

juce::String OrvalenProtocolv1::GetBulkRequestCommandFormat (int paramId, Response& expected)
{
    const int bulkItem = Device::GetInstance()->GetBulk().itemId;
    // "*" lets a reply carrying any number of pairs match; ProcessResponse then reads those pairs
    // two bytes at a time, starting from bytes 7 and 8.
    expected.pattern = Normalise (header + toHexString (paramId) + "02" + "*" + footer);
    expected.itemIdPos = 7;
    expected.valuePos = 8;
    return Normalise (header + toHexString (paramId) + "01" + toHexString (bulkItem) + footer);
}

bool OrvalenProtocolv1::IsGlobal (int paramId)
{
    // Only parameter 1 belongs to each item; every other parameter id is stored as a global value.
    return paramId != 1;
}

juce::String OrvalenProtocolv1::GetItemController (int uuid) const
{
    if (uuid < 0 || uuid >= (int) itemControllers.size())
        return {};
    return itemControllers[(size_t) uuid];
}

void OrvalenProtocolv1::UpdateMidiMessage (Item* item)
{
    if (item == nullptr)
        return;

    const int uuid = item->GetUUId();
    if (uuid < 0 || uuid >= (int) itemControllers.size())
        return;

    // The key is the item's parameter 1 value for its id, written as hex text, which is how
    // controller numbers are spelled out later.
    itemControllers[(size_t) uuid] = toHexString (Editor::GetInstance()->GetValue (item->GetId(), 1, false));
}

void OrvalenProtocolv1::ProcessMidiMessages (const std::vector<juce::MidiMessage>& messages)
{
    // lastKey lets a run of identical controller numbers that matched no item be skipped without
    // scanning the items again.
    juce::String lastKey;
    std::vector<Item*> items;
    bool itemsLoaded = false;

    for (const auto& message : messages)
    {
        if (! message.isController())
            continue;

        const auto key = toHexString (message.getControllerNumber());
        if (key == lastKey)
            continue;

        if (! itemsLoaded)
        {
            // The item list is fetched only once a controller message arrives, and at most once
            // per call.
            items = Device::GetInstance()->GetItems();
            itemsLoaded = true;
        }

        for (auto* item : items)
        {
            const auto& itemKey = GetItemController (item->GetUUId());
            // Empty keys never match; the first matching item wins, and the rest of the batch is
            // not processed.
            if (itemKey.isNotEmpty() && itemKey == key)
            {
                itemUsed = item;
                sendChangeMessage();
                return;
            }
        }

        lastKey = key;
    }
}
} // namespace tnv
