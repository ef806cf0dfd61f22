/*
 * Simulates a device whose sysex header puts a 7F byte between the manufacturer and product bytes.
 * It stores set values in a working map, answers requests, and saves that map to numbered memories
 * or loads it back from them, recording every memory command. In GetMemory and SetMemory, memory 0
 * stands for the working map. Every access to the maps and the record holds the same mutex, so
 * tests can read or preset them alongside message handling.
 */
#include "sim/SimOrvalenV2Behaviour.h"

namespace tnv::sim
{
SimOrvalenV2Behaviour::SimOrvalenV2Behaviour (const juce::var& definition, juce::uint8 deviceByte)
    : SimOrvalenBehaviour (definition), replyDeviceByte (deviceByte)
{
}

SimOrvalenBehaviour::ValueMap SimOrvalenV2Behaviour::GetMemory (int memory) const
{
    const std::lock_guard<std::mutex> sl (lock);
    if (memory == 0)
        return values;
    const auto it = memories.find (memory);
    // An unknown memory reads as an empty map.
    return it == memories.end() ? ValueMap() : it->second;
}

void SimOrvalenV2Behaviour::SetMemory (int memory, const ValueMap& memoryValues)
{
    const std::lock_guard<std::mutex> sl (lock);
    if (memory == 0)
        values = memoryValues;
    else
        memories[memory] = memoryValues;
}

std::vector<std::pair<int, int>> SimOrvalenV2Behaviour::GetMemoryCommands() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return memoryCommands;
}

juce::MidiMessage SimOrvalenV2Behaviour::reply (int paramId, const std::vector<juce::uint8>& body) const
{
    std::vector<juce::uint8> bytes { 0xf0 };
    bytes.insert (bytes.end(), manufacturer.begin(), manufacturer.end());
    bytes.push_back (replyDeviceByte);
    bytes.insert (bytes.end(), product.begin(), product.end());
    bytes.push_back (0x02);
    bytes.push_back (0x00);
    bytes.push_back ((juce::uint8) paramId);
    bytes.insert (bytes.end(), body.begin(), body.end());
    bytes.push_back (0xf7);
    return juce::MidiMessage (bytes.data(), (int) bytes.size());
}

bool SimOrvalenV2Behaviour::HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int portPair)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    const int m = (int) manufacturer.size();
    // This is the index of the command byte, which follows F0, the manufacturer bytes, 7F and the
    // product bytes. With one manufacturer byte and two product bytes it is 5, and the shortest
    // accepted message is 7 bytes, command and F7 included.
    const int header = 2 + m + (int) product.size();

    if (! message.isSysEx() || data[size - 1] != 0xf7
        || ! HasBytesAt (data, size, 1, manufacturer) || size <= 1 + m || data[1 + m] != 0x7f
        || ! HasBytesAt (data, size, 2 + m, product)
        || size < header + 2)
        return false;

    const int command = data[header];
    const int rest = size - header - 2; // bytes between the command and F7

    if (command == 0x02 && rest == 4 && data[header + 1] == 0x00)
    {
        const std::lock_guard<std::mutex> sl (lock);
        // The map key takes the byte at header+3 first and the byte at header+2 second.
        values[{ data[header + 3], data[header + 2] }] = data[header + 4];
        ++setCount;
        return true;
    }

    if (command == 0x01 && rest == 3 && data[header + 1] == 0x00)
    {
        const int paramId = data[header + 2];
        const int id = data[header + 3];
        std::vector<juce::uint8> body;
        // A request the behaviour cannot answer is still consumed, with no reply.
        if (! BuildReplyBody (paramId, id, true, body))
            return true;
        device.SendToHost (reply (paramId, body), portPair);
        return true;
    }

    if ((command == 0x06 || command == 0x05) && rest == 1)
    {
        const int memory = data[header + 1];
        const std::lock_guard<std::mutex> sl (lock);
        memoryCommands.emplace_back (command, memory);
        // Command 06 copies the working values into memory n, and 05 loads them back. Memory 0 is
        // only recorded, and loading an unknown memory leaves the working values as they are.
        if (memory != 0)
        {
            if (command == 0x06)
                memories[memory] = values;
            else if (const auto it = memories.find (memory); it != memories.end())
                values = it->second;
        }
        return true;
    }

    return true; // our header, but nothing this device does: ignored
}
} // namespace tnv::sim
