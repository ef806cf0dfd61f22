/*
 * Checks the device panel and the status bar on a simulated protocol rig loaded from Quarry8.json.
 * The tests expect that rig to give exactly one connected device and some disconnected ones. The
 * fixture builds the look, the rig, a counting listener and then the panel, which takes that
 * listener in both of its places. Asynchronous work is awaited with PumpUntil, which runs the
 * message loop until its condition holds or it times out: the initial selection, the catalogue
 * after an unplug, the MIDI light and the progress bar's delayed removal.
 */
#include "model/Commands.h"
#include "model/DevicesInfo.h"
#include "support/ScopedLook.h"
#include "support/SimProtocolRig.h"
#include "support/ThreadedSuites.h"
#include "view/DevicePanel.h"
#include "view/StatusBar.h"

#include <gtest/gtest.h>

TANDREL_THREADED_SUITE (DevicePanelTest);

using namespace tnv;

namespace
{
// Counts combo box changes, so a test can tell whether a rebuild or a selection notified anyone;
// action messages are ignored.
struct NoListener : juce::ComboBox::Listener, juce::ActionListener
{
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    void actionListenerCallback (const juce::String&) override {}
    int changes = 0;
};

/** The selector's rows as "id:text", section headings as "0:text". */
juce::StringArray selectorRows (juce::ComboBox& box)
{
    juce::StringArray rows;
    // Walks every root menu entry in display order, headings included, and writes each heading
    // with id 0 whatever its itemID.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        rows.add (juce::String (item.isSectionHeader ? 0 : item.itemID) + ":" + item.text);
    }
    return rows;
}

class DevicePanelTest : public ::testing::Test
{
protected:
    tnv::test::ScopedLook look;
    tnv::test::SimProtocolRig rig { "Quarry8.json" };
    NoListener listener;
    DevicePanel panel { &listener, &listener };
};
} // namespace

TEST_F (DevicePanelTest, ConnectedDevicesComeFirstAndKeepTheirSelection)
{
    panel.UpdateDeviceList();
    auto* catalogue = DevicesInfo::GetInstance();
    const auto connected = catalogue->GetConnected();
    const auto disconnected = catalogue->GetDisconnected();
    ASSERT_EQ (connected.size(), 1u);
    ASSERT_FALSE (disconnected.empty());

    // Headings are the rows with id 0.
    auto& box = panel.GetDeviceSelector();
    // With one connected device named A with id 5, the rows begin "0:Connected", "5:A",
    // "0:Disconnected", then list each disconnected device in the catalogue's order.
    juce::StringArray expected { "0:Connected", juce::String (connected[0].second) + ":" + connected[0].first, "0:Disconnected" };
    for (const auto& [name, id] : disconnected)
        expected.add (juce::String (id) + ":" + name);
    EXPECT_EQ (selectorRows (box), expected);

    // The final changes check also covers this call, so this selection must not notify the
    // listener either.
    panel.SetSelectedId (connected[0].second, true);
    rig.service->Unplug (rig.device);
    rig.service->WaitForUsbEvents (5000);
    // Pumps the message loop until the catalogue lists no connected device, so the rebuild below
    // sees the device unplugged.
    ASSERT_TRUE (tnv::test::SimProtocolRig::PumpUntil ([&] { return DevicesInfo::GetInstance()->GetConnected().empty(); }));
    panel.UpdateDeviceList();

    EXPECT_EQ (selectorRows (box)[0], "0:Disconnected") << "no Connected heading without connected devices";
    EXPECT_EQ (panel.GetSelectedId(), connected[0].second) << "the selection follows the device to its new section";
    EXPECT_EQ (listener.changes, 0) << "rebuilding notifies nobody";
}

TEST_F (DevicePanelTest, SelectingByNameAndInitialSelection)
{
    panel.Initialize();
    ASSERT_TRUE (tnv::test::SimProtocolRig::PumpUntil ([&] { return listener.changes == 1; }))
        << "the first device is selected with an asynchronous notification";
    EXPECT_EQ (panel.GetSelectedId(), DevicesInfo::GetInstance()->GetConnected()[0].second);

    const auto other = DevicesInfo::GetInstance()->GetDisconnected()[0];
    panel.SelectDevice (other.first, true);
    EXPECT_EQ (panel.GetSelectedId(), other.second);
    // An unknown name leaves the previous selection in place.
    panel.SelectDevice ("No such device", true);
    EXPECT_EQ (panel.GetSelectedId(), other.second);
}

TEST_F (DevicePanelTest, FirmwareLineShowsTheRevisionOfAConnectedDevice)
{
    panel.UpdateFirmwareRevLabel();
    EXPECT_EQ (panel.GetFirmwareButton().getButtonText(), "Unknown") << "no identity check yet";
    EXPECT_EQ (panel.GetFirmwareLabel().getText(), "Firmware Revision: ");

    ASSERT_TRUE (rig.Open().wasOk());
    // The revision read while the rig was open must still show after its MIDI device is closed;
    // only marking the model disconnected brings back "Unknown".
    rig.midi->CloseDevice();
    panel.UpdateFirmwareRevLabel();
    const auto revision = rig.Protocol()->GetFirmwareRevision();
    ASSERT_TRUE (revision.isNotEmpty());
    EXPECT_EQ (panel.GetFirmwareButton().getButtonText(), revision);

    rig.model->SetConnected (false, 0);
    panel.UpdateFirmwareRevLabel();
    EXPECT_EQ (panel.GetFirmwareButton().getButtonText(), "Unknown");
}

TEST_F (DevicePanelTest, LayoutAndLights)
{
    // For a 240 x 400 panel, 8 px margins and an 8 px gap put the selector at x 8 to 174 and the
    // sync button at 182 to 232. The two 11 px lights sit side by side and end at 232, and the
    // memory group fills y 93 to 400.
    panel.setBounds (0, 0, 240, 400);
    EXPECT_EQ (panel.GetDeviceSelector().getBounds(), juce::Rectangle<int> (8, 31, 166, 28));
    EXPECT_EQ (panel.GetSyncButton().getBounds(), juce::Rectangle<int> (182, 31, 50, 28));
    EXPECT_EQ (panel.GetMidiOutLight().getBounds(), juce::Rectangle<int> (210, 8, 11, 15));
    EXPECT_EQ (panel.GetMidiInLight().getBounds(), juce::Rectangle<int> (221, 8, 11, 15));
    EXPECT_EQ (panel.GetMemoryGroup()->getBounds(), juce::Rectangle<int> (0, 93, 240, 307));
    EXPECT_EQ (panel.GetFirmwareButton().getRight(), 240 - 8);

    panel.FlashMidiIn();
    EXPECT_TRUE (panel.IsLit (DevicePanel::midiInTimer));
    EXPECT_FALSE (panel.IsLit (DevicePanel::midiOutTimer));
    // Pumps until the MIDI-in light goes out by itself.
    EXPECT_TRUE (tnv::test::SimProtocolRig::PumpUntil ([&] { return ! panel.IsLit (DevicePanel::midiInTimer); }));
}

TEST (StatusBar, ProgressBarLifetimeAndLayout)
{
    tnv::test::ScopedLook look;
    StatusBar bar;
    bar.setBounds (0, 0, 800, 20);
    double progress = 0.5;

    bar.SetText ("Sending configuration to device...");
    bar.ShowProgressBar (progress, true);
    auto* first = bar.GetProgressBar();
    ASSERT_NE (first, nullptr);
    const auto area = first->getBounds();
    // In a 20 px bar the progress bar keeps 1 px above and below: y 1, height 18.
    EXPECT_EQ (area.getY(), 1);
    EXPECT_EQ (area.getHeight(), 18);
    EXPECT_GT (area.getX(), 0);

    // A new bar shown within the hiding delay stays: the pending removal is cancelled.
    bar.HideProgressBarIn (20);
    bar.ShowProgressBar (progress, false, "text");
    ASSERT_NE (bar.GetProgressBar(), nullptr);
    // Runs the loop for 80 ms with a condition that never holds, four times the 20 ms delay, so a
    // removal left pending would already have happened.
    tnv::test::SimProtocolRig::PumpUntil ([] { return false; }, 80);
    EXPECT_NE (bar.GetProgressBar(), nullptr);

    bar.HideProgressBarIn (20);
    EXPECT_TRUE (tnv::test::SimProtocolRig::PumpUntil ([&] { return bar.GetProgressBar() == nullptr; }));
    EXPECT_EQ (bar.GetText(), "Sending configuration to device...") << "the message stays";

    // A message wider than the room left of the copyright notice leaves the bar no width.
    bar.SetText (juce::String::repeatedString ("wide ", 200));
    bar.ShowProgressBar (progress, true);
    // The long message leaves no room, so any width at or below zero passes.
    EXPECT_LE (bar.GetProgressBar()->getWidth(), 0);
}
