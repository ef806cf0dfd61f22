#pragma once

#include "UsbMidiDeviceManager.h"
#include "libusb/IUsbBackend.h"
#include "libusb/UsbHotplugWatcher.h"
#include "osx/IMacMidiSystem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

/** The macOS USB MIDI device manager: arrivals and removals of declared pairs come from the
    libusb hot-plug watcher on its event thread; the USB manufacturer and product strings of every
    declared device seen are cached, and a device's MIDI ports are the CoreMIDI sources and
    destinations whose owning device carries the same manufacturer and model. A device without
    USB strings is looked for under the default names that the system's USB MIDI driver gives
    such devices, in the user's language.

    The strings of an arriving device are read on the event thread after the USB library's event
    handling has returned, then the listeners are told, in the order of the events. Listeners are
    called under the listener lock, in registration order; the lock is recursive, so a listener
    may call back into the manager. The device lock and the listener lock are never held together.
*/
class MacDeviceManager : public UsbMidiDeviceManager,
                         private UsbHotplugWatcher::Sink
{
public:
    /** The USB manufacturer and product strings of one device pair (empty where absent). */
    struct deviceIdf
    {
        std::string manufacturer;
        std::string product;
    };

    /** Where the system's USB MIDI driver keeps its localized default names. */
    static constexpr const char* kDriverBundlePath = "/System/Library/Extensions/AppleMIDIUSBDriver.plugin";

    /** Starts watching on the given USB library; ports are looked up through midiSystem. */
    MacDeviceManager (std::unique_ptr<IUsbBackend> backend, std::unique_ptr<IMacMidiSystem> midiSystem);

    /** Stops the event thread and ends the USB library use. */
    ~MacDeviceManager() override;

    void AddDeviceSupport (unsigned short vid, unsigned short pid) override;
    void RemoveDeviceSupport (unsigned short vid, unsigned short pid) override;
    std::vector<midiInstancePorts> GetDevicePortsIndex (unsigned short vid, unsigned short pid) override;
    void AddListener (Listener* listener) override;
    void RemoveListener (Listener* listener) override;

    /** False when the USB library could not be started: nothing is ever reported then. */
    bool IsWatching() const { return watcher.IsRunning(); }

    /** The thread on which arrivals and removals are reported. */
    std::thread::id GetEventThreadId() const { return watcher.GetEventThreadId(); }

    /** The cached strings of a pair; false when the pair was never seen with readable strings. */
    bool GetSeenDevice (unsigned short vid, unsigned short pid, deviceIdf& strings) const;

private:
    static std::uint32_t key (unsigned short vid, unsigned short pid) { return (std::uint32_t (vid) << 16) | pid; }

    /** Reads and caches the pair's USB strings unless they are cached already; a device that
        does not open leaves nothing cached, so a later arrival tries again. */
    void AddToSeenDevicesfIfNeeded (unsigned short vid, unsigned short pid);

    /** Fills the empty one(s) of manufacturer and product with the driver's default names. */
    void FillDefaultNames (std::string& manufacturer, std::string& product);

    /** The manufacturer and model of an endpoint's owning device; false when the endpoint has no
        entity or no device. */
    bool GetEndpointDevice (IMacMidiSystem::MidiRef endpoint, std::string& manufacturer, std::string& model);
    std::string ReadProperty (IMacMidiSystem::MidiRef device, IMacMidiSystem::MidiProperty property);

    void DeviceArrived (unsigned short vid, unsigned short pid) override;
    void DeviceLeft (unsigned short vid, unsigned short pid) override;
    void notify (bool arrived, unsigned short vid, unsigned short pid);

    std::unique_ptr<IMacMidiSystem> midi;
    mutable std::mutex devicesMutex;              ///< guards seenDevices and the MIDI lookup
    std::recursive_mutex listenersMutex;          ///< guards the base's listener list
    std::map<std::uint32_t, deviceIdf> seenDevices;
    UsbHotplugWatcher watcher;                    ///< holds the declared pairs; last member: its thread stops before the rest goes
};
