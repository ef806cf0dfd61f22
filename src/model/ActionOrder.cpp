#include "model/ActionOrder.h"
#include "CThreadCheck.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace tnv
{
namespace
{
    ActionOrder::Keeper* keeper = nullptr;
    ActionOrder::Ticket lastTicket = 0;
    int actionsRunning = 0;

    /** A delivery running now: its place, the level of actions it started at, and whether an
        action has taken the place. Deliveries nest (one may run inside a question of another). */
    struct Delivery
    {
        ActionOrder::Ticket ticket;
        int level;
        bool taken;
    };
    std::vector<Delivery> deliveries;
} // namespace

void ActionOrder::SetKeeper (Keeper* newKeeper)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    keeper = newKeeper;
}

ActionOrder::Ticket ActionOrder::Announce()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    const auto ticket = ++lastTicket;
    if (keeper != nullptr)
        keeper->PlaceTaken (ticket);
    return ticket;
}

void ActionOrder::Deliver (Ticket ticket, const std::function<void()>& delivery)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    deliveries.push_back ({ ticket, actionsRunning, ticket == 0 });
    struct End
    {
        ~End()
        {
            deliveries.pop_back();
            if (ticket != 0 && keeper != nullptr)
                keeper->DeliveryEnded (ticket);
        }
        Ticket ticket;
    } end { ticket };

    if (delivery != nullptr)
        delivery();
}

void ActionOrder::DeliverLater (std::function<void()> delivery)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    const auto ticket = Announce();
    // Two turns of the message loop: the framework's own messages for this input (a menu's
    // closing, with the focus going back) are posted during the first and run before it.
    juce::MessageManager::callAsync ([ticket, delivery = std::move (delivery)]
    {
        juce::MessageManager::callAsync ([ticket, delivery] { Deliver (ticket, delivery); });
    });
}

ActionOrder::Ticket ActionOrder::TakeDeliveredPlace()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (deliveries.empty())
        return 0;
    auto& running = deliveries.back();
    if (running.taken || running.level != actionsRunning)
        return 0;
    running.taken = true;
    return running.ticket;
}

ActionOrder::Scope::Scope()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    ++actionsRunning;
}

ActionOrder::Scope::~Scope()
{
    --actionsRunning;
}

bool ActionOrder::IsCarryingOut()
{
    return actionsRunning > 0;
}
} // namespace tnv
