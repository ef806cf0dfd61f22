/*
 * Simulates the second per-value protocol, whose header puts 7F after the manufacturer bytes.
 * HandleMessage writes set values into the shared working map, answers requests through
 * BuildReplyBody and reply, and copies the whole working map to or from numbered memories while
 * logging each store or recall. One lock guards the working map, the memories and the command log,
 * so the accessors and AddState can read them from other threads. MoveControl turns an item's
 * stored settings into the MIDI messages it would send.
 */
#include "sim/SimOrvalenV2Behaviour.h"

namespace tnv::sim
{
SimOrvalenV2Behaviour::SimOrvalenV2Behaviour (const juce::var& definition, juce::uint8 deviceByte)
    : SimOrvalenBehaviour (definition), replyDeviceByte (deviceByte)
{
}

// Memory 0 reads the working map; SetMemory with 0 replaces it.
SimOrvalenBehaviour::ValueMap SimOrvalenV2Behaviour::GetMemory (int memory) const
{
    const std::lock_guard<std::mutex> sl (lock);
    if (memory == 0)
        return values;
    const auto it = memories.find (memory);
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

// Reply layout: F0, manufacturer, device byte, product, 02 00, parameter id, body, F7.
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
    const int header = 2 + m + (int) product.size();

    // The size <= 1 + m test guards the read of the 7F byte; the final check leaves room for at
    // least a command byte and F7.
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
        // The key is (item id, parameter id), while the wire order is parameter then item: 02 00
        // 05 03 40 stores 0x40 at (3, 5).
        values[{ data[header + 3], data[header + 2] }] = data[header + 4];
        ++setCount;
        return true;
    }

    if (command == 0x01 && rest == 3 && data[header + 1] == 0x00)
    {
        const int paramId = data[header + 2];
        const int id = data[header + 3];
        std::vector<juce::uint8> body;
        // Requests here always carry the item id byte, so replies carry it too; an unanswered
        // request still counts as handled.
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
        // Memory 0 is logged but changes nothing; recalling a memory that was never stored leaves
        // the working map as it is.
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

int SimOrvalenV2Behaviour::commandOf (const juce::MidiMessage& message) const
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    const int m = (int) manufacturer.size();
    const int header = 2 + m + (int) product.size();
    if (! message.isSysEx() || size < header + 2 || data[size - 1] != 0xf7 || data[1 + m] != 0x7f
        || ! HasBytesAt (data, size, 1, manufacturer) || ! HasBytesAt (data, size, 2 + m, product))
        return -1;
    return data[header];
}

bool SimOrvalenV2Behaviour::BeginsTransfer (const juce::MidiMessage& message) const
{
    return commandOf (message) == 0x02;
}

void SimOrvalenV2Behaviour::AddState (const SimulatedDevice& device, juce::DynamicObject& state) const
{
    SimOrvalenBehaviour::AddState (device, state);

    const std::lock_guard<std::mutex> sl (lock);
    auto stored = std::make_unique<juce::DynamicObject>();
    // Memory numbers become JSON property names, so memory 3 is stored under "3".
    for (const auto& [memory, map] : memories)
        stored->setProperty (juce::String (memory), ValuesAsVar (map));
    state.setProperty ("memories", juce::var (stored.release()));

    juce::Array<juce::var> commands;
    for (const auto& [command, memory] : memoryCommands)
        commands.add ((command == 0x06 ? "store " : "recall ") + juce::String (memory));
    state.setProperty ("memoryCommands", commands);
}

bool SimOrvalenV2Behaviour::MoveControl (SimulatedDevice& device, int itemId, int value, juce::String& error)
{
    int p[6] = {};
    int global5 = 0, global6 = 0;
    {
        const std::lock_guard<std::mutex> sl (lock);
        const auto valueOf = [this] (int id, int paramId) {
            const auto it = values.find ({ id, paramId });
            return it == values.end() ? -1 : it->second;
        };
        for (int n = 1; n <= 5; ++n)
            p[n] = valueOf (itemId, n);
        global5 = valueOf (5, 64);
        global6 = valueOf (6, 64);
    }

    // Without a message type (parameter 1), the item counts as unset.
    if (p[1] < 0)
    {
        error = device.GetName() + " holds no settings for item " + juce::String (itemId);
        return true;
    }

    // Settings 64 and 65 pick the value of id 5 or id 6 at parameter 64, and 126 and 127 also use
    // id 5. The channel is clamped to 0..15 and then made 1-based: setting 65 with id 6 at 9 sends
    // on channel 10, and an absent global (-1) becomes channel 1.
    const int channelSetting = p[2];
    const int c = juce::jlimit (0, 15, channelSetting == 64 ? global5
                                       : channelSetting == 65 ? global6
                                       : (channelSetting == 126 || channelSetting == 127) ? global5
                                       : channelSetting) + 1;
    const auto number = [] (int v) { return juce::jlimit (0, 127, v); };
    const int v = number (value);

    std::vector<juce::MidiMessage> messages;
    switch (p[1])
    {
        case 1: case 2: case 8:
            messages.push_back (juce::MidiMessage::controllerEvent (c, number (p[3]), v));
            break;
        case 3: case 4:
            // Type 3 selects with controllers 101 and 100, and type 4 with 99 and 98. Parameter 5
            // goes in the first and parameter 4 in the second, then controller parameter 3 carries
            // the value.
            messages.push_back (juce::MidiMessage::controllerEvent (c, p[1] == 3 ? 101 : 99, number (p[5])));
            messages.push_back (juce::MidiMessage::controllerEvent (c, p[1] == 3 ? 100 : 98, number (p[4])));
            messages.push_back (juce::MidiMessage::controllerEvent (c, number (p[3]), v));
            break;
        case 5:
            messages.push_back (juce::MidiMessage::controllerEvent (c, number (p[4]), v));
            messages.push_back (juce::MidiMessage::controllerEvent (c, number (p[5]), v));
            break;
        case 7:
        {
            // A fixed six-byte SysEx whose fifth byte is the item's parameter 3; channel and value
            // play no part.
            const juce::uint8 mmc[] = { 0xf0, 0x7f, 0x7f, 0x06, (juce::uint8) number (p[3]), 0xf7 };
            messages.emplace_back (mmc, (int) sizeof (mmc));
            break;
        }
        case 9: case 10:
            // Velocity is at least 1, so a control at 0 still sends a note on.
            messages.push_back (juce::MidiMessage::noteOn (c, number (p[3]), (juce::uint8) juce::jmax (1, v)));
            break;
        case 11:
            // Controllers 0 and 32 take parameters 5 and 4 before the program change to parameter
            // 3.
            messages.push_back (juce::MidiMessage::controllerEvent (c, 0, number (p[5])));
            messages.push_back (juce::MidiMessage::controllerEvent (c, 32, number (p[4])));
            messages.push_back (juce::MidiMessage::programChange (c, number (p[3])));
            break;
        case 12:
            // Scales 0..127 onto the wheel range: 64 gives 8192, and 127 gives 16256.
            messages.push_back (juce::MidiMessage::pitchWheel (c, v * 128));
            break;
        case 13:
            messages.push_back (juce::MidiMessage::channelPressureChange (c, v));
            break;
        default:
            // Any type not listed, such as 6, reports an error and sends nothing.
            error = device.GetName() + " item " + juce::String (itemId) + " sends nothing (message type "
                    + juce::String (p[1]) + ")";
            return true;
    }

    for (const auto& message : messages)
        device.SendToHost (message, 0);
    return true;
}
} // namespace tnv::sim
