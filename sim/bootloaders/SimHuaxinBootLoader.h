#pragma once

#include "sim/bootloaders/SimBootLoader.h"

namespace tnv::sim
{
/** A simulated Huaxin boot loader, entered by the test's cue. It takes the start message's
    packet count, then checks each packet's index (counting down) and checksum, answers note 51
    velocity 54 on channel 1 when it stores the packet and note 61 when it refuses it, and
    unpacks the 7-bit image once packet 0 is stored. */
class SimHuaxinBootLoader : public SimBootLoader
{
public:
    using SimBootLoader::SimBootLoader;

    /** The bytes behind a packed image. */
    static std::vector<std::uint8_t> Unpack (const std::vector<std::uint8_t>& packed);

protected:
    void HandleInBootLoader (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) override;
    void ResetTransfer() override;

private:
    long expectedPackets = -1;
    long nextIndex = -1;
    std::vector<std::uint8_t> packed;
};
} // namespace tnv::sim
