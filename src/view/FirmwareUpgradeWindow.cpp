/*
 * Builds the modal firmware upgrade dialog. The panel shows the device's name, its revision and a
 * notice, and turns a click into the exit code of the window's modal state. The buttons carry only
 * command ids, with no command manager, so buttonClicked reads the id and maps it through
 * ResultFor. Upgrade's enabled state follows the force chord and is checked again on modifier
 * changes and on pointer entry, movement and presses over the panel, which listens to each child's
 * mouse. Escape and the close button both end the dialog with kCancel.
 */
#include "view/FirmwareUpgradeWindow.h"

#include "model/Device.h"
#include "model/protocol/IProtocol.h"

namespace tnv
{
namespace
{
    constexpr const char* kCannotUpgradeNotice = "This device can't be upgraded with this software.";
} // namespace

FirmwareUpgradeWindow::FirmwareUpgradePanel::FirmwareUpgradePanel (const juce::String& deviceName, bool canUpgrade, bool deviceAnswered)
    : upgradeEnabled (canUpgrade)
{
    setName ("About Device Panel");
    auto* device = Device::GetInstance();

    // An empty name falls back to the current device's own name.
    deviceNameLabel.setText (deviceName.isNotEmpty() ? deviceName : device->GetName(), juce::dontSendNotification);
    deviceNameLabel.setFont (juce::Font (17.0f, juce::Font::bold));

    juce::String revision ("Could not get firmware revision."), notice;
    // This notice depends on the device alone and appears even when it did not answer; once it
    // answered, canUpgrade false also sets it.
    if (! device->FirmwareUpdateIsPossible())
        notice = kCannotUpgradeNotice;
    if (deviceAnswered)
    {
        const auto* protocol = device->GetProtocol();
        // A null protocol leaves the label ending with an empty revision.
        revision = "Your firmware revision: " + (protocol != nullptr ? protocol->GetFirmwareRevision() : juce::String());
        if (! canUpgrade)
            notice = kCannotUpgradeNotice;
    }
    revisionLabel.setText (revision, juce::dontSendNotification);
    noticeLabel.setText (notice, juce::dontSendNotification);

    // With no command manager, a click runs no command; the id only tells buttonClicked which
    // button was pressed.
    upgradeButton.setCommandToTrigger (nullptr, kUpgrade, false);
    upgradeButton.setEnabled (canUpgrade);
    cancelButton.setCommandToTrigger (nullptr, kCancel, false);
    upgradeButton.addListener (this);
    cancelButton.addListener (this);

    deviceNameLabel.setBounds (8, 8, 284, 21);
    revisionLabel.setBounds (8, deviceNameLabel.getBottom() + 8, 284, 20);
    noticeLabel.setBounds (8, revisionLabel.getBottom(), 284, 20);
    upgradeButton.setBounds (8, 86, 138, 26);
    cancelButton.setBounds (upgradeButton.getRight() + 8, 86, 138, 26);

    for (auto* child : std::initializer_list<juce::Component*> { &deviceNameLabel, &revisionLabel, &noticeLabel, &upgradeButton, &cancelButton })
    {
        addAndMakeVisible (child);
        // Without descendants: the panel hears mouse events on its direct children, including the
        // disabled Upgrade button.
        child->addMouseListener (this, false);
    }
    setWantsKeyboardFocus (true);
}

FirmwareUpgradeWindow::FirmwareUpgradePanel::~FirmwareUpgradePanel()
{
    upgradeButton.removeListener (this);
    cancelButton.removeListener (this);
    for (auto* child : getChildren())
        child->removeMouseListener (this);
}

void FirmwareUpgradeWindow::FirmwareUpgradePanel::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

bool FirmwareUpgradeWindow::FirmwareUpgradePanel::IsForceChord (const juce::ModifierKeys& modifiers)
{
    // In JUCE, the command modifier is Cmd on macOS and Ctrl elsewhere.
    return modifiers.isCommandDown() && modifiers.isAltDown();
}

int FirmwareUpgradeWindow::FirmwareUpgradePanel::ResultFor (int commandId, const juce::ModifierKeys& modifiers)
{
    // kUpgrade with the chord held gives 6; Cancel gives 0 whatever the modifiers are.
    return commandId == kUpgrade && IsForceChord (modifiers) ? kForceUpgrade : commandId;
}

void FirmwareUpgradeWindow::FirmwareUpgradePanel::followModifiers (const juce::ModifierKeys& modifiers)
{
    upgradeButton.setEnabled (IsForceChord (modifiers) || upgradeEnabled);
}

void FirmwareUpgradeWindow::FirmwareUpgradePanel::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    followModifiers (modifiers);
}

void FirmwareUpgradeWindow::FirmwareUpgradePanel::mouseEnter (const juce::MouseEvent& event)
{
    followModifiers (event.mods);
}

void FirmwareUpgradeWindow::FirmwareUpgradePanel::mouseMove (const juce::MouseEvent& event)
{
    followModifiers (event.mods);
}

void FirmwareUpgradeWindow::FirmwareUpgradePanel::mouseDown (const juce::MouseEvent& event)
{
    // Heard as the listener of the children, after the button itself has ignored the press.
    const bool wasEnabled = upgradeButton.isEnabled();
    // The state is read before the modifiers are applied, so only a press that itself enabled the
    // button is forwarded.
    followModifiers (event.mods);
    if (event.eventComponent == &upgradeButton && ! wasEnabled && upgradeButton.isEnabled())
        static_cast<juce::Component&> (upgradeButton).mouseDown (event); // the button's own handler is protected
}

void FirmwareUpgradeWindow::FirmwareUpgradePanel::buttonClicked (juce::Button* button)
{
    // Uses the modifiers held at the moment of the click, not those held at the press.
    const int result = ResultFor (button->getCommandID(), juce::ModifierKeys::getCurrentModifiers());
    // The parent is the window holding the panel, which returns this result from its modal state.
    if (auto* parent = getParentComponent())
        parent->exitModalState (result);
}

//==============================================================================
FirmwareUpgradeWindow::FirmwareUpgradeWindow (const juce::String& deviceName, bool canUpgrade, bool deviceAnswered)
    : juce::DocumentWindow ("Firmware Upgrade", juce::Colours::white, juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (true);
    panel = new FirmwareUpgradePanel (deviceName, canUpgrade, deviceAnswered);
    setContentOwned (panel, false);
    // Centres the 300 x 120 window on the active top-level window; with none, JUCE centres it on
    // the screen.
    centreAroundComponent (juce::TopLevelWindow::getActiveTopLevelWindow(), 300, 120);
}

FirmwareUpgradeWindow::~FirmwareUpgradeWindow() = default;

bool FirmwareUpgradeWindow::keyPressed (const juce::KeyPress& key)
{
    // Escape ends the dialog as the close button does, with kCancel.
    if (key == juce::KeyPress::escapeKey)
    {
        closeButtonPressed();
        return true;
    }
    return juce::DocumentWindow::keyPressed (key);
}

void FirmwareUpgradeWindow::closeButtonPressed()
{
    exitModalState (kCancel);
}
} // namespace tnv
