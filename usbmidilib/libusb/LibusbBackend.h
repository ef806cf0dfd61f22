#pragma once

#include "libusb/IUsbBackend.h"

#include <memory>

/** IUsbBackend on libusb 1.0, with a context of its own. The hot-plug callback only records the
    device (taking a reference); its ids are read after libusb_handle_events_timeout_completed
    has returned. */
class LibusbBackend : public IUsbBackend
{
public:
    LibusbBackend();
    ~LibusbBackend() override;

    bool Init() override;
    void Exit() override;
    std::vector<UsbDeviceIds> ListDevices() override;
    bool RegisterHotplug() override;
    void DeregisterHotplug() override;
    void HandleEvents (int timeoutMs, std::vector<UsbHotplugEvent>& events) override;
    void Interrupt() override;
    bool ReadStrings (UsbDeviceIds ids, UsbDeviceStrings& strings) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
