/*
 * Simulates the first per-value protocol. HandleMessage checks for this definition's manufacturer
 * and product bytes, writes set values into the shared working map, and answers requests through
 * BuildReplyBody and reply. commandOf repeats the header check so BeginsTransfer can spot set
 * messages without handling them. MoveControl reads the stored controller number and global
 * channel back from the same map to build a controller message.
 */
#include "sim/SimOrvalenV1Behaviour.h"

namespace tnv::sim
{
SimOrvalenV1Behaviour::SimOrvalenV1Behaviour (const juce::var& definition)
    : SimOrvalenBehaviour (definition)
{
}

// Reply layout: F0, manufacturer bytes, product bytes, the parameter id, 02, the body from
// BuildReplyBody, F7.
juce::MidiMessage SimOrvalenV1Behaviour::reply (int paramId, const std::vector<juce::uint8>& body) const
{
    std::vector<juce::uint8> bytes { 0xf0 };
    bytes.insert (bytes.end(), manufacturer.begin(), manufacturer.end());
    bytes.insert (bytes.end(), product.begin(), product.end());
    bytes.push_back ((juce::uint8) paramId);
    bytes.push_back (0x02);
    bytes.insert (bytes.end(), body.begin(), body.end());
    bytes.push_back (0xf7);
    return juce::MidiMessage (bytes.data(), (int) bytes.size());
}

bool SimOrvalenV1Behaviour::HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int portPair)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    const int header = 1 + (int) manufacturer.size() + (int) product.size();

    // False only for frames without this header, or too short to hold a parameter id, a command
    // and F7; every other frame is reported as handled.
    if (! message.isSysEx() || data[size - 1] != 0xf7
        || ! HasBytesAt (data, size, 1, manufacturer)
        || ! HasBytesAt (data, size, 1 + (int) manufacturer.size(), product)
        || size < header + 3)
        return false;

    const int paramId = data[header];
    const int command = data[header + 1];
    const int rest = size - header - 3; // bytes between the command and F7

    // One byte after the command is the value of global id 0; two bytes are the item id and then
    // the value. With a one-byte manufacturer and product, F0 m p 05 03 07 40 F7 has size 8 and
    // rest 2, and stores 0x40 at (7, 5).
    if (command == 0x03 && (rest == 1 || rest == 2))
    {
        const int id = rest == 2 ? data[header + 2] : 0;
        const int value = data[size - 2];
        const std::lock_guard<std::mutex> sl (lock);
        values[{ id, paramId }] = value;
        ++setCount;
        return true;
    }

    if (command == 0x01 && (rest == 0 || rest == 1))
    {
        const int id = rest == 1 ? data[header + 2] : 0;
        std::vector<juce::uint8> body;
        // An id of 0 is replied to without an id byte, matching the request form; an unanswered
        // request still counts as handled.
        if (! BuildReplyBody (paramId, id, id > 0, body))
            return true;
        device.SendToHost (reply (paramId, body), portPair);
        return true;
    }

    return true; // our header, but nothing this device does: ignored
}

int SimOrvalenV1Behaviour::commandOf (const juce::MidiMessage& message) const
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    const int header = 1 + (int) manufacturer.size() + (int) product.size();
    if (! message.isSysEx() || size < header + 3 || data[size - 1] != 0xf7
        || ! HasBytesAt (data, size, 1, manufacturer) || ! HasBytesAt (data, size, 1 + (int) manufacturer.size(), product))
        return -1;
    return data[header + 1];
}

bool SimOrvalenV1Behaviour::BeginsTransfer (const juce::MidiMessage& message) const
{
    return commandOf (message) == 0x03;
}

bool SimOrvalenV1Behaviour::MoveControl (SimulatedDevice& device, int itemId, int value, juce::String& error)
{
    // A missing value reads -1 and fails the range check. A missing global channel clamps to 0 and
    // goes out as MIDI channel 1. The error is reported through `error`, while the return value
    // stays true.
    const int controller = GetValue (itemId, 1);
    if (! juce::isPositiveAndBelow (controller, 128))
    {
        error = device.GetName() + " holds no controller number for item " + juce::String (itemId);
        return true;
    }
    const int channel = juce::jlimit (0, 15, GetValue (0, 2));
    device.SendToHost (juce::MidiMessage::controllerEvent (channel + 1, controller, juce::jlimit (0, 127, value)), 0);
    return true;
}
} // namespace tnv::sim
