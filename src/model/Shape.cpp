/*
 * Builds a control's outline either from a built-in kind or from a "shapes" JSON record, and
 * redraws it at a requested size. A record's "path" becomes one closed polygon that is kept
 * unchanged in polygon, while GetPath rebuilds outline on every call: built-in kinds are drawn
 * fresh into the size, and custom shapes are copied from polygon, moved to the origin and scaled
 * so their bounds fill the size.
 */
#include "model/Shape.h"
#include "model/JsonReader.h"


#include <algorithm>

namespace tnv
{
namespace
{
// Numbers and booleans convert directly, but a non-finite double (NaN or infinity) gives 0. A text
// is parsed with getFloatValue, and any other kind (object, array, void) gives 0.
float ToFloat (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        const double d = static_cast<double> (value);
        return std::isfinite (d) ? static_cast<float> (d) : 0.0f;
    }
    if (value.isString())
        return value.toString().getFloatValue();
    return 0.0f;
}

juce::String BaseShapeName (Shape::BaseShape base)
{
    switch (base)
    {
        case Shape::ELLIPSE:           return "ELLIPSE";
        case Shape::RECTANGLE:         return "RECTANGLE";
        case Shape::ROUNDED_RECTANGLE: return "ROUNDED_RECTANGLE";
    }
    // Reached only for a value outside the three named kinds, which then gets an empty id.
    return {};
}
} // namespace

Shape::Shape (BaseShape base)
    : id (BaseShapeName (base)), type (static_cast<int> (base))
{
}

// The id is upper-cased, so "ellipse" and "Ellipse" in a record give the same id.
Shape::Shape (const juce::var& record)
    : id (JsonReader::VarToString (JsonReader::GetProperty (record, "id")).toUpperCase()),
      type (CUSTOM)
{
    bool first = true;
    for (const auto& point : JsonReader::GetArray (JsonReader::GetProperty (record, "path")))
    {
        const auto* coordinates = point.getArray();
        // A point that is not an array or has fewer than two coordinates is skipped; coordinates
        // beyond the second are ignored.
        if (coordinates == nullptr || coordinates->size() < 2)
            continue;

        const float px = ToFloat (coordinates->getReference (0));
        const float py = ToFloat (coordinates->getReference (1));
        if (first)
            outline.startNewSubPath (px, py);
        else
            outline.lineTo (px, py);
        first = false;
    }
    // The path is closed only when at least one usable point was read; otherwise outline and
    // polygon stay empty.
    if (! first)
        outline.closeSubPath();

    // Rounding happens before the copy into polygon, so the rounded corners are scaled along with
    // the rest at every size.
    if (JsonReader::HasProperty (record, "corner"))
        outline = outline.createPathWithRoundedCorners (ToFloat (JsonReader::GetProperty (record, "corner")));

    polygon = outline;
}

juce::Path Shape::GetPath (int width, int height)
{
    const int w = std::max (0, width);
    const int h = std::max (0, height);
    const auto fw = static_cast<float> (w);
    const auto fh = static_cast<float> (h);

    switch (type)
    {
        case ELLIPSE:
            outline.clear();
            outline.addEllipse (0.0f, 0.0f, fw, fh);
            break;

        case RECTANGLE:
            outline.clear();
            outline.addRectangle (0.0f, 0.0f, fw, fh);
            break;

        case ROUNDED_RECTANGLE:
            outline.clear();
            // The corner radius uses integer division on the smaller side, e.g. 100 by 40 gives 40
            // / 10 + 1 = 5.
            outline.addRoundedRectangle (0.0f, 0.0f, fw, fh, static_cast<float> (std::min (w, h) / 10 + 1));
            break;

        case CUSTOM:
        {
            // Always scaled from the polygon as read: an earlier call at a size of 0 along an
            // axis would otherwise lose that axis for good.
            const auto bounds = polygon.getBounds();
            // For example, bounds from x 10 to 60 (width 50) drawn at width 100 give sx = 2, and
            // the translation first moves x 10 to 0. An axis with zero extent keeps a scale of 1.
            const float sx = bounds.getWidth() > 0.0f ? fw / bounds.getWidth() : 1.0f;
            const float sy = bounds.getHeight() > 0.0f ? fh / bounds.getHeight() : 1.0f;
            outline = polygon;
            outline.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                                        .scaled (sx, sy));
            break;
        }

        // NO_TYPE and any other type leave outline as it is, which stays empty for a
        // default-constructed shape.
        default:
            break;
    }

    return outline;
}
} // namespace tnv
