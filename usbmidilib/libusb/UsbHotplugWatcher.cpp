/*
 * Runs the USB watch. Start initialises the backend, registers for hot-plug events (or, failing
 * that, takes a sorted first listing) and runs run on a new thread. Stop sets quit, interrupts the
 * backend's wait and joins the thread, and only then deregisters and exits the backend. In each
 * loop round, run collects events from HandleEvents, or from comparing listings, and passes to the
 * sink those whose pair is in the declared set.
 */
#include "libusb/UsbHotplugWatcher.h"

#include <algorithm>
#include <iterator>

UsbHotplugWatcher::UsbHotplugWatcher (std::unique_ptr<IUsbBackend> b, Sink& s)
    : backend (std::move (b)), sink (s)
{
}

UsbHotplugWatcher::~UsbHotplugWatcher()
{
    Stop();
}

bool UsbHotplugWatcher::Start()
{
    if (running)
        return true;
    if (backend == nullptr || ! backend->Init())
    {
        // Exit is called even after a failed Init, as the interface allows.
        if (backend != nullptr)
            backend->Exit();
        return false;
    }

    hotplug = backend->RegisterHotplug();
    if (! hotplug)
    {
        // Taken before the thread starts, so the first comparison reports only changes made after
        // Start.
        lastListing = backend->ListDevices();
        std::sort (lastListing.begin(), lastListing.end());
    }

    quit = false;
    running = true;
    eventThread = std::thread ([this] { run(); });
    return true;
}

void UsbHotplugWatcher::Stop()
{
    if (! running)
        return;

    quit = true;
    // quit is set first, so the interrupted HandleEvents leads to the end of the loop rather than
    // to another wait.
    backend->Interrupt();
    if (eventThread.joinable())
        eventThread.join();
    eventThreadId = std::thread::id();

    // The backend is deregistered and exited only after the join, so the event thread never uses
    // it after this point.
    if (hotplug)
        backend->DeregisterHotplug();
    backend->Exit();
    running = false;
}

int UsbHotplugWatcher::Declare (unsigned short vid, unsigned short pid)
{
    {
        std::lock_guard<std::mutex> lock (devicesMutex);
        // The pair is declared before the listing, so a device arriving afterwards is reported by
        // the event thread.
        declared.insert (key (vid, pid));
    }
    if (! running)
        return 0;

    const auto present = backend->ListDevices();
    // Duplicates count: two identical devices plugged in give 2.
    return static_cast<int> (std::count (present.begin(), present.end(), UsbDeviceIds { vid, pid }));
}

size_t UsbHotplugWatcher::CountPresentDevices()
{
    return running ? backend->ListDevices().size() : 0;
}

bool UsbHotplugWatcher::ReadDeviceStrings (unsigned short vid, unsigned short pid, UsbDeviceStrings& strings)
{
    return running && backend->ReadStrings ({ vid, pid }, strings);
}

void UsbHotplugWatcher::Undeclare (unsigned short vid, unsigned short pid)
{
    std::lock_guard<std::mutex> lock (devicesMutex);
    declared.erase (key (vid, pid));
}

bool UsbHotplugWatcher::IsDeclared (unsigned short vid, unsigned short pid) const
{
    std::lock_guard<std::mutex> lock (devicesMutex);
    return declared.count (key (vid, pid)) != 0;
}

void UsbHotplugWatcher::compareListings (std::vector<UsbHotplugEvent>& events)
{
    auto now = backend->ListDevices();
    std::sort (now.begin(), now.end());

    std::vector<UsbDeviceIds> gone, came;
    // Both vectors are sorted and compared as multisets: last {A,A,B} and now {A,C} give gone
    // {A,B} and came {C}.
    std::set_difference (lastListing.begin(), lastListing.end(), now.begin(), now.end(), std::back_inserter (gone));
    std::set_difference (now.begin(), now.end(), lastListing.begin(), lastListing.end(), std::back_inserter (came));

    for (const auto& ids : gone)
        events.push_back ({ UsbHotplugEvent::Kind::left, ids });
    for (const auto& ids : came)
        events.push_back ({ UsbHotplugEvent::Kind::arrived, ids });
    lastListing = std::move (now);
}

void UsbHotplugWatcher::run()
{
    eventThreadId = std::this_thread::get_id();
    std::vector<UsbHotplugEvent> events;

    while (! quit)
    {
        events.clear();
        backend->HandleEvents (kEventTimeoutMs, events);
        if (! hotplug && ! quit)
            compareListings (events);

        for (const auto& e : events)
        {
            // quit is checked per event, so Stop drops the rest of the batch.
            if (quit)
                break;
            if (! IsDeclared (e.ids.vendorId, e.ids.productId)) // lock released before the sink runs
                continue;
            if (e.kind == UsbHotplugEvent::Kind::arrived)
                sink.DeviceArrived (e.ids.vendorId, e.ids.productId);
            else
                sink.DeviceLeft (e.ids.vendorId, e.ids.productId);
        }
    }
}
