#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tnv::sim
{
class SimulatedDevice;

/** One piece of behaviour of a simulated device (a protocol, a boot loader, ...).

    Every message the host sends to the device is offered, on the device's own thread, to the
    device's behaviours in the order they were added; the first one that returns true has
    handled it. A message no behaviour handled is then answered by the built-in identity
    responder when it is an identity request. Behaviours answer with SimulatedDevice::SendToHost
    and may keep state of their own (they are called on the device thread only, one message at
    a time). A behaviour must not own its device (use the reference it is handed): the device
    is deleted on another thread than its own. */
class SimulatedBehaviour
{
public:
    virtual ~SimulatedBehaviour() = default;

    /** A message from the host arrived on port pair `portPair` of `device`. */
    virtual bool HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) = 0;

    /** Adds what the behaviour holds (values, memories, counters) to the device's state, as
        properties of `state`. Any thread. */
    virtual void AddState (const SimulatedDevice& device, juce::DynamicObject& state) const;

    /** Sends to the host what the hardware sends when the control holding `itemId` is moved to
        `value`, as the behaviour's current settings of that item say. Returns false when the
        behaviour does not simulate its controls; otherwise true, with `error` empty when the
        messages went out and the reason when they could not. Any thread. */
    virtual bool MoveControl (SimulatedDevice& device, int itemId, int value, juce::String& error);

    /** True when `message` is the first one of a transfer of the whole configuration (a store
        or a send of the template). Device thread. */
    virtual bool BeginsTransfer (const juce::MidiMessage& message) const;

    /** The device's cable was plugged in again after it had been pulled: the device starts
        afresh, as after a power cycle (a boot loader that was running is left). Called before
        the arrival is reported. Any thread. */
    virtual void PoweredUp (SimulatedDevice& device);
};

/** What the simulated device answers to the identity request. */
struct SimulatedIdentity
{
    std::vector<std::uint8_t> manufacturerId { 0x00, 0x20, 0x00 }; ///< one or three bytes
    std::array<std::uint8_t, 2> familyId { { 0x00, 0x01 } };
    std::array<std::uint8_t, 2> familyMember { { 0x00, 0x01 } };
    std::array<std::uint8_t, 4> firmware { { 1, 0, 0, 0 } };       ///< revision bytes 0 to 3
    std::uint8_t deviceId = 0x00;                                   ///< byte 2 of the reply
};

/** Receiving end on the host side of one port pair: set by the simulated MIDI service while
    the pair's input port is open. */
class HostSink
{
public:
    virtual ~HostSink() = default;
    /** Delivers a message to the host; called on the device thread. */
    virtual void Deliver (const juce::MidiMessage& message) = 0;
};

/** A simulated USB MIDI device with one or more MIDI port pairs.

    It runs a thread of its own: messages from the host are queued and handled there, and
    messages to the host are delivered from there (after the reply delay), so replies reach the
    host's input callback on a thread other than the sender's, as real MIDI input does.

    Built from a device definition, it answers the identity request with the definition's
    manufacturer and family ids, a family member code fitting one of its variants and a firmware
    revision. Switches for tests: reply delay, silence (per device or per port pair), answering
    the identity request only after N requests, and (through the service) unplugging. */
class SimulatedDevice
{
public:
    SimulatedDevice (juce::String name, std::uint16_t usbVendorId, std::uint16_t usbProductId,
                     SimulatedIdentity identity, int numPortPairs = 1);
    ~SimulatedDevice();

    SimulatedDevice (const SimulatedDevice&) = delete;
    SimulatedDevice& operator= (const SimulatedDevice&) = delete;

    /** Builds a device from a parsed definition (the main .json file): name, USB vendor id, the
        variant's USB product id, manufacturer and family ids, the variant's family member code
        (wildcards resolved to a fitting code) and a firmware revision that meets "minFirmware"
        (1.0.0.0 when there is none). Null when the definition is not an object. */
    static std::unique_ptr<SimulatedDevice> FromDefinition (const juce::var& definition, int variantIndex = 0);
    /** The same from a definition file; null when it does not parse. */
    static std::unique_ptr<SimulatedDevice> FromDefinitionFile (const juce::File& file, int variantIndex = 0);

    /** A family member code (four hex digits) that fits the pattern: "?" becomes 0, a set its
        first character, "*" nothing; padded with 0 to four digits. */
    static juce::String ResolveFamilyMemberPattern (const juce::String& pattern);

    //==============================================================================
    const juce::String& GetName() const { return name; }
    std::uint16_t GetVendorId() const { return vendorId; }
    std::uint16_t GetProductId() const;
    /** The USB product id the device was built with: the one it has when it runs normally. */
    std::uint16_t GetNormalProductId() const { return normalProductId; }
    int GetNumPortPairs() const { return numPortPairs; }
    /** The definition the device was built from (void when built directly). */
    const juce::var& GetDefinition() const { return definition; }

    SimulatedIdentity GetIdentity() const;
    void SetIdentity (const SimulatedIdentity& identity);
    void SetFirmware (std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
    void SetFamilyMember (std::uint8_t hi, std::uint8_t lo);
    /** The identity reply as it is sent. */
    juce::MidiMessage BuildIdentityReply() const;

    /** The id of the item named by `controlOrItem`: a control id of the definition (its first
        item), else an item name (ignoring case), else an item id written in decimal. -1 when
        nothing fits. */
    int FindItemId (const juce::String& controlOrItem) const;
    /** The type id of the definition's item with that id; empty when there is none. */
    juce::String GetItemType (int itemId) const;

    //==============================================================================
    /** Delay applied to every message sent to the host with the default delay, in ms. */
    void SetReplyDelayMs (int milliseconds);
    /** A silent device receives everything and answers nothing (behaviours included). */
    void SetSilent (bool silent);
    /** A silent port pair answers nothing on that pair. */
    void SetPortPairSilent (int portPair, bool silent);
    /** The identity request is ignored until this many have been received (0: answer all). */
    void SetIgnoredIdentityRequests (int count);
    /** Whether the built-in identity responder answers at all. */
    void SetAnswersIdentity (bool answers);
    /** Whether the device's ports can be opened (false: as if in use by another program). */
    void SetPortsOpenable (bool openable);
    bool ArePortsOpenable() const;

    //==============================================================================
    /** Extension point: adds a behaviour, offered every message after those added before. */
    void AddBehaviour (std::shared_ptr<SimulatedBehaviour> behaviour);
    /** Adds a behaviour offered every message before those added before. */
    void InsertBehaviour (std::shared_ptr<SimulatedBehaviour> behaviour);
    /** Removes every behaviour. */
    void ClearBehaviours();
    /** The behaviours, in the order they are offered messages. */
    std::vector<std::shared_ptr<SimulatedBehaviour>> GetBehaviours() const;

    /** The state of the device as a JSON object: name, USB ids, plugged-in flag, message
        counters, and what each behaviour holds (see SimulatedBehaviour::AddState). */
    juce::var GetState() const;

    /** Moves a control on the simulated hardware (see SimulatedBehaviour::MoveControl): an
        empty text when the device sent its messages, else why it did not. */
    juce::String MoveControl (const juce::String& controlOrItem, int value);

    /** Arms a one-shot action run on the device thread right after it handled the first
        message of the next whole-configuration transfer (as its behaviours tell); an empty
        function disarms it. Used to unplug a device in the middle of a store. */
    void SetOnTransferStart (std::function<void()> action);

    /** Sends a message to the host on a port pair (-1: the pair that last received a message,
        0 when none did) after `delayMs` (-1: the reply delay). Any thread. Dropped when the
        pair's input is not open and started at delivery time, when the device is silent or the
        pair is silent. */
    void SendToHost (const juce::MidiMessage& message, int portPair = -1, int delayMs = -1);
    /** The same with hexadecimal text (two digits per byte). */
    void SendToHost (const juce::String& hexText, int portPair = -1, int delayMs = -1);

    /** Runs an action on the device thread after `delayMs` (-1: the reply delay), after every
        message queued for the host before it with the same or an earlier time. Dropped when
        the device is unplugged first. Any thread. */
    void RunLater (std::function<void()> action, int delayMs = -1);

    //==============================================================================
    /** Every message received from the host so far, in arrival order. */
    std::vector<juce::MidiMessage> GetReceived() const;
    /** Number of identity requests received so far. */
    int GetIdentityRequestCount() const;
    /** Number of messages delivered to the host so far. */
    int GetDeliveredCount() const;
    /** Forgets the received messages and resets the counters. */
    void ClearReceived();
    /** Waits until at least `count` messages were received from the host (true) or the time is
        up (false). For tests. */
    bool WaitForReceived (size_t count, int timeoutMs) const;
    /** Waits until nothing is queued for delivery or handling (true), or the time is up. */
    bool WaitUntilIdle (int timeoutMs) const;

    //==============================================================================
    // Used by the simulated MIDI service.

    /** A message from the host on a port pair; queued for the device thread. */
    void ReceiveFromHost (const juce::MidiMessage& message, int portPair);
    /** Connects the host side of a port pair (replacing the one before). */
    void SetHostSink (int portPair, std::shared_ptr<HostSink> sink);
    /** Disconnects the host side of a port pair when it is still `sink`. */
    void RemoveHostSink (int portPair, const std::shared_ptr<HostSink>& sink);
    /** Set while the device is plugged in; messages from the host are ignored otherwise. */
    void SetPluggedIn (bool pluggedIn);
    bool IsPluggedIn() const;
    /** Sets the USB product id (a boot loader appears under another id). */
    void SetProductId (std::uint16_t productId);
    /** Drops everything queued and disconnects every port pair (unplugging). */
    void Disconnect();

private:
    struct Event
    {
        double due = 0.0;        ///< juce::Time::getMillisecondCounterHiRes() time, in ms
        juce::uint64 order = 0;  ///< arrival order among equal due times
        bool toHost = false;
        int portPair = 0;
        juce::MidiMessage message;
        std::function<void()> action; ///< set for RunLater
    };

    void run();
    /** Queues a message to the host or an action, due after `delayMs` (-1: the reply delay). */
    void queueLater (Event event, int delayMs);
    void handleFromHost (const juce::MidiMessage& message, int portPair);
    void deliverToHost (const Event& event);
    static bool isIdentityRequest (const juce::MidiMessage& message);
    static double nowMs();

    const juce::String name;
    const std::uint16_t vendorId;
    const std::uint16_t normalProductId;
    std::uint16_t productId;
    const int numPortPairs;
    juce::var definition;

    mutable std::mutex lock;
    mutable std::condition_variable wake;
    SimulatedIdentity identity;
    int replyDelayMs = 0;
    bool silent = false;
    std::vector<bool> silentPairs;
    int ignoredIdentityRequests = 0;
    bool answersIdentity = true;
    bool portsOpenable = true;
    bool pluggedIn = false;
    int lastPortPair = 0;
    std::vector<std::shared_ptr<SimulatedBehaviour>> behaviours;
    std::function<void()> onTransferStart;
    std::vector<std::shared_ptr<HostSink>> sinks;
    std::vector<juce::MidiMessage> received;
    int identityRequests = 0;
    int delivered = 0;
    int busy = 0;
    std::deque<Event> queue;
    juce::uint64 nextOrder = 0;
    bool quit = false;
    std::thread thread;
};

} // namespace tnv::sim
