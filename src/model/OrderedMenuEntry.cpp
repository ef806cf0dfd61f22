/*
 * Queues the stored delivery with ActionOrder::DeliverLater on each trigger and returns false, so
 * the menu reports no item.
 */
#include "model/OrderedMenuEntry.h"

#include "model/ActionOrder.h"

namespace tnv
{
OrderedMenuEntry::OrderedMenuEntry (std::function<void()> entryDelivery)
    : delivery (std::move (entryDelivery))
{
}

bool OrderedMenuEntry::menuItemTriggered()
{
    ActionOrder::DeliverLater (delivery);
    return false;
}
} // namespace tnv
