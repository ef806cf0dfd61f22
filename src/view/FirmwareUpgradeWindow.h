#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** The modal dialog shown before a firmware update: names the device, shows its firmware
    revision or why it cannot be upgraded, and leaves its modal state with the user's choice:
    0 cancel, 5 upgrade, 6 upgrade in force mode (Upgrade clicked with the command modifier and
    Alt held, which also enables Upgrade for a device that cannot be upgraded otherwise). */
class FirmwareUpgradeWindow : public juce::DocumentWindow
{
public:
    static constexpr int kCancel = 0;
    static constexpr int kUpgrade = 5;
    static constexpr int kForceUpgrade = 6;

    /** The window's content. */
    class FirmwareUpgradePanel : public juce::Component,
                                 public juce::Button::Listener
    {
    public:
        FirmwareUpgradePanel (const juce::String& deviceName, bool canUpgrade, bool deviceAnswered);
        ~FirmwareUpgradePanel() override;

        void paint (juce::Graphics& g) override;
        void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
        void buttonClicked (juce::Button* button) override;
        /** The pointer entering or moving over the panel or one of its children: the chord may
            have been pressed or let go while the pointer was elsewhere, where the panel hears
            no key. */
        void mouseEnter (const juce::MouseEvent& event) override;
        void mouseMove (const juce::MouseEvent& event) override;
        /** A press on Upgrade while it is disabled: when the chord held with it enables the
            button, the button is given the press it ignored, so that the click acts. */
        void mouseDown (const juce::MouseEvent& event) override;

        /** The result of a click on the button with that command id under these modifiers. */
        static int ResultFor (int commandId, const juce::ModifierKeys& modifiers);
        /** True when the modifiers hold the command modifier and Alt. */
        static bool IsForceChord (const juce::ModifierKeys& modifiers);

        juce::Label& GetDeviceNameLabel()      { return deviceNameLabel; }
        juce::Label& GetRevisionLabel()        { return revisionLabel; }
        juce::Label& GetNoticeLabel()          { return noticeLabel; }
        juce::TextButton& GetUpgradeButton()   { return upgradeButton; }
        juce::TextButton& GetCancelButton()    { return cancelButton; }

    private:
        /** Enables Upgrade while the chord is held, else exactly when the device can be upgraded. */
        void followModifiers (const juce::ModifierKeys& modifiers);

        juce::Label deviceNameLabel { "Device Name" };
        juce::Label revisionLabel { "Your firmware revision" };
        juce::Label noticeLabel { "Latest firmware revision" };
        juce::TextButton upgradeButton { "Upgrade", "Upgrade the firmware of your device" };
        juce::TextButton cancelButton { "Cancel" };
        bool upgradeEnabled = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpgradePanel)
    };

    FirmwareUpgradeWindow (const juce::String& deviceName, bool canUpgrade, bool deviceAnswered);
    ~FirmwareUpgradeWindow() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void closeButtonPressed() override;

    FirmwareUpgradePanel& GetPanel() { return *panel; }

private:
    FirmwareUpgradePanel* panel = nullptr; ///< owned as the content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpgradeWindow)
};
} // namespace tnv
