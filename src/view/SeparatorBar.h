#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** An engraved one-pixel divider: a dark line with a light line beside it. */
class SeparatorBar : public juce::Component
{
public:
    explicit SeparatorBar (bool vertical);

    void paint (juce::Graphics&) override;

private:
    bool vertical;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeparatorBar)
};
} // namespace tnv
