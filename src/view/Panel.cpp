/*
 * Fills the rounded background under the children and draws the border over them, so a child
 * placed at an edge cannot hide the outline. The border type given at construction picks a sunken
 * relief or a plain one-pixel outline.
 */
#include "view/Panel.h"

#include "view/Look.h"

namespace tnv
{
namespace
{
    // Radius shared by the fill and both outline kinds, so the border follows the background's
    // edge.
    constexpr float kPanelCorner = 6.0f;
}

Panel::Panel (BorderType type, const juce::String& name)
    : juce::Component (name), borderType (type)
{
}

Panel::~Panel()
{
    deleteAllChildren();
}

void Panel::paint (juce::Graphics& g)
{
    g.setColour (findColour (Look::panelBackgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), kPanelCorner);
}

void Panel::paintOverChildren (juce::Graphics& g)
{
    const auto outline = findColour (Look::panelOutlineColourId);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The sunken relief pairs an edge at twice the outline colour's brightness with the outline
    // colour itself.
    if (borderType == sunkenBorder)
        Look::drawRoundedRectReliefOutline (g, 0.0f, 0.0f, w, h, kPanelCorner,
                                            outline.withMultipliedBrightness (2.0f), outline, true);
    else
        Look::drawRoundedRectangleOutline (g, 0.0f, 0.0f, w, h, kPanelCorner, 1.0f, outline);
}
} // namespace tnv
