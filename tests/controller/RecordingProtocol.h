#pragma once

#include "model/Editor.h"
#include "model/Field.h"
#include "model/Item.h"
#include "model/ItemType.h"
#include "support/FakeMidiProtocol.h"

#include <functional>
#include <vector>

namespace tnv::test
{
/** A protocol that sends nothing and records what it was asked to send, with the values the
    editor held at that moment. */
class RecordingProtocol : public FakeMidiProtocol
{
public:
    struct Sent
    {
        juce::String what;   // "item <id>" or "global <field name>"
        int value;           // the item's first field value, or the global value
        bool operator== (const Sent& o) const { return what == o.what && value == o.value; }
    };

    juce::Result Set (Item* item, Field* field) override
    {
        sent.push_back ({ item == nullptr ? "global " + field->GetName() : "field " + field->GetName(),
                          Editor::GetInstance()->GetValue (item, field) });
        return juce::Result::ok();
    }

    juce::Result SetItem (const Item* item) override
    {
        ++sending;
        const auto* first = item->GetItemType()->GetFields().front();
        sent.push_back ({ "item " + juce::String (item->GetId()), Editor::GetInstance()->GetValue (item, first) });
        if (duringSetItem)
            duringSetItem (item);
        --sending;
        return setItemResult;
    }

    void UpdateAllMidiMessages() override   { sent.push_back ({ "update all", 0 }); }
    void UpdateMidiMessage (Item* item) override { updated.push_back (item); }
    Item* GetItemUsed() override             { return itemUsed; }

    std::vector<Sent> sent;
    std::vector<Item*> updated;
    std::function<void (const Item*)> duringSetItem;
    Item* itemUsed = nullptr;
    int sending = 0;
    juce::Result setItemResult = juce::Result::ok();   ///< what SetItem answers
};
} // namespace tnv::test
