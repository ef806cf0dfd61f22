#pragma once

#include "model/updater/FWUpdaterBase.h"
#include "model/updater/PolledAck.h"

#include <cstdint>
#include <vector>

namespace tnv
{
/** The Huaxin boot-loader protocol.

    The whole file is packed so that every byte is 7-bit (groups of 7 bytes behind one header
    byte holding their top bits), the packet count goes out in a start message, then the packed
    image in numbered System Exclusive packets of at most 32 bytes with a checksum, each
    acknowledged by a note-on: note 51 velocity 54 on channel 1 accepted, note 61 refused. */
class HuaxinFWUpdater : public FWUpdaterBase
{
public:
    static constexpr int kPacketSize = 32;
    static constexpr int kTries = 4;
    static constexpr int kAckPolls = 30;
    /** Larger files are refused before packing: they would not fit in memory comfortably and
        their packet count would come near the 21 bits the protocol carries. */
    static constexpr juce::int64 kMaxFileSize = 16 * 1024 * 1024;

    juce::Result Burn() override;
    /** Packs the firmware as the burn does and drops the packed image again. */
    juce::Result CheckFirmware() override;
    void HandleMidiMessage (const juce::MidiMessage& message) override;

    /** Sets the file and packs it into `packed`; its length is kept in `packedLength`. */
    juce::Result LoadFile (juce::File firmware);
    /** Packs the firmware set (file or image) into `packed`. */
    juce::Result LoadFirmware();
    /** Sends the packed image packet by packet: 1 done, 0 no answer, -1 refused. */
    int SendData (const char* packedImage);
    int WaitForAck (int n);

    /** The packed form of these bytes: n + ceil (n / 7) bytes. */
    static std::vector<char> Pack (const std::uint8_t* data, size_t size);
    /** F0 51 54 18 P2 P1 P0 29 F7. */
    static juce::MidiMessage BuildStart (std::uint32_t packetCount);
    /** F0 C0 C1 51 54 18 I2 I1 I0, the packed bytes, F7. */
    static juce::MidiMessage BuildPacket (const char* packedBytes, int count, std::uint32_t index);
    /** Packets of a packed image of that length. */
    static std::uint32_t PacketCount (std::uint64_t packedLength) { return (std::uint32_t) ((packedLength + kPacketSize - 1) / kPacketSize); }

private:
    PolledAck ack;
    std::vector<char> packed;
    std::uint64_t packedLength = 0;
    std::uint32_t packetCount = 0;
};
} // namespace tnv
