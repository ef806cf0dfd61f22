/*
 * Runs a simulated USB MIDI device on a worker thread of its own, and provides the default,
 * do-nothing behaviour hooks. Host messages, replies to the host and deferred actions all go into
 * one queue guarded by a single mutex. The worker takes the earliest due event, with ties broken
 * by arrival order, and handles it with the lock released: it runs an action, hands the message to
 * a host sink, or offers it to the behaviours in order, falling back to the identity responder.
 * The condition variable wakes the worker when something is queued, and wakes test waiters after
 * each event. The factories build the identity from a JSON definition: hex text becomes bytes, the
 * family member pattern is resolved, and firmware bytes are chosen to meet the minimum.
 */
#include "sim/SimulatedDevice.h"
#include "model/JsonReader.h"
#include "model/TextFile.h"

#include <algorithm>
#include <chrono>

namespace tnv::sim
{
namespace
{
    // Every character that is not a hex digit is stripped, then pairs are read, and an odd
    // trailing digit is dropped. For example, "F0 7e-0" keeps "F07e0" and gives F0 7E. Empty or
    // digit-free text gives no bytes.
    std::vector<std::uint8_t> hexToBytes (const juce::String& hexText)
    {
        std::vector<std::uint8_t> bytes;
        const auto text = hexText.retainCharacters ("0123456789abcdefABCDEF");
        for (int i = 0; i + 1 < text.length(); i += 2)
            bytes.push_back ((std::uint8_t) (text.substring (i, i + 2).getHexValue32() & 0xff));
        return bytes;
    }

    // Extra bytes are ignored. For example, "00 02 05" gives {00, 02}, while "7" gives no byte and
    // so returns `fallback`.
    std::array<std::uint8_t, 2> twoBytes (const juce::String& hexText, std::array<std::uint8_t, 2> fallback)
    {
        const auto bytes = hexToBytes (hexText);
        if (bytes.size() < 2)
            return fallback;
        return { { bytes[0], bytes[1] } };
    }

    /** Revision bytes that give at least `minimum` when written with `format`: the minimum's
        runs of digits go, in order, to the bytes named by the format's placeholders. */
    std::array<std::uint8_t, 4> firmwareMeeting (const juce::String& format, const juce::String& minimum)
    {
        std::array<std::uint8_t, 4> bytes { { 1, 0, 0, 0 } };
        if (minimum.isEmpty())
            return bytes;

        // Each '$', optionally followed by 'n', takes the next character as a byte index; a
        // non-digit counts as index 0, and a final lone '$' adds nothing. For example, "$n0.$1"
        // gives [0, 1].
        std::vector<int> placeholders;
        for (int i = 0; i < format.length(); ++i)
        {
            if (format[i] != '$')
                continue;
            if (i + 1 < format.length() && format[i + 1] == 'n')
                ++i;
            if (i + 1 < format.length())
            {
                const auto c = format[++i];
                placeholders.push_back (juce::CharacterFunctions::isDigit (c) ? (int) (c - '0') : 0);
            }
        }

        // Each digit run is capped at 127 at every step, so it fits a 7-bit MIDI data byte. For
        // example, "1.2.300" gives [1, 2, 127].
        std::vector<int> runs;
        for (int i = 0; i < minimum.length();)
        {
            if (! juce::CharacterFunctions::isDigit (minimum[i]))
            {
                ++i;
                continue;
            }
            int value = 0;
            while (i < minimum.length() && juce::CharacterFunctions::isDigit (minimum[i]))
                value = juce::jmin (127, value * 10 + (int) (minimum[i++] - '0'));
            runs.push_back (value);
        }

        if (placeholders.empty() || runs.empty())
            return bytes;

        // Bytes are zeroed so that any byte no placeholder names is 0, not the default 1. Pairing
        // stops at the shorter list, and indices outside 0 to 3 are skipped. For example, format
        // "$0.$1" with minimum "2.5" gives {2, 5, 0, 0}.
        bytes = { { 0, 0, 0, 0 } };
        for (size_t k = 0; k < placeholders.size() && k < runs.size(); ++k)
            if (juce::isPositiveAndBelow (placeholders[k], 4))
                bytes[(size_t) placeholders[k]] = (std::uint8_t) runs[k];
        return bytes;
    }
} // namespace

//==============================================================================
void SimulatedBehaviour::AddState (const SimulatedDevice&, juce::DynamicObject&) const {}

// False tells SimulatedDevice::MoveControl to try the next behaviour.
bool SimulatedBehaviour::MoveControl (SimulatedDevice&, int, int, juce::String&)
{
    return false;
}

bool SimulatedBehaviour::BeginsTransfer (const juce::MidiMessage&) const
{
    return false;
}

void SimulatedBehaviour::PoweredUp (SimulatedDevice&) {}

//==============================================================================
SimulatedDevice::SimulatedDevice (juce::String deviceName, std::uint16_t usbVendorId, std::uint16_t usbProductId,
                                  SimulatedIdentity deviceIdentity, int pairs)
    : name (std::move (deviceName)),
      vendorId (usbVendorId),
      normalProductId (usbProductId),
      productId (usbProductId),
      numPortPairs (juce::jmax (1, pairs)),
      identity (std::move (deviceIdentity)),
      silentPairs ((size_t) numPortPairs, false),
      sinks ((size_t) numPortPairs)
{
    // The thread starts only after every member is initialised, since run() immediately locks and
    // reads the queue.
    thread = std::thread ([this] { run(); });
}

// This must run on a thread other than the device thread, because join waits for it. An event
// already being handled finishes before join returns.
SimulatedDevice::~SimulatedDevice()
{
    {
        // The quit flag and the cleared queue are set under the lock, so run() leaves its loop
        // when woken without starting any queued event, and queueLater drops anything sent later.
        const std::lock_guard<std::mutex> sl (lock);
        quit = true;
        queue.clear();
    }
    wake.notify_all();
    thread.join();
}

// `variantIndex` is clamped into the alternatives range. With no alternatives the variant is void:
// the family member resolves from an empty pattern to 00 00, and the USB product id becomes 0.
std::unique_ptr<SimulatedDevice> SimulatedDevice::FromDefinition (const juce::var& def, int variantIndex)
{
    if (! def.isObject())
        return nullptr;

    const auto* alternatives = def["alternatives"].getArray();
    juce::var variant;
    if (alternatives != nullptr && ! alternatives->isEmpty())
        variant = (*alternatives)[juce::jlimit (0, alternatives->size() - 1, variantIndex)];

    SimulatedIdentity id;
    // An empty result keeps the default three-byte id; any other result is used at whatever length
    // it has.
    const auto manufacturer = hexToBytes (def["manufacturerId"].toString());
    if (! manufacturer.empty())
        id.manufacturerId = manufacturer;
    id.familyId = twoBytes (def["familyId"].toString(), id.familyId);
    id.familyMember = twoBytes (ResolveFamilyMemberPattern (variant["familyMemberId"].toString()), id.familyMember);
    id.firmware = firmwareMeeting (def["firmwareFormat"].toString(), def["minFirmware"].toString());

    auto device = std::make_unique<SimulatedDevice> (def["name"].toString(),
                                                     (std::uint16_t) ((int) def["usbVendorId"] & 0xffff),
                                                     (std::uint16_t) ((int) variant["usbProductId"] & 0xffff),
                                                     id);
    // The definition is kept for item lookups and for the "protocol" property of GetState.
    device->definition = def;
    return device;
}

std::unique_ptr<SimulatedDevice> SimulatedDevice::FromDefinitionFile (const juce::File& file, int variantIndex)
{
    juce::var parsed;
    juce::String text;
    // A failed read and a failed parse both give null.
    if (TextFile::Read (file, TextFile::kDefinitionLimit, text) != TextFile::Outcome::read
        || ! JsonReader::Parse (text, parsed).wasOk())
        return nullptr;
    return FromDefinition (parsed, variantIndex);
}

// For example, "0[13]?*" gives "0", then "1" (the first of the set), then "0", and "*" adds
// nothing; the result "010" is padded to "0100". An unclosed '[' appends "0" and ends the scan.
// The result is cut to four characters and lowercased.
juce::String SimulatedDevice::ResolveFamilyMemberPattern (const juce::String& pattern)
{
    juce::String code;
    for (int i = 0; i < pattern.length(); ++i)
    {
        const auto c = pattern[i];
        if (c == '*')
            continue;
        if (c == '?')
        {
            code << "0";
            continue;
        }
        if (c == '[')
        {
            const int close = pattern.indexOfChar (i + 1, ']');
            const auto set = close < 0 ? juce::String() : pattern.substring (i + 1, close);
            code << (set.isEmpty() ? juce::String ("0") : set.substring (0, 1));
            i = close < 0 ? pattern.length() : close;
            continue;
        }
        code << juce::String::charToString (c);
    }
    return code.paddedRight ('0', 4).substring (0, 4).toLowerCase();
}

//==============================================================================
std::uint16_t SimulatedDevice::GetProductId() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return productId;
}

SimulatedIdentity SimulatedDevice::GetIdentity() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return identity;
}

void SimulatedDevice::SetIdentity (const SimulatedIdentity& newIdentity)
{
    const std::lock_guard<std::mutex> sl (lock);
    identity = newIdentity;
}

void SimulatedDevice::SetFirmware (std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    const std::lock_guard<std::mutex> sl (lock);
    identity.firmware = { { b0, b1, b2, b3 } };
}

void SimulatedDevice::SetFamilyMember (std::uint8_t hi, std::uint8_t lo)
{
    const std::lock_guard<std::mutex> sl (lock);
    identity.familyMember = { { hi, lo } };
}

juce::MidiMessage SimulatedDevice::BuildIdentityReply() const
{
    // The identity is copied under the lock once, so a concurrent SetIdentity cannot mix fields
    // from two identities in one reply.
    const auto id = GetIdentity();
    // This follows the universal non-realtime identity reply layout: F0 7E, device id, 06 02, then
    // manufacturer, family, member, firmware and F7.
    std::vector<std::uint8_t> bytes { 0xf0, 0x7e, id.deviceId, 0x06, 0x02 };
    bytes.insert (bytes.end(), id.manufacturerId.begin(), id.manufacturerId.end());
    bytes.insert (bytes.end(), id.familyId.begin(), id.familyId.end());
    bytes.insert (bytes.end(), id.familyMember.begin(), id.familyMember.end());
    bytes.insert (bytes.end(), id.firmware.begin(), id.firmware.end());
    bytes.push_back (0xf7);
    return juce::MidiMessage (bytes.data(), (int) bytes.size());
}

// The three passes run in priority order, so a control id wins over an item with that name. A
// matching control without items does not stop the search. A decimal text only counts when some
// item has that id; otherwise the result is -1.
int SimulatedDevice::FindItemId (const juce::String& controlOrItem) const
{
    const auto wanted = controlOrItem.trim();
    const auto* controls = definition["controls"].getArray();
    if (wanted.isEmpty() || controls == nullptr)
        return -1;

    for (const auto& control : *controls)
        if (control["id"].toString() == wanted)
            if (const auto* items = control["items"].getArray(); items != nullptr && ! items->isEmpty())
                return (int) (*items)[0]["id"];

    for (const auto& control : *controls)
        if (const auto* items = control["items"].getArray())
            for (const auto& item : *items)
                if (item["name"].toString().equalsIgnoreCase (wanted))
                    return (int) item["id"];

    if (wanted.containsOnly ("0123456789"))
        for (const auto& control : *controls)
            if (const auto* items = control["items"].getArray())
                for (const auto& item : *items)
                    if ((int) item["id"] == wanted.getIntValue())
                        return (int) item["id"];
    return -1;
}

juce::String SimulatedDevice::GetItemType (int itemId) const
{
    if (const auto* controls = definition["controls"].getArray())
        for (const auto& control : *controls)
            if (const auto* items = control["items"].getArray())
                for (const auto& item : *items)
                    if ((int) item["id"] == itemId)
                        return item["type"].toString();
    return {};
}

//==============================================================================
void SimulatedDevice::SetReplyDelayMs (int milliseconds)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Negative delays are clamped to 0.
    replyDelayMs = juce::jmax (0, milliseconds);
}

void SimulatedDevice::SetSilent (bool isSilent)
{
    const std::lock_guard<std::mutex> sl (lock);
    silent = isSilent;
}

void SimulatedDevice::SetPortPairSilent (int portPair, bool isSilent)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Port pairs out of range are ignored.
    if (juce::isPositiveAndBelow (portPair, numPortPairs))
        silentPairs[(size_t) portPair] = isSilent;
}

void SimulatedDevice::SetIgnoredIdentityRequests (int count)
{
    const std::lock_guard<std::mutex> sl (lock);
    ignoredIdentityRequests = juce::jmax (0, count);
}

void SimulatedDevice::SetAnswersIdentity (bool answers)
{
    const std::lock_guard<std::mutex> sl (lock);
    answersIdentity = answers;
}

void SimulatedDevice::SetPortsOpenable (bool openable)
{
    const std::lock_guard<std::mutex> sl (lock);
    portsOpenable = openable;
}

bool SimulatedDevice::ArePortsOpenable() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return portsOpenable;
}

void SimulatedDevice::AddBehaviour (std::shared_ptr<SimulatedBehaviour> behaviour)
{
    if (behaviour == nullptr)
        return;
    const std::lock_guard<std::mutex> sl (lock);
    behaviours.push_back (std::move (behaviour));
}

void SimulatedDevice::InsertBehaviour (std::shared_ptr<SimulatedBehaviour> behaviour)
{
    if (behaviour == nullptr)
        return;
    const std::lock_guard<std::mutex> sl (lock);
    behaviours.insert (behaviours.begin(), std::move (behaviour));
}

void SimulatedDevice::ClearBehaviours()
{
    const std::lock_guard<std::mutex> sl (lock);
    behaviours.clear();
}

// A copy is returned so that callers can iterate without the lock. The shared pointers keep each
// behaviour alive even if ClearBehaviours runs meanwhile.
std::vector<std::shared_ptr<SimulatedBehaviour>> SimulatedDevice::GetBehaviours() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return behaviours;
}

juce::var SimulatedDevice::GetState() const
{
    auto state = std::make_unique<juce::DynamicObject>();
    state->setProperty ("name", name);
    state->setProperty ("usbVendorId", (int) vendorId);
    // The product id is read before the lock is taken, because GetProductId locks the same
    // non-recursive mutex. Behaviours likewise add their state after the lock is released.
    state->setProperty ("usbProductId", (int) GetProductId());
    state->setProperty ("protocol", definition["protocol"]);
    {
        const std::lock_guard<std::mutex> sl (lock);
        state->setProperty ("pluggedIn", pluggedIn);
        state->setProperty ("messagesReceived", (int) received.size());
        state->setProperty ("identityRequests", identityRequests);
        state->setProperty ("messagesSent", delivered);
    }
    for (const auto& behaviour : GetBehaviours())
        behaviour->AddState (*this, *state);
    return juce::var (state.release());
}

juce::String SimulatedDevice::MoveControl (const juce::String& controlOrItem, int value)
{
    // An unknown control is reported before the plugged-in check. The first behaviour that returns
    // true decides, and its `error` (empty on success) is the result.
    const int itemId = FindItemId (controlOrItem);
    if (itemId < 0)
        return name + " has no control \"" + controlOrItem + "\"";
    if (! IsPluggedIn())
        return name + " is not plugged in";

    for (const auto& behaviour : GetBehaviours())
    {
        juce::String error;
        if (behaviour->MoveControl (*this, itemId, value, error))
            return error;
    }
    return name + " does not simulate its controls";
}

void SimulatedDevice::SetOnTransferStart (std::function<void()> action)
{
    const std::lock_guard<std::mutex> sl (lock);
    onTransferStart = std::move (action);
}

void SimulatedDevice::SendToHost (const juce::MidiMessage& message, int portPair, int delayMs)
{
    Event event;
    event.toHost = true;
    event.portPair = portPair;
    event.message = message;
    queueLater (std::move (event), delayMs);
}

void SimulatedDevice::SendToHost (const juce::String& hexText, int portPair, int delayMs)
{
    // Text without a whole byte sends nothing.
    const auto bytes = hexToBytes (hexText);
    if (! bytes.empty())
        SendToHost (juce::MidiMessage (bytes.data(), (int) bytes.size()), portPair, delayMs);
}

void SimulatedDevice::RunLater (std::function<void()> action, int delayMs)
{
    if (action == nullptr)
        return;
    Event event;
    event.action = std::move (action);
    queueLater (std::move (event), delayMs);
}

void SimulatedDevice::queueLater (Event event, int delayMs)
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        if (quit)
            return;
        // A negative delay uses the reply delay as it is at queue time. For example, with a reply
        // delay of 20 ms, SendToHost(msg) at 100 ms and RunLater(a, 20) at 100 ms are both due at
        // 120 ms, and `order` puts the message first.
        event.due = nowMs() + (delayMs < 0 ? replyDelayMs : delayMs);
        event.order = nextOrder++;
        // A port pair of -1 is resolved here, at queue time, to the pair that last received a
        // message.
        if (event.toHost && event.portPair < 0)
            event.portPair = lastPortPair;
        queue.push_back (std::move (event));
    }
    wake.notify_all();
}

//==============================================================================
std::vector<juce::MidiMessage> SimulatedDevice::GetReceived() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return received;
}

int SimulatedDevice::GetIdentityRequestCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return identityRequests;
}

int SimulatedDevice::GetDeliveredCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return delivered;
}

void SimulatedDevice::ClearReceived()
{
    const std::lock_guard<std::mutex> sl (lock);
    received.clear();
    // Resetting this count also restarts the SetIgnoredIdentityRequests countdown.
    identityRequests = 0;
    delivered = 0;
}

bool SimulatedDevice::WaitForReceived (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> sl (lock);
    // handleFromHost notifies after each message is recorded, so the predicate is checked again.
    return wake.wait_for (sl, std::chrono::milliseconds (timeoutMs), [&] { return received.size() >= count; });
}

bool SimulatedDevice::WaitUntilIdle (int timeoutMs) const
{
    std::unique_lock<std::mutex> sl (lock);
    // `busy` covers the event being handled outside the lock. Replies that a handler queues are
    // pushed while `busy` is still 1, so idle cannot be seen between a message and its reply.
    // Delayed events keep the device busy until they are delivered.
    return wake.wait_for (sl, std::chrono::milliseconds (timeoutMs), [&] { return queue.empty() && busy == 0; });
}

//==============================================================================
void SimulatedDevice::ReceiveFromHost (const juce::MidiMessage& message, int portPair)
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        // Messages are dropped while unplugged or shutting down. Being due now, a message is
        // handled after events that are already due; `order` decides among equal times.
        if (quit || ! pluggedIn)
            return;
        Event event;
        event.due = nowMs();
        event.order = nextOrder++;
        event.toHost = false;
        event.portPair = portPair;
        event.message = message;
        queue.push_back (std::move (event));
    }
    wake.notify_all();
}

void SimulatedDevice::SetHostSink (int portPair, std::shared_ptr<HostSink> sink)
{
    const std::lock_guard<std::mutex> sl (lock);
    if (juce::isPositiveAndBelow (portPair, numPortPairs))
        sinks[(size_t) portPair] = std::move (sink);
}

void SimulatedDevice::RemoveHostSink (int portPair, const std::shared_ptr<HostSink>& sink)
{
    const std::lock_guard<std::mutex> sl (lock);
    if (juce::isPositiveAndBelow (portPair, numPortPairs) && sinks[(size_t) portPair] == sink)
        sinks[(size_t) portPair].reset();
}

void SimulatedDevice::SetProductId (std::uint16_t newProductId)
{
    const std::lock_guard<std::mutex> sl (lock);
    productId = newProductId;
}

void SimulatedDevice::SetPluggedIn (bool isPluggedIn)
{
    const std::lock_guard<std::mutex> sl (lock);
    pluggedIn = isPluggedIn;
}

bool SimulatedDevice::IsPluggedIn() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return pluggedIn;
}

void SimulatedDevice::Disconnect()
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        pluggedIn = false;
        // Pending replies and RunLater actions are dropped. With the sinks reset, later replies
        // are dropped at delivery until SetHostSink connects a pair again. An event already being
        // handled still finishes.
        queue.clear();
        for (auto& sink : sinks)
            sink.reset();
    }
    wake.notify_all();
}

//==============================================================================
double SimulatedDevice::nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

bool SimulatedDevice::isIdentityRequest (const juce::MidiMessage& message)
{
    const auto* d = message.getRawData();
    // Exactly six bytes are required. Byte 2, the device id, is not checked, so any id matches.
    return message.getRawDataSize() == 6 && d[0] == 0xf0 && d[1] == 0x7e && d[3] == 0x06 && d[4] == 0x01 && d[5] == 0xf7;
}

// The loop holds the lock except while it handles an event.
void SimulatedDevice::run()
{
    std::unique_lock<std::mutex> sl (lock);

    while (! quit)
    {
        if (queue.empty())
        {
            wake.wait (sl);
            continue;
        }

        // This is a linear scan for the earliest due time, using arrival order among equal times.
        auto next = std::min_element (queue.begin(), queue.end(), [] (const Event& a, const Event& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });

        const double wait = next->due - nowMs();
        if (wait > 0.0)
        {
            // The extra microsecond keeps truncation from waking the worker just before the due
            // time. A new, possibly earlier event also wakes it, and the loop then picks again.
            wake.wait_for (sl, std::chrono::microseconds ((juce::int64) (wait * 1000.0) + 1));
            continue;
        }

        // The event is taken out before unlocking, and `busy` is raised, so WaitUntilIdle cannot
        // report idle while it runs.
        Event event = std::move (*next);
        queue.erase (next);
        ++busy;
        sl.unlock();

        if (event.action != nullptr)
            event.action();
        else if (event.toHost)
            deliverToHost (event);
        else
            handleFromHost (event.message, event.portPair);

        sl.lock();
        --busy;
        // This wakes WaitUntilIdle and WaitForReceived waiters.
        wake.notify_all();
    }
}

void SimulatedDevice::handleFromHost (const juce::MidiMessage& message, int portPair)
{
    const bool identityRequest = isIdentityRequest (message);
    std::vector<std::shared_ptr<SimulatedBehaviour>> current;
    bool answerIdentity = false;
    bool armed = false;
    {
        const std::lock_guard<std::mutex> sl (lock);
        // The message, port pair and identity count are recorded, and the behaviours and the armed
        // hook are copied, all under the lock. Behaviours then run unlocked, since they call
        // SendToHost, which locks.
        received.push_back (message);
        lastPortPair = portPair;
        if (identityRequest)
            ++identityRequests;
        // This uses the count just incremented. With SetIgnoredIdentityRequests(2), the first two
        // requests go unanswered and the third (3 > 2) is answered.
        answerIdentity = identityRequest && answersIdentity && identityRequests > ignoredIdentityRequests;
        current = behaviours;
        armed = onTransferStart != nullptr;
    }
    wake.notify_all();

    bool handled = false;
    for (auto& behaviour : current)
        if (behaviour->HandleMessage (*this, message, portPair))
        {
            handled = true;
            break;
        }

    // The built-in responder answers only when no behaviour handled the message.
    if (! handled && answerIdentity)
        SendToHost (BuildIdentityReply(), portPair);

    // Every behaviour is asked, not only the one that handled the message.
    if (armed && std::any_of (current.begin(), current.end(), [&] (const auto& b) { return b->BeginsTransfer (message); }))
    {
        std::function<void()> action;
        {
            const std::lock_guard<std::mutex> sl (lock);
            // The swap empties the slot, which makes the action one-shot. It runs without the lock
            // because it may call Disconnect, which locks.
            std::swap (action, onTransferStart);
        }
        if (action != nullptr)
            action();
    }
}

void SimulatedDevice::deliverToHost (const Event& event)
{
    std::shared_ptr<HostSink> sink;
    {
        const std::lock_guard<std::mutex> sl (lock);
        // Silence is checked at delivery time, so messages queued before SetSilent are also
        // dropped.
        if (silent || ! juce::isPositiveAndBelow (event.portPair, numPortPairs) || silentPairs[(size_t) event.portPair])
            return;
        sink = sinks[(size_t) event.portPair];
        if (sink == nullptr)
            return;
        ++delivered;
    }
    // The sink was copied under the lock and is called outside it. The copy keeps the sink alive
    // if RemoveHostSink resets the slot meanwhile. `delivered` counts only messages that reached a
    // sink.
    sink->Deliver (event.message);
}

} // namespace tnv::sim
