#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** A label whose in-place editor refuses the characters file names cannot hold
    (FileNameFilter). The editor starts with the label's text in its filtered form. */
class FileNameLabel : public juce::Label
{
public:
    using juce::Label::Label;

protected:
    juce::TextEditor* createEditorComponent() override;
};
} // namespace tnv
