#pragma once

#include "UsbMidiDeviceManager.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tnv
{
/** The catalogue of supported devices: one entry per device definition ("*.json") of the
    resource folder, with the USB ids the model is recognised by and its connection state.

    The entries are built by the constructor and never resized. The two connection fields of
    every entry are written by the USB manager's thread (and by the message thread while ids are
    declared) and read on the message thread, always under the catalogue's lock; every change is
    passed on as an asynchronous change broadcast.
*/
class DevicesInfo : public juce::ChangeBroadcaster,
                    public UsbMidiDeviceManager::Listener
{
public:
    /** One catalogue entry. */
    struct Info
    {
        juce::String name;
        int id = 0;                                  ///< position in the scan, from 1 (gaps where a file did not parse)
        std::uint16_t usbVendorId = 0;
        std::vector<std::uint16_t> usbProductIds;    ///< one per alternative, each value once
        std::vector<std::uint16_t> updaterUsbProductIds; ///< boot-loader ids, each value once
        std::uint16_t connectedProductId = 0xFFFF;   ///< guarded by the catalogue's lock
        juce::String fileName;                       ///< file name with extension
        bool connected = false;                      ///< guarded by the catalogue's lock
    };

    /** A consistent copy of the two connection fields of one entry. */
    struct ConnectionState
    {
        bool connected = false;
        std::uint16_t productId = 0xFFFF;
    };

    /** Scans tnv::kResourceDir(). */
    DevicesInfo();

    /** Scans the given folder instead (tests, benchmarks). */
    explicit DevicesInfo (const juce::File& resourceFolder);

    ~DevicesInfo() override;

    /** The process-wide catalogue, built (scanned) by the first call. Message thread only. */
    static DevicesInfo* GetInstance();
    static void DeleteInstance();
    static bool HasInstance();

    /** (name, id) of every connected entry, in catalogue order. */
    std::vector<std::pair<juce::String, int>> GetConnected() const;

    /** (name, id) of every entry that is not connected, in catalogue order. */
    std::vector<std::pair<juce::String, int>> GetDisconnected() const;

    /** The catalogue. Read the connection fields through GetConnectionState(). */
    std::vector<Info>& GetSupportedDevices() { return devices; }
    const std::vector<Info>& GetSupportedDevices() const { return devices; }

    /** The first entry whose name equals name exactly, or null. */
    Info* GetInfo (const juce::String& name);

    /** The entry the scan makes of one definition's main file text (the id-th file in name
        order, named fileName); fails, leaving entry alone, when the text does not parse or
        declares a number of memories the device model refuses (Device::CheckNumMemories). */
    static juce::Result ReadEntry (const juce::String& text, int id, const juce::String& fileName, Info& entry);

    /** Reads the connection fields of an entry of this catalogue under the lock. */
    ConnectionState GetConnectionState (const Info& info) const;

    // UsbMidiDeviceManager::Listener (USB manager's thread, or the declaring thread)
    void ConnectedDevice (unsigned short vid, unsigned short pid) override;
    void RemovedDevice (unsigned short vid, unsigned short pid) override;

private:
    void scan (const juce::File& folder);
    void setConnection (unsigned short vid, unsigned short pid, bool connected);

    std::vector<Info> devices;
    mutable std::mutex connectionLock;

    JUCE_DECLARE_NON_COPYABLE (DevicesInfo)
};
} // namespace tnv
