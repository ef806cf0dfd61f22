/*
 * Tests the three parameter panels. The global field group lays out global-field cells under
 * headings inside a scrolling viewport. The item field panel shows one tab per item of a control
 * and builds cells only for the current tab. The global panel stacks a navigator group, a
 * separator bar and the global group. Each test calls SetContent to create cells from the
 * definition that the PictureTestDevice fixture provides, and UpdateContent to copy the Editor's
 * values into them. Cell lifetimes are checked with SafePointer, which becomes null once its
 * component is deleted.
 */
#include "view/PictureTestDevice.h"

#include "model/Field.h"
#include "model/Item.h"
#include "support/PaintProbe.h"
#include "view/Look.h"
#include "view/SeparatorBar.h"
#include "view/panels/GlobalFieldGroup.h"
#include "view/panels/GlobalPanel.h"
#include "view/panels/ItemFieldPanel.h"
#include "view/picture/DeviceImageComponent.h"
#include "view/picture/DeviceImageNavigator.h"

namespace tnv::test
{
namespace
{
// Counts every slider and combo box change, so a test can confirm that editors inside the cells
// report to the listener handed to the panel.
struct CountingListener : CustomListener
{
    void sliderValueChanged (juce::Slider*) override { ++calls; }
    void comboBoxChanged (juce::ComboBox*) override  { ++calls; }
    int calls = 0;
};

// A cell with a field yields that field's name. A cell without one is taken to be a heading whose
// component is a juce::Label, and yields "#" plus the label text. The static_cast makes that Label
// requirement a precondition.
std::vector<juce::String> NamesOf (const std::vector<FieldComponent*>& cells)
{
    std::vector<juce::String> names;
    for (auto* cell : cells)
        names.push_back (cell->GetField() != nullptr ? cell->GetField()->GetName()
                                                     : "#" + static_cast<juce::Label*> (cell->GetComponent())->getText());
    return names;
}
} // namespace

// Fixture that adds one counting listener, shared by each panel a test builds.
class ParameterPanels : public PictureTestDevice
{
protected:
    CountingListener listener;
};

TEST_F (ParameterPanels, GlobalGroupShowsHeadingsAndCellsOfShownGroups)
{
    GlobalFieldGroup group (&listener);
    EXPECT_EQ (group.getName(), "GlobalFieldGroup");
    EXPECT_EQ (group.getText(), "GLOBAL PARAMETERS");
    group.setSize (250, 400);
    // The viewport is inset 2 pixels on the left, right and bottom, and 31 at the top for the
    // heading. For a 250 by 400 group that gives width 250 - 4 = 246 and height 400 - 31 - 2 =
    // 367.
    EXPECT_EQ (group.GetViewport()->getBounds(), juce::Rectangle<int> (2, 31, 246, 367));

    group.SetContent();
    EXPECT_EQ (NamesOf (group.GetCells()), (std::vector<juce::String> { "#Common", "Tempo", "Root", "Gain", "Hidden" }));
    // The heading sits at the origin and the cells begin 30 pixels below it. The second column
    // starts at x 112 and the next row at y 180, so each grid step is 112 wide and 150 high.
    const juce::Point<int> positions[] = { { 0, 0 }, { 0, 30 }, { 112, 30 }, { 0, 180 }, { 112, 180 } };
    for (size_t i = 0; i < group.GetCells().size(); ++i)
    {
        EXPECT_EQ (group.GetCells()[i]->getPosition(), positions[i]) << i;
        EXPECT_TRUE (group.GetCells()[i]->isVisible());
        // Global cells carry no item.
        EXPECT_EQ (group.GetCells()[i]->GetItem(), nullptr);
    }
    auto* content = group.GetViewport()->getViewedComponent();
    // Two 112-wide columns give width 224, and 30 + 2 * 150 gives height 330.
    EXPECT_EQ (content->getLocalBounds(), juce::Rectangle<int> (224, 330));

    // Every cell's editor reports to the listener; rebuilding replaces the cells.
    static_cast<juce::Slider*> (group.GetCells()[1]->GetComponent())->setValue (10, juce::sendNotificationSync);
    EXPECT_EQ (listener.calls, 1);
    juce::Component::SafePointer<juce::Component> old (group.GetCells()[1]);
    group.SetContent();
    // The second SetContent deleted the cell that the SafePointer watched.
    EXPECT_EQ (old.getComponent(), nullptr);
    // Still five children, so the old cells were removed rather than kept beside the new ones.
    EXPECT_EQ (content->getNumChildComponents(), 5);

    // UpdateContent shows the current values.
    Editor::GetInstance()->SetValue (nullptr, FieldByName ("Tempo"), 99);
    group.UpdateContent();
    EXPECT_EQ (static_cast<juce::Slider*> (group.GetCells()[1]->GetComponent())->getValue(), 99.0);
}

TEST_F (ParameterPanels, ItemPanelShowsOneTabPerItemAndBuildsTheCurrentOne)
{
    ItemFieldPanel panel (&listener);
    panel.setSize (700, 200);
    EXPECT_EQ (panel.getTabBarDepth(), 24);
    EXPECT_EQ (panel.getNumTabs(), 0);
    // Calling UpdateContent with no tabs must do nothing.
    panel.UpdateContent();   // nothing to do without tabs

    auto* c1 = ControlById ("c1");
    auto* itemA = Device::GetInstance()->GetItem (1);
    auto* itemB = Device::GetInstance()->GetItem (2);

    // A null item makes the first tab current.
    panel.SetContent (c1, nullptr);
    EXPECT_EQ (panel.getTabNames(), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (panel.getCurrentTabIndex(), 0);
    EXPECT_EQ (panel.getTabBackgroundColour (0), look->findColour (Look::itemTabColourId));
    EXPECT_EQ (NamesOf (panel.GetCells()), (std::vector<juce::String> { "Level", "Mode", "Depth" }));
    EXPECT_EQ (panel.GetCells()[0]->GetItem(), itemA);
    // The hidden Depth cell still counts in GetCells.
    EXPECT_FALSE (panel.GetCells()[2]->isVisible()) << "Depth needs Mode On";
    EXPECT_EQ (panel.GetCells()[1]->getPosition(), juce::Point<int> (112, 0));
    EXPECT_EQ (panel.GetCurrentContent()->getLocalBounds(), juce::Rectangle<int> (336, 150));

    // The same pair again keeps everything.
    juce::Component::SafePointer<juce::Component> firstCell (panel.GetCells()[0]);
    // Passing the same control and item again must not rebuild, which the still-live SafePointer
    // confirms.
    panel.SetContent (c1, nullptr);
    EXPECT_NE (firstCell.getComponent(), nullptr);

    // Another item of the same control rebuilds the tabs with its tab current.
    panel.SetContent (c1, itemB);
    EXPECT_EQ (firstCell.getComponent(), nullptr);
    EXPECT_EQ (panel.getCurrentTabIndex(), 1);
    EXPECT_EQ (panel.GetCells()[0]->GetItem(), itemB);

    // Switching tabs builds the new tab's cells; an edit shows after UpdateContent.
    panel.setCurrentTabIndex (0);
    EXPECT_EQ (panel.GetCells()[0]->GetItem(), itemA);
    Editor::GetInstance()->SetValue (itemA, FieldByName ("Mode"), 1);
    panel.UpdateContent();
    EXPECT_TRUE (panel.GetCells()[2]->isVisible());
    // The content width grows from 336 to 448, that is from three to four 112-wide columns, once
    // Depth is shown.
    EXPECT_EQ (panel.GetCurrentContent()->getLocalBounds(), juce::Rectangle<int> (448, 150));

    // Six dials flow into six columns.
    panel.SetContent (ControlById ("c3"), nullptr);
    EXPECT_EQ (panel.GetCells().size(), 6u);
    // 6 * 112 = 672.
    EXPECT_EQ (panel.GetCurrentContent()->getLocalBounds(), juce::Rectangle<int> (672, 150));

    // An item without a name still gets a tab the framework can tell apart.
    panel.SetContent (ControlById ("c2"), nullptr);
    EXPECT_EQ (panel.getTabNames(), juce::StringArray ({ "Item 1" }));
    EXPECT_EQ (panel.GetCells().size(), 3u);

    // An item of another control leaves the first tab current.
    panel.SetContent (c1, Device::GetInstance()->GetItem (5));
    EXPECT_EQ (panel.getCurrentTabIndex(), 0);

    // A null control clears the panel.
    panel.SetContent (nullptr, nullptr);
    EXPECT_EQ (panel.getNumTabs(), 0);
    EXPECT_EQ (panel.GetControl(), nullptr);
    EXPECT_TRUE (panel.GetCells().empty());
    // UpdateContent on a cleared panel must do nothing.
    panel.UpdateContent();
}

TEST_F (ParameterPanels, ReloadingTheDefinitionNeverReusesOldCells)
{
    ItemFieldPanel panel (&listener);
    panel.setSize (700, 200);
    panel.SetContent (ControlById ("c1"), nullptr);
    juce::Component::SafePointer<juce::Component> oldCell (panel.GetCells()[0]);

    ASSERT_TRUE (Load().wasOk());
    // Reset deletes the cells and tabs built against the definition that Load has just replaced.
    panel.Reset();
    EXPECT_EQ (oldCell.getComponent(), nullptr);
    EXPECT_EQ (panel.getNumTabs(), 0);

    // The new first control may sit where the old one was: it is shown all the same.
    panel.SetContent (ControlById ("c1"), nullptr);
    ASSERT_EQ (panel.GetCells().size(), 3u);
    EXPECT_EQ (panel.GetCells()[0]->GetField(), FieldByName ("Level"));
    EXPECT_EQ (panel.GetCells()[0]->GetItem(), Device::GetInstance()->GetItem (1));
    panel.UpdateContent();
}

TEST_F (ParameterPanels, GlobalPanelLaysOutNavigatorSeparatorAndGroup)
{
    // The view is created outside the panel's scope so that it outlives the panel.
    DeviceImageComponent view (nullptr, nullptr, nullptr, nullptr);
    {
        GlobalPanel panel (&listener, &view);
        EXPECT_EQ (panel.getName(), "GlobalPanel");
        panel.setSize (250, 600);
        EXPECT_EQ (panel.GetNavigatorGroup()->getName(), "DeviceImageGroup");
        EXPECT_EQ (panel.GetNavigatorGroup()->getText(), "NAVIGATOR");
        EXPECT_EQ (panel.GetNavigatorGroup()->getBounds(), juce::Rectangle<int> (0, 0, 250, 137));
        EXPECT_EQ (panel.GetNavigator()->getParentComponent(), panel.GetNavigatorGroup());
        EXPECT_EQ (panel.GetNavigator()->getBounds(), juce::Rectangle<int> (2, 31, 246, 100));
        EXPECT_EQ (panel.GetSeparator()->getBounds(), juce::Rectangle<int> (0, 137, 250, 4));
        // The three children stack vertically and fill the height: 137 + 4 + 459 = 600.
        EXPECT_EQ (panel.GetGlobalFieldGroup()->getBounds(), juce::Rectangle<int> (0, 141, 250, 459));
        ASSERT_EQ (panel.getNumChildComponents(), 3);
        EXPECT_EQ (panel.getChildComponent (0), panel.GetNavigatorGroup());
        EXPECT_EQ (panel.getChildComponent (1), panel.GetSeparator());
        EXPECT_EQ (panel.getChildComponent (2), panel.GetGlobalFieldGroup());

        panel.GetGlobalFieldGroup()->SetContent();
        view.setSize (1000, 600);
        view.SetContent();
        auto image = PaintComponent (panel);
        EXPECT_EQ (image.getWidth(), 250);
        // The PNG is written only when TANDREL_SNAPSHOT_DIR is set and not empty. No assertion
        // depends on it.
        if (auto dir = juce::SystemStats::getEnvironmentVariable ("TANDREL_SNAPSHOT_DIR", {}); dir.isNotEmpty())
        {
            juce::FileOutputStream out (juce::File (dir).getChildFile ("global_panel.png"));
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
    // The panel is gone: the view no longer reports to its navigator.
    view.setSize (900, 500);
    view.SetContent();
}
} // namespace tnv::test
