/*
 * Shows an error as a blocking alert with a single button. ShowError builds the window on the
 * stack and returns when its modal loop ends.
 */
#include "view/dialogs/ErrorWindow.h"

namespace tnv
{
ErrorWindow::ErrorWindow (const juce::String& title, const juce::String& message)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, nullptr)
{
    addButton ("Ok", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
}

ErrorWindow::~ErrorWindow() = default;

void ErrorWindow::ShowError (const juce::String& title, const juce::String& message)
{
    ErrorWindow window (title, message);
    window.runModalLoop();
}
} // namespace tnv
