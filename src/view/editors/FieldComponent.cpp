/*
 * Builds one editor cell, which is a label with a film-strip dial, a label with a combo box, or a
 * bold heading, and owns the child components it creates. Values are read from the editor value
 * map when the cell is built and again on each Update(). A combo entry's id is value + 1, as in
 * FieldComboBox. Place() lays the cells out, hiding those whose field conditions fail and
 * refreshing the others, so both visibility and values follow the map each time the layout runs.
 */
#include "view/editors/FieldComponent.h"

#include "model/Editor.h"
#include "model/Field.h"
#include "model/Item.h"
#include "view/editors/FieldComboBox.h"
#include "view/editors/FieldSlider.h"

namespace tnv
{
FieldComponent::FieldComponent (Item* itemToEdit, Field* fieldToEdit)
    : item (itemToEdit), field (fieldToEdit)
{
    // The label and the editor are created with new and added as children, and the destructor
    // frees them through deleteAllChildren.
    auto* label = new juce::Label ({}, field != nullptr ? field->GetName() : juce::String());
    const int current = Editor::GetInstance()->GetValue (item, field);

    // A null field also takes the dial branch, and the dial keeps its default range.
    if (field != nullptr && field->GetValueType() != Field::RANGE)
    {
        kind = kindCombo;
        setSize (224, 50);
        label->setBounds (8, 0, 100, 50);
        label->setJustificationType (juce::Justification::centredRight);
        auto* combo = new FieldComboBox (item, field);
        // A value with no matching entry leaves the box with nothing selected rather than a wrong
        // entry.
        if (combo->indexOfItemId (current + 1) >= 0)
            combo->setSelectedId (current + 1, juce::dontSendNotification);
        combo->setBounds (116, 11, 100, 28);
        editor = combo;
    }
    else
    {
        kind = kindSlider;
        setSize (112, 150);
        // 150 - 116 gives a 34-pixel label, and the 100-pixel dial starts at its bottom (y = 42)
        // and ends at 142, inside the cell.
        label->setBounds (8, 8, 96, getHeight() - 116);
        label->setJustificationType (juce::Justification::centred);
        auto* dial = new FieldSlider (item, field, ImageManager::DIAL2);
        if (field != nullptr)
            dial->SetFieldRange (field->GetMinValue(), field->GetMaxValue(), 1.0);
        dial->setValue (current, juce::dontSendNotification);
        dial->setMouseDragSensitivity (100);
        dial->setBounds (8, label->getBottom(), 96, 100);
        editor = dial;
    }

    addAndMakeVisible (label);
    addAndMakeVisible (editor);
}

FieldComponent::FieldComponent (const juce::String& heading)
{
    auto* label = new juce::Label (heading + "-label", heading);
    label->setFont (label->getFont().boldened());
    setSize (224, 30);
    label->setBounds (8, 0, 208, 30);
    editor = label;
    addAndMakeVisible (label);
}

FieldComponent::~FieldComponent()
{
    deleteAllChildren();
}

bool FieldComponent::ShouldBeVisible() const
{
    if (kind == kindHeading || field == nullptr)
        return true;

    const auto* editorMap = Editor::GetInstance();
    const bool global = item == nullptr;
    // A global field is looked up with item id -1 and the global flag set.
    const int id = global ? -1 : item->GetId();
    return field->ConditionsHold ([&] (int paramId) { return editorMap->GetValue (id, paramId, global); });
}

void FieldComponent::Update()
{
    if (kind == kindHeading)
        return;

    const int current = Editor::GetInstance()->GetValue (item, field);
    if (kind == kindCombo)
    {
        auto* combo = static_cast<FieldComboBox*> (editor);
        if (combo->indexOfItemId (current + 1) >= 0)
        {
            combo->setSelectedId (current + 1, juce::dontSendNotification);
        }
        else if (combo->getNumItems() > 0)
        {
            // Clear first: a box that already shows its first entry would not report the
            // selection, and the unlisted value would stay in the map.
            combo->setSelectedId (0, juce::dontSendNotification);
            combo->setSelectedItemIndex (0, juce::sendNotificationAsync);
        }
        return;
    }

    auto* dial = static_cast<FieldSlider*> (editor);
    const bool inside = current >= dial->getMinimum() && current <= dial->getMaximum();
    // Out of range, setValue limits the value (140 on 0..127 becomes 127), and the async notice
    // lets the listeners store the limited value.
    dial->setValue (current, inside ? juce::dontSendNotification : juce::sendNotificationAsync);
}

void FieldComponent::AddListener (CustomListener* listener)
{
    if (kind == kindCombo)
        static_cast<FieldComboBox*> (editor)->addListener (listener);
    else if (kind == kindSlider)
        static_cast<FieldSlider*> (editor)->addListener (listener);
}

void FieldComponent::Place (juce::Component* parent, int width, int height, std::vector<FieldComponent*>& cells)
{
    // A height below 1 means rows that wrap at the width; otherwise the cells form columns that
    // wrap at the height.
    const bool rows = height < 1;
    int x = 0, y = 0;
    FieldComponent* last = nullptr;

    for (auto* cell : cells)
    {
        if (cell == nullptr)
            continue;
        if (! cell->ShouldBeVisible())
        {
            cell->setVisible (false);
            continue;
        }
        // The first visible cell never wraps, so a cell wider than the width still starts at 0, 0.
        if (last != nullptr)
        {
            if (rows && x + cell->getWidth() > width)
            {
                // The row advances by the height of the last cell placed: 224 x 50 cells in a
                // width of 448 go two to a row, and the third lands at 0, 50.
                y += last->getHeight();
                x = 0;
            }
            else if (! rows && y + cell->getHeight() > height)
            {
                x += last->getWidth();
                y = 0;
            }
        }
        cell->setTopLeftPosition (x, y);
        if (rows)
            x += cell->getWidth();
        else
            y += cell->getHeight();
        cell->Update();
        cell->setVisible (true);
        last = cell;
    }

    if (width < 1)
        width = x + (last != nullptr ? last->getWidth() : 0);
    // In rows, y is the top of the last row, so three such cells give 50 + 50 = 100.
    if (height < 1)
        height = y + (last != nullptr ? last->getHeight() : 0);
    if (parent != nullptr)
        parent->setSize (width, height);
}
} // namespace tnv
