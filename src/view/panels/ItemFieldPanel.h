#pragma once

#include "view/editors/CustomListener.h"
#include "view/editors/FieldComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tnv
{
class Control;
class Item;

/** One tab per item of the selected control; the current tab shows a cell per field of its
    item's type, in columns 150 pixels high. Cells are built when a tab becomes current. */
class ItemFieldPanel : public juce::TabbedComponent
{
public:
    explicit ItemFieldPanel (CustomListener* listener);
    ~ItemFieldPanel() override;

    /** Shows the items of the control with the given item's tab current (the first tab with a
        null item or an item of another control). Asking again for the shown pair does nothing;
        a null control clears the panel. */
    void SetContent (Control* control, Item* item);
    /** Forgets the shown control and removes every tab; needed whenever a device definition is
        loaded, since the old controls, items and fields are gone then. */
    void Reset();
    /** Re-evaluates visibility, shows the current values and re-flows the current tab. */
    void UpdateContent();

    Control* GetControl() const                          { return control; }
    const std::vector<FieldComponent*>& GetCells() const { return cells; }
    /** The component holding the current tab's cells, or null. */
    juce::Component* GetCurrentContent() const;

    void paint (juce::Graphics&) override;
    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

    /** The tab name of an item; one with an empty name gets a placeholder. */
    static juce::String TabName (const Item& item, int index);

private:
    Control* control = nullptr;
    Item* item = nullptr;
    std::vector<FieldComponent*> cells;
    CustomListener* listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemFieldPanel)
};
} // namespace tnv
