#include "model/JsonReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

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

/** What the parser needs to know of a byte of UTF-8 JSON text, looked up: a run of bytes that
    need no attention is passed over without a comparison per byte. */
struct ByteTables
{
    /** Plain text inside a double-quoted text (and inside a single-quoted one). */
    std::array<bool, 256> plainInQuotes {}, plainInSingleQuotes {};
    /** ASCII whitespace as the framework sees it. */
    std::array<bool, 256> whitespace {};

    ByteTables()
    {
        for (int c = 1; c < 0x80; ++c)
        {
            const auto i = static_cast<std::size_t> (c);
            const bool plain = c != '\\';
            plainInQuotes[i] = plain && c != '"';
            plainInSingleQuotes[i] = plain && c != '\'';
            whitespace[i] = juce::CharacterFunctions::isWhitespace (static_cast<juce::juce_wchar> (c));
        }
    }

    static const ByteTables& Get()
    {
        static const ByteTables tables;
        return tables;
    }
};

bool IsDigit (char c) { return c >= '0' && c <= '9'; }

/** Reads JSON text into values as the framework's parser does (the same grammar and
    leniencies, the same values, the same failure texts and positions), in time linear in the
    length of the text, and refuses what JsonReader refuses (see there).

    A text member is built straight from its bytes. Member names become the framework's
    identifiers, which live in one sorted pool where each new name moves the names after it:
    they are collected while reading and entered in ascending order once the text is read, so
    that each one lands after the names entered before it. Only then are the objects given
    their members. The parser finds repeated names itself; NamedValueSet::set() still looks
    every name up among the members already there, so an object of n members costs n * n / 2
    comparisons, which the limit on the members of one object keeps small.

    The text is a juce::String's UTF-8; ASCII is read a byte at a time, anything else through
    the framework's UTF-8 reading, so that every character reads as it did. Reading never goes
    past the terminating zero. */
class Parser
{
public:
    Parser (const juce::String& text, int maxNestingToUse)
        : start (text.toRawUTF8()), pos (start), tables (ByteTables::Get()), maxNesting (maxNestingToUse)
    {
    }

    /** The value of the text; the failure on bad text. */
    juce::Result Parse (juce::var& result)
    {
        try
        {
            result = ParseObjectOrArray();
        }
        catch (const Failure& failure)
        {
            if (! failure.located)
                return juce::Result::fail (failure.message);
            return juce::Result::fail (juce::String (failure.line) + ":" + juce::String (failure.column)
                                       + ": error: " + failure.message);
        }
        AddMembers();
        return juce::Result::ok();
    }

private:
    struct Failure
    {
        juce::String message;
        int line = 1, column = 1;
        /** False for a limit of JsonReader's, whose text names no position. */
        bool located = true;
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

    [[noreturn]] static void Refuse (const juce::String& message)
    {
        Failure failure;
        failure.message = message;
        failure.located = false;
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

    /** Counts one more level of nesting; refuses the text past the limit. */
    void Enter()
    {
        if (++depth > maxNesting)
            Refuse ("JSON text nested more than " + juce::String (maxNesting) + " levels deep");
    }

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
                // The framework's reader takes whatever follows for a digit: [-x] would read as -72.
                if (! IsDigit (*pos))
                    Fail ("Expected a digit after '-'", pos);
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

    /** Refuses a fraction or an exponent, starting at `p` (the decimal point or the 'e'), with
        more digits than the framework's double reading counts safely. */
    static void CheckFractionAndExponent (const char* p)
    {
        if (*p == '.')
        {
            int digits = 0;
            for (++p; IsDigit (*p); ++p)
                if (++digits > JsonReader::kMaxFractionDigits)
                    Refuse ("JSON number with more than " + juce::String (JsonReader::kMaxFractionDigits) + " fraction digits");
        }

        if (*p == 'e' || *p == 'E')
        {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;
            while (*p == '0')
                ++p;
            int digits = 0;
            for (; IsDigit (*p); ++p)
                if (++digits > JsonReader::kMaxExponentDigits)
                    Refuse ("JSON number with an exponent of more than " + juce::String (JsonReader::kMaxExponentDigits) + " digits");
        }
    }

    /** Reads a number whose first digit is at the reading position. */
    juce::var ParseNumber (bool isNegative)
    {
        const char* originalPos = pos;
        juce::int64 value = Read() - '0';
        int integerDigits = 1;

        for (;;)
        {
            const char* lastPos = pos;
            const auto c = Read();
            const auto digit = static_cast<int> (c) - '0';

            if (juce::isPositiveAndBelow (digit, 10))
            {
                if (++integerDigits > JsonReader::kMaxIntegerDigits)
                    Refuse ("JSON number with more than " + juce::String (JsonReader::kMaxIntegerDigits) + " digits");
                value = value * 10 + digit;
                continue;
            }

            if (c == 'e' || c == 'E' || c == '.')
            {
                CheckFractionAndExponent (lastPos);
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

        const auto corrected = isNegative ? -value : value;
        return (value >> 31) != 0 ? juce::var (corrected) : juce::var (static_cast<int> (corrected));
    }

    /** Where each name of one object stands among its members: looked up in the names
        themselves while the object is small, in a table once it is not. */
    struct MemberNames
    {
        static constexpr std::size_t kLinearLimit = 16;

        /** Index of the member named `name`, or -1. */
        int Find (int name) const
        {
            if (names.size() <= kLinearLimit)
            {
                const auto found = std::find (names.begin(), names.end(), name);
                return found != names.end() ? static_cast<int> (found - names.begin()) : -1;
            }
            const auto found = index.find (name);
            return found != index.end() ? found->second : -1;
        }

        /** Forgets every name. The table goes with its buckets: clearing it would cost as many
            steps as the most names it ever held. */
        void Clear()
        {
            names.clear();
            if (! index.empty())
                index = {};
        }

        void Add (int name)
        {
            names.push_back (name);
            if (names.size() == kLinearLimit + 1)
                for (std::size_t i = 0; i < names.size(); ++i)
                    index.emplace (names[i], static_cast<int> (i));
            else if (names.size() > kLinearLimit)
                index.emplace (name, static_cast<int> (names.size() - 1));
        }

        std::vector<int> names;
        std::unordered_map<int, int> index;
    };

    /** The number of a member name in this text (the name being in `buffer`). */
    int NameNumber()
    {
        const auto [entry, added] = nameNumbers.try_emplace (buffer, static_cast<int> (nameTexts.size()));
        if (added)
            nameTexts.push_back (&entry->first);
        return entry->second;
    }

    juce::var ParseObject()
    {
        Enter();
        juce::DynamicObject::Ptr object (new juce::DynamicObject());
        // The members are collected where the objects of this level always collect them (an
        // object nested in a member uses the next level's): no allocation per object.
        if (levels.size() < (std::size_t) depth)
            levels.resize ((std::size_t) depth);
        auto& level = levels[(std::size_t) depth - 1];
        auto& names = level.names;
        auto& values = level.values;
        names.Clear();
        values.clear();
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
            const auto name = NameNumber();

            SkipWhitespace();
            errorLocation = pos;
            if (Read() != ':')
                Fail ("Expected ':'", errorLocation);

            // A repeated name gives its first place the last value, as NamedValueSet::set does.
            auto value = ParseAny();
            const auto index = names.Find (name);
            if (index >= 0)
            {
                values[(std::size_t) index] = std::move (value);
            }
            else
            {
                if (values.size() >= (std::size_t) JsonReader::kMaxMembers)
                    Refuse ("JSON object with more than " + juce::String (JsonReader::kMaxMembers) + " members");
                values.push_back (std::move (value));
                names.Add (name);
            }

            if (! FollowedByComma ('}'))
                break;
        }

        --depth;
        objects.push_back ({ object, memberNames.size(), names.names.size() });
        memberNames.insert (memberNames.end(), names.names.begin(), names.names.end());
        std::move (values.begin(), values.end(), std::back_inserter (memberValues));
        return juce::var (object.get());
    }

    juce::var ParseArray()
    {
        Enter();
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

        --depth;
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

    /** Enters the text's member names into the identifier pool in ascending order (the pool's
        own, a comparison of code points, which UTF-8 keeps as a comparison of bytes) and gives
        every object its members. */
    void AddMembers()
    {
        // Names that earlier texts left in the pool, which nothing holds any more, would be
        // moved by every insertion; the pool drops them itself only now and then.
        if (nameTexts.size() > kManyNames)
            juce::StringPool::getGlobalPool().garbageCollect();

        std::vector<int> order (nameTexts.size());
        std::iota (order.begin(), order.end(), 0);
        std::sort (order.begin(), order.end(), [this] (int a, int b) { return *nameTexts[(std::size_t) a] < *nameTexts[(std::size_t) b]; });

        std::vector<juce::Identifier> identifiers (nameTexts.size());
        for (const auto n : order)
        {
            const auto& text = *nameTexts[(std::size_t) n];
            identifiers[(std::size_t) n] = juce::Identifier (juce::CharPointer_UTF8 (text.data()),
                                                             juce::CharPointer_UTF8 (text.data() + text.size()));
        }

        for (auto& object : objects)
        {
            auto& members = object.object->getProperties();
            for (auto i = object.firstMember; i < object.firstMember + object.numMembers; ++i)
                members.set (identifiers[(std::size_t) memberNames[i]], std::move (memberValues[i]));
        }
    }

    /** More distinct member names than any definition or template of a real device holds. */
    static constexpr std::size_t kManyNames = 4096;

    const char* const start;
    const char* pos;
    const ByteTables& tables;
    const int maxNesting;
    int depth = 0;
    /** The text being read, reused for every text of the document. */
    std::string buffer;
    /** Every member name of the text, numbered in the order first read. */
    std::unordered_map<std::string, int> nameNumbers;
    std::vector<const std::string*> nameTexts;
    /** The members of the object being read at one level of nesting. */
    struct Level
    {
        MemberNames names;
        std::vector<juce::var> values;
    };

    /** By level of nesting, the outermost first; a std::deque, so that an object's level stays
        where it is while deeper levels are added. */
    std::deque<Level> levels;

    /** An object read, still without members: where its members stand in memberNames and
        memberValues. */
    struct PendingObject
    {
        juce::DynamicObject::Ptr object;
        std::size_t firstMember, numMembers;
    };

    /** Every object read, innermost first, and the members of all of them, object after
        object in that order, each in member order: the numbers of their names and their
        values. */
    std::vector<PendingObject> objects;
    std::vector<int> memberNames;
    std::vector<juce::var> memberValues;
};
} // namespace

juce::Result JsonReader::Parse (const juce::String& text, juce::var& result, int maxNesting)
{
    result = juce::var();
    const auto parsed = Parser (text, maxNesting).Parse (result);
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
