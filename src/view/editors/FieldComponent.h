#pragma once

#include "view/editors/CustomListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tnv
{
class Item;
class Field;

/** One parameter editor cell: a label with a film-strip dial or a combo box, or a bold group
    heading. It reads its value from the editor value map on every Update() and knows whether
    its field's visibility conditions hold. Place() flows cells into rows or columns. */
class FieldComponent : public juce::Component
{
public:
    enum Kind
    {
        kindSlider  = 0,
        kindCombo   = 1,
        kindHeading = 2
    };

    /** A dial cell for a "RANGE" field, a combo cell for any other. */
    FieldComponent (Item* item, Field* field);
    /** A heading cell. */
    explicit FieldComponent (const juce::String& heading);
    ~FieldComponent() override;

    /** The dial, the combo box or the heading label. */
    juce::Component* GetComponent() const { return editor; }
    int GetKind() const                   { return kind; }
    Item* GetItem() const                 { return item; }
    Field* GetField() const               { return field; }

    /** True for a heading; otherwise true when every condition of the field holds. */
    bool ShouldBeVisible() const;
    /** Shows the current value again. A value the editor cannot show is written back: a dial
        limits it to its range, a combo box falls back to its first entry; both notify their
        listeners asynchronously. */
    void Update();
    /** Registers the listener on the dial or the combo box. */
    void AddListener (CustomListener* listener);

    /** Flows the cells into rows of the given width (height < 1) or columns of the given height,
        hiding the cells that should not be visible and updating the others, then sizes the
        parent; a width or height below 1 becomes the extent of what was placed. */
    static void Place (juce::Component* parent, int width, int height, std::vector<FieldComponent*>& cells);

private:
    Item* item = nullptr;
    Field* field = nullptr;
    int kind = kindHeading;
    juce::Component* editor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldComponent)
};
} // namespace tnv
