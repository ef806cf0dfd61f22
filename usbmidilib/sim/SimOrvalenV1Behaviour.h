#pragma once

#include "sim/SimOrvalenBehaviour.h"

namespace tnv::sim
{
/** A simulated "orvalen_v1" device: F0, manufacturer id, product id, parameter id, command
    (01 request, 03 set), the item id when it is above 0, the value, F7. It keeps the working
    value map, answers requests with 02 replies and bulk requests with all (id, value) pairs of
    the parameter, and ignores everything else (other ids, malformed lengths, other commands). */
class SimOrvalenV1Behaviour : public SimOrvalenBehaviour
{
public:
    explicit SimOrvalenV1Behaviour (const juce::var& definition);

    bool HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) override;

private:
    juce::MidiMessage reply (int paramId, const std::vector<juce::uint8>& body) const;
};
} // namespace tnv::sim
