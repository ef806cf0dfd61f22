/*
 * Builds, copies and decodes Vexor System Exclusive frames in a fixed buffer. Build writes the
 * nine-byte header, then the payload, and finally F7. The payload is either raw or, encoded
 * through SysexDataDebiteur, preceded by a checksum. DecodeData runs the reverse through
 * SysexDataRebiteur and refuses a payload whose checksum disagrees. Both directions share
 * checksumOf, and frames built with a negative counter draw on the shared static_request_counter.
 */
#include "model/protocol/SysexData.h"

#include "model/Device.h"

#include <algorithm>
#include <cstring>

namespace tnv
{
namespace
{
juce::uint8 hexByte (const juce::String& text, int start)
{
    // A pair that lies beyond the text reads as an empty string, which gives 0.
    return (juce::uint8) (text.substring (start, start + 2).getHexValue32() & 0xff);
}

juce::uint8 checksumOf (const juce::uint8* data, int size)
{
    juce::uint8 sum = 0;
    for (int i = 0; i < size; ++i)
        sum = (juce::uint8) (sum + data[i]);
    // The sum wraps at 256 and bit 7 is then cleared, so the checksum fits a SysEx data byte. For
    // example, 0x70 and 0x20 sum to 0x90, which leaves 0x10.
    return (juce::uint8) (sum & 0x7f);
}
} // namespace

SysexData::Ids SysexData::Ids::FromHex (const juce::String& manufacturerHex, const juce::String& productHex)
{
    Ids ids;
    // Blanks are stripped first, so the byte pairs may be given with or without spaces or tabs
    // between them.
    const auto manufacturer = manufacturerHex.removeCharacters (" \t");
    for (int i = 0; i < 3; ++i)
        ids.manufacturer[i] = hexByte (manufacturer, 2 * i);
    ids.product = (juce::uint8) (productHex.getHexValue32() & 0xff);
    return ids;
}

SysexData::Ids SysexData::Ids::FromDevice()
{
    auto* device = Device::GetInstance();
    return FromHex (device->GetManufacturerId(), device->GetProductId());
}

SysexData::SysexData (juce::uint8 command, const juce::uint8* payload, juce::uint8 n, bool encode, int counter)
{
    Build (command, payload, n, encode, counter);
}

SysexData::SysexData (const Ids& ids, juce::uint8 command, const juce::uint8* payload, juce::uint8 n, bool encode, int counter)
{
    Build (ids, command, payload, n, encode, counter);
}

SysexData::SysexData (const juce::uint8* data, int size)
{
    if (data == nullptr || size <= 0 || size > kCapacity)
        return;

    std::memcpy (bytes, data, (size_t) size);
    length = size;
}

void SysexData::Build (juce::uint8 command, const juce::uint8* payload, juce::uint8 n, bool encode, int counter)
{
    Build (Ids::FromDevice(), command, payload, n, encode, counter);
}

void SysexData::Build (const Ids& ids, juce::uint8 command, const juce::uint8* payload, juce::uint8 n, bool encode, int counter)
{
    // The length and buffer are reset first, so a refused payload leaves an empty, zeroed frame.
    length = 0;
    std::fill (std::begin (bytes), std::end (bytes), juce::uint8 (0));

    // These limits keep the frame inside kCapacity. 28 bytes encode to 32, giving 9 + 1 + 32 + 1 =
    // 43 bytes, while 29 would need 40. 38 raw bytes give 9 + 38 + 1 = 48 bytes exactly.
    if ((encode && n > kMaxEncodedPayload) || (! encode && n > kMaxRawPayload) || (n > 0 && payload == nullptr))
        return;

    juce::uint8 counterByte;
    if (counter >= 0)
    {
        counterByte = (juce::uint8) (counter % 128);
    }
    else
    {
        // The compare-exchange loop takes the current value and stores its successor in one atomic
        // step, so concurrent builds get different counters; 127 is followed by 0.
        int current = static_request_counter.load();
        while (! static_request_counter.compare_exchange_weak (current, (current + 1) % 128)) {}
        counterByte = (juce::uint8) (current & 0x7f);
    }

    bytes[0] = 0xf0;
    bytes[1] = ids.manufacturer[0];
    bytes[2] = ids.manufacturer[1];
    bytes[3] = ids.manufacturer[2];
    bytes[4] = ids.product;
    bytes[5] = 0x01;
    bytes[6] = counterByte;
    bytes[7] = n;
    bytes[8] = command;
    int pos = kHeaderLength;

    if (! encode)
    {
        if (n > 0)
            std::memcpy (bytes + pos, payload, n);
        pos += n;
    }
    else
    {
        // room starts as the space left after the header, the checksum and F7 (37 bytes), and
        // comes back as the encoded length.
        int room = kCapacity - pos - 2;
        juce::uint8 checksum = 0;
        SysexDataDebiteur (payload, n, bytes + pos + 1, &room, &checksum);
        // The checksum precedes the groups, which is where DecodeData reads it, at
        // bytes[position].
        bytes[pos] = checksum;
        pos += 1 + room;
    }

    bytes[pos++] = 0xf7;
    length = pos;
}

int SysexData::DecodeData (juce::uint8* output, int& n, int position, int encodedLength, int outputCapacity) const
{
    if (output == nullptr || outputCapacity < 0)
        return -1;

    // The output is zeroed before validation, so a refused decode still leaves zeros rather than
    // old data.
    std::fill (output, output + std::clamp (n, 0, outputCapacity), juce::uint8 (0));

    if (n < 0 || n > outputCapacity || position < 0 || encodedLength < 0)
        return -1;
    // The +1 accounts for the checksum byte in front of the groups.
    if (position + 1 + encodedLength > length)
        return -1;

    return SysexDataRebiteur (bytes + position + 1, n, encodedLength, output, bytes[position]);
}

bool SysexData::IsVexorSysex (const juce::MidiMessage& message)
{
    return IsVexorSysex (message, Ids::FromDevice());
}

bool SysexData::IsVexorSysex (const juce::MidiMessage& message, const Ids& ids)
{
    // getSysExData starts after the F0, so data[0] to data[2] are the manufacturer bytes.
    if (! message.isSysEx() || message.getSysExDataSize() < 4)
        return false;

    const auto* data = message.getSysExData();
    return data[0] == ids.manufacturer[0] && data[1] == ids.manufacturer[1]
        && data[2] == ids.manufacturer[2] && data[3] == ids.product;
}

int SysexData::SysexDataDebiteur (const juce::uint8* source, int sourceLength,
                                  juce::uint8* output, int* outputLength, juce::uint8* checksum)
{
    if (outputLength == nullptr)
        return -1;

    if (sourceLength <= 0)
    {
        if (checksum != nullptr)
            *checksum = 0;
        *outputLength = 0;
        return 0;
    }

    const int needed = EncodedLength (sourceLength);
    if (*outputLength < needed || source == nullptr || output == nullptr)
        return -1;

    // Zeroing is needed because slot 7 of each group is built by OR-ing bits, and unused slots of
    // the last group must read 0.
    std::fill (output, output + needed, juce::uint8 (0));

    // Slots 0 to 6 of each group hold the top seven bits of seven source bytes, and slot 7
    // collects their low bits, bit k % 7 for byte k. For example, 0x81 at k = 0 puts 0x40 in slot
    // 0 and sets bit 0 of slot 7; byte 7 opens the second group at output 8.
    for (int k = 0; k < sourceLength; ++k)
    {
        auto* group = output + 8 * (k / 7);
        const int index = k % 7;
        group[index] = (juce::uint8) (source[k] >> 1);
        group[7] = (juce::uint8) (group[7] | ((source[k] & 1) << index));
    }

    if (checksum != nullptr)
        *checksum = checksumOf (source, sourceLength);
    *outputLength = needed;
    return 0;
}

int SysexData::SysexDataRebiteur (const juce::uint8* encoded, int decodedLength, int encodedLength,
                                  juce::uint8* output, juce::uint8 checksum)
{
    if (encodedLength != EncodedLength (decodedLength))
        return -1;
    if (decodedLength <= 0)
        return checksum == 0 ? 0 : -1;
    if (encoded == nullptr || output == nullptr)
        return -1;

    for (int k = 0; k < decodedLength; ++k)
    {
        const auto* group = encoded + 8 * (k / 7);
        const int index = k % 7;
        // Reverses the encoder: the slot is shifted back up and the low bit is taken from slot 7.
        output[k] = (juce::uint8) ((group[index] << 1) | ((group[7] >> index) & 1));
    }

    // The checksum is recomputed over the decoded bytes, so any damaged group or wrong checksum
    // byte gives -1.
    return checksumOf (output, decodedLength) == checksum ? 0 : -1;
}
} // namespace tnv
