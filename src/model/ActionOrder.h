#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tnv
{
/** The order of the user's actions, for the inputs whose action the framework carries out later
    than the input itself: a key press on a focused button (the button posts its click), a menu
    entry (the menu closes first), a drop and a rename (the lists post their messages). Such an
    input takes its place in the order when the user gives it (Announce); its action comes later,
    inside Deliver, and takes that place: what the user gave in between comes after it.

    The keeper of the order (the main controller, which holds the actions that wait) is told of
    each place taken and of each delivery that ended; a place that its delivery did not use is
    given up then. This class numbers the places, knows which delivery runs, and counts the
    actions being carried out: what an action asks for while it runs (another action of the
    program's own, such as the load that a recall into a template starts) is the action's own,
    not a new choice of the user. Message thread only. */
class ActionOrder
{
public:
    /** A place in the order; 0 is none. */
    using Ticket = juce::uint64;

    /** What keeps the places (the main controller). */
    class Keeper
    {
    public:
        virtual ~Keeper() = default;
        /** The user gave an input whose action comes later: its place is after every action
            given so far. */
        virtual void PlaceTaken (Ticket ticket) = 0;
        /** The delivery of that input has ended: a place its action did not take is given up. */
        virtual void DeliveryEnded (Ticket ticket) = 0;
    };

    ActionOrder() = delete;

    /** The keeper, or null (views without the controllers, in tests, have none). */
    static void SetKeeper (Keeper* keeper);

    /** Takes a place for the input given now; its owner delivers the action with Deliver. */
    static Ticket Announce();

    /** Runs the delivery of the input that took the ticket (0 runs it as an input without a
        place), then gives up the place if the delivery did not take it. */
    static void Deliver (Ticket ticket, const std::function<void()>& delivery);

    /** Takes a place now and runs the delivery once the framework has finished with the input
        (its own messages that follow the input included). */
    static void DeliverLater (std::function<void()> delivery);

    /** The place of the delivery running at this level, not taken yet: the first action the
        delivery asks for takes it (and later calls return 0). 0 when there is none, also inside
        an action that the delivery started. */
    static Ticket TakeDeliveredPlace();

    /** Marks an action being carried out for its lifetime. Scopes nest. */
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

    /** True while an action is being carried out (a Scope lives). */
    static bool IsCarryingOut();
};
} // namespace tnv
