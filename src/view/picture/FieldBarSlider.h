#pragma once

#include "view/editors/FieldHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** The plain vertical bar slider of an on-picture slider field that has no film strip. */
class FieldBarSlider : public juce::Slider,
                       public FieldHolder
{
public:
    FieldBarSlider (Item* item, Field* field)
        : juce::Slider (LinearBarVertical, TextBoxBelow), FieldHolder (item, field) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldBarSlider)
};
} // namespace tnv
