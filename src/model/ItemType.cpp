/*
 * Builds item types from a record's id or, through CreateDefault, from a bare id; fields are
 * attached later with SetFields.
 */
#include "model/ItemType.h"
#include "model/JsonReader.h"


namespace tnv
{
ItemType::ItemType (const juce::var& record)
    : id (JsonReader::VarToString (JsonReader::GetProperty (record, "id")))
{
}

ItemType ItemType::CreateDefault (const juce::String& typeId)
{
    ItemType type;
    type.id = typeId;
    return type;
}
} // namespace tnv
