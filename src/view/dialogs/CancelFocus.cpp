#include "view/dialogs/CancelFocus.h"

#include "view/ViewUtilitaries.h"

namespace tnv
{
void FocusCancelFirst (juce::AlertWindow& alert)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setExplicitFocusOrder (button->getButtonText() == CANCEL_BUTTON_NAME ? 1 : 2);
}
} // namespace tnv
