/*
 * Simulates USB hot-plug reporting for a simulated MIDI service. The service queues arrivals and
 * removals through QueueEvent, and a worker thread started in the constructor pops them one at a
 * time and hands them to the registered listeners. Only pairs added with AddDeviceSupport get
 * through. Three mutexes guard separate state (watched pairs, listeners, event queue), and none of
 * them is held while a listener runs, so listeners may call back into the manager. WaitForEvents
 * lets a test block until the queue is drained and no report is in progress.
 */
#include "sim/SimulatedUsbMidiDeviceManager.h"

#include "sim/SimulatedMidiService.h"

#include <algorithm>
#include <chrono>

namespace tnv::sim
{
SimulatedUsbMidiDeviceManager::SimulatedUsbMidiDeviceManager (std::shared_ptr<SimulatedMidiService> svc)
    : service (std::move (svc))
{
    service->attachManager (this);
    thread = std::thread ([this] { run(); });
}

SimulatedUsbMidiDeviceManager::~SimulatedUsbMidiDeviceManager()
{
    // The manager is detached first so the service queues no more events while the worker is
    // stopped. quit is set under queueLock so the worker's wait cannot miss it. Events still
    // queued are dropped, because run checks quit before it looks at the queue.
    service->detachManager (this);
    {
        const std::lock_guard<std::mutex> sl (queueLock);
        quit = true;
    }
    queueWake.notify_all();
    thread.join();

    const std::lock_guard<std::mutex> sl (listenerLock);
    listeners.clear();
}

void SimulatedUsbMidiDeviceManager::AddDeviceSupport (unsigned short vid, unsigned short pid)
{
    {
        const std::lock_guard<std::mutex> sl (watchLock);
        watched.insert ({ vid, pid });
    }

    // Devices already present are reported at once, on the calling thread.
    for (const auto& device : service->GetDevices())
        if (device->GetVendorId() == vid && device->GetProductId() == pid)
            report ({ vid, pid, true });
}

void SimulatedUsbMidiDeviceManager::RemoveDeviceSupport (unsigned short vid, unsigned short pid)
{
    const std::lock_guard<std::mutex> sl (watchLock);
    watched.erase ({ vid, pid });
}

bool SimulatedUsbMidiDeviceManager::IsWatched (std::uint16_t vid, std::uint16_t pid) const
{
    const std::lock_guard<std::mutex> sl (watchLock);
    return watched.count ({ vid, pid }) > 0;
}

std::vector<UsbMidiDeviceManager::midiInstancePorts> SimulatedUsbMidiDeviceManager::GetDevicePortsIndex (unsigned short vid, unsigned short pid)
{
    return service->GetPortsIndex (vid, pid);
}

void SimulatedUsbMidiDeviceManager::AddListener (Listener* listener)
{
    if (listener == nullptr)
        return;
    const std::lock_guard<std::mutex> sl (listenerLock);
    listeners.push_back (listener);
}

void SimulatedUsbMidiDeviceManager::RemoveListener (Listener* listener)
{
    if (listener == nullptr)
        return;
    const std::lock_guard<std::mutex> sl (listenerLock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void SimulatedUsbMidiDeviceManager::QueueEvent (std::uint16_t vid, std::uint16_t pid, bool arrived)
{
    // An event of a pair nobody watches at the time it happens is never reported.
    if (! IsWatched (vid, pid))
        return;
    {
        const std::lock_guard<std::mutex> sl (queueLock);
        events.push_back ({ vid, pid, arrived });
    }
    queueWake.notify_all();
}

bool SimulatedUsbMidiDeviceManager::WaitForEvents (int timeoutMs)
{
    std::unique_lock<std::mutex> sl (queueLock);
    // Returns true once the queue is empty and no report is running, or false if timeoutMs passes
    // first. run notifies after each report, so a waiting caller is rechecked between events.
    return queueWake.wait_for (sl, std::chrono::milliseconds (timeoutMs), [this] { return events.empty() && ! reporting; });
}

void SimulatedUsbMidiDeviceManager::report (const UsbEvent& event)
{
    // The pair is checked again here because it may be unwatched between QueueEvent and the worker
    // reaching its event. Reports from AddDeviceSupport also pass through this check.
    if (! IsWatched (event.vid, event.pid))
        return;

    std::vector<Listener*> current;
    {
        const std::lock_guard<std::mutex> sl (listenerLock);
        // Listeners are called on a copy with listenerLock released, so a listener may add or
        // remove listeners from its callback without deadlocking on that lock.
        current = listeners;
    }

    for (auto* listener : current)
    {
        if (event.arrived)
            listener->ConnectedDevice (event.vid, event.pid);
        else
            listener->RemovedDevice (event.vid, event.pid);
    }
}

void SimulatedUsbMidiDeviceManager::run()
{
    std::unique_lock<std::mutex> sl (queueLock);
    for (;;)
    {
        queueWake.wait (sl, [this] { return quit || ! events.empty(); });
        if (quit)
            return;

        const auto event = events.front();
        events.pop_front();
        // reporting keeps WaitForEvents waiting while the popped event, no longer in the queue, is
        // being reported. The lock is released so QueueEvent can add events meanwhile.
        reporting = true;
        sl.unlock();

        report (event);

        sl.lock();
        reporting = false;
        queueWake.notify_all();
    }
}

} // namespace tnv::sim
