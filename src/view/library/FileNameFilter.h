#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** Keeps the characters that file names cannot hold out of a text editor: backslash, slash,
    colon, asterisk, question mark, double quote, angle brackets and vertical bar are dropped,
    line ends and tabs become one blank each (a pasted line end counts once) and other control
    characters are dropped. Applies to typed and pasted text alike. */
class FileNameFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

    /** The filtered form of a text. */
    static juce::String Filter (const juce::String& text);
};
} // namespace tnv
