#pragma once

#include <juce_core/juce_core.h>

namespace tnv
{
/** Parses JSON text from files the program reads (definitions, templates).

    The framework's parser recurses once per nesting level, so a hostile or broken file nested a
    million levels deep would overflow the stack. Text nested deeper than any real file could be
    is refused before it reaches the parser.
*/
class JsonReader
{
public:
    static constexpr int kMaxNesting = 64;

    /** Deepest nesting of arrays and objects in the text, counted outside strings; stops
        counting once the limit is passed. */
    static int NestingDepth (const juce::String& text, int limit);

    /** Parses the text into result (no value on failure); text nested deeper than maxNesting
        fails without being parsed. */
    static juce::Result Parse (const juce::String& text, juce::var& result, int maxNesting = kMaxNesting);
};
} // namespace tnv
