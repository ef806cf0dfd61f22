/*
 * Builds the unsaved-changes alert with three buttons: Save, a continue button worded for closing
 * or not, and Cancel. Cancel takes the initial focus, even though it is added last.
 */
#include "view/dialogs/ModificationAlertWindow.h"

#include "view/ViewUtilitaries.h"
#include "view/dialogs/CancelFocus.h"

namespace tnv
{
ModificationAlertWindow::ModificationAlertWindow (bool canSave, bool closing)
    : juce::AlertWindow (ALERT_WINDOW_TITLE, ALERT_WINDOW_MESSAGE, juce::MessageBoxIconType::NoIcon, nullptr)
{
    addButton (SAVE_BUTTON_NAME, saveResult);

    if (! canSave)
    {
        // addButton hands back no button, so Save is looked up among the children by its name, and
        // the first match is disabled.
        for (auto* child : getChildren())
        {
            if (child->getName() == SAVE_BUTTON_NAME)
            {
                child->setEnabled (false);
                break;
            }
        }
    }

    addButton (closing ? CONTINUE_CLOSE_BUTTON_NAME : CONTINUE_BUTTON_NAME, continueResult);
    addButton (CANCEL_BUTTON_NAME, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    FocusCancelFirst (*this);
}

ModificationAlertWindow::~ModificationAlertWindow() = default;
} // namespace tnv
