#pragma once

#include "view/editors/CustomListener.h"
#include "view/picture/BitEditorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>

namespace tnv
{
class Control;
class DeviceImagePanel;
class DeviceImageComponent;
class Field;
class GlobalFieldGroup;
class IProtocol;
class Item;
class ItemFieldPanel;
class PresetController;

/** Turns every edit made in a field editor into a change of the template being edited: the
    value goes into the editor value map, every value view is refreshed and, in sync mode, the
    change is sent to the device (an item's values 20 ms after its first change, a global value
    at once). It is also the object through which the other controllers rebuild and refresh
    the parameter views. Message thread only. */
class FieldController : public CustomListener,
                        public juce::Timer,
                        public juce::Button::Listener,
                        public BitEditorComponent::Listener
{
public:
    /** How long an edited item waits before its values are sent, in milliseconds. */
    static constexpr int kSyncDelayMs = 20;

    FieldController();
    ~FieldController() override;

    /** The three views; set once by the main component. */
    void SetView (GlobalFieldGroup* globalFieldGroup, ItemFieldPanel* itemFieldPanel, DeviceImagePanel* deviceImagePanel);
    void SetPresetController (PresetController* controller);

    /** Rebuilds the global cells after a definition load; the item panel forgets its control
        and the items still pending, which belonged to the old definition, are dropped. */
    void SetGlobalFieldContent();
    /** Shows the items of a control (null clears the panel). */
    void SetItemFieldContent (Control* control, Item* item);
    /** Empties the item panel; called on every definition load, before the old model is used. */
    void ResetItemFieldContent();
    /** Refreshes every value view. */
    void UpdateViewContent();

    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void valueChanged (BitEditorComponent*) override;

    /** The common edit path: store, refresh, mark modified, sync. */
    void concludeSetValue (Item*& item, Field*& field, int value);
    /** The sync step of an edit: queue the item, or send the global value at once. */
    void SyncItemField (Item*& item, Field*& field);
    /** Stops the timer and sends every pending item, in order; the timer's flush, also called
        before sync goes off. Inside a running flush (a send pumps the message loop, which can
        deliver the timer again) it does nothing: the running flush sends what was queued
        meanwhile. The send is a device transfer (Device::TransferScope), so nothing changes the
        device or closes its ports under it. An item whose send fails stays pending and the
        editor is marked modified; false then. */
    bool SyncAllRemainingItems();

    void timerCallback() override;

    /** The items waiting to be sent, in first-edit order. */
    const std::deque<Item*>& GetPendingItems() const { return pendingItems; }

    /** True while a flush is sending. */
    bool IsSending() const { return sending; }

protected:
    /** The protocol that live edits are sent through: the device model's. */
    virtual IProtocol* GetProtocol() const;

private:
    void Store (Item* item, Field* field, int value);
    /** A failed send: the item stays pending and the editor is marked modified. */
    void KeepPending (Item* item, const juce::Result& failure);
    /** What follows the editor's becoming modified: the template rows and the commands. */
    void NoteNowModified();

    GlobalFieldGroup* globalFieldGroup = nullptr;
    ItemFieldPanel* itemFieldPanel = nullptr;
    DeviceImagePanel* deviceImagePanel = nullptr;
    PresetController* presetController = nullptr;
    std::deque<Item*> pendingItems;
    bool sending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldController)
};
} // namespace tnv
