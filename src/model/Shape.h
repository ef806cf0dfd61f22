#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace tnv
{
/** The outline of a control: a built-in ellipse, rectangle or rounded rectangle, or a custom
    polygon from the definition's layout file, drawn at the size asked for. */
class Shape
{
public:
    enum BaseShape
    {
        ELLIPSE           = 0,
        RECTANGLE         = 1,
        ROUNDED_RECTANGLE = 2
    };
    /** Type of a polygon read from a "shapes" record. */
    static constexpr int CUSTOM = 3;
    /** Type of a default-constructed shape: no outline at any size. */
    static constexpr int NO_TYPE = -1;

    Shape() = default;
    /** A built-in shape; its id is the shape's name ("ELLIPSE", ...). */
    explicit Shape (BaseShape base);
    /** A custom polygon from a "shapes" record ("id", "path", optional "corner"). */
    explicit Shape (const juce::var& record);

    const juce::String& GetId() const  { return id; }
    int GetType() const                { return type; }

    /** The outline at the given size; it also becomes the stored outline. A custom polygon is
        scaled so that its bounds fill (0, 0, width, height), whatever earlier calls asked; an
        axis along which the polygon has no extent is left unscaled. */
    juce::Path GetPath (int width, int height);

private:
    juce::String id;
    int type = NO_TYPE;
    juce::Path outline;
    /** The polygon as read from the record; custom outlines are always scaled from it. */
    juce::Path polygon;
};
} // namespace tnv
