/*
 * Builds and runs the device panel: the device selector, the Sync and firmware buttons bound to
 * commands through CommandButton, two MIDI activity lights driven by a MultiTimer, and the memory
 * group below a separator. A device chosen with the arrow keys or from the selector's list is
 * queued through ActionOrder and applied with a synchronous notification, so the listener hears it
 * in the order of the user's actions. Selections made from code notify asynchronously or not at
 * all. Flash lights an arrow and restarts its timer; timerCallback darkens it again.
 */
#include "view/DevicePanel.h"
#include "CThreadCheck.h"

#include "model/ActionOrder.h"
#include "model/Commands.h"
#include "model/Device.h"
#include "model/DevicesInfo.h"
#include "model/ImageManager.h"
#include "model/OrderedMenuEntry.h"
#include "model/protocol/IProtocol.h"

namespace tnv
{
namespace
{
    // Also measured in resized to size the label, so the revision button starts right after this
    // text.
    const juce::String kFirmwareRevision = "Firmware Revision: ";
    const juce::String kUnknownFirmware = "Unknown";

    constexpr int kGroupHeight = 89;
    constexpr int kSeparatorHeight = 4;

    void setLight (juce::ImageComponent& light, ImageManager::StoredImage image)
    {
        light.setImage (ImageManager::GetImage (image), juce::RectanglePlacement::centred);
    }
} // namespace

DevicePanel::DevicePanel (juce::ComboBox::Listener* deviceListener, juce::ActionListener* memoryListener)
    : Panel (plainBorder, "Device Panel"),
      deviceGroup ("Device Panel Group", "DEVICE"),
      memoryGroup (memoryListener),
      separator (false),
      syncButton ("Sync", "Synchronise your device with the Tandrel"),
      firmwareLabel ("Firmware Label", kFirmwareRevision)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Shown until UpdateFirmwareRevLabel reads a revision.
    firmwareButton.setButtonText (kUnknownFirmware);

    // The button's toggle state comes only from the command's ticked flag, through CommandButton.
    syncButton.setClickingTogglesState (false);
    syncCommand.SetCommand (kSyncCommand);
    firmwareCommand.SetCommand (kFirmwareUpgradeCommand);
    // firmwareCommand does not take its tooltip from the command, so the button is left with none.
    firmwareButton.setTooltip ({});
    deviceSelector.addListener (deviceListener);
    // Lets arrow keys on the selector reach keyPressed, with the selector as origin.
    deviceSelector.addKeyListener (this);

    setLight (midiInLight, ImageManager::ARROW_DOWN_BLACK);
    setLight (midiOutLight, ImageManager::ARROW_UP_BLACK);

    // Set the Sync images and the children's bounds at construction; both run again on later
    // look-and-feel or size changes.
    lookAndFeelChanged();
    resized();

    addAndMakeVisible (deviceGroup);
    addAndMakeVisible (separator);
    addAndMakeVisible (memoryGroup);
    deviceGroup.addAndMakeVisible (deviceSelector);
    deviceGroup.addAndMakeVisible (syncButton);
    deviceGroup.addAndMakeVisible (midiInLight);
    deviceGroup.addAndMakeVisible (midiOutLight);
    deviceGroup.addAndMakeVisible (firmwareLabel);
    deviceGroup.addAndMakeVisible (firmwareButton);
}

DevicePanel::~DevicePanel()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Stops both light timers before the members are destroyed.
    stopTimer (midiInTimer);
    stopTimer (midiOutTimer);
    deviceSelector.removeKeyListener (this);
}

bool DevicePanel::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // Only keys that come from the device selector are handled.
    if (origin != &deviceSelector)
        return false;
    const int code = key.getKeyCode();
    // Up and Left step back, Down and Right step forward; any other key goes on to other handlers.
    const int delta = code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey ? -1
                    : code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey ? 1 : 0;
    if (delta == 0)
        return false;

    // From the device the keys chose last, as the selector would step from its selection.
    int index = deviceSelector.getSelectedItemIndex();
    // Steps from a choice that is still pending. Selected index 1 and two quick Down presses: the
    // second starts at index 2 and picks 3, not 2 again.
    for (int i = 0; pendingKeyChoice != 0 && i < deviceSelector.getNumItems(); ++i)
        if (deviceSelector.getItemId (i) == pendingKeyChoice)
            index = i;
    // Skips headings (id 0) and disabled items. At either end nothing is chosen, but the key is
    // still consumed.
    for (int i = index + delta; juce::isPositiveAndBelow (i, deviceSelector.getNumItems()); i += delta)
    {
        const int id = deviceSelector.getItemId (i);
        if (id == 0 || ! deviceSelector.isItemEnabled (id))
            continue;
        pendingKeyChoice = id;
        ActionOrder::DeliverLater ([panel = juce::Component::SafePointer<DevicePanel> (this), id]
        {
            if (panel == nullptr)
                return;
            // Clears the pending choice only if no later key press has replaced it.
            if (panel->pendingKeyChoice == id)
                panel->pendingKeyChoice = 0;
            // The notification is synchronous, so the listener runs now, at this place in the
            // ordered queue.
            panel->deviceSelector.setSelectedId (id, juce::sendNotificationSync);
        });
        break;
    }
    return true;
}

void DevicePanel::Initialize()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    UpdateDeviceList();
    // The listener hears of the first item later, asynchronously.
    if (deviceSelector.getNumItems() > 0)
        deviceSelector.setSelectedItemIndex (0, juce::sendNotificationAsync);
}

void DevicePanel::UpdateDeviceList()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Kept so that the selection survives the rebuild; it is restored at the end without
    // notification.
    const int selected = deviceSelector.getSelectedId();
    deviceSelector.clear (juce::dontSendNotification);

    auto* catalogue = DevicesInfo::GetInstance();
    const auto connected = catalogue->GetConnected();
    if (! connected.empty())
    {
        // The "Connected" heading is added only when a device is connected; "Disconnected" is
        // always added, even with no items under it.
        deviceSelector.addSectionHeading ("Connected");
        for (const auto& [name, id] : connected)
            deviceSelector.addItem (name, id);
    }

    deviceSelector.addSectionHeading ("Disconnected");
    for (const auto& [name, id] : catalogue->GetDisconnected())
        deviceSelector.addItem (name, id);

    // A device chosen in the list takes its place among the user's actions when it is chosen;
    // the selector would tell its listener only later, behind what the user does next.
    for (juce::PopupMenu::MenuItemIterator items (*deviceSelector.getRootMenu()); items.next();)
        if (auto& item = items.getItem(); item.itemID != 0)
            item.customCallback = new OrderedMenuEntry ([box = juce::Component::SafePointer<juce::ComboBox> (&deviceSelector),
                                                         id = item.itemID]
            {
                // The selector may be destroyed before the menu calls back; then the choice is
                // dropped.
                if (box != nullptr)
                    box->setSelectedId (id, juce::sendNotificationSync);
            });

    // Restoring the old selection is not a user choice, so the listener is not told.
    deviceSelector.setSelectedId (selected, juce::dontSendNotification);
}

void DevicePanel::UpdateFirmwareRevLabel()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    juce::String revision;
    auto* device = Device::GetInstance();
    // A revision is read only from a connected device that has a protocol; an empty revision also
    // shows "Unknown".
    if (device->IsConnected())
        if (auto* protocol = device->GetProtocol())
            revision = protocol->GetFirmwareRevision();

    firmwareButton.setButtonText (revision.isNotEmpty() ? revision : kUnknownFirmware);
}

void DevicePanel::SelectDevice (const juce::String& name, bool silent)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Section headings are not items of the selector, so only devices can match.
    for (int i = 0; i < deviceSelector.getNumItems(); ++i)
        if (deviceSelector.getItemText (i) == name)
        {
            // silent selects without notifying; otherwise the listener hears asynchronously.
            deviceSelector.setSelectedItemIndex (i, silent ? juce::dontSendNotification : juce::sendNotificationAsync);
            return;
        }
}

void DevicePanel::SetSelectedId (int id, bool silent)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    deviceSelector.setSelectedId (id, silent ? juce::dontSendNotification : juce::sendNotificationAsync);
}

int DevicePanel::GetSelectedId() const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    return deviceSelector.getSelectedId();
}

void DevicePanel::FlashMidiIn()  { Flash (midiInTimer); }
void DevicePanel::FlashMidiOut() { Flash (midiOutTimer); }

void DevicePanel::Flash (LightTimer light)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // The image is swapped only when the light is dark, but the timer always restarts. Messages at
    // 0 and 200 ms keep it lit until 450 ms.
    if (! isTimerRunning (light))
    {
        if (light == midiInTimer)
            setLight (midiInLight, ImageManager::ARROW_DOWN_LIT);
        else
            setLight (midiOutLight, ImageManager::ARROW_UP_LIT);
    }
    startTimer (light, kLightMs);
}

void DevicePanel::timerCallback (int timerID)
{
    if (timerID == midiInTimer)
        setLight (midiInLight, ImageManager::ARROW_DOWN_BLACK);
    else if (timerID == midiOutTimer)
        setLight (midiOutLight, ImageManager::ARROW_UP_BLACK);
    else
        return;
    // Stopping the timer makes each flash end with a single callback.
    stopTimer (timerID);
}

void DevicePanel::lookAndFeelChanged()
{
    const auto none = juce::Colours::transparentBlack;
    // Only the normal image is the sync arrows; the down state has no image and uses the button's
    // "on" text colour as its overlay, read again on each look-and-feel change.
    syncButton.setImages (false, true, true,
                          ImageManager::GetImage (ImageManager::ARROWS_SYNC), 1.0f, none,
                          juce::Image(), 1.0f, none,
                          juce::Image(), 1.0f, syncButton.findColour (juce::TextButton::textColourOnId),
                          0.0f);
}

void DevicePanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    // The selector leaves 74 px: 8 + 50 for the Sync button + 8 + 8 margin, so the button ends at
    // width - 8.
    deviceGroup.setBounds (0, 0, width, kGroupHeight);
    midiOutLight.setBounds (width - 30, 8, 11, 15);
    midiInLight.setBounds (width - 19, 8, 11, 15);
    deviceSelector.setBounds (8, 31, width - 74, 28);
    syncButton.setBounds (deviceSelector.getRight() + 8, 31, 50, 28);

    const auto font = getLookAndFeel().getLabelFont (firmwareLabel);
    // The text width is rounded up and the label's border added, so the prefix fits exactly.
    const int labelWidth = juce::roundToInt (std::ceil (font.getStringWidthFloat (kFirmwareRevision)))
                           + firmwareLabel.getBorderSize().getLeftAndRight();
    firmwareLabel.setBounds (8, deviceSelector.getBottom() + 4, labelWidth, 22);
    // width - labelWidth - 16 keeps an 8 px margin on both sides of the label and the button.
    firmwareButton.setBounds (firmwareLabel.getRight(), firmwareLabel.getY(), width - labelWidth - 16, 22);

    separator.setBounds (0, kGroupHeight, width, kSeparatorHeight);
    // The memory group takes the rest: a height of 600 leaves 600 - 89 - 4 = 507.
    memoryGroup.setBounds (0, kGroupHeight + kSeparatorHeight, width, height - kGroupHeight - kSeparatorHeight);
}

} // namespace tnv
