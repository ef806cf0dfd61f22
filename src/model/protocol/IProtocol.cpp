/*
 * Holds what every device protocol shares: hexadecimal spelling, a wildcard matcher with character
 * sets, the firmware revision formatter and the identity handshake. VerifyConnection, on the
 * message thread, clears the identity state, raises awaitingIdentity and sends the inquiry.
 * HandleResponse, on the MIDI input thread, checks each reply against the loaded device, records
 * the code and revision under protocolLock and signals responseEvent. WaitForEvidence wakes on
 * each signal and rechecks identityMatched under the lock until it holds or the time runs out.
 */
#include "model/protocol/IProtocol.h"

#include "model/Device.h"
#include "model/MidiCommunication.h"
#include "model/Pacing.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace tnv
{
namespace
{
    juce::juce_wchar fold (juce::juce_wchar c, bool ignoreCase)
    {
        return ignoreCase ? juce::CharacterFunctions::toLowerCase (c) : c;
    }

    /** "*" any run (also empty), "?" any one character, everything else itself. Walks both
        texts character by character (indexing a UTF-8 text walks it from its start). */
    bool wildcardMatch (const juce::String& text, const juce::String& pattern, bool ignoreCase)
    {
        // Keeps the last star's place so that a mismatch can retry one text character further on.
        // Example: "abc" against "a*c" fails at b against c, then backtracks so that the star
        // takes b and c matches c.
        auto t = text.getCharPointer();
        auto p = pattern.getCharPointer();
        auto starP = p;
        auto starT = t;
        bool afterStar = false;

        while (! t.isEmpty())
        {
            const auto c = *p;

            if (c == '*')
            {
                afterStar = true;
                starP = p;
                ++p;
                starT = t;
            }
            else if (c != 0 && (c == '?' || fold (c, ignoreCase) == fold (*t, ignoreCase)))
            {
                ++p;
                ++t;
            }
            else if (afterStar)
            {
                p = starP;
                ++p;
                t = ++starT;
            }
            else
            {
                return false;
            }
        }

        // Trailing stars match the empty rest of the text.
        while (*p == '*')
            ++p;
        return p.isEmpty();
    }

    constexpr char hexDigits[] = "0123456789abcdef";

    /** Writes toHexString (value) backwards, ending just before `end`; returns its start. */
    char* hexBefore (char* end, int value)
    {
        // The unsigned cast spells negatives as their 32-bit pattern: -1 gives ffffffff. Since -1
        // is at most 15 it then gets its leading 0.
        auto bits = (std::uint32_t) value;
        do
        {
            *--end = hexDigits[bits & 15];
            bits >>= 4;
        } while (bits != 0);

        // Pads single digits to two: 10 gives "0a", while 255 stays "ff".
        if (value <= 15)
            *--end = '0';
        return end;
    }
} // namespace

IProtocol::IProtocol() = default;
IProtocol::~IProtocol() = default;

//==============================================================================
// Both spell into a buffer first: a text costs one allocation, however many bytes it holds
// (every reply is spelled out before it is matched).
juce::String IProtocol::toHexString (int value)
{
    // The longest spelling is nine characters, well within the sixteen here.
    char buffer[16];
    char* const end = buffer + sizeof (buffer);
    const char* const start = hexBefore (end, value);
    return juce::String (start, (size_t) (end - start));
}

juce::String IProtocol::toHexString (const juce::uint8* data, int length)
{
    if (data == nullptr || length <= 0)
        return {};

    // Messages this long and shorter are spelled on the stack.
    constexpr int shortLength = 128;
    char shortText[2 * shortLength];
    std::string longText;
    char* text = shortText;
    if (length > shortLength)
    {
        // Two characters per byte; longer messages spell into a heap string.
        longText.resize ((size_t) length * 2);
        text = longText.data();
    }

    for (int i = 0; i < length; ++i)
    {
        text[2 * i] = hexDigits[data[i] >> 4];
        text[2 * i + 1] = hexDigits[data[i] & 15];
    }
    return juce::String (text, (size_t) length * 2);
}

juce::String IProtocol::KeywordAndHex (const char* keyword, std::initializer_list<int> values)
{
    // Each value takes nine characters at the most ("0ffffffff" for -1).
    constexpr size_t longestValue = 9;
    constexpr size_t mostValues = 8;
    jassert (values.size() <= mostValues);

    constexpr size_t longestKeyword = 32;
    char text[longestKeyword + longestValue * mostValues];
    jassert (std::strlen (keyword) <= longestKeyword);
    // The cap keeps the copy in bounds in builds where jassert does nothing.
    const auto keywordLength = juce::jmin (std::strlen (keyword), longestKeyword);
    std::memcpy (text, keyword, keywordLength);
    char* end = text + keywordLength;

    size_t count = 0;
    for (const int value : values)
    {
        // Values past the eighth are dropped for the same reason. Example: "cc" with 1 and 255
        // gives "cc0001ff"? No: it gives "cc01ff".
        if (++count > mostValues)
            break;

        char spelled[16];
        char* const spelledEnd = spelled + sizeof (spelled);
        const char* const start = hexBefore (spelledEnd, value);
        std::memcpy (end, start, (size_t) (spelledEnd - start));
        end += spelledEnd - start;
    }
    return juce::String (text, (size_t) (end - text));
}

juce::String IProtocol::toHexString (const juce::MidiMessage& message)
{
    return toHexString (message.getRawData(), message.getRawDataSize());
}

bool IProtocol::Match (const juce::String& text, const juce::String& pattern, bool ignoreCase)
{
    juce::String t (text);
    juce::String p (pattern);

    for (;;)
    {
        // Sets are consumed left to right: each pass checks the part before one set, tests one
        // character against it, then drops both and repeats on the rest.
        const int k = p.indexOfChar ('[');
        if (k < 0)
            return wildcardMatch (t, p, ignoreCase);

        // The text must begin with the part before the set; each of its characters stands for
        // exactly one text character.
        if (! wildcardMatch (t, p.substring (0, k) + "*", ignoreCase))
            return false;

        // A text that ends where the set begins has no character to test.
        if (k >= t.length())
            return false;

        const int close = p.indexOfChar (k + 1, ']');
        if (close < 0)
            return false; // a set without its "]" is empty: no character matches

        const auto set = p.substring (k + 1, close);
        // Example: text "1a2" against "1[ab]?" checks the prefix 1, finds a in the set "ab", then
        // matches "2" against "?".
        const auto c = fold (t[k], ignoreCase);
        bool found = false;
        for (int i = 0; i < set.length() && ! found; ++i)
            found = fold (set[i], ignoreCase) == c;
        if (! found)
            return false;

        p = p.substring (close + 1);
        t = t.substring (k + 1);
    }
}

juce::String IProtocol::BuildFirmwareRevision (const juce::String& format, const juce::uint8* revisionBytes)
{
    juce::String out;
    const int n = format.length();
    int i = 0;

    // Example: format "$1.$2.$n3" with bytes 0, 1, 2, 0 gives "1.2.", since $n3 reads a zero byte.
    // A non-digit after $ reads byte 0, and digits above 3 or a $ at the end write nothing.
    while (i < n)
    {
        const auto c = format[i++];
        if (c != '$')
        {
            out << juce::String::charToString (c);
            continue;
        }

        bool omitWhenZero = false;
        if (i < n && format[i] == 'n')
        {
            omitWhenZero = true;
            ++i;
        }

        if (i < n)
        {
            const auto digit = format[i++];
            const int d = juce::CharacterFunctions::isDigit (digit) ? (int) (digit - '0') : 0;
            if (d <= 3 && revisionBytes != nullptr && ! (omitWhenZero && revisionBytes[d] == 0))
                out << juce::String ((int) revisionBytes[d]);
        }
    }

    return out;
}

//==============================================================================
bool IProtocol::VerifyConnection (bool acceptUpdateOnly)
{
    {
        // The old results are cleared under the lock before awaitingIdentity is raised, so any
        // reply that counts is recorded after the reset.
        const juce::ScopedLock sl (protocolLock);
        acceptUpdateOnlyIds = acceptUpdateOnly;
        identityMatched = false;
        familyMemberId.clear();
        firmwareRevision.clear();
    }
    awaitingIdentity.store (true);

    bool answered = false;
    for (int attempt = 0; attempt < kRequestTries && ! answered; ++attempt)
    {
        // Dropping an earlier signal keeps the wait from waking at once for a reply already
        // handled. Four tries of 50 ms bound the check to about 200 ms of waiting.
        responseEvent.reset();
        MidiCommunication::GetInstance()->SendMidiMessage (DEVICE_INQUIRY);
        answered = WaitForEvidence (kReplyTimeoutMs, [this] { return identityMatched; });
    }

    const juce::ScopedLock sl (protocolLock);
    acceptUpdateOnlyIds = false;
    // Read under the lock, since the MIDI input thread writes it.
    return answered && identityMatched;
}

bool IProtocol::WaitForEvidence (int timeoutMs, const std::function<bool()>& evidence)
{
    // An absolute deadline keeps wakes without evidence from stretching the total wait.
    const double deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        {
            const juce::ScopedLock sl (protocolLock);
            if (evidence())
                return true;
        }

        const double remaining = deadline - juce::Time::getMillisecondCounterHiRes();
        if (remaining <= 0.0)
            return false;

        // Rounding up, with at least 1 ms, means a remainder of 0.3 ms still waits instead of
        // spinning.
        Pacing::Get().WaitForEvent (responseEvent, juce::jmax (1, (int) std::ceil (remaining)));
    }
}

juce::String IProtocol::GetFirmwareRevision() const
{
    const juce::ScopedLock sl (protocolLock);
    return firmwareRevision;
}

juce::String IProtocol::GetFamilyMemberId() const
{
    const juce::ScopedLock sl (protocolLock);
    return familyMemberId;
}

void IProtocol::ForgetDevice()
{
    const juce::ScopedLock sl (protocolLock);
    familyMemberId.clear();
    firmwareRevision.clear();
}

void IProtocol::HandleResponse (const juce::MidiMessage& message)
{
    // Replies are tried as identities only while a check is pending; all others go to the
    // subclass.
    if (awaitingIdentity.load() && MatchWithDeviceIdentity (message))
    {
        {
            const juce::ScopedLock sl (protocolLock);
            identityMatched = true;
        }
        // Signalled after the lock is released, so the woken waiter can take it at once.
        responseEvent.signal();
        return;
    }

    ProcessResponse (message);
}

bool IProtocol::MatchWithDeviceIdentity (const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    if (size < 15)
        return false;

    const auto* data = message.getRawData();
    // A zero first manufacturer byte means a three-byte manufacturer id, which shifts the later
    // fields by two bytes.
    const int c = data[5] == 0 ? 3 : 1;

    const auto* device = Device::GetInstance();
    const auto pattern = "f07e??0602" + device->GetManufacturerId() + device->GetFamilyId() + "*f7";
    const auto text = toHexString (data, size);
    if (! Match (text, pattern, true))
        return false;

    // With c = 1, characters 16 to 20 are bytes 8 and 9, the family member code; with c = 3 they
    // are bytes 10 and 11.
    const auto code = text.substring (2 * c + 14, 2 * c + 18);
    if (! MatchWithFamilyMemberId (code))
        return false;

    juce::String revision;
    const bool hasRevision = size >= c + 13;
    // The four revision bytes follow the member code: bytes 10 to 13 when c is 1.
    if (hasRevision)
        revision = BuildFirmwareRevision (device->GetFirmwareFormat(), data + 9 + c);

    const juce::ScopedLock sl (protocolLock);
    familyMemberId = code;
    if (hasRevision)
        firmwareRevision = revision;
    return true;
}

bool IProtocol::MatchWithFamilyMemberId (const juce::String& code)
{
    bool acceptUpdateOnly = false;
    {
        const juce::ScopedLock sl (protocolLock);
        // The flag is copied under the lock; matching then runs without holding it.
        acceptUpdateOnly = acceptUpdateOnlyIds;
    }

    for (const auto& pattern : Device::GetInstance()->GetAllFamilyMemberIds (acceptUpdateOnly))
        if (Match (code, pattern, true))
            return true;
    return false;
}

} // namespace tnv
