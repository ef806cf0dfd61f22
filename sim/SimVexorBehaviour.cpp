/*
 * Simulates a device that receives a block as numbered SysEx frames: a start frame, then data
 * frames whose decoded payload is appended, the last one completing the block. HandleMessage logs
 * each well-formed frame, accepts data frames only with consecutive counters inside a transfer,
 * and acknowledges them when acknowledgements are on. AddState reports the counters and, through
 * DecodeBlock, the item settings of the last completed block. One lock guards all transfer state.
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
    // The acknowledgement is a frame with command 0A, the single status byte as payload, and the
    // counter of the frame it answers.
    const SysexData ack (ids, 0x0a, &status, 1, true, counter);
    device.SendToHost (juce::MidiMessage (ack.bytes, ack.length), portPair);
}

bool SimVexorBehaviour::HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int portPair)
{
    if (! SysexData::IsVexorSysex (message, ids))
        return false;

    const SysexData frame (message.getRawData(), message.getRawDataSize());
    // A foreign frame returns false; a frame of this device that fails these checks still counts
    // as handled, but is neither logged nor acknowledged.
    if (frame.length < 11 || frame.bytes[5] != 0x01 || frame.bytes[frame.length - 1] != 0xf7)
        return true; // too short, too long or malformed: ignored

    const int counter = frame.GetCounter();
    const int command = frame.GetCommand();
    juce::uint8 status = kAccepted;
    bool ack = true;
    {
        const std::lock_guard<std::mutex> sl (lock);
        // Counter and command are logged for every frame past the checks, before it is accepted or
        // refused.
        counters.push_back (counter);
        commands.push_back (command);

        if (command == 0x07)
        {
            inTransfer = true;
            block.clear();
            // Counters wrap at 128, so a start frame with counter 127 expects its first data frame
            // at 0. A new start frame drops any unfinished block.
            nextCounter = (counter + 1) % 128;
        }
        else if (command == 0x08 || command == 0x09)
        {
            int n = frame.GetPayloadLength();
            juce::uint8 decoded[SysexData::kMaxEncodedPayload] = {};
            // DecodeData must return 0 for the frame to count; n starts as the frame's payload
            // length and gives the number of decoded bytes appended.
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
                // A refused frame leaves the transfer and the expected counter unchanged, so it
                // can be resent with the same counter.
                status = kRefused;
                ++refused;
            }
        }
        else
        {
            ack = false;
        }
        // Other commands are not acknowledged, and with acknowledgements off no frame is; the
        // reply is sent after the lock is released.
        ack = ack && acknowledges;
    }

    if (ack)
        acknowledge (device, counter, status, portPair);
    return true;
}

bool SimVexorBehaviour::BeginsTransfer (const juce::MidiMessage& message) const
{
    if (! SysexData::IsVexorSysex (message, ids))
        return false;
    const SysexData frame (message.getRawData(), message.getRawDataSize());
    // Only the device check, the length of 11 and the command are tested here, not the byte 5 and
    // F7 checks of HandleMessage.
    return frame.length >= 11 && frame.GetCommand() == 0x07;
}

void SimVexorBehaviour::AddState (const SimulatedDevice& device, juce::DynamicObject& state) const
{
    std::vector<juce::uint8> last;
    {
        const std::lock_guard<std::mutex> sl (lock);
        state.setProperty ("blocksReceived", completed);
        state.setProperty ("refusedFrames", refused);
        state.setProperty ("framesReceived", (int) counters.size());
        last = lastBlock;
    }
    if (last.empty())
        return;

    if (last.size() >= 20)
        state.setProperty ("templateName", juce::String (reinterpret_cast<const char*> (last.data() + 4), 15));

    auto decoded = std::make_unique<juce::DynamicObject>();
    for (const auto& [key, value] : DecodeBlock (last, device))
        decoded->setProperty (key, value);
    state.setProperty ("values", juce::var (decoded.release()));
}

std::map<juce::String, int> SimVexorBehaviour::DecodeBlock (const std::vector<juce::uint8>& block, const SimulatedDevice& device)
{
    std::map<juce::String, int> result;
    if (block.size() < 28)
        return result;

    // Bytes 20 and 21, little-endian, give where the item section ends, capped at the block size;
    // records start at byte 28.
    const size_t itemsEnd = juce::jmin (block.size(), (size_t) (block[20] | (block[21] << 8)));
    size_t pos = 28;
    while (pos + 2 <= itemsEnd)
    {
        const int index = block[pos];
        const int code = block[pos + 1];
        pos += 2;

        // Records after a group header, and the item id of record s.
        int records = 1;
        int base = index;
        // Each group header is an index byte and a code, and the code sets how many 8-byte records
        // follow and how their ids are formed. For code 18 with index 3, records 0..7 are items
        // 259, 1283, 2307 and so on, 1024 apart.
        if (code == 0x11 || code == 0x18)
        {
            records = code == 0x18 ? 8 : 1;
            base = index + 256;
        }
        else if (code == 0x24)
        {
            records = 5;
            base = index + 512;
        }
        else if (code == 0x36)
        {
            records = 6;
            base = 768;
        }
        else if (code != 0x01)
        {
            break; // not a group header: the section is not what we know
        }

        for (int s = 0; s < records && pos + 8 <= itemsEnd; ++s, pos += 8)
        {
            const int id = base + 1024 * s;
            const auto type = device.GetItemType (id);
            // Records of items the device does not define are skipped, but pos still advances past
            // them.
            if (type.isEmpty())
                continue;

            const auto* r = block.data() + pos;
            const auto key = [id] (int param) { return juce::String (id) + "_" + juce::String (param); };
            const juce::uint32 packed = (juce::uint32) r[4] | ((juce::uint32) r[5] << 8) | ((juce::uint32) r[6] << 16) | ((juce::uint32) r[7] << 24);
            // Byte 1 holds two nibbles: 0x3A gives parameter 1 = 3 and parameter 2 = 10.
            result[key (1)] = r[1] >> 4;
            result[key (2)] = r[1] & 0x0f;
            if (type == "switch" || type == "pad")
            {
                result[key (4)] = r[2] >> 2;
                result[key (5)] = r[2] & 0x03;
            }
            else if (type == "selectSwitch")
            {
                result[key (5)] = r[2];
            }
            else if (type == "encoder")
            {
                result[key (3)] = r[2] >> 4;
                result[key (5)] = r[2] & 0x0f;
            }
            // Bytes 4 to 7 form a little-endian word split into 7-bit fields: 0x00004081 gives
            // parameters 8, 7 and 6 each equal to 1.
            result[key (6)] = (int) (packed >> 14);
            result[key (7)] = (int) ((packed >> 7) & 0x7f);
            result[key (8)] = (int) (packed & 0x7f);
        }
    }
    return result;
}
} // namespace tnv::sim
