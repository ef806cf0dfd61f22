#include "model/JsonReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }

        if (c >= '0' && c <= '9')
        {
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
        }

        if (c == '.' && number == Number::integer)
            number = Number::fraction;
        else if ((c == 'e' || c == 'E') && (number == Number::integer || number == Number::fraction))
        {
            number = Number::exponentSign;
            exponentDigits = 0;
        }
        else if ((c == '+' || c == '-') && number == Number::exponentSign)
            number = Number::exponent;
        else
            number = Number::none;

        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            result.deepest = std::max (result.deepest, ++depth);
            if (result.deepest > limit)
                break;
        }
        else if (c == '}' || c == ']')
            --depth;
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

    const auto parsed = juce::JSON::parse (text, result);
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
