#pragma once

#include "sim/SimOrvalenBehaviour.h"

namespace tnv::sim
{
/** A simulated "orvalen_v2" device: F0, manufacturer id, 7F, product id, then 02 00 p i v
    (set), 01 00 p i (request; a bulk request when p is a bulk parameter and i the bulk item
    id), 06 n (store the working map into memory n) or 05 n (recall memory n into the working
    map), F7. Replies carry the device byte given at construction in place of 7F. Messages
    are handled one at a time in arrival order; anything else is ignored. Memory 0 is the
    working map itself. */
class SimOrvalenV2Behaviour : public SimOrvalenBehaviour
{
public:
    explicit SimOrvalenV2Behaviour (const juce::var& definition, juce::uint8 replyDeviceByte = 0x00);

    bool HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) override;

    /** The values stored in memory n (empty when never stored). */
    ValueMap GetMemory (int memory) const;
    void SetMemory (int memory, const ValueMap& memoryValues);
    /** Store and recall commands handled so far, in order: (command 06 or 05, memory). */
    std::vector<std::pair<int, int>> GetMemoryCommands() const;

    /** Adds "memories" (the stored maps by memory number) and "memoryCommands" ("store n" and
        "recall n" in order) to the state of the base. */
    void AddState (const SimulatedDevice& device, juce::DynamicObject& state) const override;

    /** A control sends what its settings say (parameter 1 the message type, 2 the channel,
        3 to 5 its numbers; channels 64, 65, 126 and 127 stand for the global channels 5 and
        6), so the program recognises it by the same settings. */
    bool MoveControl (SimulatedDevice& device, int itemId, int value, juce::String& error) override;
    /** A set message begins a transfer. */
    bool BeginsTransfer (const juce::MidiMessage& message) const override;

protected:
    bool IsGlobalParam (int paramId) const override { return paramId > 63; }

private:
    /** The command byte of a message with this device's header; -1 for any other message. */
    int commandOf (const juce::MidiMessage& message) const;

    juce::MidiMessage reply (int paramId, const std::vector<juce::uint8>& body) const;

    juce::uint8 replyDeviceByte;
    std::map<int, ValueMap> memories;
    std::vector<std::pair<int, int>> memoryCommands;
};
} // namespace tnv::sim
