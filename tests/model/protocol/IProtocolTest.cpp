/*
 * Checks the static text helpers of IProtocol and how a protocol reads MIDI identity replies
 * against a loaded device definition. The helper tests call toHexString, KeywordAndHex, Match and
 * BuildFirmwareRevision directly with tables of inputs and expected texts. The identity tests load
 * one of two definitions held by a SimMidiRig through the Device singleton, clear the
 * FakeMidiProtocol's remembered device with ForgetDevice, then feed it reply bytes. Replies go to
 * the protocol's own response list until VerifyConnection has run once, and are read as identity
 * replies after that.
 */
#include "support/TestMessages.h"
#include "support/SimMidiRig.h"

#include "model/Device.h"
#include "model/protocol/IProtocol.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <vector>

TANDREL_THREADED_SUITE (IProtocolIdentity);

using tnv::IProtocol;
using tnv::test::FakeMidiProtocol;
using tnv::test::SimDefinition;
using tnv::test::SimMidiRig;

using tnv::test::Bytes;

namespace
{

// Values below 16 get a leading zero to make two digits, and larger values are not padded to an
// even length (256 gives "100"). Negative values give their 32-bit pattern behind a "0".
TEST (IProtocolHex, FromInt)
{
    const struct
    {
        int value;
        const char* text;
    } cases[] = {
        { 0, "00" }, { 15, "0f" }, { 16, "10" }, { 255, "ff" }, { 256, "100" }, { 4096, "1000" }, { -1, "0ffffffff" },
        { 2147483647, "7fffffff" }, { -2147483647 - 1, "080000000" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (IProtocol::toHexString (c.value), juce::String (c.text)) << c.value;
}

TEST (IProtocolHex, FromBytes)
{
    const juce::uint8 bytes[] = { 0xf0, 0x7e, 0x00, 0x0a, 0xf7 };
    EXPECT_EQ (IProtocol::toHexString (bytes, 5), juce::String ("f07e000af7"));
    EXPECT_EQ (IProtocol::toHexString (bytes, 1), juce::String ("f0"));
    // A count of zero or less, or a null pointer, gives an empty text.
    EXPECT_EQ (IProtocol::toHexString (bytes, 0), juce::String());
    EXPECT_EQ (IProtocol::toHexString (bytes, -3), juce::String());
    EXPECT_EQ (IProtocol::toHexString (nullptr, 4), juce::String());

    // Longer than the short messages: every byte still two digits, in order.
    std::vector<juce::uint8> longer (300);
    juce::String expected;
    // The cast cuts i * 7 to 8 bits, so values wrap: i = 40 gives 280, stored as 24 and written
    // "18". The expected text joins the int form of each byte, which for 0 to 255 is always two
    // digits.
    for (size_t i = 0; i < longer.size(); ++i)
    {
        longer[i] = (juce::uint8) (i * 7);
        expected << IProtocol::toHexString ((int) longer[i]);
    }
    EXPECT_EQ (IProtocol::toHexString (longer.data(), (int) longer.size()), expected);
}

TEST (IProtocolHex, KeywordAndValues)
{
    // Each value is added in its toHexString form with no separator, so 256 and -1 run together as
    // "100" then "0ffffffff". An empty list gives the keyword alone, and an empty keyword gives
    // the digits alone.
    EXPECT_EQ (IProtocol::KeywordAndHex ("cc", { 0, 7 }), juce::String ("cc0007"));
    EXPECT_EQ (IProtocol::KeywordAndHex ("rpn", { 15, 16, 256, -1 }), juce::String ("rpn0f101000ffffffff"));
    EXPECT_EQ (IProtocol::KeywordAndHex ("at", {}), juce::String ("at"));
    EXPECT_EQ (IProtocol::KeywordAndHex ("", { 255 }), juce::String ("ff"));
}

// "?" stands for one character, "*" for any run including none, and "[..]" for one character out
// of the set, with "-" taken literally. ignoreCase covers both literal characters and set members.
// A set that is never closed, an empty set, or a set with no text left to match all fail.
TEST (IProtocolMatch, WildcardsAndSets)
{
    const struct
    {
        const char* text;
        const char* pattern;
        bool ignoreCase;
        bool matches;
    } cases[] = {
        // sets
        { "0A1b", "0[a]1?", true, true },
        { "0a1b", "0[aA]1?", true, true },
        { "0A1b", "0[a]1?", false, false },
        { "0a1b", "0[A]1?", false, false },
        { "0-", "0[0-9]", true, true },       // "-" is no range
        { "05", "0[0-9]", true, false },
        { "0a1b", "[0][a][1][b]", true, true },
        { "0a1b", "0[a]1[c]", true, false },
        { "0a1b2", "0[a]*", true, true },
        { "7f05", "7f[0]?", true, true },
        // wildcards
        { "f07e0006020000", "f07e??0602*", true, true },
        { "", "*", true, true },
        { "anything", "*", false, true },
        { "abc", "a?c", false, true },
        { "abc", "a*", false, true },
        { "abc", "*c", false, true },
        { "abc", "abd", false, false },
        { "abc", "ab", false, false },
        { "ab", "abc", false, false },
        { "", "", false, true },
        { "a", "", false, false },
        { "aXbXc", "a*b*c", false, true },
        { "abcabd", "*abd", false, true },
        { "abcab", "*abd*", false, false },
        { "ab", "a**", false, true },
        // characters beyond ASCII count as one each
        { "\xc3\xa9t\xc3\xa9", "?t?", false, true },
        { "\xc3\xa9T\xc3\xa9", "\xc3\xa9t*", true, true },
        { "\xc3\xa9T\xc3\xa9", "\xc3\xa9t*", false, false },
        { "\xc3\xa9", "??", false, false },
        // a set after a star, a text ending where a set begins, a set without its end
        { "", "*[0]", true, false },
        { "x", "*[0]", true, false },
        { "x0", "*[0]", true, true },
        { "0", "0[1]", true, false },
        { "", "[0]", true, false },
        { "01", "0[1", true, false },
        { "0", "0[]", true, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (IProtocol::Match (juce::String::fromUTF8 (c.text), juce::String::fromUTF8 (c.pattern), c.ignoreCase), c.matches)
            << "text \"" << c.text << "\" pattern \"" << c.pattern << "\" ignoreCase " << c.ignoreCase;
}

// "$" and a digit is replaced by that byte in decimal. "$n" and a digit adds the byte only when it
// is not zero: bytes 1, 2, 0, 0 with "$0.$1$n3" give "1.2", while a fourth byte of 5 gives "1.25".
// An index past the four bytes such as $7, or a lone "$" or "$n" at the end, adds nothing, and a
// non-digit after "$" reads byte 0.
TEST (IProtocolFirmware, BuildsRevisionText)
{
    const struct
    {
        const char* format;
        std::array<juce::uint8, 4> bytes;
        const char* text;
    } cases[] = {
        { "$0.$1.$2", { { 1, 2, 3, 0 } }, "1.2.3" },
        { "$0.$1$n3", { { 1, 2, 0, 0 } }, "1.2" },
        { "$0.$1$n3", { { 1, 2, 0, 5 } }, "1.25" },
        { "v$7", { { 1, 2, 3, 4 } }, "v" },
        { "no placeholder", { { 1, 2, 3, 4 } }, "no placeholder" },
        { "$0.$", { { 9, 0, 0, 0 } }, "9." },
        { "$0.$n", { { 9, 0, 0, 0 } }, "9." },
        { "$x", { { 7, 8, 0, 0 } }, "7" },         // a character that is no digit reads as 0
        { "r$3", { { 0, 0, 0, 100 } }, "r100" },
        { "$n0", { { 0, 1, 1, 1 } }, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (IProtocol::BuildFirmwareRevision (c.format, c.bytes.data()), juce::String (c.text)) << c.format;
}

//==============================================================================
/** Identity replies examined against a loaded definition. */
class IProtocolIdentity : public ::testing::Test
{
protected:
    // Three-byte manufacturer id, no family member pattern.
    static SimDefinition ThreeByte()
    {
        SimDefinition d;
        d.name = "Three Byte";
        d.manufacturerId = "003A7E"; // compared ignoring case
        return d;
    }

    // One-byte manufacturer id, plus a family member pattern.
    static SimDefinition OneByte()
    {
        SimDefinition d;
        d.name = "One Byte";
        d.manufacturerId = "47";
        d.familyMemberId = "00[01]?";
        return d;
    }

    // The rig holds both definitions, and each test selects one with Device::SetDevice before
    // using the protocol.
    SimMidiRig rig { { ThreeByte(), OneByte() } };
    FakeMidiProtocol protocol;
};

// The length of the manufacturer id moves the later fields. With three id bytes, family 08 02 sits
// at offsets 8 and 9, member 00 01 at 10 and 11 reads "0001", and the four bytes from 12 give
// "2.1.0". A reply too short for the revision bytes still keeps the member, while one too short
// for the member fails. A different family, the request sub-id 06 01, or member 7f05 are all
// refused.
TEST_F (IProtocolIdentity, ReadsMemberCodeAndRevision)
{
    const struct
    {
        const char* label;
        SimDefinition definition;
        juce::MidiMessage reply;
        bool matches;
        const char* member;
        const char* revision;
    } cases[] = {
        { "three-byte id: member at offsets 10 and 11", ThreeByte(),
          Bytes ({ 0xf0, 0x7e, 0x7f, 0x06, 0x02, 0x00, 0x3a, 0x7e, 0x08, 0x02, 0x00, 0x01, 0x02, 0x01, 0x00, 0x00, 0xf7 }),
          true, "0001", "2.1.0" },
        { "one-byte id, 15 bytes: member at offsets 8 and 9", OneByte(),
          Bytes ({ 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x47, 0x08, 0x02, 0x00, 0x13, 0x01, 0x02, 0x03, 0x00, 0xf7 }),
          true, "0013", "1.2.3" },
        { "three-byte id, 15 bytes: member kept, no revision", ThreeByte(),
          Bytes ({ 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x3a, 0x7e, 0x08, 0x02, 0x00, 0x01, 0x01, 0x02, 0xf7 }),
          true, "0001", "" },
        { "one-byte id, 14 bytes", OneByte(),
          Bytes ({ 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x47, 0x08, 0x02, 0x00, 0x13, 0x01, 0x02, 0x03, 0xf7 }),
          false, "", "" },
        { "update-only member outside a probe", ThreeByte(),
          Bytes ({ 0xf0, 0x7e, 0x7f, 0x06, 0x02, 0x00, 0x3a, 0x7e, 0x08, 0x02, 0x7f, 0x05, 0x02, 0x01, 0x00, 0x00, 0xf7 }),
          false, "", "" },
        { "other family", ThreeByte(),
          Bytes ({ 0xf0, 0x7e, 0x7f, 0x06, 0x02, 0x00, 0x3a, 0x7e, 0x08, 0x03, 0x00, 0x01, 0x02, 0x01, 0x00, 0x00, 0xf7 }),
          false, "", "" },
        { "identity request, not reply", ThreeByte(),
          Bytes ({ 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0x00, 0x3a, 0x7e, 0x08, 0x02, 0x00, 0x01, 0x02, 0x01, 0x00, 0x00, 0xf7 }),
          false, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_TRUE (tnv::Device::GetInstance()->SetDevice (c.definition.FileName()).wasOk());
        // Clears the member and revision of the previous case, so a failing case can be expected
        // to leave both empty.
        protocol.ForgetDevice();
        EXPECT_EQ (protocol.MatchWithDeviceIdentity (c.reply), c.matches);
        EXPECT_EQ (protocol.GetFamilyMemberId(), juce::String (c.member));
        EXPECT_EQ (protocol.GetFirmwareRevision(), juce::String (c.revision));
    }
}

TEST_F (IProtocolIdentity, RepliesGoToTheProtocolUntilAnIdentityCheckRan)
{
    ASSERT_TRUE (tnv::Device::GetInstance()->SetDevice (ThreeByte().FileName()).wasOk());
    const auto reply = Bytes ({ 0xf0, 0x7e, 0x7f, 0x06, 0x02, 0x00, 0x3a, 0x7e, 0x08, 0x02, 0x00, 0x01, 0x02, 0x01, 0x00, 0x00, 0xf7 });

    // Before any identity check the reply is an ordinary response: it is stored, and no revision
    // is read.
    protocol.HandleResponse (reply);
    EXPECT_EQ (protocol.GetResponses().size(), 1u);
    EXPECT_TRUE (protocol.GetFirmwareRevision().isEmpty());

    // No ports are open: the check sends nothing and fails, but from now on identity replies
    // are recognised, also outside a check.
    EXPECT_FALSE (protocol.VerifyConnection (false));
    // The same reply is now consumed as an identity reply: the response count stays at 1 and the
    // revision is filled in.
    protocol.HandleResponse (reply);
    EXPECT_EQ (protocol.GetResponses().size(), 1u);
    EXPECT_EQ (protocol.GetFirmwareRevision(), juce::String ("2.1.0"));

    // ForgetDevice clears what the reply set.
    protocol.ForgetDevice();
    EXPECT_TRUE (protocol.GetFirmwareRevision().isEmpty());
    EXPECT_TRUE (protocol.GetFamilyMemberId().isEmpty());

    // Anything else still reaches the protocol's own handler.
    protocol.HandleResponse (Bytes ({ 0xf0, 0x00, 0x3a, 0x7e, 0x01, 0xf7 }));
    EXPECT_EQ (protocol.GetResponses().size(), 2u);
}

} // namespace
