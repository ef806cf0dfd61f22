#include "model/Item.h"

#include "model/DataUtilitaries.h"

namespace tnv
{
int Item::uuidGenerator = 0;

Item::Item (const juce::var& record)
    : uuid (uuidGenerator++),
      id (DataUtilitaries::VarToInt (DataUtilitaries::GetProperty (record, "id"))),
      name (DataUtilitaries::VarToString (DataUtilitaries::GetProperty (record, "name")))
{
}

void Item::ResetUUIdGenerator()
{
    uuidGenerator = 0;
}
} // namespace tnv
