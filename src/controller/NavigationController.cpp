/*
 * Chooses the control whose items the item panel shows, on three paths: a device load rebuilding
 * the picture, a control button toggled on, or the device protocol reporting an item used on the
 * hardware. Each path passes the control to the field controller; an unset view or controller is
 * skipped.
 */
#include "controller/NavigationController.h"

#include "controller/FieldController.h"
#include "model/Item.h"
#include "model/protocol/IProtocol.h"
#include "view/picture/ControlButton.h"
#include "view/picture/DeviceImageComponent.h"

namespace tnv
{
void NavigationController::SetViewContent()
{
    // The item panel still points into the previous definition: forget it first.
    if (fieldController != nullptr)
        fieldController->ResetItemFieldContent();
    // Without a picture view no control is selected, and the item panel is given null.
    Control* selected = pictureView != nullptr ? pictureView->SetContent() : nullptr;
    if (fieldController != nullptr)
        fieldController->SetItemFieldContent (selected, nullptr);
}

void NavigationController::buttonClicked (juce::Button* button)
{
    auto* controlButton = dynamic_cast<ControlButton*> (button);
    // Switching a radio button on also reports the one being switched off.
    if (controlButton == nullptr || ! controlButton->getToggleState())
        return;
    if (fieldController != nullptr)
        fieldController->SetItemFieldContent (controlButton->GetControl(), nullptr);
}

void NavigationController::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* protocol = dynamic_cast<IProtocol*> (source);
    // Only a protocol broadcaster that names a used item moves the selection.
    auto* item = protocol != nullptr ? protocol->GetItemUsed() : nullptr;
    if (item == nullptr)
        return;
    auto* control = item->GetControl();
    if (pictureView != nullptr)
        pictureView->Select (control);
    // The item goes along only when it has a control; otherwise both are null.
    if (fieldController != nullptr)
        fieldController->SetItemFieldContent (control, control != nullptr ? item : nullptr);
}
} // namespace tnv
