#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** One listener for the dials and the combo boxes of the field editors. */
class CustomListener : public juce::Slider::Listener,
                       public juce::ComboBox::Listener
{
public:
    ~CustomListener() override = default;
};
} // namespace tnv
