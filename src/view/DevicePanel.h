#pragma once

#include "view/CommandButton.h"
#include "view/Panel.h"
#include "view/SeparatorBar.h"
#include "view/TextImageButton.h"
#include "view/library/MemoryGroup.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** The top-left panel of the main window: the "DEVICE" group with the device selector
    (connected devices first), the Sync button, the firmware revision line and the MIDI activity
    lights; below a separator, the memory group. Message thread only. */
class DevicePanel : public Panel,
                    private juce::MultiTimer,
                    private juce::KeyListener
{
public:
    static constexpr int kLightMs = 250;
    enum LightTimer { midiInTimer = 0, midiOutTimer = 1 };

    DevicePanel (juce::ComboBox::Listener* deviceListener, juce::ActionListener* memoryListener);
    ~DevicePanel() override;

    /** Fills the selector and selects its first item, notifying the listener asynchronously. */
    void Initialize();

    /** Rebuilds the selector: "Connected" and its devices when there are any, then
        "Disconnected" and the others; the selected device stays selected. */
    void UpdateDeviceList();

    MemoryGroup* GetMemoryGroup() { return &memoryGroup; }

    /** The connected device's firmware revision, or "Unknown". */
    void UpdateFirmwareRevLabel();

    /** Selects the first device of that name; no match changes nothing. */
    void SelectDevice (const juce::String& name, bool silent);
    void SetSelectedId (int id, bool silent);
    int GetSelectedId() const;

    /** Lights one activity light until 250 ms after the last message. */
    void FlashMidiIn();
    void FlashMidiOut();

    juce::ComboBox& GetDeviceSelector() { return deviceSelector; }
    TextImageButton& GetSyncButton() { return syncButton; }
    juce::TextButton& GetFirmwareButton() { return firmwareButton; }
    juce::Label& GetFirmwareLabel() { return firmwareLabel; }
    juce::ImageComponent& GetMidiInLight() { return midiInLight; }
    juce::ImageComponent& GetMidiOutLight() { return midiOutLight; }
    bool IsLit (LightTimer light) const { return isTimerRunning (light); }

    void lookAndFeelChanged() override;
    void resized() override;

private:
    void timerCallback (int timerID) override;
    void Flash (LightTimer light);
    /** The arrow keys on the focused selector choose a device in the user's order: the choice
        takes its place when the key is pressed (ActionOrder), not when the framework's later
        notification comes. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    juce::GroupComponent deviceGroup;
    MemoryGroup memoryGroup;
    SeparatorBar separator;
    juce::ComboBox deviceSelector;
    TextImageButton syncButton;
    juce::Label firmwareLabel;
    juce::TextButton firmwareButton;
    juce::ImageComponent midiInLight;
    juce::ImageComponent midiOutLight;
    /** The Sync and firmware buttons run their commands at the click, in the user's order. */
    CommandButton syncCommand { syncButton };
    CommandButton firmwareCommand { firmwareButton, false };
    /** The device that the arrow keys chose last and that is not selected yet; 0 for none. */
    int pendingKeyChoice = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicePanel)
};

} // namespace tnv
