#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** A component that deletes all its children when it is destroyed: the content of the
    scrolling parameter views. */
class SmartComponent : public juce::Component
{
public:
    SmartComponent() = default;
    ~SmartComponent() override { deleteAllChildren(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmartComponent)
};
} // namespace tnv
