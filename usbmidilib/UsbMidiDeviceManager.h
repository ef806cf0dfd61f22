#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/** Platform-neutral face of the component that watches USB arrivals and removals of declared
    (vendor id, product id) pairs and finds the MIDI ports that belong to a USB device.

    There is one process-wide instance. On Linux the default instance is the Linux manager
    (usbmidilib/linux); tests and the simulated MIDI service install their own with SetInstance()
    or SetFactory().

    The interface's own bodies of the five operations forward to the process-wide instance; when
    the instance is this very object (an implementation that leaves one of them out) they do
    nothing, so a missing override can never recurse.
*/
class UsbMidiDeviceManager
{
public:
    /** One MIDI port pair of a USB device: indexes into juce::MidiInput::getAvailableDevices()
        and juce::MidiOutput::getAvailableDevices(), -1 for none.

        The indexes hold only for the lists as they were when the manager looked; a port
        plugged in or out afterwards shifts them. So the manager also reports the identifiers
        of the same ports from that very listing (the framework's MidiDeviceInfo::identifier),
        which stay with their ports: the MIDI communication opens ports by them. Empty where the
        manager does not know them. */
    struct midiInstancePorts
    {
        int inputIndex = -1;
        int outputIndex = -1;
        std::string inputIdentifier;
        std::string outputIdentifier;

        bool operator== (const midiInstancePorts& o) const
        {
            return inputIndex == o.inputIndex && outputIndex == o.outputIndex
                && inputIdentifier == o.inputIdentifier && outputIdentifier == o.outputIdentifier;
        }
        bool operator!= (const midiInstancePorts& o) const { return ! operator== (o); }
    };

    /** Receives arrivals and removals of declared pairs (on the manager's own thread, or on the
        thread calling AddDeviceSupport for devices already present). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void ConnectedDevice (unsigned short vid, unsigned short pid) = 0;
        virtual void RemovedDevice (unsigned short vid, unsigned short pid) = 0;
    };

    UsbMidiDeviceManager() = default;
    UsbMidiDeviceManager (const UsbMidiDeviceManager&) = delete;
    UsbMidiDeviceManager& operator= (const UsbMidiDeviceManager&) = delete;

    /** Empties the listener list without deleting the listeners. */
    virtual ~UsbMidiDeviceManager();

    /** From now on (vid, pid) is watched; devices with that pair already present are reported at
        once to every listener with ConnectedDevice, synchronously on the calling thread. */
    virtual void AddDeviceSupport (unsigned short vid, unsigned short pid);

    /** The pair is no longer watched. */
    virtual void RemoveDeviceSupport (unsigned short vid, unsigned short pid);

    /** The MIDI port pairs of the present devices with that pair: inputs first, each with the
        output associated with it (-1 where none), with the ports' identifiers; empty when there
        is none. */
    virtual std::vector<midiInstancePorts> GetDevicePortsIndex (unsigned short vid, unsigned short pid);

    /** Appends a listener (a null listener is ignored). */
    virtual void AddListener (Listener* listener);

    /** Removes every entry equal to the listener (a null listener is ignored). */
    virtual void RemoveListener (Listener* listener);

    //==============================================================================
    /** The process-wide instance, created on first use (by the installed factory, else the
        platform's manager). Not locked: first use is on the message thread. */
    static UsbMidiDeviceManager* GetInstance();

    /** Deletes the instance (which stops its thread) and clears the pointer; nothing when there
        is none. */
    static void DeleteInstance();

    /** True when an instance exists (does not create one). */
    static bool HasInstance();

    /** Replaces the process-wide instance (the previous one is deleted first); null just deletes. */
    static void SetInstance (std::unique_ptr<UsbMidiDeviceManager> instance);

    /** Installs the factory used by GetInstance() to create the instance; an empty function
        restores the platform's manager. Does not touch an existing instance. */
    using Factory = std::function<std::unique_ptr<UsbMidiDeviceManager>()>;
    static void SetFactory (Factory factory);

protected:
    /** For implementations, each with its own listener lock (recursive, so that a listener may
        call back into the manager). Appending and removing ignore a null listener. */
    void AddListenerLocked (Listener* listener, std::recursive_mutex& lock);
    void RemoveListenerLocked (Listener* listener, std::recursive_mutex& lock);

    /** Calls every listener's ConnectedDevice (arrived) or RemovedDevice in registration order,
        holding the lock throughout. The list is walked by index, so a listener may add or remove
        listeners from its callback. */
    void CallListenersLocked (bool arrived, unsigned short vid, unsigned short pid, std::recursive_mutex& lock);

    /** Gives an output (and its port identifier, when known) to the first pair that has none
        yet; ignored when every pair has one. */
    static void AssignOutput (std::vector<midiInstancePorts>& pairs, int outputIndex,
                              const std::string& outputIdentifier = {});

    /** Registered listeners, non-owning, in registration order. Implementations guard it with
        their own lock. */
    std::vector<Listener*> listeners;
};
