#pragma once

#include "CProcessInstance.h"

#include "model/MidiPortBackend.h"

#include "UsbMidiDeviceManager.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tnv
{
class IProtocol;

/** Owner of the one MIDI input and the one MIDI output port through which the program talks
    to the selected device.

    Opens the current device's port pair (checking its identity and firmware) or a boot
    loader's pair for a firmware update, sends messages, and dispatches every incoming message:
    a copy of every message sent or received is posted to the message listeners, System
    Exclusive replies go at once to the protocol's reply handler, and all other messages are
    gathered into batches handed to the protocol 20 ms after the last message of a burst.

    Process-wide singleton; its constructor connects the device catalogue to the USB MIDI
    device manager and declares every USB id of every supported device. */
class MidiCommunication : public juce::MidiInputCallback,
                         private juce::Timer
{
public:
    /** A copy of one MIDI message sent (incoming false) or received (incoming true), posted to
        each message listener. */
    class MidiComMessage : public juce::Message
    {
    public:
        MidiComMessage (const juce::MidiMessage& message, bool isIncoming)
            : midiMessage (message), incoming (isIncoming) {}

        juce::MidiMessage midiMessage;
        bool incoming;
    };

    /** Delay between the last message of a burst and the hand-over of its batch. */
    static constexpr int kBatchDelayMs = 20;

    static MidiCommunication* GetInstance();
    static void DeleteInstance();
    /** True when the instance exists (does not create it). */
    static bool HasInstance();

    ~MidiCommunication() override;

    /** Opens the current device's ports: tries each port pair of the connected device with the
        identity check and the firmware check; with openUnverified, falls back to the first
        pair that opens. Message thread. */
    juce::Result OpenDevice (bool acceptUpdateOnlyIds, bool openUnverified);

    /** Opens the first boot-loader port pair that opens, with `callback` as input callback,
        and enters burn mode (no copies to the listeners). */
    juce::Result OpenDeviceForBurn (int vid, std::vector<int> pids, juce::MidiInputCallback* callback);

    /** Deletes the input port (stopping it), then the output port, and leaves burn mode. */
    void CloseDevice();

    /** True when both ports are open and the device has not left meanwhile (SetDeviceLost). */
    bool DeviceIsOpened() const;

    /** The device left while a transfer uses its ports, which must stay until the transfer has
        ended: from now on nothing is sent and DeviceIsOpened() is false, so the transfer ends
        as interrupted. The next CloseDevice() or open lets the ports go and clears this. */
    void SetDeviceLost();

    /** Posts a copy to the listeners (except in burn mode), sends the message at once and then
        pauses 2 ms on the calling thread. Nothing unless both ports are open. Returns whether
        the message went out. */
    bool SendMidiMessage (const juce::MidiMessage& message);
    /** Sends exactly these bytes as one message; nothing for a size of 0 or less. Returns
        whether the message went out. */
    bool SendMidiMessage (const unsigned char* data, int size);
    /** Sends hexadecimal text, two characters per byte; nothing for an empty text or a text of
        odd length (logged). Returns whether the message went out. */
    bool SendMidiMessage (const juce::String& hexText);

    /** Posts one MidiComMessage with that direction to every listener. */
    void sendMessageNotification (const juce::MidiMessage& message, bool incoming);

    /** Appends a listener (no duplicate check, no removal). Message thread, ports closed. */
    void AddMessageListener (juce::MessageListener* listener);

    /** True while the ports are open for a firmware update. */
    bool IsInBurnMode() const { return burnMode.load(); }

    /** Incoming dispatch, on the MIDI input thread. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** True for a MIDI Machine Control message: F0 7F xx 06 ..., more than 5 bytes. */
    static bool IsMachineControl (const juce::MidiMessage& message);

    /** Where the protocol object is found: the device model's unless another source is set
        (tests and benchmarks drive the dispatch with a protocol of their own). An empty function
        restores the device model's. Set it while no port is open. */
    using ProtocolSource = std::function<IProtocol*()>;
    static void SetProtocolSource (ProtocolSource source);

private:
    friend class CProcessInstance<MidiCommunication>;

    MidiCommunication();

    /** Batch hand-over, on the message thread. */
    void timerCallback() override;

    /** The port pairs of a USB device as the manager reports them, each with the identifiers
        of its ports: those the manager gave, else those at its indexes in the lists as they
        are right now. The pairs are opened by these identifiers only. */
    static std::vector<UsbMidiDeviceManager::midiInstancePorts> portPairsOf (unsigned short vid, unsigned short pid);
    /** Opens one pair by its identifiers; each new port replaces the one held before. A port
        that is gone since the report opens nothing (never another port at its old index). */
    void openPair (const UsbMidiDeviceManager::midiInstancePorts& pair, juce::MidiInputCallback* callback);
    /** "input name,output name" of the pair just tried (identifiers for ports not open). */
    juce::String describePair (const UsbMidiDeviceManager::midiInstancePorts& pair) const;
    void closePorts();
    /** The device model's protocol object, or null. */
    static IProtocol* currentProtocol();

    std::unique_ptr<MidiOutputPort> midiOutput;
    std::unique_ptr<MidiInputPort> midiInput;
    std::vector<juce::MidiMessage> pendingMessages;
    juce::ReadWriteLock pendingLock;
    /** When the last message joined the batch (hi-res milliseconds), under pendingLock. The
        framework's timer does not always push its callback back when it is restarted, so the
        callback checks the delay itself. */
    double lastPendingMs = 0.0;
    std::vector<juce::MessageListener*> messageListeners;
    std::atomic<bool> burnMode { false };
    /** Set by SetDeviceLost() until the ports close or others open; read by sending threads. */
    std::atomic<bool> deviceLost { false };
    /** Copies are posted from the MIDI input thread and from the sending threads; posting to
        one listener from two threads at once is not safe in the framework, so posts are
        serialised. */
    std::mutex notificationLock;

    JUCE_DECLARE_NON_COPYABLE (MidiCommunication)
};

} // namespace tnv
