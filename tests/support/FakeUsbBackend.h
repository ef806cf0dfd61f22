#pragma once

#include "libusb/IUsbBackend.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <map>
#include <vector>

namespace tnv::test
{
/** A scripted USB library for the hot-plug watcher: devices are plugged and unplugged by the
    test; init can fail; the system can lack hot-plug events; devices carry manufacturer and
    product strings and can refuse to open.

    HandleEvents waits until an event is queued, Interrupt() is called or the wait limit passes.
    With waitForInterrupt set, the library's time-out is ignored and only an interrupt ends a
    quiet wait (capped by a long safety limit that is recorded as a failure), which shows whether
    stopping relies on the interrupt. The state is shared, so the test keeps it after handing the
    backend to the watcher. */
class FakeUsbBackend : public IUsbBackend
{
public:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;

        bool failInit = false;
        bool hotplugSupported = true;
        bool waitForInterrupt = false;

        std::vector<UsbDeviceIds> present;
        std::vector<UsbHotplugEvent> queued;
        bool interrupted = false;
        bool wake = false;

        /** The strings of the devices with given ids; ids without an entry open with no strings. */
        std::map<UsbDeviceIds, UsbDeviceStrings> strings;
        /** Devices with these ids do not open. */
        std::vector<UsbDeviceIds> unopenable;
        /** Every ReadStrings, in order; and how many came while HandleEvents was running. */
        std::vector<UsbDeviceIds> stringReads;
        int readsDuringEventHandling = 0;
        bool handlingEvents = false;
        std::thread::id handlingThread;

        int initCalls = 0;
        int exitCalls = 0;
        int interruptCalls = 0;
        int handleCalls = 0;
        bool safetyLimitHit = false;

        /** Plugs a device: present from now on, and an arrival event. */
        void Plug (unsigned short vid, unsigned short pid)
        {
            std::lock_guard<std::mutex> lock (mutex);
            present.push_back ({ vid, pid });
            if (hotplugSupported)
                queued.push_back ({ UsbHotplugEvent::Kind::arrived, { vid, pid } });
            wake = true;
            changed.notify_all();
        }

        /** Unplugs one device with these ids: a removal event. */
        void Unplug (unsigned short vid, unsigned short pid)
        {
            std::lock_guard<std::mutex> lock (mutex);
            auto found = std::find (present.begin(), present.end(), UsbDeviceIds { vid, pid });
            if (found != present.end())
                present.erase (found);
            if (hotplugSupported)
                queued.push_back ({ UsbHotplugEvent::Kind::left, { vid, pid } });
            wake = true;
            changed.notify_all();
        }
    };

    explicit FakeUsbBackend (std::shared_ptr<State> s) : state (std::move (s)) {}

    bool Init() override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        ++state->initCalls;
        return ! state->failInit;
    }

    void Exit() override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        ++state->exitCalls;
    }

    std::vector<UsbDeviceIds> ListDevices() override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        return state->present;
    }

    bool RegisterHotplug() override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        return state->hotplugSupported;
    }

    void DeregisterHotplug() override {}

    void HandleEvents (int timeoutMs, std::vector<UsbHotplugEvent>& events) override
    {
        std::unique_lock<std::mutex> lock (state->mutex);
        ++state->handleCalls;
        state->handlingEvents = true;
        state->handlingThread = std::this_thread::get_id();
        const auto ready = [this] { return state->interrupted || state->wake; };
        if (state->waitForInterrupt)
        {
            if (! state->changed.wait_for (lock, std::chrono::seconds (20), ready))
                state->safetyLimitHit = true;
        }
        else
        {
            state->changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), ready);
        }
        state->handlingEvents = false;
        state->interrupted = false;
        state->wake = false;
        events.insert (events.end(), state->queued.begin(), state->queued.end());
        state->queued.clear();
    }

    void Interrupt() override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        ++state->interruptCalls;
        state->interrupted = true;
        state->changed.notify_all();
    }

    bool ReadStrings (UsbDeviceIds ids, UsbDeviceStrings& strings) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        state->stringReads.push_back (ids);
        if (state->handlingEvents && state->handlingThread == std::this_thread::get_id())
            ++state->readsDuringEventHandling;
        const auto& present = state->present;
        if (std::find (present.begin(), present.end(), ids) == present.end()
            || std::find (state->unopenable.begin(), state->unopenable.end(), ids) != state->unopenable.end())
            return false;
        auto found = state->strings.find (ids);
        strings = found != state->strings.end() ? found->second : UsbDeviceStrings();
        return true;
    }

private:
    std::shared_ptr<State> state;
};
} // namespace tnv::test
