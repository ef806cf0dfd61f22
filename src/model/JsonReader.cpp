#include "model/JsonReader.h"

namespace tnv
{
int JsonReader::NestingDepth (const juce::String& text, int limit)
{
    return Scan (text, limit).deepest;
}

JsonReader::ScanResult JsonReader::Scan (const juce::String& text, int limit)
{
    ScanResult result;
    int depth = 0;
    bool inString = false, escaped = false;
    juce::juce_wchar previous = 0, beforePrevious = 0;
    int integerDigits = 0;
    bool inIntegerPart = false;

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
        }
        else if (c >= '0' && c <= '9')
        {
            // The integer part of a number: a digit run not behind a decimal point or exponent.
            if (! (previous >= '0' && previous <= '9'))
            {
                const bool exponentSign = (previous == '+' || previous == '-') && (beforePrevious == 'e' || beforePrevious == 'E');
                inIntegerPart = ! (previous == '.' || previous == 'e' || previous == 'E' || exponentSign);
                integerDigits = 0;
            }

            if (inIntegerPart && ++integerDigits > result.longestInteger)
                result.longestInteger = integerDigits;
        }
        else if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            result.deepest = std::max (result.deepest, ++depth);
            if (result.deepest > limit)
                break;
        }
        else if (c == '}' || c == ']')
            --depth;

        beforePrevious = previous;
        previous = c;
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

    const auto parsed = juce::JSON::parse (text, result);
    if (parsed.failed())
        result = juce::var();
    return parsed;
}
} // namespace tnv
