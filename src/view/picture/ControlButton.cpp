/*
 * Draws a control's hit area on the device picture only while the control is selected or under the
 * mouse. It scales the control shape's path into the button with a 1-pixel margin, fills it and
 * strokes it in Look colours. The button text is the control's id, or empty for a null control.
 */
#include "view/picture/ControlButton.h"

#include "model/Control.h"
#include "model/Shape.h"
#include "view/Look.h"

namespace tnv
{
ControlButton::ControlButton (Control* controlToShow)
    : juce::ToggleButton (controlToShow != nullptr ? controlToShow->GetId() : juce::String()),
      control (controlToShow)
{
    // Sharing radio group 1 means that switching one control button on switches the previously
    // selected one off.
    setRadioGroupId (1);
}

void ControlButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    juce::ignoreUnused (isButtonDown);
    const bool selected = getToggleState();
    // An unselected button that is not hovered draws nothing, so the picture shows through.
    if (control == nullptr || control->GetShape() == nullptr || (! selected && ! isMouseOverButton))
        return;
    // At 2 pixels or less no area is left inside the 1-pixel margins.
    if (getWidth() <= 2 || getHeight() <= 2)
        return;

    auto outline = control->GetShape()->GetPath (control->GetWidth(), control->GetHeight());
    if (outline.isEmpty())
        return;
    // Fits the path inside a 1-pixel margin without keeping proportions, so the outer half of the
    // 2-pixel stroke stays within the button.
    outline.scaleToFit (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, false);

    const juce::PathStrokeType stroke (2.0f);
    if (selected)
    {
        g.setColour (findColour (Look::controlSelectedFillColourId));
        g.fillPath (outline);
        g.setColour (findColour (Look::controlSelectedOutlineColourId));
        g.strokePath (outline, stroke);
    }
    // When the button is both selected and hovered, the hover paint goes on top of the selection
    // paint.
    if (isMouseOverButton)
    {
        g.setColour (findColour (Look::controlHoverFillColourId));
        g.fillPath (outline);
        g.setColour (findColour (Look::controlHoverOutlineColourId));
        g.strokePath (outline, stroke);
    }
}
} // namespace tnv
