#pragma once

#include "sim/SimulatedDevice.h"

#include "UsbMidiDeviceManager.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tnv::sim
{
class SimulatedUsbMidiDeviceManager;

/** The simulated MIDI service: stands in for the operating system's MIDI service and USB
    events on machines without MIDI hardware.

    It holds the plugged-in simulated devices. Their port pairs form the MIDI port lists (in
    plug order; a device with several pairs lists them one after the other), which the simulated
    port backend opens; the simulated USB MIDI device manager reports their arrivals and removals
    on a thread of its own and maps (vendor id, product id) to their port indexes and
    identifiers. Every plugging in gives the device's ports new identifiers, as a real device
    that enumerates again gets new ones.

    Install() puts the simulated manager and port backend in place of the real ones; it must run
    before the MIDI communication is created. */
class SimulatedMidiService : public std::enable_shared_from_this<SimulatedMidiService>
{
public:
    /** One port of the lists: which device and which of its pairs, and the port's identifier
        (the same for the input and the output of a pair). */
    struct PortRef
    {
        std::shared_ptr<SimulatedDevice> device;
        int portPair = -1;
        juce::String identifier;
    };

    SimulatedMidiService();
    ~SimulatedMidiService();

    /** Creates a service and installs its USB MIDI device manager (replacing any instance, and
        as factory for later ones) and its MIDI port backend. */
    static std::shared_ptr<SimulatedMidiService> Install();
    /** Restores the platform's USB MIDI device manager factory and the framework's MIDI port
        backend, and deletes the USB manager instance. Close the MIDI ports first. When the
        environment variable TANDREL_SIM_STATE names a file, the service's last state is
        written there first (see StateAsJson), so a test can read it after the program ended. */
    static void Uninstall();
    /** The installed service, or null. */
    static std::shared_ptr<SimulatedMidiService> Current();

    /** Plugs a device in: its ports join the lists and its arrival is reported to the USB
        listeners from the USB thread. Returns the device. */
    std::shared_ptr<SimulatedDevice> PlugIn (std::unique_ptr<SimulatedDevice> device);
    /** Unplugs a device: its ports leave the lists (open ones go dead) and its removal is
        reported from the USB thread. */
    void Unplug (const std::shared_ptr<SimulatedDevice>& device);
    /** Moves a plugged-in device to another USB product id (entering or leaving a boot
        loader): a removal under the old id, then an arrival under the new one. */
    void Replug (const std::shared_ptr<SimulatedDevice>& device, std::uint16_t newProductId);

    /** Plugs a device in again that was unplugged (see Unplug); nothing when it is plugged in.
        The device powers up afresh, as a real one does: it runs normally under its normal
        product id (a boot loader it was in is left, see SimulatedBehaviour::PoweredUp). */
    void PlugInAgain (const std::shared_ptr<SimulatedDevice>& device);
    /** Plugs an unplugged device in under another product id without a fresh start (a boot
        loader started by holding the device's buttons while plugging it in); nothing when it
        is plugged in. */
    void PlugInUnder (const std::shared_ptr<SimulatedDevice>& device, std::uint16_t productId);

    /** The plugged-in devices, in plug order. */
    std::vector<std::shared_ptr<SimulatedDevice>> GetDevices() const;
    /** Every device plugged in since the service was created, plugged in now or not, in the
        order of their first plugging in. */
    std::vector<std::shared_ptr<SimulatedDevice>> GetKnownDevices() const;
    /** The known device with that name (ignoring case); null when there is none. */
    std::shared_ptr<SimulatedDevice> FindDevice (const juce::String& name) const;

    //==============================================================================
    /** The state of every known device (SimulatedDevice::GetState) as JSON text:
        { "devices": [ { "name", "usbVendorId", "usbProductId", "pluggedIn", counters,
        "values", "memories", "bootLoaderRunning", ... }, ... ] }. */
    juce::String StateAsJson() const;
    /** Writes StateAsJson() to a file, replacing it in one step (a reader never sees half a
        file). False when it could not be written. */
    bool WriteStateFile (const juce::File& file) const;

    /** Runs one command on the simulated hardware and answers "ok" or what went wrong. Device
        names are the simulated devices' names; a name of several words may be quoted or
        written as it is.
        - "unplug <device>", "plug <device>": pulls the device's cable or plugs it in again
          (it powers up running normally, see PlugInAgain);
        - "move <device> <control> <value>": the control (a control id of the definition, an
          item name or an item id) moves to the value, and the device sends what its hardware
          sends for that;
        - "unplug-on-store <device>": the device unplugs itself right after the first message
          of the next transfer of the whole configuration (a store to memory, a send of the
          template), so a transfer can be interrupted at a known point;
        - "load <device> <template>": the device's working memory takes the values of one of
          its templates (a factory template, else a user template, by name), as if the
          device had been set up that way before the program started. */
    juce::String RunCommand (const juce::String& command);

    /** Gives the device's working memory the values it has as it leaves the factory: the
        definition's default value of every item and global field, overwritten by the values
        of its factory "Default" template where there is one. Nothing for a device that keeps
        no values. */
    static void SetFactoryValues (SimulatedDevice& device);

    /** The input port list (outputs are listed in the same order). */
    std::vector<PortRef> GetPorts() const;
    juce::StringArray GetPortNames() const;
    juce::StringArray GetPortIdentifiers() const;
    /** The name a port is listed under: the device's name, with the pair's number when the
        device has several pairs. */
    static juce::String PortName (const PortRef& port);
    /** The port pairs (indexes and identifiers) of every present device with these ids,
        devices in plug order. */
    std::vector<UsbMidiDeviceManager::midiInstancePorts> GetPortsIndex (std::uint16_t vid, std::uint16_t pid) const;

    /** Waits until the USB thread has reported every event queued so far. For tests. */
    bool WaitForUsbEvents (int timeoutMs);

    /** The USB manager instance installed by Install() (null when deleted since). */
    SimulatedUsbMidiDeviceManager* GetUsbManager() const;

private:
    friend class SimulatedUsbMidiDeviceManager;
    void attachManager (SimulatedUsbMidiDeviceManager* manager);
    void detachManager (SimulatedUsbMidiDeviceManager* manager);

    /** A plugged-in device and the number of its plugging in (part of its port identifiers). */
    struct Plugged
    {
        std::shared_ptr<SimulatedDevice> device;
        int plugNumber = 0;
    };

    std::vector<Plugged>::iterator find (const std::shared_ptr<SimulatedDevice>& device);

    void plug (const std::shared_ptr<SimulatedDevice>& device);
    static juce::String loadTemplate (SimulatedDevice& device, const juce::String& templateName);

    mutable std::mutex lock;
    std::vector<Plugged> devices;
    std::vector<std::shared_ptr<SimulatedDevice>> known;
    int plugCount = 0;
    SimulatedUsbMidiDeviceManager* usbManager = nullptr;
};

/** Plugs in the simulated devices named by the environment variable TANDREL_SIMULATED_DEVICES
    (catalogue names, comma-separated; "*" for every definition of the resource folder; a
    variant's own name, its "altName", plugs in that variant instead of the first) after
    installing the simulated MIDI service. Each device answers the identity request and speaks
    its definition's protocol. Nothing when the variable is unset or empty. Call at
    start, before the device catalogue and the MIDI communication are created. Returns true when
    the simulated service was installed. */
bool InstallFromEnvironment();

/** The same with the list given directly. */
bool InstallSimulatedDevices (const juce::String& commaSeparatedNames, const juce::File& resourceFolder);

} // namespace tnv::sim
