#pragma once

#include "view/editors/FieldHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** The combo box of a list field: entries are the list's texts with id value + 1. */
class FieldComboBox : public juce::ComboBox,
                      public FieldHolder
{
public:
    FieldComboBox (Item* item, Field* field);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldComboBox)
};
} // namespace tnv
