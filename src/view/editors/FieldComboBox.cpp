#include "view/editors/FieldComboBox.h"

#include "model/Field.h"

namespace tnv
{
FieldComboBox::FieldComboBox (Item* itemToEdit, Field* fieldToEdit)
    : juce::ComboBox (juce::String()),
      FieldHolder (itemToEdit, fieldToEdit)
{
    if (fieldToEdit == nullptr)
        return;
    for (const auto& [text, value] : fieldToEdit->GetList())
        // The framework reserves id 0 for "nothing selected" and refuses empty texts and
        // repeated ids; such entries cannot be shown.
        if (text.isNotEmpty() && value != -1 && indexOfItemId (value + 1) < 0)
            addItem (text, value + 1);
}
} // namespace tnv
