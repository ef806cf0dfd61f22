#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace tnv
{
/** Item type ids of the Vexor template block (they choose the layout of a record's byte 2). */
inline constexpr const char* TYPE_SWITCH = "switch";
inline constexpr const char* TYPE_PAD = "pad";
inline constexpr const char* TYPE_PAD_SELECT = "selectSwitch";
inline constexpr const char* TYPE_ENC = "encoder";
inline constexpr const char* TYPE_PAD_PRESSURE = "padPressure";
inline constexpr const char* TYPE_TOUCHPAD = "touchpad";

/** The acknowledgement of a Vexor template frame as hex text: status 0, counter 00 in hex
    characters 12 and 13 (replaced by the counter of the frame it answers). */
inline constexpr const char* kResponseBaseFormat = "f0003a7e030100010A000000000000000000f7";

/** One Vexor System Exclusive frame, built into (or copied into) a fixed 48-byte buffer.

    Layout: F0, three manufacturer id bytes, the product id byte, 01, the request counter, the
    payload length n, the command, then either the n raw payload bytes or, encoded, a checksum
    and ceil (n / 7) groups of eight bytes carrying seven payload bytes each; finally F7.

    A frame that would not fit the buffer is never built or copied: its length stays 0.
*/
class SysexData
{
public:
    /** The manufacturer and product id bytes that open every frame. */
    struct Ids
    {
        juce::uint8 manufacturer[3] = { 0, 0, 0 };
        juce::uint8 product = 0;

        /** Reads the definition's hex texts: character pairs 0-1, 2-3 and 4-5 of the
            manufacturer id, and the low byte of the product id read as a hex number. */
        static Ids FromHex (const juce::String& manufacturerHex, const juce::String& productHex);

        /** The ids of the loaded device definition (all zero when none is loaded). */
        static Ids FromDevice();
    };

    static constexpr int kCapacity = 48;
    static constexpr int kMaxEncodedPayload = 28;
    static constexpr int kMaxRawPayload = 38;
    static constexpr int kHeaderLength = 9;

    /** Builds a frame with the ids of the loaded device definition (see Build). */
    SysexData (juce::uint8 command, const juce::uint8* payload, juce::uint8 n, bool encode, int counter);

    /** Builds a frame with the given ids (see Build). */
    SysexData (const Ids& ids, juce::uint8 command, const juce::uint8* payload, juce::uint8 n, bool encode, int counter);

    /** Copies a received frame. A frame longer than the buffer (or of negative length, or
        without data) is refused: the object stays empty, with length 0. */
    SysexData (const juce::uint8* data, int size);

    /** Writes a frame with the ids of the loaded device definition. */
    void Build (juce::uint8 command, const juce::uint8* payload, juce::uint8 n, bool encode, int counter);

    /** Writes a frame. A counter of 0 or more gives the counter byte counter % 128; a negative
        counter takes static_request_counter, which then advances modulo 128. An encoded payload
        above 28 bytes or a raw one above 38 bytes leaves an empty frame (length 0) and does not
        touch the counter. */
    void Build (const Ids& ids, juce::uint8 command, const juce::uint8* payload, juce::uint8 n, bool encode, int counter);

    /** Decodes the encoded payload whose checksum sits at bytes[position] and whose groups
        follow it. n is the number of payload bytes expected; the output receives them and must
        hold outputCapacity bytes. Returns 0 on success, -1 when n exceeds the output capacity,
        the encoded bytes run past the frame, the encoded length is not 8 * ceil (n / 7) or the
        checksum differs. The first min (n, outputCapacity) output bytes are zeroed first. */
    int DecodeData (juce::uint8* output, int& n, int position, int encodedLength, int outputCapacity) const;

    /** The frame's fields (meaningful for frames of at least nine bytes). */
    int GetCounter() const noexcept        { return length > 6 ? bytes[6] : -1; }
    int GetPayloadLength() const noexcept  { return length > 7 ? bytes[7] : -1; }
    int GetCommand() const noexcept        { return length > 8 ? bytes[8] : -1; }

    /** True for a System Exclusive message with at least four data bytes whose first three are
        the manufacturer id and whose fourth is the product id of the loaded definition. */
    static bool IsVexorSysex (const juce::MidiMessage& message);
    static bool IsVexorSysex (const juce::MidiMessage& message, const Ids& ids);

    /** 7-in-8 encoder. On input *outputLength is the room available; returns -1 when it is
        less than 8 * ceil (sourceLength / 7). A source length of 0 or less gives checksum 0 and
        output length 0. Otherwise writes the groups, the checksum and the output length. */
    static int SysexDataDebiteur (const juce::uint8* source, int sourceLength,
                                  juce::uint8* output, int* outputLength, juce::uint8* checksum);

    /** 7-in-8 decoder: -1 when encodedLength is not 8 * ceil (decodedLength / 7) (0 for a
        decoded length of 0 or less); otherwise decodes decodedLength bytes and returns 0 when
        the checksum equals the sum of the decoded bytes with bit 7 cleared, else -1. */
    static int SysexDataRebiteur (const juce::uint8* encoded, int decodedLength, int encodedLength,
                                  juce::uint8* output, juce::uint8 checksum);

    /** Number of encoded bytes for a payload of n bytes. */
    static constexpr int EncodedLength (int n) noexcept { return n <= 0 ? 0 : 8 * ((n + 6) / 7); }

    /** Counter of the next frame built with an automatic (negative) counter, 0 to 127. */
    static inline std::atomic<int> static_request_counter { 0 };

    int length = 0;
    juce::uint8 bytes[kCapacity] = {};
};
} // namespace tnv
