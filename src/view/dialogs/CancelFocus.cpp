/*
 * Steers an alert's initial keyboard focus: the first enabled text button with the wanted command
 * id gets explicit focus order 1, and every other text button gets 2.
 */
#include "view/dialogs/CancelFocus.h"

namespace tnv
{
void FocusButtonFirst (juce::AlertWindow& alert, int result)
{
    juce::TextButton* first = nullptr;

    for (auto* child : alert.getChildren())
    {
        auto* button = dynamic_cast<juce::TextButton*> (child);

        if (button != nullptr && button->getCommandID() == result && button->isEnabled())
        {
            first = button;
            break;
        }
    }

    // Without an enabled match, no focus order is set, so the alert keeps its default focus.
    if (first == nullptr)
        return;

    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setExplicitFocusOrder (button == first ? 1 : 2);
}

void FocusCancelFirst (juce::AlertWindow& alert)
{
    FocusButtonFirst (alert, 0);
}
} // namespace tnv
