#pragma once

#include "sim/bootloaders/SimBootLoader.h"

#include <memory>

namespace tnv::sim
{
/** The user's hand on the simulated devices that have a boot loader.

    Boot loaders without an enter-update message start only when the user holds the device's
    update buttons while plugging it in again, which the firmware update's confirmation asks for.
    In the program on the simulated service the hand is asked from outside: the signal SIGUSR1
    unplugs every added device whose boot loader starts by hand and is not running, and plugs
    it in again in its boot loader (`kill -USR1 <program's pid>`). Devices whose boot loader
    starts on the program's enter-update message are left alone. The signal is not listened
    for on Windows. */
class SimBootLoaderHand
{
public:
    /** Adds a device and its boot loader; both are only watched, not kept alive. */
    static void Add (const std::shared_ptr<SimulatedDevice>& device, const std::shared_ptr<SimBootLoader>& bootLoader);

    /** Starts every added boot loader that starts by hand and is not running, as the hand
        does. Any thread. */
    static void HoldButtonsAndReplug();

    /** From the first call on, SIGUSR1 calls HoldButtonsAndReplug on a thread of the hand's own. */
    static void ListenForSignal();
};
} // namespace tnv::sim
