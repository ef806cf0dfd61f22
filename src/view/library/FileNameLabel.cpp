/*
 * Gives the label's in-place editor a FileNameFilter that the editor owns, and cleans the label
 * text before the editor shows it.
 */
#include "view/library/FileNameLabel.h"

#include "view/library/FileNameFilter.h"

namespace tnv
{
juce::TextEditor* FileNameLabel::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    editor->setInputFilter (new FileNameFilter(), true);
    setText (FileNameFilter::Filter (getText()), juce::dontSendNotification);
    return editor;
}
} // namespace tnv
