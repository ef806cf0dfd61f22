/*
 * Burns firmware over the Huaxin boot loader. The firmware is packed into 7-bit-safe bytes,
 * announced with a start message giving the packet count, and sent in packets. Each packet is
 * retried until the device answers with a note-on: a set note and velocity accept it, another note
 * refuses it. The MIDI input thread records those answers in the shared PolledAck, and the worker
 * polls it.
 */
#include "model/updater/huaxin/HuaxinFWUpdater.h"

#include "model/Pacing.h"
#include "model/TextFile.h"

#include "CLog.h"

namespace tnv
{
// The update run reads files up to this limit: a larger file is refused here, in its own words.
static_assert (HuaxinFWUpdater::kMaxFileSize < TextFile::kFirmwareLimit);

namespace
{
    constexpr std::uint8_t kId[] = { 0x51, 0x54, 0x18 };
    constexpr int kAcceptNote = 0x51, kAcceptVelocity = 0x54, kRefuseNote = 0x61;
    constexpr int kStartPauseMs = 10;
} // namespace

std::vector<char> HuaxinFWUpdater::Pack (const std::uint8_t* data, size_t size)
{
    std::vector<char> out;
    // Each group of up to 7 bytes grows by one header byte. For example, 10 bytes become groups of
    // 7 and 3, giving 8 + 4 = 12 = 10 + (10 + 6) / 7.
    out.reserve (size + (size + 6) / 7);
    for (size_t group = 0; group < size; group += 7)
    {
        const size_t count = std::min<size_t> (7, size - group);
        std::uint8_t header = 0;
        for (size_t k = 0; k < count; ++k)
            header = (std::uint8_t) (header | ((data[group + k] >> 7) << (6 - k)));
        out.push_back ((char) header);
        for (size_t k = 0; k < count; ++k)
            out.push_back ((char) (data[group + k] & 0x7f));
    }
    return out;
}

juce::MidiMessage HuaxinFWUpdater::BuildStart (std::uint32_t packetCount)
{
    // The count is split into three 7-bit bytes, high first, so only its low 21 bits are sent.
    const std::uint8_t bytes[] = { 0xf0, kId[0], kId[1], kId[2], (std::uint8_t) ((packetCount >> 14) & 0x7f),
                                   (std::uint8_t) ((packetCount >> 7) & 0x7f), (std::uint8_t) (packetCount & 0x7f), 0x29, 0xf7 };
    return juce::MidiMessage (bytes, (int) sizeof (bytes));
}

juce::MidiMessage HuaxinFWUpdater::BuildPacket (const char* packedBytes, int count, std::uint32_t index)
{
    std::vector<std::uint8_t> bytes { 0xf0, 0, 0, kId[0], kId[1], kId[2], (std::uint8_t) ((index >> 14) & 0x7f),
                                      (std::uint8_t) ((index >> 7) & 0x7f), (std::uint8_t) (index & 0x7f) };
    for (int i = 0; i < count; ++i)
        bytes.push_back ((std::uint8_t) packedBytes[i]);

    unsigned sum = 0;
    // The sum covers the id, the index and the data, but not the two checksum bytes it fills. It
    // is stored low 7 bits first, and bits above 14 are dropped.
    for (size_t i = 3; i < bytes.size(); ++i)
        sum += bytes[i];
    bytes[1] = (std::uint8_t) (sum & 0x7f);
    bytes[2] = (std::uint8_t) ((sum >> 7) & 0x7f);
    bytes.push_back (0xf7);
    return juce::MidiMessage (bytes.data(), (int) bytes.size());
}

juce::Result HuaxinFWUpdater::LoadFile (juce::File firmware)
{
    SetFile (firmware);
    return LoadFirmware();
}

juce::Result HuaxinFWUpdater::LoadFirmware()
{
    packed.clear();
    packedLength = 0;

    // Sizes are checked before opening, so an empty or oversized firmware fails with its own text.
    const auto size = GetFirmwareSize();
    if (size <= 0)
        return juce::Result::fail ("Firmware file empty");
    if (size > kMaxFileSize)
        return juce::Result::fail ("Firmware file too large (at most " + juce::String (kMaxFileSize) + " bytes)");

    const auto stream = OpenFirmware();
    if (stream == nullptr)
        return juce::Result::fail ("Couldn't open firmware file.");

    std::vector<std::uint8_t> bytes ((size_t) size);
    if (stream->read (bytes.data(), (int) size) != (int) size)
        return juce::Result::fail ("Couldn't read firmware file.");

    packed = Pack (bytes.data(), bytes.size());
    packedLength = packed.size();
    return juce::Result::ok();
}

juce::Result HuaxinFWUpdater::CheckFirmware()
{
    const auto loaded = LoadFirmware();
    // Swapping with an empty vector releases the packed buffer, so a passed check keeps no copy.
    // Burn packs the same bytes again.
    std::vector<char>().swap (packed);
    packedLength = 0;
    return loaded;
}

juce::Result HuaxinFWUpdater::Burn()
{
    Progress (0.0);
    const auto loaded = LoadFirmware();
    if (loaded.failed())
        return loaded;

    Progress (0.0);
    // packetCount becomes the index of the first packet. SendData lowers it by one per accepted
    // packet, so packets are numbered down to 0.
    packetCount = PacketCount (packedLength);
    Send (BuildStart (packetCount));
    Pacing::Get().Sleep (kStartPauseMs);

    switch (SendData (packed.data()))
    {
        case 1:  return juce::Result::ok();
        // An answer of 0 means no accept or refuse came within the polls, or a stop was requested.
        // A refusal gives -1.
        case 0:  return juce::Result::fail ("The connection with the device was lost.");
        default: return juce::Result::fail ("Error in updating.");
    }
}

int HuaxinFWUpdater::SendData (const char* packedImage)
{
    const auto total = packedLength;
    std::uint64_t position = 0;

    while (packedLength > 0)
    {
        const int count = (int) std::min<std::uint64_t> (packedLength, kPacketSize);
        const auto packet = BuildPacket (packedImage + position, count, packetCount - 1);

        int answer = 0;
        // The same packet, with the same index, is resent up to kTries times. Each attempt resets
        // the acknowledgement first, so only an answer to this send counts.
        for (int attempt = 0; attempt < kTries; ++attempt)
        {
            TNV_LOG ("midi", LogDebug, "wait for ack start");
            ack.Reset();
            Send (packet);
            answer = WaitForAck (kAckPolls);
            if (answer == 1)
                break;
        }
        if (answer != 1)
            return answer;

        // Counters move only after an accept. Progress is the share of packed bytes sent, so it
        // reaches 1 on the last packet.
        packedLength -= (std::uint64_t) count;
        packetCount -= 1;
        position += (std::uint64_t) count;
        Progress ((double) position / (double) total);
    }
    return 1;
}

int HuaxinFWUpdater::WaitForAck (int n)
{
    return ack.WaitForValue (n, [this] { return ShouldStop(); });
}

void HuaxinFWUpdater::HandleMidiMessage (const juce::MidiMessage& message)
{
    // With isNoteOn(true), a note-on with velocity 0 also counts. Only channel 1 carries answers.
    if (! message.isNoteOn (true) || message.getChannel() != 1)
        return;

    const int note = message.getNoteNumber();
    // An accept needs both the note and the velocity. A refuse needs only its note, and any other
    // note is ignored.
    if (note == kAcceptNote && message.getVelocity() == kAcceptVelocity)
        ack.Record (1);
    else if (note == kRefuseNote)
        ack.Record (-1);
}
} // namespace tnv
