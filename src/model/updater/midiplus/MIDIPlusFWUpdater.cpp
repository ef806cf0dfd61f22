/*
 * Reads a MIDIPlus firmware file as hexadecimal text, decodes it into bytes and walks its chain of
 * length-prefixed records, checking each record's 16-bit sum before anything is sent. The burn
 * then greets the boot loader with the product key and sends one record at a time as hex-text
 * SysEx chunks. After each record it waits for a one-byte answer, which HandleMidiMessage stores
 * in the shared PolledAck. LoadImage must succeed before the first message goes out; CheckFirmware
 * runs the same load and sends nothing.
 */
#include "model/updater/midiplus/MIDIPlusFWUpdater.h"

#include "model/updater/midiplus/MIDIPlusDevManager.h"
#include "model/Pacing.h"
#include "model/TextFile.h"

#include "CLog.h"

namespace tnv
{
// The update run reads files up to this limit: a larger file is refused here, in its own words.
static_assert (MIDIPlusFWUpdater::kMaxFileCharacters < TextFile::kFirmwareLimit);

namespace
{
    constexpr int kChunkPauseMs = 1;
    constexpr const char* kBadRecord = "Firmware file corrupted: a record runs past the end of the file or is too short";

    /** The value of a hexadecimal digit, -1 for any other character. */
    int hexValue (char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    // Reads the big-endian length word at position; the caller must already know two bytes are
    // there. Bytes 00 06 give 6. That record spans 8 bytes: the two length bytes, 4 data bytes and
    // the 2-byte check word.
    size_t recordLength (const std::vector<std::uint8_t>& image, size_t position)
    {
        return (size_t) ((image[position] << 8) | image[position + 1]);
    }
} // namespace

// A null key gets size 0, and a negative size is clamped to 0, so BuildHello never reads through a
// null key.
MIDIPlusFWUpdater::MIDIPlusFWUpdater (const unsigned char* key, int keySize)
    : productKey (key), productKeySize (key != nullptr ? juce::jmax (0, keySize) : 0)
{
}

juce::Result MIDIPlusFWUpdater::Decode (const char* text, size_t length, std::vector<std::uint8_t>& image)
{
    // The image is cleared first, so it stays empty when the text is refused.
    image.clear();
    // The text has no lines: line ends may only close it.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    // Every character is checked before any byte is decoded, and the first bad one is reported
    // counting from 1: "0G" reports character 2.
    for (size_t i = 0; i < length; ++i)
        if (hexValue (text[i]) < 0)
            return juce::Result::fail ("Firmware file corrupted: character " + juce::String ((juce::int64) i + 1)
                                       + " is no hexadecimal digit");

    // Odd lengths are truncated: five characters give two bytes, and the fifth character is never
    // read.
    image.resize (length / 2);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (std::uint8_t) (hexValue (text[2 * i]) * 16 + hexValue (text[2 * i + 1]));
    return juce::Result::ok();
}

juce::Result MIDIPlusFWUpdater::CheckRecords (const std::vector<std::uint8_t>& image, size_t& end)
{
    // end only moves back from the image size when a tail of zeros is found.
    end = image.size();
    size_t position = 0;
    while (position < image.size())
    {
        // This runs at every record start. An image that is all zeros, or empty, ends with end at
        // 0 and is refused below.
        if (std::all_of (image.begin() + (long) position, image.end(), [] (std::uint8_t b) { return b == 0; }))
        {
            // A tail of zero bytes after the last record is no record.
            end = position;
            break;
        }

        // Fewer than 4 bytes cannot hold both a length word and a check word.
        if (image.size() - position < 4)
            return juce::Result::fail (kBadRecord);

        const size_t length = recordLength (image, position);
        // Length 2 is a record with no data bytes. The record's length + 2 bytes must fit in what
        // is left: with 8 bytes left, L = 6 fits exactly.
        if (length < 2 || length + 2 > image.size() - position)
            return juce::Result::fail (kBadRecord);

        // The data bytes plus the little-endian check word must sum to 0 mod 65536. Data 01 02
        // sums to 3, so check bytes FD FF (0xFFFD) give 0x10000, which wraps to 0.
        std::uint16_t sum = 0;
        for (size_t i = position + 2; i < position + length; ++i)
            sum = (std::uint16_t) (sum + image[i]);
        sum = (std::uint16_t) (sum + (image[position + length] | (image[position + length + 1] << 8)));
        if (sum != 0)
            return juce::Result::fail ("CRC check error");

        // The next record begins right after this record's check word.
        position += length + 2;
    }

    if (end == 0)
        return juce::Result::fail ("Firmware file corrupted: it holds no record");
    return juce::Result::ok();
}

std::vector<juce::MidiMessage> MIDIPlusFWUpdater::BuildChunks (const std::uint8_t* record, size_t size)
{
    std::vector<juce::MidiMessage> chunks;
    // A record is sliced into chunks of 11 bytes. A 25-byte record gives chunks of 11, 11 and 3
    // bytes, sent as 22, 22 and 6 hex characters.
    for (size_t start = 0; start < size; start += kChunkBytes)
    {
        const auto count = std::min<size_t> (kChunkBytes, size - start);
        // A group size of 0 puts no separators between the hex pairs.
        const auto text = juce::String::toHexString (record + start, (int) count, 0).toUpperCase();
        chunks.push_back (juce::MidiMessage::createSysExMessage (text.toRawUTF8(), text.length()));
    }
    return chunks;
}

juce::Result MIDIPlusFWUpdater::LoadImage (std::vector<std::uint8_t>& image, size_t& end)
{
    std::vector<std::uint8_t> text;
    // ReadWhole is given the character limit and the message to fail with for a larger file.
    const auto read = ReadWhole (text, kMaxFileCharacters, "Firmware file too large (at most "
                                                              + juce::String (kMaxFileCharacters) + " characters)");
    if (read.failed())
        return read;

    const auto decoded = Decode ((const char*) text.data(), text.size(), image);
    if (decoded.failed())
        return decoded;
    // The records are checked only on a fully decoded image; end goes back to the caller.
    return CheckRecords (image, end);
}

juce::Result MIDIPlusFWUpdater::CheckFirmware()
{
    std::vector<std::uint8_t> image;
    size_t end = 0;
    // The decoded image and end are dropped; only the result is kept.
    return LoadImage (image, end);
}

juce::Result MIDIPlusFWUpdater::Burn()
{
    Progress (0.0);

    std::vector<std::uint8_t> image;
    size_t end = 0;
    const auto loaded = LoadImage (image, end);
    if (loaded.failed())
        return loaded;

    TNV_LOG ("midi", LogDebug, "wait for ack start");
    // Clearing the ack before the greeting keeps an earlier answer from being taken as the reply
    // to it.
    ack.Reset();
    Send (MIDIPlusDevManager::BuildHello (productKey, productKeySize));
    // An answer of 0 counts as no contact and 21 asks for a reset; any other answer lets the burn
    // go on.
    const int hello = WaitForAck (kAckPolls);
    if (hello == 0)
        return juce::Result::fail ("Failed to communicate with the device.");
    if (hello == kResetNeeded)
        return juce::Result::fail ("Please reset the product and retry again");

    // Progress is measured against the whole decoded image, including any zero tail past end.
    const auto total = image.size();
    size_t position = 0, accepted = 0;
    int failures = 0;
    while (position < end)
    {
        // Whole percents are computed first: 50 bytes accepted of 300 give 16, shown as 0.16.
        Progress ((double) (accepted * 100 / total) / 100.0);
        TNV_LOG ("midi", LogDebug, "wait for ack start");
        ack.Reset();

        // Each record goes out in full: length word, data and check word.
        const size_t recordSize = recordLength (image, position) + 2;
        for (const auto& chunk : BuildChunks (image.data() + position, recordSize))
        {
            Send (chunk);
            Pacing::Get().Sleep (kChunkPauseMs);
        }

        const int answer = WaitForAck (kAckPolls);
        // failures is reset on each acceptance, so kMaxFailures counts consecutive refusals of the
        // same record.
        if (answer == kAccepted)
        {
            accepted += recordSize;
            position += recordSize;
            failures = 0;
            continue;
        }

        // A refused answer is counted before its meaning is looked at. After 20 in a row, a
        // positive answer ends the burn with "Error in updating", and 0 or less with "Target not
        // responding".
        if (++failures >= kMaxFailures)
            return juce::Result::fail (answer > 0 ? "Error in updating" : "Target not responding");

        // The named answers end the burn at once, and kFinished ends it with success. Any other
        // answer leaves position unchanged, so the same record is sent again on the next turn.
        switch (answer)
        {
            case kCorrupted1:
            case kCorrupted2:   return juce::Result::fail ("Firmware file corrupted");
            case kCrcError:     return juce::Result::fail ("Firmware file CRC error");
            case kVerifyError:  return juce::Result::fail ("Firmware file verify error");
            case kEraseError:   return juce::Result::fail ("MCU erase error");
            case kFinished:     return juce::Result::ok();
            default:            TNV_LOG ("midi", LogDebug, "Retry"); break;
        }
    }

    // The loop only gets here once every record up to end was accepted without the device ever
    // answering kFinished.
    TNV_LOG ("midi", LogError, "Unknown error during firmware update !");
    return juce::Result::fail ("Should not occur");
}

int MIDIPlusFWUpdater::WaitForAck (int n)
{
    // Passes n and a stop check to the PolledAck; the value it returns is what Burn compares with
    // the Answer values.
    return ack.WaitForValue (n, [this] { return ShouldStop(); });
}

// Only the first data byte of a SysEx message is taken as the answer; any other kind of message is
// ignored.
void MIDIPlusFWUpdater::HandleMidiMessage (const juce::MidiMessage& message)
{
    // An empty message (F0 F7) carries no answer.
    if (message.isSysEx() && message.getSysExDataSize() > 0)
        ack.Record (message.getSysExData()[0]);
}
} // namespace tnv
