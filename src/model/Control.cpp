#include "model/Control.h"

#include "model/DataUtilitaries.h"
#include "model/Item.h"

namespace tnv
{
int Control::uuidGenerator = 0;

Control::Control (const juce::var& record)
    : uuid (uuidGenerator++),
      id (DataUtilitaries::VarToString (DataUtilitaries::GetProperty (record, "id")))
{
}

void Control::SetUI (const juce::var& record)
{
    x = DataUtilitaries::VarToInt (DataUtilitaries::GetProperty (record, "x"));
    y = DataUtilitaries::VarToInt (DataUtilitaries::GetProperty (record, "y"));
    width = DataUtilitaries::VarToInt (DataUtilitaries::GetProperty (record, "width"));
    height = DataUtilitaries::VarToInt (DataUtilitaries::GetProperty (record, "height"));
}

void Control::SetItems (const std::vector<Item*>& newItems)
{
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
