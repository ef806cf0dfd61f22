/*
 * Shows a control's items as tabs, each a viewport over a SmartComponent, with cells only in the
 * current tab. SetContent builds the empty tabs after Reset. currentTabChanged then deletes any
 * cells left in the newly current tab and builds one FieldComponent per field of that item's type.
 * The cells list therefore always holds the current tab's cells, and UpdateContent places them
 * with a fixed height of 150. Reset must clear control and item, or the repeat check in SetContent
 * would skip a rebuild.
 */
#include "view/panels/ItemFieldPanel.h"

#include "model/Control.h"
#include "model/Item.h"
#include "model/ItemType.h"
#include "view/Look.h"
#include "view/panels/SmartComponent.h"

namespace tnv
{
ItemFieldPanel::ItemFieldPanel (CustomListener* fieldListener)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop),
      listener (fieldListener)
{
    setTabBarDepth (24);
}

ItemFieldPanel::~ItemFieldPanel()
{
    // The list only points at cells that are owned through the tabs' content, so it is emptied
    // before the tabs go.
    cells.clear();
    clearTabs();
}

juce::String ItemFieldPanel::TabName (const Item& shown, int index)
{
    // The framework cannot tell tabs apart by an empty name.
    return shown.getName().isNotEmpty() ? shown.getName() : "Item " + juce::String (index + 1);
}

void ItemFieldPanel::Reset()
{
    // currentTabChanged returns at once while control is null, so clearing the tabs cannot build
    // cells for a control that is gone.
    control = nullptr;
    item = nullptr;
    cells.clear();
    clearTabs();
}

void ItemFieldPanel::SetContent (Control* newControl, Item* newItem)
{
    if (newControl == nullptr)
    {
        Reset();
        return;
    }
    // Repeating the shown pair keeps the tabs, the current tab and the cells as they are.
    if (newControl == control && newItem == item)
        return;

    Reset();
    // Control is set before any tab is added, so a tab made current while tabs are added can find
    // its item.
    control = newControl;
    item = newItem;

    const auto& items = control->GetItems();
    for (int i = 0; i < (int) items.size(); ++i)
    {
        auto* viewport = new juce::Viewport();
        viewport->setViewedComponent (new SmartComponent(), true);
        viewport->setVisible (false);
        const auto colour = findColour (Look::itemTabColourId);
        // A null item still gets a tab, with the placeholder name for its position: index 2 gives
        // "Item 3".
        addTab (items[(size_t) i] != nullptr ? TabName (*items[(size_t) i], i) : TabName ({}, i), colour, viewport, true);
        // Only a non-null item of this control picks the tab, and notifying runs currentTabChanged
        // for it. Otherwise the framework's current tab stays.
        if (items[(size_t) i] == item && item != nullptr)
            setCurrentTabIndex (i, true);
    }
}

juce::Component* ItemFieldPanel::GetCurrentContent() const
{
    if (auto* viewport = dynamic_cast<juce::Viewport*> (getCurrentContentComponent()))
        return viewport->getViewedComponent();
    return nullptr;
}

void ItemFieldPanel::UpdateContent()
{
    if (auto* content = GetCurrentContent())
        FieldComponent::Place (content, -1, 150, cells);
}

void ItemFieldPanel::currentTabChanged (int index, const juce::String&)
{
    // Index -1 arrives when the tabs are cleared.
    if (index < 0 || control == nullptr)
        return;
    auto* viewport = dynamic_cast<juce::Viewport*> (getTabContentComponent (index));
    auto* content = viewport != nullptr ? viewport->getViewedComponent() : nullptr;
    if (content == nullptr)
        return;

    // Revisiting a tab would otherwise add a second set of cells on top of the first.
    content->deleteAllChildren();
    cells.clear();

    const auto& items = control->GetItems();
    // A tab whose item is null or has no type stays empty, with the cells list already cleared.
    if (! juce::isPositiveAndBelow (index, (int) items.size()) || items[(size_t) index] == nullptr)
        return;
    auto* shown = items[(size_t) index];
    if (shown->GetItemType() == nullptr)
        return;

    const auto& fields = shown->GetItemType()->GetFields();
    // cells[f] always belongs to fields[f].
    cells.resize (fields.size());
    for (size_t f = 0; f < fields.size(); ++f)
    {
        auto* cell = new FieldComponent (shown, fields[f]);
        cells[f] = cell;
        cell->AddListener (listener);
        // Added hidden. Showing and positioning the cells is left to FieldComponent::Place.
        content->addChildComponent (cell);
    }

    FieldComponent::Place (content, -1, 150, cells);
}

void ItemFieldPanel::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    // Fills the whole panel, then the current tab's colour as a rounded rectangle of radius 6,
    // then a 1-pixel outline over both.
    g.fillAll (findColour (juce::TabbedComponent::backgroundColourId));
    const int current = getCurrentTabIndex();
    if (current >= 0)
    {
        g.setColour (getTabBackgroundColour (current));
        g.fillRoundedRectangle (area, 6.0f);
    }
    Look::drawRoundedRectangleOutline (g, area, 6.0f, 1.0f, findColour (juce::TabbedComponent::outlineColourId));
}
} // namespace tnv
