#pragma once

#include "view/editors/CustomListener.h"
#include "view/picture/BitEditorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <vector>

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
    /** Stops the timer and sends every pending item; the timer's flush. Inside a running flush
        (a send pumps the message loop, which can deliver the timer again) it does nothing: the
        running flush sends what was queued meanwhile. */
    void SyncAllRemainingItems();

    /** Sends every pending item before the device's ports close (sync going off, the device
        unplugged, quit). Called while a flush is sending (the message loop it pumps delivered
        the Sync command or the removal), it does that flush's work itself: the item in flight
        goes again, whole and first, then the rest, so that nothing is left for closed ports.
        An item whose send fails stays pending and the editor is marked modified; false then. */
    bool FinishPendingItems();

    void timerCallback() override;

    /** The items waiting to be sent, in first-edit order. */
    const std::deque<Item*>& GetPendingItems() const { return pendingItems; }

    /** True while a flush is sending. */
    bool IsSending() const { return ! inFlight.empty(); }

protected:
    /** The protocol that live edits are sent through: the device model's. */
    virtual IProtocol* GetProtocol() const;

private:
    void Store (Item* item, Field* field, int value);
    /** Sends the pending items in order until the list is empty, a send fails or a later
        flush takes the work over; false when a send failed. The send is a device transfer
        (Device::TransferScope), so nothing changes the device under it. */
    bool SendPending();
    /** A failed send: the item stays pending and the editor is marked modified. */
    void KeepPending (Item* item, const juce::Result& failure);
    /** What follows the editor's becoming modified: the template rows and the commands. */
    void NoteNowModified();

    GlobalFieldGroup* globalFieldGroup = nullptr;
    ItemFieldPanel* itemFieldPanel = nullptr;
    DeviceImagePanel* deviceImagePanel = nullptr;
    PresetController* presetController = nullptr;
    std::deque<Item*> pendingItems;
    /** The items the running flushes are sending, outermost first. */
    std::vector<Item*> inFlight;
    /** Counts the flushes that took over the running ones' work. */
    int takeovers = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldController)
};
} // namespace tnv
