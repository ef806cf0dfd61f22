/*
 * Simulates a device that receives a data block as a run of sysex frames: 07 starts a transfer, 08
 * adds a part, and 09 adds the last part and completes the block. Frame counters must follow one
 * another modulo 128. Each accepted or refused data frame is acknowledged unless acknowledgements
 * are switched off. Counters, commands and totals are recorded under one mutex for tests to read
 * back.
 */
#include "sim/SimVexorBehaviour.h"

namespace tnv::sim
{
SimVexorBehaviour::SimVexorBehaviour (const juce::var& definition)
    : ids (SysexData::Ids::FromHex (definition["manufacturerId"].toString(), definition["productId"].toString()))
{
}

void SimVexorBehaviour::SetAcknowledges (bool shouldAcknowledge)
{
    const std::lock_guard<std::mutex> sl (lock);
    acknowledges = shouldAcknowledge;
}

std::vector<juce::uint8> SimVexorBehaviour::GetLastBlock() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return lastBlock;
}

int SimVexorBehaviour::GetCompletedBlocks() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return completed;
}

int SimVexorBehaviour::GetRefusedFrames() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return refused;
}

int SimVexorBehaviour::GetFrameCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) counters.size();
}

std::vector<int> SimVexorBehaviour::GetCounters() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return counters;
}

std::vector<int> SimVexorBehaviour::GetCommands() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return commands;
}

void SimVexorBehaviour::acknowledge (SimulatedDevice& device, int counter, juce::uint8 status, int portPair)
{
    const SysexData ack (ids, 0x0a, &status, 1, true, counter);
    device.SendToHost (juce::MidiMessage (ack.bytes, ack.length), portPair);
}

bool SimVexorBehaviour::HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int portPair)
{
    if (! SysexData::IsVexorSysex (message, ids))
        return false;

    const SysexData frame (message.getRawData(), message.getRawDataSize());
    // Any other frame carrying this device's ids is consumed, but it leaves no record and gets no
    // answer.
    if (frame.length < 11 || frame.bytes[5] != 0x01 || frame.bytes[frame.length - 1] != 0xf7)
        return true; // too short, too long or malformed: ignored

    const int counter = frame.GetCounter();
    const int command = frame.GetCommand();
    juce::uint8 status = kAccepted;
    bool ack = true;
    {
        const std::lock_guard<std::mutex> sl (lock);
        counters.push_back (counter);
        commands.push_back (command);

        if (command == 0x07)
        {
            inTransfer = true;
            block.clear();
            // Counters wrap, so a start frame with counter 127 expects 0 next.
            nextCounter = (counter + 1) % 128;
        }
        else if (command == 0x08 || command == 0x09)
        {
            int n = frame.GetPayloadLength();
            juce::uint8 decoded[SysexData::kMaxEncodedPayload] = {};
            // A refused frame leaves the transfer state unchanged, so the same frame may be sent
            // again with the same counter.
            const bool valid = inTransfer && counter == nextCounter
                               && frame.DecodeData (decoded, n, SysexData::kHeaderLength, frame.length - 11, (int) sizeof (decoded)) == 0;
            if (valid)
            {
                block.insert (block.end(), decoded, decoded + n);
                nextCounter = (counter + 1) % 128;
                if (command == 0x09)
                {
                    lastBlock = block;
                    ++completed;
                    inTransfer = false;
                }
            }
            else
            {
                status = kRefused;
                ++refused;
            }
        }
        else
        {
            // Other commands are recorded but never acknowledged.
            ack = false;
        }
        ack = ack && acknowledges;
    }

    // The acknowledgement is sent after the lock is released, so the device's send path never runs
    // under it.
    if (ack)
        acknowledge (device, counter, status, portPair);
    return true;
}
} // namespace tnv::sim
