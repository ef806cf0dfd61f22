/*
 * Tests the navigation controller, which links the device picture to the item field panel. It is
 * checked on three paths: a device load shows the first control, a click on a control button shows
 * that control, and change messages carrying the last used item select that item's control. The
 * fixture connects the field controller to the group, the panel and the picture, and gives the
 * navigation controller the picture's image component and the field controller. It then fills the
 * global fields before the view content and registers navigation as a listener of the recording
 * protocol. A final test paints the picture and the panel, checks chosen pixels, and can write
 * both images as PNG files.
 */
#include "view/PictureTestDevice.h"

#include "controller/FieldController.h"
#include "controller/NavigationController.h"
#include "controller/RecordingProtocol.h"
#include "model/Item.h"
#include "view/panels/GlobalFieldGroup.h"
#include "view/panels/ItemFieldPanel.h"
#include "view/picture/ControlButton.h"
#include "view/picture/DeviceImageComponent.h"
#include "view/picture/DeviceImagePanel.h"
#include "support/PaintProbe.h"
#include "view/Look.h"

namespace tnv::test
{
namespace
{
/** Counts the change messages it is given. */
class CountingNavigation : public NavigationController
{
public:
    // Counts each delivered change callback, then forwards it to the base class so that the
    // selection logic still runs.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        ++changes;
        NavigationController::changeListenerCallback (source);
    }
    // Read after the messages are drained to show how many protocol messages actually reached the
    // controller.
    int changes = 0;
};
} // namespace

class Navigation : public PictureTestDevice
{
protected:
    void SetUp() override
    {
        PictureTestDevice::SetUp();
        fields.SetView (&group, &panel, &picture);
        navigation.SetView (picture.GetDeviceImageComponent());
        navigation.SetFieldController (&fields);
        picture.setSize (1004, 604);
        fields.SetGlobalFieldContent();
        navigation.SetViewContent();
        // Registered only after the view content is set, so every change message the tests send
        // finds a filled panel.
        protocol.addChangeListener (&navigation);
    }

    void TearDown() override
    {
        protocol.removeChangeListener (&navigation);
        PictureTestDevice::TearDown();
    }

    DeviceImageComponent& view() { return *picture.GetDeviceImageComponent(); }

    CountingNavigation navigation;
    FieldController fields;
    GlobalFieldGroup group { &fields };
    ItemFieldPanel panel { &fields };
    // The members are built in declaration order, so navigation and fields already exist when the
    // picture receives their addresses.
    DeviceImagePanel picture { &navigation, &fields, &fields, &fields };
    RecordingProtocol protocol;
};

TEST_F (Navigation, ADeviceLoadShowsTheFirstControl)
{
    EXPECT_EQ (panel.GetControl(), ControlById ("c1"));
    EXPECT_EQ (view().GetSelectedControl(), ControlById ("c1"));
    EXPECT_EQ (panel.getTabNames(), juce::StringArray ({ "A", "B" }));

    // Reloading the same definition rebuilds the panel even where the new control sits at the
    // old one's address.
    juce::Component::SafePointer<juce::Component> oldCell (panel.GetCells()[0]);
    // Reloading deletes the old cells once the global field content is set again; the safe pointer
    // turning null proves it.
    ASSERT_TRUE (Load().wasOk());
    fields.SetGlobalFieldContent();
    EXPECT_EQ (oldCell.getComponent(), nullptr);
    navigation.SetViewContent();
    EXPECT_EQ (panel.GetControl(), ControlById ("c1"));
    EXPECT_EQ (panel.GetCells()[0]->GetItem(), Device::GetInstance()->GetItem (1));
    fields.UpdateViewContent();

    // A definition without controls leaves the item panel empty.
    ASSERT_TRUE (Load ("\"controls\": [", "\"controls\": [], \"unused\": [").wasOk());
    fields.SetGlobalFieldContent();
    navigation.SetViewContent();
    EXPECT_EQ (panel.GetControl(), nullptr);
    EXPECT_EQ (panel.getNumTabs(), 0);
    fields.UpdateViewContent();
}

TEST_F (Navigation, AClickShowsTheClickedControlOnly)
{
    // Button index 2 is control c3; index 0 is c1.
    auto* c3Button = view().GetControlButton (2);
    c3Button->triggerClick();
    // The click is handled asynchronously, so the message loop is pumped until the panel shows c3,
    // for up to 2000 ms.
    ASSERT_TRUE (SimMidiRig::PumpUntil ([&] { return panel.GetControl() == ControlById ("c3"); }, 2000));
    EXPECT_EQ (view().GetSelectedControl(), ControlById ("c3"));

    // The report of a button being switched off changes nothing.
    auto* c1Button = view().GetControlButton (0);
    ASSERT_FALSE (c1Button->getToggleState());
    // Calling the handler directly for a button that is off must leave c3 selected.
    navigation.buttonClicked (c1Button);
    EXPECT_EQ (panel.GetControl(), ControlById ("c3"));
}

TEST_F (Navigation, HardwareMovesSelectTheLastUsedItem)
{
    auto* itemB = Device::GetInstance()->GetItem (2);
    auto* itemE = Device::GetInstance()->GetItem (5);

    protocol.itemUsed = itemB;
    protocol.sendChangeMessage();
    protocol.itemUsed = itemE;
    protocol.sendChangeMessage();
    // Both messages were sent before the drain, and a change broadcaster merges pending messages,
    // so the controller gets one callback and sees only itemE's control, c4.
    ASSERT_TRUE (DrainMessages());
    EXPECT_EQ (navigation.changes, 1);
    EXPECT_EQ (panel.GetControl(), ControlById ("c4"));
    EXPECT_EQ (view().GetSelectedControl(), ControlById ("c4"));

    // The selected control moved again: still selected, its used item's tab current.
    protocol.itemUsed = itemB;
    protocol.sendChangeMessage();
    ASSERT_TRUE (DrainMessages());
    // Item 1 selects c1; the next use of item B keeps c1 selected and moves the panel to tab 1.
    protocol.itemUsed = Device::GetInstance()->GetItem (1);
    protocol.sendChangeMessage();
    ASSERT_TRUE (DrainMessages());
    protocol.itemUsed = itemB;
    protocol.sendChangeMessage();
    ASSERT_TRUE (DrainMessages());
    EXPECT_EQ (panel.GetControl(), ControlById ("c1"));
    EXPECT_EQ (panel.getCurrentTabIndex(), 1);
    EXPECT_EQ (view().GetSelectedControl(), ControlById ("c1"));

    // No used item: nothing happens. A used item without a control clears the panel.
    protocol.itemUsed = nullptr;
    protocol.sendChangeMessage();
    ASSERT_TRUE (DrainMessages());
    EXPECT_EQ (panel.GetControl(), ControlById ("c1"));
    // A default item belongs to no control, so its use clears the panel.
    Item loose;
    protocol.itemUsed = &loose;
    protocol.sendChangeMessage();
    ASSERT_TRUE (DrainMessages());
    EXPECT_EQ (panel.GetControl(), nullptr);
    EXPECT_EQ (panel.getNumTabs(), 0);
}
} // namespace tnv::test

namespace tnv::test
{
TEST_F (Navigation, PanelsPaintThePictureTheTabAndTheCells)
{
    panel.setSize (700, 200);
    // Sets the Bits field to 5 so the cells paint a non-default value.
    Editor::GetInstance()->SetValue (nullptr, FieldByName ("Bits"), 5);
    fields.UpdateViewContent();
    view().GetControlButton (3)->setToggleState (true, juce::dontSendNotification);   // the triangle

    auto pictureImage = PaintComponent (picture);
    auto panelImage = PaintComponent (panel);

    // The logo tab hangs from the top edge, centred.
    EXPECT_TRUE (Near (pictureImage.getPixelAt (462, 12), look->findColour (Look::logoTabColourId), 8))
        << Describe (pictureImage.getPixelAt (462, 12));
    EXPECT_EQ (picture.GetLogoButton()->getY(), 0);
    EXPECT_EQ (picture.GetLogoButton()->getHeight(), 25);
    // The selected triangle is tinted inside its outline, not outside it.
    EXPECT_NE (pictureImage.getPixelAt (2 + 430, 2 + 110), juce::Colours::darkgrey);
    EXPECT_EQ (pictureImage.getPixelAt (2 + 402, 2 + 155), juce::Colours::darkgrey);
    EXPECT_EQ (panelImage.getWidth(), 700);

    // PNG files are written only when this environment variable names a folder; otherwise the test
    // only checks pixels.
    if (auto dir = juce::SystemStats::getEnvironmentVariable ("TANDREL_SNAPSHOT_DIR", {}); dir.isNotEmpty())
    {
        for (auto [name, image] : { std::pair { "picture_panel.png", pictureImage }, std::pair { "item_panel.png", panelImage } })
        {
            juce::FileOutputStream out (juce::File (dir).getChildFile (name));
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
}
} // namespace tnv::test
