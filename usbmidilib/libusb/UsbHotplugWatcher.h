#pragma once

#include "libusb/IUsbBackend.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

/** Watches USB arrivals and removals on an event thread of its own and reports those of the
    declared (vendor id, product id) pairs to its sink.

    The event thread waits in the USB library for at most kEventTimeoutMs at a time and acts on
    the recorded events after each wait; Stop() interrupts the wait, so the thread ends promptly.
    Where the system offers no hot-plug events the watcher compares device listings after each
    wait instead. A USB library that fails to initialise leaves a watcher that reports nothing.
    The sink is called without any of the watcher's locks held.
*/
class UsbHotplugWatcher
{
public:
    static constexpr int kEventTimeoutMs = 1000;

    /** Receives the events of declared pairs, on the event thread. */
    class Sink
    {
    public:
        virtual ~Sink() = default;
        virtual void DeviceArrived (unsigned short vid, unsigned short pid) = 0;
        virtual void DeviceLeft (unsigned short vid, unsigned short pid) = 0;
    };

    UsbHotplugWatcher (std::unique_ptr<IUsbBackend> backend, Sink& sink);
    ~UsbHotplugWatcher();

    UsbHotplugWatcher (const UsbHotplugWatcher&) = delete;
    UsbHotplugWatcher& operator= (const UsbHotplugWatcher&) = delete;

    /** Initialises the USB library and starts the event thread; false when USB is unavailable. */
    bool Start();

    /** Ends the event thread and the library use; events not yet delivered are dropped. */
    void Stop();

    /** True between a successful Start() and Stop(). */
    bool IsRunning() const { return running; }

    /** True when the system delivers hot-plug events (false: listings are compared). */
    bool HasHotplugEvents() const { return hotplug; }

    /** From now on the pair is reported; returns how many devices with it are present now. */
    int Declare (unsigned short vid, unsigned short pid);

    /** How many USB devices (of any ids) are present now; 0 when USB is unavailable. */
    size_t CountPresentDevices();

    /** Reads the manufacturer and product strings of a present device with these ids; false when
        USB is unavailable or no such device opens. Called on the event thread from the sink, it
        runs after the USB library's event handling has returned. */
    bool ReadDeviceStrings (unsigned short vid, unsigned short pid, UsbDeviceStrings& strings);

    /** The pair is no longer reported. */
    void Undeclare (unsigned short vid, unsigned short pid);

    bool IsDeclared (unsigned short vid, unsigned short pid) const;

    /** The id of the event thread (default id when it is not running). */
    std::thread::id GetEventThreadId() const { return eventThreadId; }

private:
    static std::uint32_t key (unsigned short vid, unsigned short pid) { return (std::uint32_t (vid) << 16) | pid; }
    void run();
    void compareListings (std::vector<UsbHotplugEvent>& events);

    std::unique_ptr<IUsbBackend> backend;
    Sink& sink;

    mutable std::mutex devicesMutex;      ///< guards declared
    std::set<std::uint32_t> declared;

    std::atomic<bool> quit { false };
    bool running = false;
    bool hotplug = false;
    std::vector<UsbDeviceIds> lastListing; ///< event thread only (listing comparison)
    std::thread eventThread;
    std::atomic<std::thread::id> eventThreadId {};
};
