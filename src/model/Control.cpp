/*
 * Builds controls from definition records: the constructor numbers each control from one shared
 * counter, and SetUI and SetItems fill in the placement and item links afterwards.
 */
#include "model/Control.h"
#include "model/JsonReader.h"

#include "model/Item.h"

namespace tnv
{
int Control::uuidGenerator = 0;

// Post-increment: right after a reset, the first control gets 0 and the next gets 1.
Control::Control (const juce::var& record)
    : uuid (uuidGenerator++),
      id (JsonReader::VarToString (JsonReader::GetProperty (record, "id")))
{
}

void Control::SetUI (const juce::var& record)
{
    x = JsonReader::VarToInt (JsonReader::GetProperty (record, "x"));
    y = JsonReader::VarToInt (JsonReader::GetProperty (record, "y"));
    width = JsonReader::VarToInt (JsonReader::GetProperty (record, "width"));
    height = JsonReader::VarToInt (JsonReader::GetProperty (record, "height"));
}

void Control::SetItems (const std::vector<Item*>& newItems)
{
    // Null entries stay in the list, but only the non-null items get this control as their
    // back-link.
    items = newItems;
    for (auto* item : items)
        if (item != nullptr)
            item->SetControl (this);
}

void Control::ResetUUIdGenerator()
{
    uuidGenerator = 0;
}
} // namespace tnv
