#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
class Control;

/** The clickable region of one hardware control on the device picture, drawn in the outline
    of the control's shape when it is selected or under the mouse. All control buttons share
    one radio group, so at most one is selected. */
class ControlButton : public juce::ToggleButton
{
public:
    explicit ControlButton (Control* control);

    Control* GetControl() const { return control; }

    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;

private:
    Control* control;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlButton)
};
} // namespace tnv
