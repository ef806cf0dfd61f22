// The bytes each boot-loader protocol puts on the wire, the chooser filter and file-name check
// of the update run, and the choice of a driver by the updater's name.
#include "model/updater/FirmwareFiles.h"

#include "model/updater/IDevManager.h"
#include "model/updater/UpdaterRunner.h"
#include "model/updater/huaxin/HuaxinFWUpdater.h"
#include "model/updater/midiplus/MIDIPlusDevManager.h"
#include "model/updater/midiplus/MIDIPlusFWUpdater.h"
#include "model/updater/vexor/VexorFWUpdater.h"
#include "model/updater/worlde/WorldeFWUpdater.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace tnv;
using tnv::test::ByteVector;
using tnv::test::MessageBytes;

// Pack cuts the input into groups of up to seven bytes. Each group becomes a header of the group's
// top bits, with the first byte's bit at bit 6, followed by the low seven bits of each byte. So 80
// 01 FF gives header 0x40 + 0x10 = 0x50. Eight bytes make one full group and a group of one, whose
// header again starts at bit 6, so 0x80 gives 40 00.
TEST (HuaxinFormat, PacksSevenBytesBehindAHeaderOfTheirTopBits)
{
    struct Case { ByteVector in, packed; };
    const std::vector<Case> cases {
        { { 0x80, 0x01, 0xff }, { 0x50, 0x00, 0x01, 0x7f } },
        { { 0x80, 0x01, 0xff, 0x00, 0x7f, 0x81, 0x02 }, { 0x52, 0x00, 0x01, 0x7f, 0x00, 0x7f, 0x01, 0x02 } },
        { { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x80 }, { 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x40, 0x00 } },
        { { 0x05 }, { 0x00, 0x05 } },
    };
    for (const auto& c : cases)
    {
        const auto packed = HuaxinFWUpdater::Pack (c.in.data(), c.in.size());
        EXPECT_EQ (ByteVector (packed.begin(), packed.end()), c.packed);
    }
}

TEST (HuaxinFormat, StartAndPacketCarryCountIndexAndChecksum)
{
    // The count goes out as three 7-bit digits, most significant first, between fixed bytes: 300 =
    // 2 * 128 + 44 gives 00 02 2C, and 0x1FFFFF, the largest 21-bit count, gives 7F 7F 7F.
    EXPECT_EQ (MessageBytes (HuaxinFWUpdater::BuildStart (1)), (ByteVector { 0xf0, 0x51, 0x54, 0x18, 0x00, 0x00, 0x01, 0x29, 0xf7 }));
    EXPECT_EQ (MessageBytes (HuaxinFWUpdater::BuildStart (0x1fffff)), (ByteVector { 0xf0, 0x51, 0x54, 0x18, 0x7f, 0x7f, 0x7f, 0x29, 0xf7 }));
    EXPECT_EQ (MessageBytes (HuaxinFWUpdater::BuildStart (300)), (ByteVector { 0xf0, 0x51, 0x54, 0x18, 0x00, 0x02, 0x2c, 0x29, 0xf7 }));

    // The packed 7-byte file: sum 189 + 340 = 529 = 4 * 128 + 17.
    const char packed[] = { 0x52, 0x00, 0x01, 0x7f, 0x00, 0x7f, 0x01, 0x02 };
    // Read from the expected bytes, a packet is F0, the checksum as its low 7-bit digit and then
    // its high one, the bytes 51 54 18, the index as three 7-bit digits, the packed data
    // unchanged, and F7.
    EXPECT_EQ (MessageBytes (HuaxinFWUpdater::BuildPacket (packed, 8, 0)),
               (ByteVector { 0xf0, 0x11, 0x04, 0x51, 0x54, 0x18, 0x00, 0x00, 0x00, 0x52, 0x00, 0x01, 0x7f, 0x00, 0x7f, 0x01, 0x02, 0xf7 }));
    // Index 200 = 1 * 128 + 72; sum 189 + 1 + 72 + 5 = 267 = 2 * 128 + 11.
    const char one[] = { 0x05 };
    EXPECT_EQ (MessageBytes (HuaxinFWUpdater::BuildPacket (one, 1, 200)),
               (ByteVector { 0xf0, 0x0b, 0x02, 0x51, 0x54, 0x18, 0x00, 0x01, 0x48, 0x05, 0xf7 }));

    struct Count { std::uint64_t packedLength; std::uint32_t packets; };
    // A packet takes up to 32 packed bytes and the count rounds up: 33 needs 2, 256 fills 8
    // exactly, and 258 needs 9.
    for (const auto& c : std::vector<Count> { { 2, 1 }, { 8, 1 }, { 32, 1 }, { 33, 2 }, { 256, 8 }, { 258, 9 } })
        EXPECT_EQ (HuaxinFWUpdater::PacketCount (c.packedLength), c.packets) << c.packedLength;
}

TEST (MidiPlusFormat, DecodesHexTextAndChecksEveryRecord)
{
    // The Quarry 8 file that once decoded as one record of zeros.
    const auto quarry = "0042ZZ" + juce::String::repeatedString ("G", 200);
    struct Case { juce::String text; bool ok; size_t end; const char* error; };
    // Each case decodes the text and then checks its records. The end is the offset just past the
    // last record, and a zero length after a record, as in the zero tail, closes the image without
    // error. Error positions count from 1, so the G in 0004010G is character 8.
    const std::vector<Case> cases {
        { "00040102FDFF", true, 6, "" },
        { "00040102fdff", true, 6, "" },
        { "00040102FDFF\r\n", true, 6, "" },          // line ends close the text
        { "00040102FDFF\n", true, 6, "" },
        { "00040102FDFF\n\r\n\n", true, 6, "" },
        { "00040102FDFF0000", true, 6, "" },          // zero tail
        { "00040102FDFF0", true, 6, "" },             // odd last digit not read
        { "00040102FDFF\r\n00040102FDFF", false, 0, "Firmware file corrupted: character 13 is no hexadecimal digit" },
        { "0004010GFDFF", false, 0, "Firmware file corrupted: character 8 is no hexadecimal digit" },
        { quarry, false, 0, "Firmware file corrupted: character 5 is no hexadecimal digit" },
        { "\n00040102FDFF", false, 0, "Firmware file corrupted: character 1 is no hexadecimal digit" },
        { "00040102FDFF \n", false, 0, "Firmware file corrupted: character 13 is no hexadecimal digit" },
        { "00040102FDFF\t", false, 0, "Firmware file corrupted: character 13 is no hexadecimal digit" },
        { "0x040102FDFF", false, 0, "Firmware file corrupted: character 2 is no hexadecimal digit" },
        { "00040102FDFE", false, 0, "CRC check error" },
        { "0001FFFF", false, 0, "Firmware file corrupted: a record" },   // length below 2
        { "00000000", false, 0, "Firmware file corrupted: it holds no record" },
        { "00080102FDFF", false, 0, "Firmware file corrupted: a record" }, // runs past the end
        { "0004", false, 0, "Firmware file corrupted: a record" },
        { "0", false, 0, "Firmware file corrupted: it holds no record" },
        { "\r\n", false, 0, "Firmware file corrupted: it holds no record" },
        { "00020000", true, 4, "" },                  // a record without data bytes
    };
    for (const auto& c : cases)
    {
        // Only the first 40 characters go into the trace, because the Quarry text runs past 200.
        SCOPED_TRACE (c.text.substring (0, 40).toStdString());
        // A non-empty image and an end of 99 let the test see that a failed Decode empties the
        // image and that a passing check writes end.
        std::vector<std::uint8_t> image { 1, 2, 3 };
        size_t end = 99;
        auto result = MIDIPlusFWUpdater::Decode (c.text.toRawUTF8(), (size_t) c.text.getNumBytesAsUTF8(), image);
        // CheckRecords runs only on a decoded image, so each case fails at the first step whose
        // error it names.
        if (result.wasOk())
            result = MIDIPlusFWUpdater::CheckRecords (image, end);
        else
            EXPECT_TRUE (image.empty());
        EXPECT_EQ (result.wasOk(), c.ok) << result.getErrorMessage();
        if (c.ok)
            EXPECT_EQ (end, c.end);
        else
            EXPECT_TRUE (result.getErrorMessage().startsWith (c.error)) << result.getErrorMessage();
    }

    std::vector<std::uint8_t> image;
    // Two digits make one byte, in upper or lower case: 0a1B gives 0A 1B.
    ASSERT_TRUE (MIDIPlusFWUpdater::Decode ("0a1B", 4, image).wasOk());
    EXPECT_EQ (image, (ByteVector { 0x0a, 0x1b }));
    // Every character that is no digit, whatever its value.
    for (int c = 0; c < 256; ++c)
    {
        // The loop tries every char value, including negative ones where char is signed. A CR or
        // LF right after a lone digit ends the text and the odd digit is dropped, so 0 followed by
        // a line end decodes; the same character with digits after it fails.
        const char text[] = { '0', (char) c };
        const bool digit = juce::CharacterFunctions::isDigit ((char) c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        const bool lineEnd = c == '\r' || c == '\n';
        EXPECT_EQ (MIDIPlusFWUpdater::Decode (text, 2, image).wasOk(), digit || lineEnd) << c;
        const char inside[] = { '0', (char) c, '0', '0' };
        EXPECT_EQ (MIDIPlusFWUpdater::Decode (inside, 4, image).wasOk(), digit) << c;
    }
}

TEST (MidiPlusFormat, RecordsGoOutInChunksOfElevenBytesAsUpperCaseText)
{
    const ByteVector small { 0x00, 0x04, 0x01, 0x02, 0xfd, 0xff };
    const auto one = MIDIPlusFWUpdater::BuildChunks (small.data(), small.size());
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (juce::String ((const char*) one[0].getSysExData(), (size_t) one[0].getSysExDataSize()), "00040102FDFF");

    const auto record = tnv::test::MidiPlusRecord (tnv::test::PatternBytes (26));
    ASSERT_EQ (record.size(), 30u);
    // The 30-byte record is 60 hex characters. Chunks of 11 bytes (22 characters) give 22, 22 and
    // 16, each wrapped in F0 and F7.
    const auto chunks = MIDIPlusFWUpdater::BuildChunks (record.data(), record.size());
    ASSERT_EQ (chunks.size(), 3u);
    std::vector<int> lengths;
    juce::String all;
    for (const auto& chunk : chunks)
    {
        lengths.push_back (chunk.getSysExDataSize());
        all << juce::String ((const char*) chunk.getSysExData(), (size_t) chunk.getSysExDataSize());
        EXPECT_EQ (chunk.getRawData()[0], 0xf0);
        EXPECT_EQ (chunk.getRawData()[chunk.getRawDataSize() - 1], 0xf7);
    }
    EXPECT_EQ (lengths, (std::vector<int> { 22, 22, 16 }));
    EXPECT_EQ (all, tnv::test::Hex (record));
    EXPECT_EQ (all, all.toUpperCase());

    const unsigned char key[] = { 0x00, 0x3a, 0x7e, 0x02, 0x51 };
    // The hello is the product key between F0 and F7, byte for byte.
    EXPECT_EQ (MessageBytes (MIDIPlusDevManager::BuildHello (key, 5)), (ByteVector { 0xf0, 0x00, 0x3a, 0x7e, 0x02, 0x51, 0xf7 }));
}

TEST (VexorFormat, AcknowledgementsAreReadAsBytes)
{
    SysexData::Ids ids = SysexData::Ids::FromHex ("003a7e", "03");
    struct Case { ByteVector bytes; int expected; int status; const char* what; };
    // Every case starts from an answer for counter 5 and changes one field. A changed counter,
    // command, maker byte, checksum or length byte, or a message cut short, gives -1; an accepted
    // answer gives its status as the byte value 0x00, 0xFE or 0xFF.
    const std::vector<Case> cases {
        { { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x05, 0x01, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xf7 }, 5, 0x00, "status 0" },
        { { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x05, 0x01, 0x04, 0x7e, 0x7f, 0, 0, 0, 0, 0, 0, 0x00, 0xf7 }, 5, 0xfe, "status FE" },
        { { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x05, 0x01, 0x04, 0x7f, 0x7f, 0, 0, 0, 0, 0, 0, 0x01, 0xf7 }, 5, 0xff, "status FF" },
        { { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x05, 0x01, 0x04, 0x7f, 0x7f, 0, 0, 0, 0, 0, 0, 0x01, 0xf7 }, 4, -1, "other counter" },
        { { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x05, 0x01, 0x0a, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xf7 }, 5, -1, "other command" },
        { { 0xf0, 0x00, 0x3a, 0x7f, 0x03, 0x01, 0x05, 0x01, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xf7 }, 5, -1, "other maker" },
        { { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x05, 0x01, 0x04, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0xf7 }, 5, -1, "bad checksum" },
        { { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x05, 0x00, 0x04, 0x00, 0xf7 }, 5, -1, "no status" },
        { { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x05, 0x1d, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xf7 }, 5, -1, "length 29" },
        { { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x05, 0x01, 0xf7 }, 5, -1, "too short" },
        { { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x05, 0x02, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xf7 }, 5, 0x00, "two bytes" },
    };
    for (const auto& c : cases)
    {
        const juce::MidiMessage message (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (VexorFWUpdater::ReadAcknowledgement (message, ids, c.expected), c.status) << c.what;
    }

    // The same accepted answer padded with 40 zeros is 51 bytes, over the 48 the reader accepts,
    // so it yields -1.
    ByteVector longer { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x05, 0x01, 0x04, 0x00 };
    longer.insert (longer.end(), 40, 0);
    longer.push_back (0xf7);
    EXPECT_EQ (VexorFWUpdater::ReadAcknowledgement (juce::MidiMessage (longer.data(), (int) longer.size()), ids, 5), -1) << "over 48 bytes";
}

TEST (WorldeFormat, BytesAndPageCountsTravelAsNoteOnHalves)
{
    struct Case { juce::MidiMessage message; int channel, note, velocity; };
    // BuildDataByte puts the high half of the byte in the note and the low half in the velocity on
    // channel 1, so 0xA5 gives note 10, velocity 5. BuildPageCount does the same on channel 11, so
    // 255 is the largest count it carries.
    const std::vector<Case> cases {
        { WorldeFWUpdater::BuildDataByte (0xa5), 1, 10, 5 },
        { WorldeFWUpdater::BuildDataByte (0x30), 1, 3, 0 },
        { WorldeFWUpdater::BuildDataByte (0xff), 1, 15, 15 },
        { WorldeFWUpdater::BuildPageCount (2), 11, 0, 2 },
        { WorldeFWUpdater::BuildPageCount (1), 11, 0, 1 },
        { WorldeFWUpdater::BuildPageCount (255), 11, 15, 15 },
    };
    for (const auto& c : cases)
    {
        // isNoteOn (true) also accepts velocity 0, which 0x30 and any other byte with a zero low
        // half produce.
        EXPECT_TRUE (c.message.isNoteOn (true));
        EXPECT_EQ (c.message.getChannel(), c.channel);
        EXPECT_EQ (c.message.getNoteNumber(), c.note);
        EXPECT_EQ (c.message.getVelocity(), c.velocity);
    }

    struct Pages { juce::int64 size; int pages; };
    // Pages are 512 bytes and the count rounds up: 513 needs 2, and 130560 = 255 * 512 is the
    // largest size that fits in 255 pages.
    for (const auto& p : std::vector<Pages> { { 1, 1 }, { 512, 1 }, { 513, 2 }, { 1000, 2 }, { 130560, 255 } })
        EXPECT_EQ (WorldeFWUpdater::PageCount (p.size), p.pages) << p.size;
}

TEST (FirmwarePattern, ChooserFilterAndFileNameCheck)
{
    struct Filter { const char* pattern; const char* filter; };
    // The filter keeps each pattern from its last star onward and drops only exact repeats. A name
    // without a star stays whole, and a quoted pattern counts as one part even when it holds a
    // semicolon.
    const std::vector<Filter> filters {
        { "Tessel16_*.bin", "*.bin" },
        { "Tessel16MkII_*.bin;Tessel16MkII_*.BIN", "*.bin;*.BIN" },
        { "A_*.bin;B_*.bin", "*.bin" },
        { "a*.B*.hex", "*.hex" },
        { "Q_*.HeX;q_*.hex", "*.HeX;*.hex" },
        { "firmware.bin;*.bin", "firmware.bin;*.bin" },
        { "\"My Device *.bin\";x_*.syx", "*.bin;*.syx" },
        { "\"fw;1.bin\"", "fw;1.bin" },
    };
    for (const auto& f : filters)
        EXPECT_EQ (GetExtensions (f.pattern), juce::String (f.filter)) << f.pattern;

    struct Match { const char* name; const char* pattern; bool matches; };
    // Matching ignores case; a star covers any run of characters, a question mark covers exactly
    // one, and a quoted pattern is matched whole.
    const std::vector<Match> matches {
        { "Tessel16_1.2.bin", "Tessel16_*.bin", true },
        { "tessel16_1.2.BIN", "Tessel16_*.bin", true },
        { "Tessel16MkII_3.bIn", "Tessel16MkII_*.bin;Tessel16MkII_*.BIN", true },
        { "Tessel16_1.2.hex", "Tessel16_*.bin", false },
        { "Other_1.bin", "Tessel16_*.bin", false },
        { "firmware.bin", "firmware.bin", true },
        { "FIRMWARE.BIN", "firmware.bin", true },
        { "firmware2.bin", "firmware.bin", false },
        { "v1.hex", "v?.hex", true },
        { "v10.hex", "v?.hex", false },
        { "My Device 2.bin", "\"My Device *.bin\"", true },
        { "fw;1.bin", "\"fw;1.bin\"", true },
    };
    for (const auto& m : matches)
        EXPECT_EQ (MatchFormat (m.name, m.pattern), m.matches) << m.name << " / " << m.pattern;
}

TEST (FirmwareDrivers, FactoryChoosesByExactName)
{
    struct Case { const char* name; bool made; };
    // Only the four lower-case names make a driver; another case, an empty name or a trailing
    // space gives null.
    for (const auto& c : std::vector<Case> { { "worlde", true }, { "midiplus", true }, { "huaxin", true }, { "vexor", true },
                                             { "Worlde", false }, { "MIDIPlus", false }, { "", false }, { "huaxin ", false } })
    {
        Device::FirmwareUpdaterInfos infos;
        infos.valid = true;
        infos.name = c.name;
        std::unique_ptr<IDevManager> driver (IDevManager::CreateDevManager (infos));
        EXPECT_EQ (driver != nullptr, c.made) << c.name;
        if (driver != nullptr)
            std::unique_ptr<IFWUpdater> (driver->CreateBurner());
    }
}

TEST (FirmwareDrivers, MidiPlusKeyKeepsTheLowEightBitsOfEachElement)
{
    Device::FirmwareUpdaterInfos infos;
    infos.name = "midiplus";
    // Each element keeps its low eight bits: 382 = 256 + 126 gives 0x7E, and -1 gives 0xFF.
    infos.extraParameters = juce::JSON::parse (R"({"productKey": [0, 58, 382, -1, 81]})");
    MIDIPlusDevManager driver (infos);
    EXPECT_EQ (driver.GetProductKey(), (std::vector<unsigned char> { 0x00, 0x3a, 0x7e, 0xff, 0x51 }));

    infos.extraParameters = juce::JSON::parse (R"({"productKey": 5})");
    // A product key that is not an array gives an empty key.
    EXPECT_TRUE (MIDIPlusDevManager (infos).GetProductKey().empty());
}
} // namespace
