#include "model/JsonReader.h"

namespace tnv
{
int JsonReader::NestingDepth (const juce::String& text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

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
        else if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            deepest = std::max (deepest, ++depth);
            if (deepest > limit)
                break;
        }
        else if (c == '}' || c == ']')
            --depth;
    }

    return deepest;
}

juce::Result JsonReader::Parse (const juce::String& text, juce::var& result, int maxNesting)
{
    result = juce::var();

    if (NestingDepth (text, maxNesting) > maxNesting)
        return juce::Result::fail ("JSON text nested more than " + juce::String (maxNesting) + " levels deep");

    const auto parsed = juce::JSON::parse (text, result);
    if (parsed.failed())
        result = juce::var();
    return parsed;
}
} // namespace tnv
