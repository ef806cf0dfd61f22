/*
 * Builds items from definition records, giving each one a run-time id from a counter shared by all
 * items; ResetUUIdGenerator restarts the counter before a new definition's items.
 */
#include "model/Item.h"
#include "model/JsonReader.h"


namespace tnv
{
int Item::uuidGenerator = 0;

Item::Item (const juce::var& record)
    : uuid (uuidGenerator++),
      id (JsonReader::VarToInt (JsonReader::GetProperty (record, "id"))),
      name (JsonReader::VarToString (JsonReader::GetProperty (record, "name")))
{
}

void Item::ResetUUIdGenerator()
{
    uuidGenerator = 0;
}
} // namespace tnv
