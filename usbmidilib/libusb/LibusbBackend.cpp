/*
 * Implements the USB library interface on libusb. Init creates a private context, every other call
 * checks it first, and Exit tears down the callback, then the pending records, then the context,
 * in that order. The hot-plug callback runs inside libusb's event handling and only stores a
 * referenced device and its event kind in a mutex-guarded list. HandleEvents drains that list
 * after the handling has returned, reads each device's ids and drops the reference. Listing and
 * string reading enumerate the devices afresh on each call and free the list again.
 */
#include "libusb/LibusbBackend.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

struct LibusbBackend::Impl
{
    libusb_context* context = nullptr;
    // Holds a valid handle only while hotplugRegistered is true.
    libusb_hotplug_callback_handle callbackHandle {};
    bool hotplugRegistered = false;

    /** Devices recorded by the hot-plug callback, each with a reference taken. */
    std::mutex pendingMutex;
    // Filled by the callback on the event thread and drained by HandleEvents or dropPending; each
    // entry owns one device reference.
    std::vector<std::pair<libusb_device*, UsbHotplugEvent::Kind>> pending;

    static int LIBUSB_CALL hotplugCallback (libusb_context*, libusb_device* device, libusb_hotplug_event event, void* userData)
    {
        auto* self = static_cast<Impl*> (userData);
        const auto kind = event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT ? UsbHotplugEvent::Kind::left
                                                                     : UsbHotplugEvent::Kind::arrived;
        std::lock_guard<std::mutex> lock (self->pendingMutex);
        // The reference keeps the device object alive until HandleEvents or dropPending releases
        // it, even for a removal after libusb is done with it.
        self->pending.emplace_back (libusb_ref_device (device), kind);
        return 0; // stay registered
    }

    // Releases the references of events that were never delivered; Exit calls this before
    // libusb_exit so no recorded device outlives its context.
    void dropPending()
    {
        std::lock_guard<std::mutex> lock (pendingMutex);
        for (auto& p : pending)
            libusb_unref_device (p.first);
        pending.clear();
    }
};

LibusbBackend::LibusbBackend() : impl (std::make_unique<Impl>()) {}

LibusbBackend::~LibusbBackend()
{
    Exit();
}

bool LibusbBackend::Init()
{
    // A second Init keeps the existing context and succeeds.
    if (impl->context != nullptr)
        return true;
    libusb_context* context = nullptr;
    if (libusb_init (&context) != LIBUSB_SUCCESS)
        return false;
    impl->context = context;
    return true;
}

void LibusbBackend::Exit()
{
    if (impl->context == nullptr)
        return;
    // The callback is removed and the pending references are released while the context still
    // exists; libusb_exit comes last.
    DeregisterHotplug();
    impl->dropPending();
    libusb_exit (impl->context);
    impl->context = nullptr;
}

std::vector<UsbDeviceIds> LibusbBackend::ListDevices()
{
    std::vector<UsbDeviceIds> result;
    if (impl->context == nullptr)
        return result;

    libusb_device** list = nullptr;
    // A negative count is a libusb error code, and no list has been allocated then.
    const auto count = libusb_get_device_list (impl->context, &list);
    if (count < 0)
        return result;

    for (ssize_t i = 0; i < count; ++i)
    {
        libusb_device_descriptor descriptor {};
        if (libusb_get_device_descriptor (list[i], &descriptor) == LIBUSB_SUCCESS)
            result.push_back ({ descriptor.idVendor, descriptor.idProduct });
    }
    // Passing 1 unreferences each listed device as the list is freed; only the ids copied into
    // result remain.
    libusb_free_device_list (list, 1);
    return result;
}

bool LibusbBackend::RegisterHotplug()
{
    // If a callback is already registered, this returns true without adding a second one; with no
    // context or no hot-plug capability it returns false.
    if (impl->context == nullptr || impl->hotplugRegistered || ! libusb_has_capability (LIBUSB_CAP_HAS_HOTPLUG))
        return impl->hotplugRegistered;

    const auto events = static_cast<libusb_hotplug_event> (LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);
    // Flags of 0 leave out LIBUSB_HOTPLUG_ENUMERATE, so devices already present raise no arrival
    // event and only later changes do; impl.get() comes back to the callback as userData.
    const auto result = libusb_hotplug_register_callback (impl->context, events, static_cast<libusb_hotplug_flag> (0),
                                                          LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                                          &Impl::hotplugCallback, impl.get(), &impl->callbackHandle);
    impl->hotplugRegistered = result == LIBUSB_SUCCESS;
    return impl->hotplugRegistered;
}

void LibusbBackend::DeregisterHotplug()
{
    if (impl->context != nullptr && impl->hotplugRegistered)
        libusb_hotplug_deregister_callback (impl->context, impl->callbackHandle);
    // Cleared even when nothing was registered, so repeated calls are harmless.
    impl->hotplugRegistered = false;
}

void LibusbBackend::HandleEvents (int timeoutMs, std::vector<UsbHotplugEvent>& events)
{
    if (impl->context == nullptr)
        return;

    timeval timeout {};
    // For example, 1500 ms gives tv_sec 1 and tv_usec 500000.
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    // With no completion flag, this returns after one round of event handling, on timeout, or on
    // Interrupt.
    libusb_handle_events_timeout_completed (impl->context, &timeout, nullptr);

    decltype (impl->pending) recorded;
    {
        std::lock_guard<std::mutex> lock (impl->pendingMutex);
        // The swap empties the shared list under the lock, so callbacks that fire during the loop
        // below land in the next round.
        recorded.swap (impl->pending);
    }

    // Event handling has returned: the devices may be examined now.
    for (auto& [device, kind] : recorded)
    {
        libusb_device_descriptor descriptor {};
        // A device whose descriptor cannot be read yields no event, but its reference is still
        // released.
        if (libusb_get_device_descriptor (device, &descriptor) == LIBUSB_SUCCESS)
            events.push_back ({ kind, { descriptor.idVendor, descriptor.idProduct } });
        libusb_unref_device (device);
    }
}

void LibusbBackend::Interrupt()
{
    if (impl->context != nullptr)
        libusb_interrupt_event_handler (impl->context);
}

namespace
{
/** One string descriptor as ASCII, at most maxChars characters; empty when absent or unreadable. */
std::string readAscii (libusb_device_handle* handle, uint8_t index, size_t maxChars)
{
    // Index 0 is the USB descriptor value for "no such string".
    if (index == 0)
        return {};
    // The extra byte leaves room for the terminating zero libusb writes, so up to maxChars
    // characters fit; for a manufacturer the buffer is 31 bytes.
    std::vector<unsigned char> buffer (maxChars + 1, 0);
    const int length = libusb_get_string_descriptor_ascii (handle, index, buffer.data(), static_cast<int> (buffer.size()));
    if (length <= 0)
        return {};
    return std::string (reinterpret_cast<const char*> (buffer.data()), std::min (static_cast<size_t> (length), maxChars));
}
} // namespace

bool LibusbBackend::ReadStrings (UsbDeviceIds ids, UsbDeviceStrings& strings)
{
    if (impl->context == nullptr)
        return false;

    libusb_device** list = nullptr;
    const auto count = libusb_get_device_list (impl->context, &list);
    if (count < 0)
        return false;

    bool read = false;
    // The loop stops after the first matching device that opens. A match that fails to open, for
    // example for lack of permission, leaves later devices with the same ids to try.
    for (ssize_t i = 0; i < count && ! read; ++i)
    {
        libusb_device_descriptor descriptor {};
        if (libusb_get_device_descriptor (list[i], &descriptor) != LIBUSB_SUCCESS
            || descriptor.idVendor != ids.vendorId || descriptor.idProduct != ids.productId)
            continue;

        libusb_device_handle* handle = nullptr;
        if (libusb_open (list[i], &handle) != LIBUSB_SUCCESS)
            continue;
        strings.manufacturer = readAscii (handle, descriptor.iManufacturer, UsbDeviceStrings::kMaxManufacturer);
        strings.product = readAscii (handle, descriptor.iProduct, UsbDeviceStrings::kMaxProduct);
        // The handle is closed right after the two reads; the list is freed below whether or not
        // anything was read.
        libusb_close (handle);
        read = true;
    }
    libusb_free_device_list (list, 1);
    return read;
}
