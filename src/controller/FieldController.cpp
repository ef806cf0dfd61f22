/*
 * Turns edits in the field widgets into editor values and, while the device is in sync, sends them
 * to it. Each widget callback takes the item and field from the widget and calls concludeSetValue.
 * That call sets the value, refreshes the views, reports the editor's first change to unsaved,
 * then hands off to SyncItemField. Edits to an item queue it once in pendingItems, and a timer
 * sends the queue through SyncAllRemainingItems. An edit with no item sends its field at once. A
 * failed send puts its item back at the front and keeps the editor marked modified.
 */
#include "controller/FieldController.h"
#include "CThreadCheck.h"

#include "CLog.h"

#include "model/Commands.h"
#include "model/Device.h"
#include "model/Editor.h"
#include "model/protocol/IProtocol.h"
#include "view/editors/FieldHolder.h"
#include "view/panels/GlobalFieldGroup.h"
#include "view/panels/ItemFieldPanel.h"
#include "view/picture/DeviceImageComponent.h"
#include "view/picture/DeviceImagePanel.h"
#include "view/picture/FieldButton.h"

#include <algorithm>

#if __has_include("controller/PresetController.h")
 #include "controller/PresetController.h"
 // The preset controller is used only when its header exists at build time.
 #define TANDREL_HAS_PRESET_CONTROLLER 1
#else
 #define TANDREL_HAS_PRESET_CONTROLLER 0
#endif

namespace tnv
{
FieldController::FieldController() = default;

FieldController::~FieldController()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    stopTimer();
}

void FieldController::SetView (GlobalFieldGroup* group, ItemFieldPanel* panel, DeviceImagePanel* picturePanel)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    globalFieldGroup = group;
    itemFieldPanel = panel;
    deviceImagePanel = picturePanel;
}

void FieldController::SetPresetController (PresetController* controller)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    presetController = controller;
}

void FieldController::SetGlobalFieldContent()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // A new definition was loaded: items left pending by a failed send are gone with the old
    // one. No send runs here: the device does not change during a transfer.
    jassert (! IsSending());
    // Pending items belong to the old definition and are dropped.
    pendingItems.clear();
    ResetItemFieldContent();
    if (globalFieldGroup != nullptr)
        globalFieldGroup->SetContent();
}

void FieldController::SetItemFieldContent (Control* control, Item* item)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (itemFieldPanel != nullptr)
        itemFieldPanel->SetContent (control, item);
}

void FieldController::ResetItemFieldContent()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (itemFieldPanel != nullptr)
        itemFieldPanel->Reset();
}

void FieldController::UpdateViewContent()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (globalFieldGroup != nullptr)
        globalFieldGroup->UpdateContent();
    if (itemFieldPanel != nullptr)
        itemFieldPanel->UpdateContent();
    if (deviceImagePanel != nullptr && deviceImagePanel->GetDeviceImageComponent() != nullptr)
        deviceImagePanel->GetDeviceImageComponent()->UpdateContent();
}

void FieldController::comboBoxChanged (juce::ComboBox* box)
{
    if (auto* holder = dynamic_cast<FieldHolder*> (box))
    {
        auto* item = holder->GetItem();
        auto* field = holder->GetField();
        // Combo ids start at 1, so id 1 gives value 0. With nothing selected, getSelectedId
        // returns 0 and -1 is passed on.
        concludeSetValue (item, field, box->getSelectedId() - 1);
    }
}

void FieldController::sliderValueChanged (juce::Slider* slider)
{
    if (auto* holder = dynamic_cast<FieldHolder*> (slider))
    {
        auto* item = holder->GetItem();
        auto* field = holder->GetField();
        // The cast drops any fractional part of the slider value.
        concludeSetValue (item, field, (int) slider->getValue());
    }
}

void FieldController::buttonClicked (juce::Button* button)
{
    if (auto* box = dynamic_cast<FieldButton*> (button))
    {
        auto* item = box->GetItem();
        auto* field = box->GetField();
        // A toggled button gives 127 and an untoggled one 0.
        concludeSetValue (item, field, box->getToggleState() ? 127 : 0);
    }
}

void FieldController::valueChanged (BitEditorComponent* bits)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    auto* item = bits->GetItem();
    auto* field = bits->GetField();
    concludeSetValue (item, field, bits->GetBitValue());
}

void FieldController::concludeSetValue (Item*& item, Field*& field, int value)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    auto* editor = Editor::GetInstance();
    // Read before the change, so NoteNowModified runs only on the change from unmodified to
    // modified.
    const bool wasModified = editor->IsModified();
    editor->SetValue (item, field, value);

    UpdateViewContent();

    if (! wasModified && editor->IsModified())
        NoteNowModified();

    SyncItemField (item, field);
}

void FieldController::NoteNowModified()
{
#if TANDREL_HAS_PRESET_CONTROLLER
    if (presetController != nullptr)
        presetController->UpdateViewContent();
#endif
    // Lets menus and buttons read the commands' state again.
    Commands::GetInstance()->commandStatusChanged();
}

IProtocol* FieldController::GetProtocol() const
{
    return Device::GetInstance()->GetProtocol();
}

void FieldController::SyncItemField (Item*& item, Field*& field)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (! Device::GetInstance()->IsSync())
        return;

    if (item != nullptr)
    {
        // An item already queued is not queued twice. Its values are read when it is sent, so the
        // latest edit still goes out.
        if (std::find (pendingItems.begin(), pendingItems.end(), item) != pendingItems.end())
            return;
        pendingItems.push_back (item);
        // The timer is not restarted, so the delay counts from the first queued edit.
        if (! isTimerRunning())
            startTimer (kSyncDelayMs);
        return;
    }

    // With no item, the field is sent at once and not queued; its result is not checked.
    if (auto* protocol = GetProtocol())
    {
        protocol->UpdateAllMidiMessages();
        protocol->Set (nullptr, field);
    }
}

bool FieldController::SyncAllRemainingItems()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Sending now replaces the timed send.
    stopTimer();
    // A call made during a flush returns true and leaves the sending to the running flush.
    if (IsSending())
        return true;

    // The device stays unchanged for the whole flush, as during RunTransfer.
    const Device::TransferScope transfer;
    const juce::ScopedValueSetter<bool> flushing (sending, true);
    while (! pendingItems.empty())
    {
        // Off the list before sending, so that an edit made during the send queues the item
        // again and its last value is not lost.
        auto* item = pendingItems.front();
        pendingItems.pop_front();

        auto result = juce::Result::ok();
        if (auto* protocol = GetProtocol())
        {
            protocol->UpdateMidiMessage (item);
            result = protocol->SetItem (item);
        }

        if (result.failed())
        {
            KeepPending (item, result);
            // The first failure stops the flush; the items after it stay queued behind the failed
            // one.
            return false;
        }
    }
    return true;
}

void FieldController::KeepPending (Item* item, const juce::Result& failure)
{
    // The item may already be back in the list if it was edited during the send.
    if (std::find (pendingItems.begin(), pendingItems.end(), item) == pendingItems.end())
        pendingItems.push_front (item);

    TNV_LOG ("midi", LogWarning, "The values of item ", item->GetId(), " were not sent: ",
             failure.getErrorMessage(), " They stay pending.");

    // The device differs from the editor: the template must not pass for saved.
    auto* editor = Editor::GetInstance();
    if (! editor->IsModified())
    {
        editor->SetModified (true, false);
        NoteNowModified();
    }
}

void FieldController::timerCallback()
{
    // Sends every queued item once the delay since the first queued edit has passed.
    SyncAllRemainingItems();
}
} // namespace tnv
