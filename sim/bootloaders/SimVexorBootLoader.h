#pragma once

#include "sim/bootloaders/SimBootLoader.h"
#include "model/protocol/SysexData.h"

namespace tnv::sim
{
/** A simulated Vexor boot loader. The running device enters it on the enter-update frame
    (command 0). The start frame (1) opens a transfer; chunks (3) must carry the counter after
    the previous frame's and decode with a correct checksum; the end frame (2) completes it.
    Every frame is acknowledged with a frame of command 4 carrying its counter and the encoded
    status 0, or FE for a chunk it cannot use. */
class SimVexorBootLoader : public SimBootLoader
{
public:
    SimVexorBootLoader (std::weak_ptr<SimulatedMidiService> service, std::uint16_t bootProductId, const juce::var& definition);

    /** Counters of the frames received in the boot loader, in order. */
    std::vector<int> GetCounters() const;
    std::vector<int> GetCommands() const;

    /** The enter-update frame, sent to the running device, starts the boot loader. */
    bool EntersOnMessage() const override { return true; }

protected:
    bool HandleWhileRunning (SimulatedDevice& device, const juce::MidiMessage& message) override;
    void HandleInBootLoader (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) override;
    void ResetTransfer() override;

private:
    void acknowledge (SimulatedDevice& device, int counter, int status, Fault fault, int portPair);

    const SysexData::Ids ids;
    bool started = false;
    int nextCounter = 0;
    std::vector<int> counters, commands;
};
} // namespace tnv::sim
