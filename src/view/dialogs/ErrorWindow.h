#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** A modal error message with one "Ok" button (Return and Escape press it). */
class ErrorWindow : public juce::AlertWindow
{
public:
    ErrorWindow (const juce::String& title, const juce::String& message);
    ~ErrorWindow() override;

    /** Shows the error and returns once the user closed it. */
    static void ShowError (const juce::String& title, const juce::String& message);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ErrorWindow)
};
} // namespace tnv
