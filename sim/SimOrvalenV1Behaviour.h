#pragma once

#include "sim/SimOrvalenBehaviour.h"

namespace tnv::sim
{
/** A simulated "orvalen_v1" device: F0, manufacturer id, product id, parameter id, command
    (01 request, 03 set), the item id when it is above 0, the value, F7. It keeps the working
    value map, answers requests with 02 replies and bulk requests with all (id, value) pairs of
    the parameter, and ignores everything else (other ids, malformed lengths, other commands).
    Parameter 1 is the items' controller number; every other parameter id is global. */
class SimOrvalenV1Behaviour : public SimOrvalenBehaviour
{
public:
    explicit SimOrvalenV1Behaviour (const juce::var& definition);

    bool HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) override;

    /** A control sends a controller message: its number is the item's parameter 1, its
        channel the global MIDI channel (global parameter 0, parameter 2). */
    bool MoveControl (SimulatedDevice& device, int itemId, int value, juce::String& error) override;
    /** A set message begins a transfer. */
    bool BeginsTransfer (const juce::MidiMessage& message) const override;

protected:
    bool IsGlobalParam (int paramId) const override { return paramId != 1; }

private:
    /** The command byte of a message with this device's header; -1 for any other message. */
    int commandOf (const juce::MidiMessage& message) const;

    juce::MidiMessage reply (int paramId, const std::vector<juce::uint8>& body) const;
};
} // namespace tnv::sim
