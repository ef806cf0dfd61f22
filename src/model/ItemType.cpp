#include "model/ItemType.h"

#include "model/DataUtilitaries.h"

namespace tnv
{
ItemType::ItemType (const juce::var& record)
    : id (DataUtilitaries::VarToString (DataUtilitaries::GetProperty (record, "id")))
{
}

ItemType ItemType::CreateDefault (const juce::String& typeId)
{
    ItemType type;
    type.id = typeId;
    return type;
}
} // namespace tnv
