#pragma once

#include "model/Dialogs.h"

namespace tnv
{
/** The dialogs the program shows on the desktop: its own alert windows, the framework's file
    choosers, the system clipboard, the desktop's default applications and a modal progress
    window. Every call runs a modal loop on the message thread. */
class WindowDialogs : public Dialogs
{
public:
    WindowDialogs();
    ~WindowDialogs() override;

    void ShowError (const juce::String& title, const juce::String& message) override;
    int AskOverwrite (const juce::String& fileName) override;
    int AskUnsavedModifications (bool canSave, bool closing) override;
    int Ask (Icon icon, const juce::String& title, const juce::String& message,
             const std::vector<Button>& buttons) override;

    juce::Array<juce::File> ChooseFilesToOpen (const juce::String& title, const juce::File& start,
                                               const juce::String& patterns, bool multiple) override;
    juce::File ChooseFileToSave (const juce::String& title, const juce::File& start,
                                 const juce::String& patterns) override;
    juce::File ChooseFolder (const juce::String& title, const juce::File& start) override;

    void CopyToClipboard (const juce::String& text) override;
    juce::String GetClipboardText() override;

    bool OpenDocument (const juce::File& document) override;

    bool RunWithProgress (const juce::String& title, bool cancellable,
                          std::function<void (Progress&)> task) override;

private:
    JUCE_DECLARE_NON_COPYABLE (WindowDialogs)
};
} // namespace tnv
