#pragma once

#include "sim/SimulatedDevice.h"
#include "model/protocol/SysexData.h"

#include <map>
#include <mutex>
#include <vector>

namespace tnv::sim
{
/** A simulated Vexor device receiving a template block.

    Frames carry the definition's manufacturer and product ids. The start frame (07) opens a
    transfer; every chunk (08) and the last chunk (09) must carry the counter following the
    previous frame's and decode with a correct checksum. Each frame is acknowledged with a 0A
    frame carrying its counter and the status 0 (accepted) or 1 (refused); the last chunk
    completes the block. */
class SimVexorBehaviour : public SimulatedBehaviour
{
public:
    static constexpr juce::uint8 kAccepted = 0;
    static constexpr juce::uint8 kRefused = 1;

    explicit SimVexorBehaviour (const juce::var& definition);

    bool HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) override;

    /** Whether frames are acknowledged at all (true at construction). */
    void SetAcknowledges (bool acknowledges);

    /** The last completed block (empty before the first one). */
    std::vector<juce::uint8> GetLastBlock() const;
    int GetCompletedBlocks() const;
    /** Frames refused so far (counter out of sequence, bad checksum, chunk without start). */
    int GetRefusedFrames() const;
    /** Frames of this device received so far. */
    int GetFrameCount() const;
    /** Counters of the frames received, in order. */
    std::vector<int> GetCounters() const;
    /** Commands of the frames received, in order. */
    std::vector<int> GetCommands() const;

    /** Adds "blocksReceived", "refusedFrames", "framesReceived" and, once a block is
        complete, "templateName" and "values": the item settings the last block carries,
        under the editor's value keys ("id_param"). */
    void AddState (const SimulatedDevice& device, juce::DynamicObject& state) const override;
    /** A start frame (07) begins a transfer. */
    bool BeginsTransfer (const juce::MidiMessage& message) const override;

    /** The item settings of a template block by value key, as far as the record layout of
        each item's type holds them (types from the device's definition). */
    static std::map<juce::String, int> DecodeBlock (const std::vector<juce::uint8>& block, const SimulatedDevice& device);

private:
    void acknowledge (SimulatedDevice& device, int counter, juce::uint8 status, int portPair);

    SysexData::Ids ids;
    mutable std::mutex lock;
    bool acknowledges = true;
    bool inTransfer = false;
    int nextCounter = 0;
    std::vector<juce::uint8> block;
    std::vector<juce::uint8> lastBlock;
    int completed = 0;
    int refused = 0;
    std::vector<int> counters;
    std::vector<int> commands;
};
} // namespace tnv::sim
