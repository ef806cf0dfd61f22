#include "model/JsonReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tnv
{
namespace
{
int ClampToInt (int64_t v)
{
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int> (v);
}

/** What a byte of UTF-8 JSON text is to JsonReader's scan and to the parser, looked up: a run
    of bytes that need no attention is passed over without a comparison per byte. */
enum class ByteClass : unsigned char
{
    other, digit, quote, singleQuote, backslash, open, close, dot, exponent, sign, whitespace, nonAscii, end
};

struct ByteTables
{
    std::array<ByteClass, 256> classes {};
    /** Plain text inside a double-quoted text (and inside a single-quoted one). */
    std::array<bool, 256> plainInQuotes {}, plainInSingleQuotes {};
    /** ASCII whitespace as the framework sees it. */
    std::array<bool, 256> whitespace {};

    ByteTables()
    {
        for (int c = 0; c < 256; ++c)
        {
            const auto i = static_cast<std::size_t> (c);
            auto& k = classes[i];
            if (c == 0)                                        k = ByteClass::end;
            else if (c >= 0x80)                                k = ByteClass::nonAscii;
            else if (c >= '0' && c <= '9')                     k = ByteClass::digit;
            else if (c == '"')                                 k = ByteClass::quote;
            else if (c == '\'')                                k = ByteClass::singleQuote;
            else if (c == '\\')                               k = ByteClass::backslash;
            else if (c == '{' || c == '[')                     k = ByteClass::open;
            else if (c == '}' || c == ']')                     k = ByteClass::close;
            else if (c == '.')                                 k = ByteClass::dot;
            else if (c == 'e' || c == 'E')                     k = ByteClass::exponent;
            else if (c == '+' || c == '-')                     k = ByteClass::sign;
            else if (juce::CharacterFunctions::isWhitespace (static_cast<juce::juce_wchar> (c)))
                k = ByteClass::whitespace;

            const bool plain = k != ByteClass::end && k != ByteClass::nonAscii && k != ByteClass::backslash;
            plainInQuotes[i] = plain && k != ByteClass::quote;
            plainInSingleQuotes[i] = plain && k != ByteClass::singleQuote;
            whitespace[i] = k == ByteClass::whitespace;
        }
    }

    static const ByteTables& Get()
    {
        static const ByteTables tables;
        return tables;
    }
};

/** Reads JSON text into values exactly as the framework's parser does (the same grammar and
    leniencies, the same values, the same failure texts and positions), at a fraction of its
    cost: a text member is built straight from its bytes instead of through a stream buffer of
    its own, and a member name is looked up in the identifier pool without a text of its own.

    The text is a juce::String's UTF-8; ASCII is read a byte at a time, anything else through
    the framework's UTF-8 reading, so that every character reads as it did. Reading never goes
    past the terminating zero (where the framework's number reading read one byte beyond it and
    went on with whatever was there). Nesting is bounded by JsonReader's scan beforehand. */
class Parser
{
public:
    explicit Parser (const juce::String& text)
        : start (text.toRawUTF8()), pos (start), tables (ByteTables::Get())
    {
    }

    /** The value of the text; the framework's failure on bad text. */
    juce::Result Parse (juce::var& result)
    {
        try
        {
            result = ParseObjectOrArray();
        }
        catch (const Failure& failure)
        {
            return juce::Result::fail (juce::String (failure.line) + ":" + juce::String (failure.column)
                                       + ": error: " + failure.message);
        }
        return juce::Result::ok();
    }

private:
    struct Failure
    {
        juce::String message;
        int line = 1, column = 1;
    };

    using Char = juce::juce_wchar;

    [[noreturn]] void Fail (const char* message, const char* location) const
    {
        Failure failure;
        failure.message = message;
        // Characters counted as the framework counts them, ASCII a byte at a time.
        for (const char* i = start; i < location && *i != 0;)
        {
            auto c = static_cast<Char> (static_cast<unsigned char> (*i));
            if (c < 0x80)
            {
                ++i;
            }
            else
            {
                juce::CharPointer_UTF8 character (i);
                c = *character;
                i = (++character).getAddress();
            }

            ++failure.column;
            if (c == '\n')
            {
                failure.column = 1;
                failure.line++;
            }
        }
        throw failure;
    }

    static bool IsAscii (char c) { return static_cast<unsigned char> (c) < 0x80; }

    static std::size_t Index (char c) { return static_cast<unsigned char> (c); }

    /** The framework's whitespace test (looked up for ASCII). */
    bool IsWhitespace (Char c) const
    {
        return c >= 0 && c < 0x80 ? tables.whitespace[static_cast<std::size_t> (c)] : juce::CharacterFunctions::isWhitespace (c);
    }

    Char Peek() const
    {
        return IsAscii (*pos) ? static_cast<Char> (*pos) : *juce::CharPointer_UTF8 (pos);
    }

    /** The next character, moved past (never past the end). */
    Char Read()
    {
        if (IsAscii (*pos))
        {
            const auto c = static_cast<Char> (*pos);
            if (c != 0)
                ++pos;
            return c;
        }
        juce::CharPointer_UTF8 p (pos);
        const auto c = p.getAndAdvance();
        pos = p.getAddress();
        return c;
    }

    void Advance()
    {
        if (IsAscii (*pos))
            ++pos;
        else
            pos = (++juce::CharPointer_UTF8 (pos)).getAddress();
    }

    void SkipWhitespace()
    {
        for (;;)
        {
            while (tables.whitespace[Index (*pos)])
                ++pos;
            if (IsAscii (*pos) || ! IsWhitespace (Peek()))
                return;
            Advance();
        }
    }

    bool MatchIf (char c)
    {
        if (Peek() != static_cast<Char> (c))
            return false;
        Advance();
        return true;
    }

    bool MatchString (const char* text)
    {
        while (*text != 0)
            if (! MatchIf (*text++))
                return false;
        return true;
    }

    bool AtEnd() const { return *pos == 0; }

    juce::var ParseObjectOrArray()
    {
        SkipWhitespace();
        if (MatchIf ('{'))
            return ParseObject();
        if (MatchIf ('['))
            return ParseArray();
        if (! AtEnd())
            Fail ("Expected '{' or '['", pos);
        return {};
    }

    /** Reads a quoted text whose opening quote was read into `buffer`, as UTF-8. */
    void ReadString (Char quote)
    {
        buffer.clear();
        for (;;)
        {
            // A run of plain ASCII reads as its own bytes.
            const auto& plain = quote == '"' ? tables.plainInQuotes : tables.plainInSingleQuotes;
            const char* run = pos;
            while (plain[Index (*run)])
                ++run;
            buffer.append (pos, static_cast<std::size_t> (run - pos));
            pos = run;

            auto c = Read();
            if (c == quote)
                break;

            if (c == '\\')
            {
                const char* escapeLocation = pos;
                c = Read();
                switch (c)
                {
                    case '"':
                    case '\'':
                    case '\\':
                    case '/':  break;
                    case 'a':  c = '\a'; break;
                    case 'b':  c = '\b'; break;
                    case 'f':  c = '\f'; break;
                    case 'n':  c = '\n'; break;
                    case 'r':  c = '\r'; break;
                    case 't':  c = '\t'; break;
                    case 'u':
                    {
                        c = 0;
                        for (int i = 4; --i >= 0;)
                        {
                            const auto digit = juce::CharacterFunctions::getHexDigitValue (Read());
                            if (digit < 0)
                                Fail ("Syntax error in unicode escape sequence", escapeLocation);
                            c = static_cast<Char> ((c << 4) + static_cast<Char> (digit));
                        }
                        break;
                    }
                    default:   break;
                }
            }

            if (c == 0)
                Fail ("Unexpected EOF in string constant", pos);

            if (c < 0x80)
            {
                buffer.push_back (static_cast<char> (c));
            }
            else
            {
                char bytes[8] = {};
                juce::CharPointer_UTF8 (bytes).write (c);
                buffer.append (bytes, juce::CharPointer_UTF8::getBytesRequiredFor (c));
            }
        }
    }

    juce::String BufferText() const
    {
        return juce::String (juce::CharPointer_UTF8 (buffer.data()), juce::CharPointer_UTF8 (buffer.data() + buffer.size()));
    }

    juce::var ParseAny()
    {
        SkipWhitespace();
        const char* originalLocation = pos;

        switch (Read())
        {
            case '{':   return ParseObject();
            case '[':   return ParseArray();
            case '"':   ReadString ('"');  return BufferText();
            case '\'':  ReadString ('\''); return BufferText();

            case '-':
                SkipWhitespace();
                return ParseNumber (true);

            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                pos = originalLocation;
                return ParseNumber (false);

            case 't':
                if (MatchString ("rue"))
                    return juce::var (true);
                break;

            case 'f':
                if (MatchString ("alse"))
                    return juce::var (false);
                break;

            case 'n':
                if (MatchString ("ull"))
                    return {};
                break;

            default:
                break;
        }

        Fail ("Syntax error", originalLocation);
    }

    juce::var ParseNumber (bool isNegative)
    {
        const char* originalPos = pos;
        // Unsigned arithmetic: the framework's wraps the same way on every machine we build for,
        // and this way the wrapping is defined.
        auto value = static_cast<std::uint64_t> (static_cast<juce::int64> (Read() - '0'));

        for (;;)
        {
            const char* lastPos = pos;
            const auto c = Read();
            const auto digit = static_cast<int> (c) - '0';

            if (juce::isPositiveAndBelow (digit, 10))
            {
                value = value * 10u + static_cast<std::uint64_t> (digit);
                continue;
            }

            if (c == 'e' || c == 'E' || c == '.')
            {
                juce::CharPointer_UTF8 text (originalPos);
                const auto asDouble = juce::CharacterFunctions::readDoubleValue (text);
                pos = text.getAddress();
                return juce::var (isNegative ? -asDouble : asDouble);
            }

            if (IsWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                pos = lastPos;
                break;
            }

            Fail ("Syntax error in number", lastPos);
        }

        const auto intValue = static_cast<juce::int64> (value);
        const auto corrected = isNegative ? static_cast<juce::int64> (0u - value) : intValue;
        return (intValue >> 31) != 0 ? juce::var (corrected) : juce::var (static_cast<int> (corrected));
    }

    juce::var ParseObject()
    {
        auto* object = new juce::DynamicObject();
        juce::var result (object);
        auto& properties = object->getProperties();
        const char* startOfObject = pos;

        for (;;)
        {
            SkipWhitespace();
            const char* errorLocation = pos;
            const auto c = Read();

            if (c == '}')
                break;
            if (c == 0)
                Fail ("Unexpected EOF in object declaration", startOfObject);
            if (c != '"')
                Fail ("Expected a property name in double-quotes", errorLocation);

            errorLocation = pos;
            ReadString ('"');
            if (buffer.empty())
                Fail ("Invalid property name", errorLocation);
            const juce::Identifier name (juce::CharPointer_UTF8 (buffer.data()),
                                         juce::CharPointer_UTF8 (buffer.data() + buffer.size()));

            SkipWhitespace();
            errorLocation = pos;
            if (Read() != ':')
                Fail ("Expected ':'", errorLocation);

            properties.set (name, ParseAny());
            if (! FollowedByComma ('}'))
                break;
        }
        return result;
    }

    juce::var ParseArray()
    {
        juce::var result (juce::Array<juce::var>{});
        auto* elements = result.getArray();
        const char* startOfArray = pos;

        for (;;)
        {
            SkipWhitespace();
            if (MatchIf (']'))
                break;
            if (AtEnd())
                Fail ("Unexpected EOF in array declaration", startOfArray);

            elements->add (ParseAny());
            if (! FollowedByComma (']'))
                break;
        }
        return result;
    }

    /** After a member or an element: true when a comma follows, false when the closing
        bracket does (both read). */
    bool FollowedByComma (char closing)
    {
        SkipWhitespace();
        if (MatchIf (','))
            return true;
        if (MatchIf (closing))
            return false;
        Fail (closing == '}' ? "Expected ',' or '}'" : "Expected ',' or ']'", pos);
    }

    const char* const start;
    const char* pos;
    const ByteTables& tables;
    /** The text being read, reused for every text of the document. */
    std::string buffer;
};


} // namespace

int JsonReader::NestingDepth (const juce::String& text, int limit)
{
    return Scan (text, limit).deepest;
}

JsonReader::ScanResult JsonReader::Scan (const juce::String& text, int limit)
{
    // Numbers are followed through their parts: integer part, fraction, exponent.
    enum class Number { none, integer, fraction, exponentSign, exponent };

    ScanResult result;
    int depth = 0;
    bool inString = false, escaped = false;
    Number number = Number::none;
    int integerDigits = 0, exponentDigits = 0;

    // ASCII is looked up a byte at a time, anything else read as the framework reads UTF-8
    // (every character that matters here is ASCII).
    const auto& tables = ByteTables::Get();
    for (const char* p = text.toRawUTF8();;)
    {
        if (inString && ! escaped)
            while (tables.plainInQuotes[static_cast<unsigned char> (*p)])
                ++p;

        auto k = tables.classes[static_cast<unsigned char> (*p)];
        juce::juce_wchar c = static_cast<unsigned char> (*p);
        if (k == ByteClass::end)
            break;
        if (k == ByteClass::nonAscii)
        {
            juce::CharPointer_UTF8 character (p);
            c = *character;
            p = (++character).getAddress();
            k = c > 0 && c < 0x80 ? tables.classes[static_cast<std::size_t> (c)] : ByteClass::other;
        }
        else
        {
            ++p;
        }

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (k == ByteClass::backslash)
                escaped = true;
            else if (k == ByteClass::quote)
                inString = false;
            continue;
        }

        switch (k)
        {
            case ByteClass::digit:
                switch (number)
                {
                    case Number::none:
                        number = Number::integer;
                        integerDigits = 1;
                        break;
                    case Number::integer:
                        ++integerDigits;
                        break;
                    case Number::fraction:
                        break;
                    case Number::exponentSign:
                    case Number::exponent:
                        // Leading zeros of an exponent do not count: the parser skips them.
                        number = Number::exponent;
                        if (c != '0' || exponentDigits > 0)
                            ++exponentDigits;
                        break;
                }
                result.longestInteger = std::max (result.longestInteger, number == Number::integer ? integerDigits : 0);
                result.longestExponent = std::max (result.longestExponent, number == Number::exponent ? exponentDigits : 0);
                continue;

            case ByteClass::dot:
                number = number == Number::integer ? Number::fraction : Number::none;
                break;

            case ByteClass::exponent:
                if (number == Number::integer || number == Number::fraction)
                {
                    number = Number::exponentSign;
                    exponentDigits = 0;
                }
                else
                {
                    number = Number::none;
                }
                break;

            case ByteClass::sign:
                number = number == Number::exponentSign ? Number::exponent : Number::none;
                break;

            case ByteClass::quote:
                number = Number::none;
                inString = true;
                break;

            case ByteClass::open:
                number = Number::none;
                result.deepest = std::max (result.deepest, ++depth);
                break;

            case ByteClass::close:
                number = Number::none;
                --depth;
                break;

            case ByteClass::other:
            case ByteClass::singleQuote:
            case ByteClass::backslash:
            case ByteClass::whitespace:
            case ByteClass::nonAscii:
            case ByteClass::end:
                number = Number::none;
                break;
        }

        if (result.deepest > limit)
            break;
    }

    return result;
}

juce::Result JsonReader::Parse (const juce::String& text, juce::var& result, int maxNesting)
{
    result = juce::var();

    const auto scan = Scan (text, maxNesting);
    if (scan.deepest > maxNesting)
        return juce::Result::fail ("JSON text nested more than " + juce::String (maxNesting) + " levels deep");

    // The framework's parser accumulates the integer part of a number in 64 bits without a
    // check: 19 digits or more can overflow it.
    if (scan.longestInteger > kMaxIntegerDigits)
        return juce::Result::fail ("JSON number with more than " + juce::String (kMaxIntegerDigits) + " digits");

    // It reads an exponent into a 32-bit int, again without a check. Nine digits always fit,
    // and every exponent beyond three digits already gives infinity or zero.
    if (scan.longestExponent > kMaxExponentDigits)
        return juce::Result::fail ("JSON number with an exponent of more than " + juce::String (kMaxExponentDigits) + " digits");

    const auto parsed = Parser (text).Parse (result);
    if (parsed.failed())
        result = juce::var();
    return parsed;
}
//==============================================================================
int JsonReader::LeadingInt (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    int64_t value = 0;
    const int64_t limit = static_cast<int64_t> (std::numeric_limits<int>::max()) + 1;
    while (*p >= '0' && *p <= '9')
    {
        if (value <= limit)
            value = value * 10 + (*p - '0');
        ++p;
    }
    return ClampToInt (negative ? -value : value);
}

int JsonReader::VarToInt (const juce::var& value)
{
    if (value.isInt() || value.isBool())
        return static_cast<int> (value);
    if (value.isInt64())
        return ClampToInt (static_cast<juce::int64> (value));
    if (value.isDouble())
    {
        const double d = static_cast<double> (value);
        if (std::isnan (d))
            return 0;
        if (d >= static_cast<double> (std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        if (d <= static_cast<double> (std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        return static_cast<int> (d);
    }
    if (value.isString())
        return LeadingInt (value.toString());
    return 0;
}

juce::String JsonReader::VarToString (const juce::var& value)
{
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return value.toString();
    return {};
}

juce::var JsonReader::GetProperty (const juce::var& object, const juce::Identifier& name)
{
    if (auto* o = object.getDynamicObject())
        return o->getProperty (name);
    return {};
}

bool JsonReader::HasProperty (const juce::var& object, const juce::Identifier& name)
{
    if (auto* o = object.getDynamicObject())
        return o->hasProperty (name);
    return false;
}

juce::Array<juce::var> JsonReader::GetArray (const juce::var& value)
{
    if (auto* a = value.getArray())
        return *a;
    return {};
}
} // namespace tnv
