/*
 * Simulates a boot loader entered by a hello, which is a SysEx whose data equals the product key;
 * inside the loader, a hello also restarts the transfer. Chunks of hex text accumulate into a
 * record whose first two bytes give its length. Once enough bytes have arrived, the record is
 * checked against its trailing 16-bit sum, stored whole and answered. A record of length 2 ends
 * the image.
 */
#include "sim/bootloaders/SimMidiPlusBootLoader.h"

namespace tnv::sim
{
SimMidiPlusBootLoader::SimMidiPlusBootLoader (std::weak_ptr<SimulatedMidiService> svc, std::uint16_t bootPid,
                                              std::vector<std::uint8_t> key)
    : SimBootLoader (std::move (svc), bootPid), productKey (std::move (key))
{
}

bool SimMidiPlusBootLoader::isHello (const juce::MidiMessage& message) const
{
    // Compares the SysEx data, without its framing bytes, against the key byte for byte.
    return message.isSysEx() && message.getSysExDataSize() == (int) productKey.size()
           && std::equal (productKey.begin(), productKey.end(), message.getSysExData());
}

bool SimMidiPlusBootLoader::HandleWhileRunning (SimulatedDevice& device, const juce::MidiMessage& message)
{
    if (! isHello (message))
        return false;
    Enter (device);
    return true;
}

void SimMidiPlusBootLoader::answer (SimulatedDevice& device, int value, int portPair)
{
    // Each answer is a one-byte SysEx, with the value kept to 7 bits.
    const juce::uint8 byte = (juce::uint8) (value & 0x7f);
    Answer (device, juce::MidiMessage::createSysExMessage (&byte, 1), portPair);
}

void SimMidiPlusBootLoader::HandleInBootLoader (SimulatedDevice& device, const juce::MidiMessage& message, int portPair)
{
    if (! message.isSysEx())
    {
        ++malformed;
        return;
    }

    int value = 0;
    if (isHello (message))
    {
        // A new transfer: what a burn that stopped half-way left is dropped.
        record.clear();
        image.clear();
        units = 0;
        const auto fault = TakeFault (value);
        // Only the answer and silence faults change the reply; any other fault, refuse included,
        // still answers kAccepted.
        if (fault == Fault::answer)
            answer (device, value, portPair);
        else if (fault != Fault::silence)
            answer (device, kAccepted, portPair);
        return;
    }

    // A chunk: upper-case hexadecimal text, two characters per byte, at most 11 bytes.
    const auto* text = message.getSysExData();
    const int length = message.getSysExDataSize();
    const auto isDigit = [] (juce::uint8 c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    if (length == 0 || length % 2 != 0 || length > 22 || ! std::all_of (text, text + length, isDigit))
    {
        ++malformed;
        return;
    }
    // Only upper-case digits are accepted: "0A1B" gives 0x0A and 0x1B, while lower-case digits
    // were already counted as malformed above.
    for (int i = 0; i < length; i += 2)
        record.push_back ((std::uint8_t) juce::String::fromUTF8 ((const char*) text + i, 2).getHexValue32());

    // No answer is sent until the length and the whole record, with its 2 sum bytes, have arrived;
    // until then, chunks keep adding to record.
    if (record.size() < 4)
        return;
    const size_t recordLength = (size_t) ((record[0] << 8) | record[1]);
    if (record.size() < recordLength + 2)
        return;

    std::uint16_t sum = 0;
    for (size_t i = 2; i < recordLength && i < record.size(); ++i)
        sum = (std::uint16_t) (sum + record[i]);
    // Bytes 2 to length-1, plus the little-endian sum stored after them, must total 0 modulo
    // 65536. For 00 02 00 00, the length is 2, the sum is empty and the check is 0, so the record
    // is valid and is also the last one.
    const bool valid = recordLength >= 2 && record.size() == recordLength + 2
                       && (std::uint16_t) (sum + (record[recordLength] | (record[recordLength + 1] << 8))) == 0;

    // TakeFault is called even for an invalid record, so a CRC-error answer counts in the script's
    // numbering. Faults other than answer and refuse store nothing and send nothing.
    const auto fault = TakeFault (value);
    if (! valid)
        answer (device, kCrcError, portPair);
    else if (fault == Fault::none)
    {
        image.insert (image.end(), record.begin(), record.end());
        ++units;
        const bool last = recordLength == 2;
        complete = complete || last;
        answer (device, last ? kFinished : kAccepted, portPair);
    }
    else if (fault == Fault::answer)
        answer (device, value, portPair);
    else if (fault == Fault::refuse)
        answer (device, kAgain, portPair);
    // Every record that reaches the check is cleared, valid or not. A chunk that runs past length
    // + 2 therefore fails the check, and its whole record is lost.
    record.clear();
}
} // namespace tnv::sim
