/*
 * Checks how SysexData builds, encodes, decodes and recognises system-exclusive frames for the ids
 * 003a7e and 03. A built frame starts with F0, the three manufacturer bytes, the product byte, a
 * 01 byte, the counter, the payload length and the command. Raw payloads follow as they are.
 * Encoded payloads become one eight-byte group for every seven bytes or part of seven, plus one
 * trailing byte, so an encoded frame is 11 + EncodedLength(n) bytes long. Built or received frames
 * longer than 48 bytes come out empty. The fixture restores the shared static counter around each
 * test, because builds with counter -1 take a value from it and advance it.
 */
#include "model/protocol/SysexData.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;
using tnv::SysexData;

// Manufacturer 003a7e and product 03 give the bytes 00 3a 7e and 03 that follow F0 in every
// expected frame below.
SysexData::Ids testIds()
{
    return SysexData::Ids::FromHex ("003a7e", "03");
}

// Copies only the first length bytes, so an empty frame compares as an empty vector.
Bytes frameBytes (const SysexData& frame)
{
    return Bytes (frame.bytes, frame.bytes + frame.length);
}

/** Restores the shared automatic counter after each test. */
class SysexDataTest : public ::testing::Test
{
protected:
    // Tests below overwrite the static counter directly, so it is read before each test and
    // written back after it; without this, the order of the tests would change the automatic
    // counters they see.
    void SetUp() override    { saved = SysexData::static_request_counter.load(); }
    void TearDown() override { SysexData::static_request_counter = saved; }
    int saved = 0;
};

// One frame to build: the constructor arguments and the exact bytes expected. The counter here is
// always explicit and never -1.
struct FrameCase
{
    const char* name;
    juce::uint8 command;
    Bytes payload;
    bool encode;
    int counter;
    Bytes expected;
};

TEST_F (SysexDataTest, BuildsTheDocumentedFrames)
{
    // Raw frames end with the payload and F7, 10 + n bytes in all. Encoded frames end with the
    // groups, one more byte and F7: for 01 02 03 that is one group, 9 + 8 + 2 = 19 bytes. The
    // counter byte is the counter modulo 128, so 130 gives 02.
    const std::vector<FrameCase> cases {
        { "encoded 01 02 03", 0x03, { 1, 2, 3 }, true, 5,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x05, 0x03, 0x03, 0x06, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0xf7 } },
        { "raw empty", 0x02, {}, false, 9,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x09, 0x00, 0x02, 0xf7 } },
        { "encoded empty", 0x07, {}, true, 0,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x00, 0x00, 0x07, 0x00, 0xf7 } },
        { "raw payload", 0x01, { 0x11, 0x22 }, false, 1,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x01, 0x02, 0x01, 0x11, 0x22, 0xf7 } },
        { "byte FF", 0x08, { 0xff }, true, 3,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x03, 0x01, 0x08, 0x7f, 0x7f, 0, 0, 0, 0, 0, 0, 0x01, 0xf7 } },
        { "counter 130 wraps to 2", 0x02, {}, false, 130,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x02, 0x00, 0x02, 0xf7 } },
    };

    for (const auto& c : cases)
    {
        // Set to a known value so the second check can see whether an explicit counter touched the
        // shared one.
        SysexData::static_request_counter = 77;
        SysexData frame (testIds(), c.command, c.payload.data(), (juce::uint8) c.payload.size(), c.encode, c.counter);
        EXPECT_EQ (frameBytes (frame), c.expected) << c.name;
        EXPECT_EQ (SysexData::static_request_counter.load(), 77) << c.name << ": explicit counters leave the shared one alone";
    }
}

TEST_F (SysexDataTest, EncodedFrameLengthsFollowTheGroupCount)
{
    // Each seven payload bytes, or part of seven, add an eight-byte group to the 11-byte empty
    // frame. Eight bytes need two groups, giving 11 + 16 = 27; 28 bytes need four groups, giving
    // 11 + 32 = 43.
    const std::vector<std::pair<int, int>> payloadToFrame {
        { 0, 11 }, { 1, 19 }, { 7, 19 }, { 8, 27 }, { 14, 27 }, { 15, 35 }, { 16, 35 }, { 21, 35 }, { 22, 43 }, { 28, 43 }
    };
    Bytes payload (28, 0x5a);
    for (auto [n, frameLength] : payloadToFrame)
    {
        // Only the first n bytes of the 28-byte buffer are read, so one buffer serves every
        // length.
        SysexData frame (testIds(), 0x08, payload.data(), (juce::uint8) n, true, 0);
        EXPECT_EQ (frame.length, frameLength) << "payload " << n;
        EXPECT_EQ (frame.bytes[frame.length - 1], 0xf7) << "payload " << n;
    }
}

TEST_F (SysexDataTest, OversizeBuildGivesAnEmptyFrame)
{
    // 29 encoded bytes need five groups, 11 + 40 = 51 bytes, and 39 raw bytes need 49; both exceed
    // the 48-byte limit. 38 raw bytes fill it exactly. The shared counter staying at 4 shows that
    // a refused build with -1 takes no counter.
    Bytes payload (60, 1);
    SysexData::static_request_counter = 4;

    SysexData encoded (testIds(), 0x03, payload.data(), 29, true, -1);
    SysexData raw (testIds(), 0x01, payload.data(), 39, false, -1);
    SysexData rawLimit (testIds(), 0x01, payload.data(), 38, false, 0);

    EXPECT_EQ (encoded.length, 0);
    EXPECT_EQ (raw.length, 0);
    EXPECT_EQ (rawLimit.length, 48);
    EXPECT_EQ (SysexData::static_request_counter.load(), 4);
}

TEST_F (SysexDataTest, AutomaticCounterAdvancesAndWrapsAt127)
{
    // Starting at 125, four automatic builds take 125, 126 and 127, then wrap to 0. The next
    // value, 1, is left in the shared counter.
    SysexData::static_request_counter = 125;
    std::vector<int> counters;
    for (int i = 0; i < 4; ++i)
        counters.push_back (SysexData (testIds(), 0x08, nullptr, 0, true, -1).GetCounter());

    EXPECT_EQ (counters, (std::vector<int> { 125, 126, 127, 0 }));
    EXPECT_EQ (SysexData::static_request_counter.load(), 1);
}

TEST_F (SysexDataTest, CodecRoundTripsEveryLengthUpTo28)
{
    // A fixed seed keeps the random payloads the same on every run.
    juce::Random random (1234);
    for (int n = 0; n <= 28; ++n)
    {
        Bytes payload ((size_t) n);
        for (auto& b : payload)
            b = (juce::uint8) random.nextInt (256);
        if (n > 0)
            payload[0] = 0xff; // every length also carries a byte with its top bit set

        SysexData frame (testIds(), 0x03, payload.data(), (juce::uint8) n, true, 0);
        ASSERT_EQ (frame.length, 11 + SysexData::EncodedLength (n)) << n;
        // Between F0 and F7 every byte must stay below 0x80, including the encoding of the 0xff
        // forced into each payload.
        for (int i = 1; i < frame.length - 1; ++i)
            EXPECT_LT (frame.bytes[i], 0x80) << "data byte " << i << " of length " << n;

        // Filled with 0xee so that bytes the decoder skips can't pass as decoded zeros. Position 9
        // is where the groups start, right after the nine-byte header.
        Bytes decoded (28, 0xee);
        int expected = n;
        EXPECT_EQ (frame.DecodeData (decoded.data(), expected, 9, SysexData::EncodedLength (n), (int) decoded.size()), 0) << n;
        EXPECT_EQ (Bytes (decoded.begin(), decoded.begin() + n), payload) << n;
    }
}

TEST_F (SysexDataTest, DecodeRefusesBadInput)
{
    const Bytes payload { 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90 };
    // Nine bytes give two groups, 16 encoded bytes at positions 9 to 24. Flipping bit 0 of byte 12
    // therefore lands inside the first group, and the checksum must catch it.
    SysexData frame (testIds(), 0x03, payload.data(), (juce::uint8) payload.size(), true, 0); // two groups

    SysexData corrupted = frame;
    corrupted.bytes[12] ^= 0x01;

    struct Case { const char* name; const SysexData* frame; int n; int position; int encodedLength; int capacity; int result; };
    const std::vector<Case> cases {
        { "whole payload", &frame, 9, 9, 16, 16, 0 },
        { "first group only", &frame, 7, 9, 8, 16, -1 },       // checksum covers all nine bytes
        { "wrong encoded length", &frame, 9, 9, 8, 16, -1 },
        { "output too small", &frame, 9, 9, 16, 8, -1 },
        { "groups past the frame", &frame, 9, 20, 16, 16, -1 },
        { "negative position", &frame, 9, -1, 16, 16, -1 },
        { "checksum mismatch", &corrupted, 9, 9, 16, 16, -1 },
    };

    for (const auto& c : cases)
    {
        // The 0xaa fill shows any write at or past the capacity. With capacity 8, bytes 8 to 15
        // must stay untouched even though the call fails.
        Bytes out (16, 0xaa);
        int n = c.n;
        EXPECT_EQ (c.frame->DecodeData (out.data(), n, c.position, c.encodedLength, c.capacity), c.result) << c.name;
        for (int i = c.capacity; i < 16; ++i)
            EXPECT_EQ (out[(size_t) i], 0xaa) << c.name << ": wrote past the output capacity";
    }
}

TEST_F (SysexDataTest, DecodeOfOneByteChecksTheEncodedLength)
{
    const juce::uint8 status = 0x42;
    // One byte encodes to a single eight-byte group, so an encoded length of 8 decodes and 16 is
    // refused.
    SysexData frame (testIds(), 0x0a, &status, 1, true, 0);

    juce::uint8 out[4] = { 9, 9, 9, 9 };
    int n = 1;
    EXPECT_EQ (frame.DecodeData (out, n, 9, 8, 4), 0);
    EXPECT_EQ (out[0], 0x42);

    out[0] = 9;
    EXPECT_EQ (frame.DecodeData (out, n, 9, 16, 4), -1);
    EXPECT_EQ (out[0], 0) << "the output is cleared before the length check";
}

TEST_F (SysexDataTest, EncoderAndDecoderLimits)
{
    // SysexDataDebiteur needs room for whole groups. Eight bytes make two groups, 16 bytes, so a
    // room of 15 is refused. On success, room holds the bytes written and checksum holds the plain
    // sum of the source, 1 + 2 + ... + 8 = 36. An empty source writes nothing and resets checksum
    // to 0.
    const juce::uint8 source[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    juce::uint8 out[16] = {};
    juce::uint8 checksum = 0x55;

    int room = 15;
    EXPECT_EQ (SysexData::SysexDataDebiteur (source, 8, out, &room, &checksum), -1);

    room = 16;
    EXPECT_EQ (SysexData::SysexDataDebiteur (source, 8, out, &room, &checksum), 0);
    EXPECT_EQ (room, 16);
    EXPECT_EQ (checksum, 36);

    room = 16;
    EXPECT_EQ (SysexData::SysexDataDebiteur (source, 0, out, &room, &checksum), 0);
    EXPECT_EQ (room, 0);
    EXPECT_EQ (checksum, 0);

    // With every size zero SysexDataRebiteur succeeds; a third argument of 8, with zeros
    // elsewhere, is refused.
    juce::uint8 decoded[8] = {};
    EXPECT_EQ (SysexData::SysexDataRebiteur (out, 0, 0, decoded, 0), 0);
    EXPECT_EQ (SysexData::SysexDataRebiteur (out, 0, 8, decoded, 0), -1);
}

TEST_F (SysexDataTest, ReceivedFramesOverTheBufferAreRefused)
{
    // 49 bytes starting with F0 and ending with F7 are one more than the 48-byte buffer takes. 48
    // of them fit exactly, and a null pointer gives an empty frame whatever length is passed.
    Bytes data (49, 0x01);
    data.front() = 0xf0;
    data.back() = 0xf7;

    SysexData tooLong (data.data(), (int) data.size());
    EXPECT_EQ (tooLong.length, 0);

    SysexData exact (data.data(), 48);
    EXPECT_EQ (exact.length, 48);

    SysexData none (nullptr, 10);
    EXPECT_EQ (none.length, 0);

    juce::uint8 out[4] = {};
    int n = 1;
    // Decoding an empty frame fails instead of reading past its length.
    EXPECT_EQ (tooLong.DecodeData (out, n, 9, 8, 4), -1);
}

TEST_F (SysexDataTest, RecognisesFramesOfTheDevice)
{
    const auto ids = testIds();
    struct Case { const char* name; Bytes data; bool expected; };
    // A frame needs at least the four id bytes after F0, and they must equal the manufacturer and
    // product; bytes after them aren't checked by these cases.
    const std::vector<Case> cases {
        { "own frame", { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x00, 0xf7 }, true },
        { "only the ids", { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0xf7 }, true },
        { "three data bytes", { 0xf0, 0x00, 0x3a, 0x7e, 0xf7 }, false },
        { "other manufacturer", { 0xf0, 0x00, 0x3a, 0x7d, 0x03, 0x01, 0xf7 }, false },
        { "other product", { 0xf0, 0x00, 0x3a, 0x7e, 0x04, 0x01, 0xf7 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SysexData::IsVexorSysex (juce::MidiMessage (c.data.data(), (int) c.data.size()), ids), c.expected) << c.name;

    // A controller message isn't system exclusive, so it never matches.
    EXPECT_FALSE (SysexData::IsVexorSysex (juce::MidiMessage::controllerEvent (1, 7, 0), ids));
}

TEST_F (SysexDataTest, IdsAreReadFromHexText)
{
    // Hex text is read in either case, and the product text 0105 keeps only its low byte, 05.
    const auto ids = SysexData::Ids::FromHex ("003A7E", "0105");
    EXPECT_EQ (ids.manufacturer[0], 0x00);
    EXPECT_EQ (ids.manufacturer[1], 0x3a);
    EXPECT_EQ (ids.manufacturer[2], 0x7e);
    EXPECT_EQ (ids.product, 0x05) << "the low byte of the product id";
}
} // namespace
