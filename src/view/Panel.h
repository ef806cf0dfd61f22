#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** A rounded panel background with a border, the base of the main window's panels.

    The panel deletes every child still attached to it when it goes. Subclasses add the children
    they create on the heap and leave their deletion to the panel; children a subclass holds by
    value detach themselves when the subclass's members are destroyed, which happens first. */
class Panel : public juce::Component
{
public:
    enum BorderType
    {
        plainBorder  = 0, /**< a one-pixel rounded outline */
        sunkenBorder = 1  /**< a sunken relief outline */
    };

    Panel (BorderType borderType, const juce::String& name);
    ~Panel() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    BorderType GetBorderType() const noexcept { return borderType; }

private:
    BorderType borderType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};
} // namespace tnv
