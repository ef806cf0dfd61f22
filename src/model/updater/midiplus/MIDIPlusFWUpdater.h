#pragma once

#include "model/updater/FWUpdaterBase.h"
#include "model/updater/PolledAck.h"

#include <cstdint>
#include <vector>

namespace tnv
{
/** The MIDIPlus boot-loader protocol.

    The firmware file is hexadecimal text holding a chain of records (a big-endian length L, the
    L - 2 data bytes, a check word that brings their 16-bit sum to 0). Every record is checked
    before anything is sent; then the product key greets the boot loader and the records go out
    one at a time as upper-case hexadecimal text in System Exclusive chunks, each record waiting
    for a one-byte System Exclusive answer. */
class MIDIPlusFWUpdater : public FWUpdaterBase
{
public:
    /** The decoded image holds at most this many bytes, so the file at most twice as many
        characters; larger files are refused before decoding. */
    static constexpr int kImageCapacity = 131072;
    static constexpr int kMaxFileCharacters = 2 * kImageCapacity;
    static constexpr int kChunkBytes = 11;
    static constexpr int kAckPolls = 30;
    static constexpr int kMaxFailures = 20;

    enum Answer
    {
        kResetNeeded = 21,
        kAccepted = 26,
        kCrcError = 32,
        kCorrupted1 = 33,
        kCorrupted2 = 34,
        kVerifyError = 36,
        kEraseError = 37,
        kFinished = 119
    };

    MIDIPlusFWUpdater (const unsigned char* productKey, int productKeySize);

    juce::Result Burn() override;
    /** Reads, decodes and checks every record as the burn does. */
    juce::Result CheckFirmware() override;
    void HandleMidiMessage (const juce::MidiMessage& message) override;
    int WaitForAck (int n);

    /** Two characters per byte, high half first, into image; a last odd character is not read.
        Any character that is no hexadecimal digit makes the text corrupt, but for line ends
        at its very end. */
    static juce::Result Decode (const char* text, size_t length, std::vector<std::uint8_t>& image);

    /** Checks every record of the image. On success `end` is where the chain ends: the image
        size, or the start of a tail of zero bytes that follows the last record. */
    static juce::Result CheckRecords (const std::vector<std::uint8_t>& image, size_t& end);

    /** The chunk messages of one record: F0, up to 22 upper-case hex characters, F7. */
    static std::vector<juce::MidiMessage> BuildChunks (const std::uint8_t* record, size_t size);

private:
    /** Reads and decodes the firmware and checks its records; `end` as CheckRecords gives it. */
    juce::Result LoadImage (std::vector<std::uint8_t>& image, size_t& end);

    const unsigned char* productKey;
    int productKeySize;
    PolledAck ack;
};
} // namespace tnv
