/*
 * Connects the watcher to the manager's listeners. The watcher reports arrivals and removals of
 * declared pairs through DeviceArrived and DeviceLeft. These, and the arrivals of devices already
 * present when a pair is declared, reach the listeners through notify under the recursive listener
 * lock. Port lookups go to the port directory one at a time and are paired by MatchPorts.
 */
#include "linux/LinuxDeviceManager.h"

#include "linux/AlsaMidiPortDirectory.h"
#include "libusb/LibusbBackend.h"

#include "CLog.h"

#include <algorithm>

LinuxDeviceManager::LinuxDeviceManager()
    : LinuxDeviceManager (std::make_unique<LibusbBackend>(), std::make_unique<AlsaMidiPortDirectory>())
{
}

LinuxDeviceManager::LinuxDeviceManager (std::unique_ptr<IUsbBackend> backend, std::unique_ptr<IMidiPortDirectory> ports)
    : portDirectory (std::move (ports)),
      watcher (std::move (backend), *this)
{
    // The watcher is started in the body, after all members are built, so a sink callback finds
    // the listener mutex and the port directory ready.
    if (watcher.Start())
        TNV_LOG ("midi", LogNotice, "USB watcher started: ", static_cast<int> (watcher.CountPresentDevices()), " USB devices present",
                 watcher.HasHotplugEvents() ? "." : "; no hot-plug events, the device list is compared every second.");
    else
        TNV_LOG ("midi", LogNotice, "USB is not available: no USB MIDI device will be detected.");
}

LinuxDeviceManager::~LinuxDeviceManager()
{
    // Stopping first means no event-thread callback runs while the listener list is cleared.
    watcher.Stop();
    std::lock_guard<std::recursive_mutex> lock (listenersMutex);
    listeners.clear();
}

void LinuxDeviceManager::AddDeviceSupport (unsigned short vid, unsigned short pid)
{
    // Devices already plugged in raise no hot-plug arrival and are already in the watcher's first
    // listing. Their arrivals are therefore reported here, once per present device, on the calling
    // thread.
    const int present = watcher.Declare (vid, pid);
    for (int i = 0; i < present; ++i)
        notify (true, vid, pid);
}

void LinuxDeviceManager::RemoveDeviceSupport (unsigned short vid, unsigned short pid)
{
    watcher.Undeclare (vid, pid);
}

std::vector<UsbMidiDeviceManager::midiInstancePorts>
LinuxDeviceManager::MatchPorts (const std::vector<IMidiPortDirectory::Port>& inputs,
                                const std::vector<IMidiPortDirectory::Port>& outputs,
                                unsigned short vid, unsigned short pid)
{
    const auto matches = [vid, pid] (const IMidiPortDirectory::Port& p)
    {
        return p.isUsb && p.vendorId == vid && p.productId == pid;
    };

    std::vector<midiInstancePorts> pairs;
    for (size_t i = 0; i < inputs.size(); ++i)
        if (matches (inputs[i]))
            pairs.push_back ({ static_cast<int> (i), -1, inputs[i].identifier, {} });

    for (size_t j = 0; j < outputs.size(); ++j)
    {
        if (! matches (outputs[j]))
            continue;
        AssignOutput (pairs, static_cast<int> (j), outputs[j].identifier);
    }
    return pairs;
}

std::vector<UsbMidiDeviceManager::midiInstancePorts> LinuxDeviceManager::GetDevicePortsIndex (unsigned short vid, unsigned short pid)
{
    // Without a directory there are no pairs.
    if (portDirectory == nullptr)
        return {};
    std::lock_guard<std::mutex> lock (portsMutex);
    return MatchPorts (portDirectory->ListInputs(), portDirectory->ListOutputs(), vid, pid);
}

void LinuxDeviceManager::AddListener (Listener* listener)
{
    AddListenerLocked (listener, listenersMutex);
}

void LinuxDeviceManager::RemoveListener (Listener* listener)
{
    RemoveListenerLocked (listener, listenersMutex);
}

void LinuxDeviceManager::DeviceArrived (unsigned short vid, unsigned short pid)
{
    notify (true, vid, pid);
}

void LinuxDeviceManager::DeviceLeft (unsigned short vid, unsigned short pid)
{
    notify (false, vid, pid);
}

void LinuxDeviceManager::notify (bool arrived, unsigned short vid, unsigned short pid)
{
    CallListenersLocked (arrived, vid, pid, listenersMutex);
}

std::unique_ptr<UsbMidiDeviceManager> CreatePlatformUsbMidiDeviceManager()
{
    // Set before the manager is built; the directory's constructor repeats the call, which is
    // idempotent.
    AlsaMidiPortDirectory::SilenceAlsaErrors();
    return std::make_unique<LinuxDeviceManager>();
}
