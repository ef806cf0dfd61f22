/*
 * Filters text one character at a time so that it can serve as a file name, both for input typed
 * into an editor and for whole texts.
 */
#include "view/library/FileNameFilter.h"

namespace tnv
{
juce::String FileNameFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    return Filter (newInput);
}

juce::String FileNameFilter::Filter (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // "a\r\nb" becomes "a b": the carriage return is skipped and the line feed makes the
        // single blank.
        if (c == '\r' && *p == '\n')
            continue;   // the line feed that follows makes the blank

        if (c == '\r' || c == '\n' || c == '\t')
            result << ' ';
        else if (c < 0x20 || c == 0x7f || juce::String ("\\/:*?\"<>|").containsChar (c))
            continue;
        else
            result << juce::String::charToString (c);
    }

    return result;
}
} // namespace tnv
