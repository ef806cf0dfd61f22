#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tnv::test
{
/** Paints into a fresh transparent ARGB image of the given size. */
inline juce::Image PaintToImage (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    {
        juce::Graphics g (image);
        paint (g);
    }
    return image;
}

/** Paints a component (and its children) as it would appear on screen, without a window. */
inline juce::Image PaintComponent (juce::Component& component)
{
    return PaintToImage (component.getWidth(), component.getHeight(),
                         [&] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
}

/** True when every channel of a and b differs by at most tolerance (out of 255). */
inline bool Near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
        && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}

/** Counts the pixels of a region for which the test holds. */
inline int CountPixels (const juce::Image& image, juce::Rectangle<int> region,
                        const std::function<bool (juce::Colour)>& test)
{
    int count = 0;
    region = region.getIntersection (image.getBounds());

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                ++count;

    return count;
}

inline int CountPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& test)
{
    return CountPixels (image, image.getBounds(), test);
}

/** The pixel's colour as "r,g,b,a", for failure messages. */
inline std::string Describe (juce::Colour c)
{
    return juce::String::formatted ("%d,%d,%d,%d", c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()).toStdString();
}
} // namespace tnv::test
