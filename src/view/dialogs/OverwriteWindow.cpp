/*
 * Builds the overwrite confirmation with the file's name in the message. Cancel is added last but
 * takes the initial focus, so a stray Return keeps the existing file.
 */
#include "view/dialogs/OverwriteWindow.h"

#include "view/ViewUtilitaries.h"
#include "view/dialogs/CancelFocus.h"

namespace tnv
{
OverwriteWindow::OverwriteWindow (const juce::String& fileName)
    : juce::AlertWindow ("Confirm Overwrite", fileName + " already exists.\nDo you want to replace it ?",
                         juce::MessageBoxIconType::NoIcon, nullptr)
{
    addButton (OVERWRITE_BUTTON_NAME, overwriteResult);
    addButton (CANCEL_BUTTON_NAME, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    FocusCancelFirst (*this);
}

OverwriteWindow::~OverwriteWindow() = default;
} // namespace tnv
