#pragma once

#include "UsbMidiDeviceManager.h"
#include "linux/IMidiPortDirectory.h"
#include "libusb/IUsbBackend.h"
#include "libusb/UsbHotplugWatcher.h"

#include <memory>
#include <mutex>
#include <thread>

/** The Linux USB MIDI device manager: arrivals and removals of declared pairs come from a
    hot-plug watcher on its own event thread; a device's MIDI ports are the framework's ports
    whose sound card carries the device's USB ids.

    Listeners are called under the listener lock, in registration order; the lock is recursive,
    so a listener may call back into the manager from its callback (the watcher's own lock is
    never held while listeners run).
*/
class LinuxDeviceManager : public UsbMidiDeviceManager,
                           private UsbHotplugWatcher::Sink
{
public:
    /** The real manager: libusb and the ALSA port directory. */
    LinuxDeviceManager();

    /** A manager on the given USB library and port directory (tests). */
    LinuxDeviceManager (std::unique_ptr<IUsbBackend> backend, std::unique_ptr<IMidiPortDirectory> ports);

    /** Stops the event thread and ends the USB library use. */
    ~LinuxDeviceManager() override;

    void AddDeviceSupport (unsigned short vid, unsigned short pid) override;
    void RemoveDeviceSupport (unsigned short vid, unsigned short pid) override;
    std::vector<midiInstancePorts> GetDevicePortsIndex (unsigned short vid, unsigned short pid) override;
    void AddListener (Listener* listener) override;
    void RemoveListener (Listener* listener) override;

    /** False when the USB library could not be started: nothing is ever reported then. */
    bool IsWatching() const { return watcher.IsRunning(); }

    /** The thread on which arrivals and removals are reported. */
    std::thread::id GetEventThreadId() const { return watcher.GetEventThreadId(); }

    /** Pairs MIDI inputs and outputs of the given USB ids: every matching input in list order,
        then each matching output goes to the first pair still without one. */
    static std::vector<midiInstancePorts> MatchPorts (const std::vector<IMidiPortDirectory::Port>& inputs,
                                                      const std::vector<IMidiPortDirectory::Port>& outputs,
                                                      unsigned short vid, unsigned short pid);

private:
    void DeviceArrived (unsigned short vid, unsigned short pid) override;
    void DeviceLeft (unsigned short vid, unsigned short pid) override;
    void notify (bool arrived, unsigned short vid, unsigned short pid);

    std::unique_ptr<IMidiPortDirectory> portDirectory;
    std::recursive_mutex listenersMutex; ///< guards the base's listener list
    std::mutex portsMutex;               ///< one port lookup at a time
    UsbHotplugWatcher watcher;           ///< last member: its thread stops before the rest goes
};

/** Creates the Linux manager (the default process-wide instance on Linux). */
std::unique_ptr<UsbMidiDeviceManager> CreatePlatformUsbMidiDeviceManager();
