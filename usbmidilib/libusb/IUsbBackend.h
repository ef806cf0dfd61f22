#pragma once

#include <string>
#include <vector>

/** Vendor and product id of one USB device. */
struct UsbDeviceIds
{
    unsigned short vendorId = 0;
    unsigned short productId = 0;

    bool operator== (const UsbDeviceIds& o) const noexcept { return vendorId == o.vendorId && productId == o.productId; }
    bool operator< (const UsbDeviceIds& o) const noexcept
    {
        return vendorId != o.vendorId ? vendorId < o.vendorId : productId < o.productId;
    }
};

/** The manufacturer and product strings of a USB device, read as ASCII (characters outside ASCII
    become '?'); empty where the device has no such string or it cannot be read. */
struct UsbDeviceStrings
{
    static constexpr size_t kMaxManufacturer = 30;
    static constexpr size_t kMaxProduct = 62;

    std::string manufacturer; ///< at most kMaxManufacturer characters
    std::string product;      ///< at most kMaxProduct characters
};

/** An arrival or a removal of a USB device. */
struct UsbHotplugEvent
{
    enum class Kind { arrived, left };

    Kind kind = Kind::arrived;
    UsbDeviceIds ids;
};

/** The USB library as the hot-plug watcher uses it: the real one is libusb (LibusbBackend);
    tests script devices, arrivals, removals and failures with a fake. */
class IUsbBackend
{
public:
    virtual ~IUsbBackend() = default;

    /** Initialises the library; false when USB is unavailable (nothing else is called then but
        Exit). */
    virtual bool Init() = 0;

    /** Ends the library use. */
    virtual void Exit() = 0;

    /** The ids of every device present now; empty when the listing fails. Any thread. */
    virtual std::vector<UsbDeviceIds> ListDevices() = 0;

    /** Asks for arrival and removal events; false when the system offers none (the watcher then
        compares device listings instead). */
    virtual bool RegisterHotplug() = 0;

    /** Cancels RegisterHotplug. */
    virtual void DeregisterHotplug() = 0;

    /** Event thread: handles USB events for at most timeoutMs, or until Interrupt(). The events
        that arrived meanwhile are appended to events only after the library's event handling has
        returned, so nothing is read from inside the library's callback. */
    virtual void HandleEvents (int timeoutMs, std::vector<UsbHotplugEvent>& events) = 0;

    /** Any thread: makes the current (or the next) HandleEvents return soon. */
    virtual void Interrupt() = 0;

    /** Opens a present device with these ids (the first one in the listing that opens) and reads
        its manufacturer and product strings. False when none could be opened. Never called from
        inside HandleEvents. */
    virtual bool ReadStrings (UsbDeviceIds ids, UsbDeviceStrings& strings)
    {
        (void) ids;
        (void) strings;
        return false;
    }
};
