/*
 * Tests for FieldController with device sync on, driving it through real panels and checking what
 * reaches a recording protocol. The fixture connects one controller to a global field group, an
 * item field panel and a device image panel, then drains the message loop before each test. Item
 * edits collect as pending items on a timer and go out in first-edit order with their latest
 * values. Global edits go out at once. SyncAllRemainingItems flushes the pending items and reports
 * a failed send. Outside sync mode, edits only change the editor's values.
 */
#include "view/PictureTestDevice.h"

#include "controller/FieldController.h"
#include "controller/RecordingProtocol.h"
#include "model/ItemType.h"
#include "view/panels/GlobalFieldGroup.h"
#include "view/panels/ItemFieldPanel.h"
#include "view/picture/DeviceImageComponent.h"
#include "view/picture/DeviceImagePanel.h"
#include "view/picture/FieldButton.h"

namespace tnv::test
{
namespace
{
/** The field controller sending through a recording protocol. */
class TestFieldController : public FieldController
{
public:
    // Records every send and update, so tests compare its `sent` list against the expected
    // sequence.
    RecordingProtocol protocol;

protected:
    // GetProtocol is const, but recording changes the member, so its constness is cast away; every
    // send lands in this one protocol.
    IProtocol* GetProtocol() const override { return const_cast<RecordingProtocol*> (&protocol); }
};

// Counts change broadcasts, used to show how many edits announce a modified template.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

using Sent = RecordingProtocol::Sent;
} // namespace

class FieldControllerSync : public PictureTestDevice
{
protected:
    void SetUp() override
    {
        PictureTestDevice::SetUp();
        // The sends name these items "item 1" and "item 2", as the expectations below compare.
        itemA = Device::GetInstance()->GetItem (1);
        itemB = Device::GetInstance()->GetItem (2);
        // Sync must be on before the views are wired, or edits are never queued; TearDown turns it
        // off again.
        Device::GetInstance()->SetSync (true);
        controller.SetView (&group, &panel, &picture);
        controller.SetGlobalFieldContent();
        picture.GetDeviceImageComponent()->setSize (1000, 600);
        controller.SetItemFieldContent (picture.GetDeviceImageComponent()->SetContent(), nullptr);
        controller.UpdateViewContent();
        // SetUp aborts if queued view updates do not finish, so no test starts from a half-built
        // view.
        ASSERT_TRUE (DrainMessages());
    }

    void TearDown() override
    {
        Device::GetInstance()->SetSync (false);
        PictureTestDevice::TearDown();
    }

    // Assumes the cell's component is a slider; the cast is unchecked.
    juce::Slider* ItemDial (int cell) { return static_cast<juce::Slider*> (panel.GetCells()[(size_t) cell]->GetComponent()); }
    juce::Slider* GlobalDial (int cell) { return static_cast<juce::Slider*> (group.GetCells()[(size_t) cell]->GetComponent()); }
    std::vector<Sent>& sent() { return controller.protocol.sent; }
    // Pumps messages until at least `count` sends are recorded; false after 2000 ms without them.
    bool WaitForSends (size_t count) { return SimMidiRig::PumpUntil ([&] { return sent().size() >= count; }, 2000); }

    TestFieldController controller;
    GlobalFieldGroup group { &controller };
    ItemFieldPanel panel { &controller };
    DeviceImagePanel picture { &controller, &controller, &controller, &controller };
    Item* itemA = nullptr;
    Item* itemB = nullptr;
};

TEST_F (FieldControllerSync, ADialTurnedInSyncIsSentOnceAfterTheDelay)
{
    ChangeCounter titleChanges;
    Editor::GetInstance()->addChangeListener (&titleChanges);

    ItemDial (0)->setValue (10, juce::sendNotificationSync);
    ItemDial (0)->setValue (20, juce::sendNotificationSync);
    ItemDial (0)->setValue (30.7, juce::sendNotificationSync);   // the dial's step makes it 31

    EXPECT_EQ (Editor::GetInstance()->GetValue (itemA, FieldByName ("Level")), 31);
    EXPECT_TRUE (Editor::GetInstance()->IsModified());
    EXPECT_TRUE (sent().empty()) << "nothing goes before the timer";
    // Three edits of one item leave one pending entry: repeated edits merge rather than queue.
    EXPECT_EQ (controller.GetPendingItems().size(), 1u);
    EXPECT_TRUE (controller.isTimerRunning());
    EXPECT_EQ (controller.getTimerInterval(), FieldController::kSyncDelayMs);
    EXPECT_EQ (FieldController::kSyncDelayMs, 20);

    ASSERT_TRUE (WaitForSends (1));
    EXPECT_EQ (sent(), (std::vector<Sent> { { "item 1", 31 } }));
    EXPECT_EQ (controller.protocol.updated, std::vector<Item*> { itemA });
    EXPECT_TRUE (controller.GetPendingItems().empty());
    EXPECT_FALSE (controller.isTimerRunning());

    ASSERT_TRUE (DrainMessages());
    // Three edits, one broadcast: later edits of an already modified template announce nothing.
    EXPECT_EQ (titleChanges.count, 1) << "only the first edit marks the template modified";
    Editor::GetInstance()->removeChangeListener (&titleChanges);
}

TEST_F (FieldControllerSync, ItemsGoInFirstEditOrderAndGlobalValuesAtOnce)
{
    // Tab 0 shows itemA's fields and tab 1 itemB's. The edits go A=5, B=6, A=7, so itemA stays
    // first and is sent with 7.
    panel.SetContent (ControlById ("c1"), itemA);
    ItemDial (0)->setValue (5, juce::sendNotificationSync);
    panel.setCurrentTabIndex (1);
    ItemDial (0)->setValue (6, juce::sendNotificationSync);
    panel.setCurrentTabIndex (0);
    ItemDial (0)->setValue (7, juce::sendNotificationSync);

    GlobalDial (1)->setValue (90, juce::sendNotificationSync);   // Tempo
    // The global edit is sent synchronously, before the item timer fires, preceded by an "update
    // all".
    EXPECT_EQ (sent(), (std::vector<Sent> { { "update all", 0 }, { "global Tempo", 90 } }));

    ASSERT_TRUE (WaitForSends (4));
    EXPECT_EQ (sent(), (std::vector<Sent> { { "update all", 0 }, { "global Tempo", 90 }, { "item 1", 7 }, { "item 2", 6 } }));
}

TEST_F (FieldControllerSync, AnEditDuringASendIsSentAfterwards)
{
    int round = 0;
    // Runs inside each item send, standing in for a protocol that pumps the message loop.
    controller.protocol.duringSetItem = [&] (const Item*)
    {
        if (round++ == 0)
        {
            // The user keeps dragging while the protocol pumps the message loop...
            ItemDial (0)->setValue (99, juce::sendNotificationSync);
            // ...and the restarted timer fires inside the send.
            controller.SyncAllRemainingItems();
            EXPECT_EQ (controller.protocol.sending, 1) << "the flush must not re-enter the protocol";
        }
    };

    ItemDial (0)->setValue (50, juce::sendNotificationSync);
    controller.SyncAllRemainingItems();
    // The 99 set during the first send is queued again and goes out after the 50, not inside it.
    EXPECT_EQ (sent(), (std::vector<Sent> { { "item 1", 50 }, { "item 1", 99 } }));
    EXPECT_TRUE (controller.GetPendingItems().empty());

    controller.SyncAllRemainingItems();   // an empty list is fine
    EXPECT_EQ (sent().size(), 2u);
}

/** The one flush (the timer's, and the main controller's before sync goes off) tells its caller
    when a send failed; the item stays pending and the template no longer passes for saved. */
TEST_F (FieldControllerSync, TheFlushSaysWhenASendFailedAndKeepsTheItem)
{
    ItemDial (0)->setValue (50, juce::sendNotificationSync);
    // Marks the template as saved, so the failed flush can be seen to mark it modified again.
    Editor::GetInstance()->SetModified (false, true);
    controller.protocol.setItemResult = juce::Result::fail ("The transfer has been interrupted.");

    // The failed send returns false, keeps itemA pending and leaves the template modified.
    EXPECT_FALSE (controller.SyncAllRemainingItems());
    EXPECT_EQ (std::vector<Item*> (controller.GetPendingItems().begin(), controller.GetPendingItems().end()),
               std::vector<Item*> { itemA });
    EXPECT_TRUE (Editor::GetInstance()->IsModified());

    controller.protocol.setItemResult = juce::Result::ok();
    EXPECT_TRUE (controller.SyncAllRemainingItems());
    EXPECT_TRUE (controller.GetPendingItems().empty());
    // The retry sends 50 a second time, so the log holds both attempts.
    EXPECT_EQ (sent(), (std::vector<Sent> { { "item 1", 50 }, { "item 1", 50 } }));
}

TEST_F (FieldControllerSync, PictureEditorsAndListsGoThroughTheSamePath)
{
    auto* view = picture.GetDeviceImageComponent();
    FieldButton* clock = nullptr;
    BitEditorComponent* bits = nullptr;
    // Picks the toggle button and the bit editor out of the picture's editors by their dynamic
    // type.
    for (const auto& [field, editor] : view->GetPictureEditors())
    {
        if (auto* b = dynamic_cast<FieldButton*> (editor))
            clock = b;
        if (auto* e = dynamic_cast<BitEditorComponent*> (editor))
            bits = e;
    }
    ASSERT_NE (clock, nullptr);
    ASSERT_NE (bits, nullptr);

    Editor::GetInstance()->SetValue (nullptr, FieldByName ("Clock"), 100);
    view->UpdateContent();
    // Each click toggles the clock and records two sends: from 100 to 0, then from 0 to 127.
    clock->triggerClick();
    ASSERT_TRUE (WaitForSends (2));
    EXPECT_EQ (Editor::GetInstance()->GetValue (nullptr, FieldByName ("Clock")), 0);
    clock->triggerClick();
    ASSERT_TRUE (WaitForSends (4));
    EXPECT_EQ (Editor::GetInstance()->GetValue (nullptr, FieldByName ("Clock")), 127);

    Editor::GetInstance()->SetValue (nullptr, FieldByName ("Bits"), 4);
    view->UpdateContent();
    // Bit 0 of 4 is set, giving 5, sent as a global value.
    bits->GetBitButton (0)->triggerClick();
    ASSERT_TRUE (WaitForSends (6));
    EXPECT_EQ (Editor::GetInstance()->GetValue (nullptr, FieldByName ("Bits")), 5);
    EXPECT_EQ (sent().back(), (Sent { "global Bits", 5 }));

    // A list cell stores the list value of its entry; an unlisted value falls back to the first.
    auto* mode = static_cast<juce::ComboBox*> (panel.GetCells()[1]->GetComponent());
    mode->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (Editor::GetInstance()->GetValue (itemA, FieldByName ("Mode")), 1);
    Editor::GetInstance()->SetValue (itemA, FieldByName ("Mode"), 8);
    controller.UpdateViewContent();
    // The fallback to the first entry happens on the message loop, so this pumps until the value
    // reads 0.
    ASSERT_TRUE (SimMidiRig::PumpUntil ([&] { return Editor::GetInstance()->GetValue (itemA, FieldByName ("Mode")) == 0; }, 2000));
}

TEST_F (FieldControllerSync, NothingIsSentOutsideSyncMode)
{
    // Sync is switched off inside the test, so neither the item nor the global edit is sent, yet
    // both values are stored.
    Device::GetInstance()->SetSync (false);
    ItemDial (0)->setValue (12, juce::sendNotificationSync);
    GlobalDial (1)->setValue (13, juce::sendNotificationSync);
    ASSERT_TRUE (DrainMessages());
    EXPECT_TRUE (sent().empty());
    EXPECT_TRUE (controller.GetPendingItems().empty());
    EXPECT_EQ (Editor::GetInstance()->GetValue (itemA, FieldByName ("Level")), 12);
    EXPECT_EQ (Editor::GetInstance()->GetValue (nullptr, FieldByName ("Tempo")), 13);
}
} // namespace tnv::test
