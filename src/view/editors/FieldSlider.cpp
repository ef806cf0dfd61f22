/*
 * Sets up the two kinds of field dial on ImageSlider, each tied to its item and field through
 * FieldHolder.
 */
#include "view/editors/FieldSlider.h"

#include "model/Field.h"

namespace tnv
{
FieldSlider::FieldSlider (Item* itemToEdit, Field* fieldToEdit, juce::Image strip, int frames, bool noteMode)
    : ImageSlider (std::move (strip), frames, RotaryVerticalDrag, TextBoxBelow, 0, noteMode),
      FieldHolder (itemToEdit, fieldToEdit)
{
    // Otherwise the style is applied again with the current text box size, which makes the box
    // editable.
    if (noteMode)
        setTextBoxStyle (TextBoxBelow, false, 34, 24);
    else
        setTextBoxStyle (TextBoxBelow, false, getTextBoxWidth(), getTextBoxHeight());
}

FieldSlider::FieldSlider (Item* itemToEdit, Field* fieldToEdit, ImageManager::StoredImage strip)
    : ImageSlider (strip, RotaryVerticalDrag, TextBoxBelow, 8, false),
      FieldHolder (itemToEdit, fieldToEdit)
{
    setTextBoxStyle (TextBoxBelow, false, 44, 28);
}
} // namespace tnv
