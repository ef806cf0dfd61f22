/*
 * Paints a divider across the middle of the bounds: a 20% black line and, one pixel beside it, a
 * 20% white line, each inset from the ends.
 */
#include "view/SeparatorBar.h"

namespace tnv
{
SeparatorBar::SeparatorBar (bool isVertical)
    : vertical (isVertical)
{
}

void SeparatorBar::paint (juce::Graphics& g)
{
    const auto dark = juce::Colours::black.withAlpha (0.2f);
    const auto light = juce::Colours::white.withAlpha (0.2f);
    const int w = getWidth();
    const int h = getHeight();

    if (vertical)
    {
        // E.g. a width of 10 gives m 5: the dark line at x 4, the light line at x 5.
        const int m = w / 2;
        g.setColour (dark);
        g.fillRect (m - 1, 2, 1, h - 3);
        g.setColour (light);
        g.fillRect (m, 1, 1, h - 3);
    }
    else
    {
        const int m = h / 2;
        g.setColour (dark);
        g.fillRect (2, m - 1, w - 3, 1);
        g.setColour (light);
        g.fillRect (1, m, w - 3, 1);
    }
}
} // namespace tnv
