/*
 * Simulates a packet-based boot loader. A start message sets how many packets follow, and each
 * packet must carry the next index, counting down, and a 14-bit checksum before its payload is
 * kept. Payloads are concatenated in packed form and turned into the image by Unpack once index 0
 * is stored.
 */
#include "sim/bootloaders/SimHuaxinBootLoader.h"

namespace tnv::sim
{
namespace
{
    // Reads three 7-bit bytes, most significant first: 0x00 0x01 0x05 gives 133.
    long read21 (const juce::uint8* d) { return ((long) d[0] << 14) | ((long) d[1] << 7) | d[2]; }
} // namespace

std::vector<std::uint8_t> SimHuaxinBootLoader::Unpack (const std::vector<std::uint8_t>& in)
{
    std::vector<std::uint8_t> out;
    for (size_t group = 0; group < in.size(); group += 8)
    {
        const auto header = in[group];
        // Bit 6 - k of each group's header byte becomes the top bit of data byte k, so header 0x40
        // with first byte 0x12 gives 0x92. A short last group yields only the bytes it has.
        for (size_t k = 0; k < 7 && group + 1 + k < in.size(); ++k)
            out.push_back ((std::uint8_t) (in[group + 1 + k] | (((header >> (6 - k)) & 1) << 7)));
    }
    return out;
}

void SimHuaxinBootLoader::ResetTransfer()
{
    expectedPackets = nextIndex = -1;
    packed.clear();
}

void SimHuaxinBootLoader::HandleInBootLoader (SimulatedDevice& device, const juce::MidiMessage& message, int portPair)
{
    const auto* d = message.getRawData();
    const int size = message.getRawDataSize();

    if (size == 9 && d[0] == 0xf0 && d[1] == 0x51 && d[2] == 0x54 && d[3] == 0x18 && d[7] == 0x29 && d[8] == 0xf7)
    {
        ResetTransfer();
        units = 0;
        expectedPackets = read21 (d + 4);
        // A count of 3 expects indexes 2, 1 and 0. Storing 0 drops nextIndex to -1, which
        // completes the image; with nextIndex at -1, before any start message or after completion,
        // every packet is refused.
        nextIndex = expectedPackets - 1;
        return;
    }

    if (size < 11 || size > 42 || d[0] != 0xf0 || d[3] != 0x51 || d[4] != 0x54 || d[5] != 0x18 || d[size - 1] != 0xf7)
    {
        ++malformed;
        return;
    }

    unsigned sum = 0;
    // The sum runs from d[3] to the byte before the final 0xf7. d[1] must hold its low 7 bits and
    // d[2] the next 7 bits.
    for (int i = 3; i < size - 1; ++i)
        sum += d[i];
    const bool valid = nextIndex >= 0 && read21 (d + 6) == nextIndex && d[1] == (sum & 0x7f) && d[2] == ((sum >> 7) & 0x7f);

    int value = 0;
    // An invalid packet is refused without calling TakeFault, so it does not count among the
    // script's numbered answers.
    const auto fault = valid ? TakeFault (value) : Fault::refuse;

    switch (fault)
    {
        case Fault::none:
            packed.insert (packed.end(), d + 9, d + size - 1);
            ++units;
            if (--nextIndex < 0)
            {
                image = Unpack (packed);
                complete = true;
            }
            Answer (device, SimNoteOn (1, 0x51, 0x54), portPair);
            break;
        case Fault::silence:        break;
        case Fault::wrongChannel:   Answer (device, SimNoteOn (2, 0x51, 0x54), portPair); break;
        case Fault::wrongVelocity:  Answer (device, SimNoteOn (1, 0x51, 0x53), portPair); break;
        case Fault::wrongNote:      Answer (device, SimNoteOn (1, 0x52, 0x54), portPair); break;
        case Fault::answer:         Answer (device, SimNoteOn (1, 0x51, value), portPair); break;
        // The refuse, wrongCounter, badChecksum and oversize faults all send the refusal note
        // here.
        default:                    Answer (device, SimNoteOn (1, 0x61, 0x01), portPair); break;
    }
}
} // namespace tnv::sim
