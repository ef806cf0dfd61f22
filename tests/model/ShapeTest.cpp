/*
 * Checks the outlines Shape builds for a requested width and height: the three built-in shapes,
 * custom polygons read from a JSON record and stretched onto the requested box, polygons with
 * rounded corners, and records that give no usable points. Helpers parse a JSON text into a Shape
 * and read a path's points back, so polygon outlines are compared point by point, while rounded
 * outlines are compared through Path::toString.
 */
#include "model/Shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tnv::Shape;

namespace
{
Shape ShapeFrom (const char* json)
{
    return Shape (juce::JSON::parse (juce::String (json)));
}

/** The start and line points of a path, in order. */
std::vector<juce::Point<float>> PointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    // Only start and line points are kept; curve points are skipped, so rounded outlines are
    // compared as text instead.
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);
    return points;
}

bool AllFinite (const juce::Path& path)
{
    for (const auto& p : PointsOf (path))
        if (! std::isfinite (p.x) || ! std::isfinite (p.y))
            return false;
    // Bounds are checked too, since an infinite coordinate can also show up there.
    const auto b = path.getBounds();
    return std::isfinite (b.getX()) && std::isfinite (b.getWidth()) && std::isfinite (b.getHeight());
}
} // namespace

TEST (ShapeTest, BuiltInShapes)
{
    const std::pair<Shape::BaseShape, const char*> cases[] = {
        { Shape::ELLIPSE, "ELLIPSE" }, { Shape::RECTANGLE, "RECTANGLE" }, { Shape::ROUNDED_RECTANGLE, "ROUNDED_RECTANGLE" },
    };
    for (const auto& c : cases)
    {
        Shape shape (c.first);
        EXPECT_EQ (shape.GetId(), c.second);
        EXPECT_EQ (shape.GetType(), static_cast<int> (c.first));
        // Each built-in shape fills exactly the requested box, starting at the origin.
        EXPECT_EQ (shape.GetPath (50, 30).getBounds(), juce::Rectangle<float> (0, 0, 50, 30)) << c.second;
    }

    juce::Path ellipse;
    ellipse.addEllipse (0, 0, 50, 30);
    EXPECT_EQ (Shape (Shape::ELLIPSE).GetPath (50, 30).toString(), ellipse.toString());
}

TEST (ShapeTest, RoundedRectangleCornerFollowsTheSizeAskedFor)
{
    struct Case { int width, height; float corner; };
    // The expected radii are a tenth of the smaller side, rounded down, plus one: 30 gives 4, 100
    // gives 11, 5 and 9 give 1.
    const Case cases[] = { { 50, 30, 4 }, { 5, 30, 1 }, { 100, 100, 11 }, { 9, 9, 1 }, { 10, 200, 2 } };
    Shape shape (Shape::ROUNDED_RECTANGLE);
    for (const auto& c : cases)
    {
        juce::Path expected;
        expected.addRoundedRectangle (0.0f, 0.0f, (float) c.width, (float) c.height, c.corner);
        EXPECT_EQ (shape.GetPath (c.width, c.height).toString(), expected.toString()) << c.width << "x" << c.height;
    }
}

TEST (ShapeTest, CustomPolygonIsScaledOntoTheSizeAskedFor)
{
    Shape triangle = ShapeFrom (R"({"id": "tri", "path": [[10, 10], [30, 10], [30, 20]]})");
    // The id is read upper-cased: "tri" becomes "TRI".
    EXPECT_EQ (triangle.GetId(), "TRI");
    EXPECT_EQ (triangle.GetType(), Shape::CUSTOM);

    // The points span x 10 to 30 and y 10 to 20; moved to the origin and scaled by 2 on each axis
    // onto 40x20 they become (0,0), (40,0) and (40,20).
    const auto points = PointsOf (triangle.GetPath (40, 20));
    const std::vector<juce::Point<float>> expected { { 0, 0 }, { 40, 0 }, { 40, 20 } };
    EXPECT_EQ (points, expected);

    // A shape shared by two controls of different sizes gives each its own size, whatever
    // was asked before.
    EXPECT_EQ (triangle.GetPath (100, 50).getBounds(), juce::Rectangle<float> (0, 0, 100, 50));
    EXPECT_EQ (triangle.GetPath (40, 20).getBounds(), juce::Rectangle<float> (0, 0, 40, 20));
    // Even after a call at size 0, which collapses the stored outline.
    EXPECT_TRUE (triangle.GetPath (0, 0).getBounds().isEmpty());
    // Equal points after the calls at 100x50 and 0x0 show the outline is rebuilt from the record's
    // points each time.
    EXPECT_EQ (PointsOf (triangle.GetPath (40, 20)), expected);
}

TEST (ShapeTest, CustomPolygonWithoutExtentOnAnAxisStaysFinite)
{
    struct Case { const char* json; juce::Rectangle<float> bounds; };
    const Case cases[] = {
        // Vertical line: width 0, x axis unscaled.
        { R"({"id": "v", "path": [[5, 0], [5, 10]]})", { 0, 0, 0, 30 } },
        // Horizontal line: height 0, y axis unscaled.
        { R"({"id": "h", "path": [[0, 5], [10, 5]]})", { 0, 0, 40, 0 } },
        // One point.
        { R"({"id": "p", "path": [[3, 4]]})", { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        Shape shape = ShapeFrom (c.json);
        const juce::Path path = shape.GetPath (40, 30);
        EXPECT_TRUE (AllFinite (path));
        EXPECT_EQ (path.getBounds(), c.bounds);
    }
}

TEST (ShapeTest, CornerRadiusScalesWithThePolygon)
{
    // The square spans 20 and is drawn at 40, so the scale is 2 and the corners, rounded at 5
    // before scaling, end up at 10.
    Shape rounded = ShapeFrom (R"({"id": "r", "path": [[0, 0], [20, 0], [20, 20], [0, 20]], "corner": 5})");
    juce::Path expected;
    expected.startNewSubPath (0, 0);
    expected.lineTo (20, 0);
    expected.lineTo (20, 20);
    expected.lineTo (0, 20);
    expected.closeSubPath();
    expected = expected.createPathWithRoundedCorners (5.0f);
    expected.applyTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_EQ (rounded.GetPath (40, 40).toString(), expected.toString());
}

TEST (ShapeTest, MalformedRecordsGiveEmptyOutlines)
{
    // None of these gives a list of usable points: no path, a number, only bad entries, or an
    // object.
    const char* cases[] = {
        R"({"id": "a"})",
        R"({"id": "b", "path": 7})",
        R"({"id": "c", "path": [5, "x", [1], null]})",
        R"({"id": "d", "path": {"x": 1}})",
    };
    for (const char* json : cases)
    {
        Shape shape = ShapeFrom (json);
        EXPECT_TRUE (shape.GetPath (40, 30).isEmpty()) << json;
    }

    Shape none;
    // A default Shape has no type and draws nothing.
    EXPECT_EQ (none.GetType(), Shape::NO_TYPE);
    EXPECT_TRUE (none.GetPath (40, 30).isEmpty());

    // Points given as text or mixed with bad points still read.
    Shape mixed = ShapeFrom (R"({"id": "m", "path": [[0, 0], 5, ["10", "0"], [10, 10]]})");
    EXPECT_EQ (mixed.GetPath (20, 20).getBounds(), juce::Rectangle<float> (0, 0, 20, 20));
}
