/*
 * Checks the Look's colour table, shared view constants, alert window flags and each drawing
 * override. Each drawing test paints into a small image and probes pixels: exact colours, colours
 * within a tolerance through Near, or counts of painted pixels inside and outside a rectangle
 * through CountPixels. The fixture gives each test a fresh look reached through look->, so
 * settings changed in one test do not reach another. Static routines such as
 * drawRoundedRectReliefOutline are called on the class directly. paintRelief, textBoxOf and
 * wheelEvent are helpers used by the relief and slider tests.
 */
#include "view/Look.h"
#include "view/ViewUtilitaries.h"

#include "definition/Config.h"
#include "support/PaintProbe.h"
#include "support/ScopedLook.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using tnv::Look;
using tnv::test::CountPixels;
using tnv::test::Describe;
using tnv::test::Near;
using tnv::test::PaintToImage;

// Expected colours shared by several tests. accentBlue is the ticked menu text colour and appears
// in the progress fill, the combo box arrow and pressed button text. lightGrey is the alert and
// label text colour.
const juce::Colour accentBlue (24, 135, 239);
const juce::Colour lightGrey (208, 208, 208);
const juce::Colour darkestGrey (37, 38, 42);

// gtest builds a new fixture for each TEST_F, so each test starts from an unmodified look.
class LookTest : public ::testing::Test
{
protected:
    tnv::test::ScopedLook look;
};

//==============================================================================
TEST_F (LookTest, EveryOwnColourIdResolvesToItsColour)
{
    // There must be 34 ids, and putting them into a set must not shrink the count, so no id is
    // listed twice.
    const auto ids = Look::GetAllColourIds();
    EXPECT_EQ (ids.size(), 34);
    EXPECT_EQ ((int) std::set<int> (ids.begin(), ids.end()).size(), ids.size());

    // Every id must have an explicit colour on the look, not one inherited from the framework's
    // defaults. The id is printed in hex on failure.
    for (int id : ids)
        EXPECT_TRUE (look->isColourSpecified (id)) << std::hex << id;

    struct Expected { int id; juce::Colour colour; };
    // The table spans only some of the 34 ids, and it mixes the look's own ids with framework ids
    // that the look overrides.
    const Expected table[] = {
        { Look::highlightTopColourId,           juce::Colour (28, 153, 241) },
        { Look::highlightBottomColourId,        juce::Colour (21, 118, 237) },
        { Look::highlightLineColourId,          juce::Colour (150, 155, 160) },
        { Look::menuBarTextColourId,            juce::Colour (157, 157, 157) },
        { Look::popupMenuTickedTextColourId,    accentBlue },
        { Look::panelBackgroundColourId,        juce::Colour (57, 59, 63) },
        { Look::panelOutlineColourId,           darkestGrey },
        { Look::navigatorFrameColourId,         juce::Colour (236, 30, 30) },
        { Look::libraryListBackgroundColourId,  juce::Colour (35, 41, 46) },
        { Look::controlSelectedFillColourId,    juce::Colour (236, 30, 30).withAlpha (0.4f) },
        { Look::controlHoverFillColourId,       juce::Colours::white.withAlpha (0.3f) },
        { Look::consoleSelectionEdgeColourId,   juce::Colours::white.withAlpha (0.4f) },
        { Look::consoleMmcColourId,             juce::Colours::orange },
        { Look::logoTabColourId,                juce::Colour (45, 47, 51) },
        { Look::mainBackgroundColourId,         juce::Colour (45, 47, 51) },
        { Look::itemTabColourId,                juce::Colour (57, 59, 63) },
        { juce::ResizableWindow::backgroundColourId, juce::Colour (45, 47, 51) },
        { juce::ComboBox::buttonColourId,       juce::Colours::transparentBlack },
        { juce::ComboBox::outlineColourId,      juce::Colour (57, 59, 63).withMultipliedBrightness (1.5f) },
        { juce::PopupMenu::backgroundColourId,  juce::Colour (44, 55, 65) },
        { juce::TextButton::buttonOnColourId,   juce::Colour (38, 63, 94) },
        { juce::ScrollBar::trackColourId,       lightGrey.withMultipliedAlpha (0.25f) },
        { juce::AlertWindow::textColourId,      lightGrey },
    };

    for (const auto& e : table)
        EXPECT_EQ (look->findColour (e.id), e.colour) << std::hex << e.id;
}

TEST_F (LookTest, ViewConstantsHoldTheirTexts)
{
    // Each toolbar button is named after the command it triggers, so each pair must stay
    // identical.
    EXPECT_EQ (juce::String (tnv::SAVE_BUTTON_NAME), tnv::SAVE_COMMAND_NAME);
    EXPECT_EQ (juce::String (tnv::SAVE_AS_BUTTON_NAME), tnv::SAVE_AS_COMMAND_NAME);
    EXPECT_EQ (juce::String (tnv::NEW_BUTTON_NAME), tnv::NEW_COMMAND_NAME);
    EXPECT_EQ (juce::String (tnv::DELETE_BUTTON_NAME), tnv::DELETE_COMMAND_NAME);
    EXPECT_EQ (juce::String (tnv::IMPORT_BUTTON_NAME), tnv::IMPORT_COMMAND_NAME);
    EXPECT_EQ (juce::String (tnv::EXPORT_BUTTON_NAME), tnv::EXPORT_COMMAND_NAME);

    // Checked at compile time, which requires SHADOW_OFFSET to be usable in a constant expression.
    static_assert (tnv::SHADOW_OFFSET.getX() == -1 && tnv::SHADOW_OFFSET.getY() == 1);
    // Each tooltip must split into exactly two lines.
    EXPECT_EQ (juce::StringArray::fromLines (tnv::STORE_TOOLTIP).size(), 2);
    EXPECT_EQ (juce::StringArray::fromLines (tnv::RECALL_TOOLTIP).size(), 2);
}

TEST_F (LookTest, AlertWindowFlagsFollowTheCloseButtonSetting)
{
    // The flag values are compared whole. Switching the close button off and back on must return
    // exactly the first value, so this setting is the only thing that changes the flags.
    EXPECT_EQ (look->getAlertBoxWindowFlags(), 393);
    look->SetAlertWindowCloseButton (false);
    EXPECT_EQ (look->getAlertBoxWindowFlags(), 265);
    look->SetAlertWindowCloseButton (true);
    EXPECT_EQ (look->getAlertBoxWindowFlags(), 393);
}

//==============================================================================
struct ReliefEdges
{
    juce::Colour top, right, bottom, left;
};

// Paints a 40 x 20 relief with corner 6, light white and dark black, then samples the middle of
// each edge: top (20, 0), right (39, 10), bottom (20, 19) and left (0, 10). If out is given, it
// receives the whole image for further probes.
ReliefEdges paintRelief (bool sunken, juce::Image* out = nullptr)
{
    const auto image = PaintToImage (40, 20, [&] (juce::Graphics& g) {
        Look::drawRoundedRectReliefOutline (g, 0, 0, 40, 20, 6, juce::Colours::white, juce::Colours::black, sunken);
    });

    if (out != nullptr)
        *out = image;

    return { image.getPixelAt (20, 0), image.getPixelAt (39, 10), image.getPixelAt (20, 19), image.getPixelAt (0, 10) };
}

TEST_F (LookTest, ReliefOutlineIsLitFromTheTopRightWhenRaisedAndFromTheBottomLeftWhenSunken)
{
    // Raised means the top and right edges are light and the bottom and left are dark. The sunken
    // form swaps the two.
    const auto raised = paintRelief (false);
    EXPECT_TRUE (Near (raised.top, juce::Colours::white)) << Describe (raised.top);
    EXPECT_TRUE (Near (raised.right, juce::Colours::white)) << Describe (raised.right);
    EXPECT_TRUE (Near (raised.bottom, juce::Colours::black)) << Describe (raised.bottom);
    EXPECT_TRUE (Near (raised.left, juce::Colours::black)) << Describe (raised.left);

    juce::Image sunkenImage;
    const auto sunken = paintRelief (true, &sunkenImage);
    EXPECT_TRUE (Near (sunken.top, juce::Colours::black)) << Describe (sunken.top);
    EXPECT_TRUE (Near (sunken.right, juce::Colours::black)) << Describe (sunken.right);
    EXPECT_TRUE (Near (sunken.bottom, juce::Colours::white)) << Describe (sunken.bottom);
    EXPECT_TRUE (Near (sunken.left, juce::Colours::white)) << Describe (sunken.left);

    // The sunken form's shadow falls inwards under the top edge; the raised form has none.
    juce::Image raisedImage;
    paintRelief (false, &raisedImage);
    // Row 2, just under the top edge, is painted only in the sunken form, while row 12 near the
    // middle stays empty in the sunken form.
    EXPECT_GT (sunkenImage.getPixelAt (20, 2).getAlpha(), 0);
    EXPECT_EQ (raisedImage.getPixelAt (20, 2).getAlpha(), 0);
    EXPECT_EQ (sunkenImage.getPixelAt (20, 12).getAlpha(), 0) << "the shadow stays near the edge";
}

TEST_F (LookTest, ReliefOutlineOfATinyRectangleStaysInsideIt)
{
    struct Case { float w, h, corner; };
    // The cases are zero size, 1 x 1, a width under one pixel, a corner under one pixel, a
    // negative corner and an ordinary rectangle.
    const Case cases[] = { { 0, 0, 6 }, { 1, 1, 6 }, { 0.5f, 8, 6 }, { 10, 10, 0.2f }, { 10, 10, -3 }, { 10, 10, 6 } };

    for (const auto& c : cases)
    {
        for (bool sunken : { false, true })
        {
            const auto image = PaintToImage (20, 20, [&] (juce::Graphics& g) {
                Look::drawRoundedRectReliefOutline (g, 5, 5, c.w, c.h, c.corner, juce::Colours::white,
                                                    juce::Colours::red, sunken);
            });

            // Fractional sizes are rounded up, so a 0.5 px wide rectangle owns one pixel column.
            const juce::Rectangle<int> inside (5, 5, (int) std::ceil (c.w), (int) std::ceil (c.h));
            // Painted pixels outside equal all painted pixels minus those inside the rectangle.
            const int outside = CountPixels (image, [] (juce::Colour p) { return p.getAlpha() > 0; })
                              - CountPixels (image, inside, [] (juce::Colour p) { return p.getAlpha() > 0; });

            // Only the sunken shadow may spill out, by its blur radius and offset.
            const int allowed = sunken ? 1000 : 0;
            EXPECT_LE (outside, allowed) << c.w << "x" << c.h << " corner " << c.corner;

            // A rectangle with no width or no height must paint nothing at all, not even the
            // sunken shadow.
            if (c.w <= 0.0f || c.h <= 0.0f)
            {
                EXPECT_EQ (CountPixels (image, [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);
            }
        }
    }

    // A square corner (radius clamped at 0) still draws its edges right up to the corner pixel.
    const auto square = PaintToImage (20, 20, [] (juce::Graphics& g) {
        Look::drawRoundedRectReliefOutline (g, 0, 0, 10, 10, 0.2f, juce::Colours::white, juce::Colours::red, false);
    });
    // The outline is raised, so the top edge is the light colour (white) and the left edge the
    // dark one (red).
    EXPECT_TRUE (Near (square.getPixelAt (5, 0), juce::Colours::white)) << Describe (square.getPixelAt (5, 0));
    EXPECT_TRUE (Near (square.getPixelAt (0, 5), juce::Colours::red)) << Describe (square.getPixelAt (0, 5));

    // A 10 x 10 rectangle with corner 6 rounds with radius 4.5: the corner pixel stays empty
    // while the edges run straight from 5 pixels in.
    const auto rounded = PaintToImage (20, 20, [] (juce::Graphics& g) {
        Look::drawRoundedRectReliefOutline (g, 0, 0, 10, 10, 6, juce::Colours::white, juce::Colours::red, false);
    });
    EXPECT_EQ (rounded.getPixelAt (0, 0).getAlpha(), 0);
    // The colour is compared with alpha forced to 1, because edge pixels are antialiased. The
    // alpha check on the next line ensures that the pixel is still mostly opaque.
    EXPECT_TRUE (Near (rounded.getPixelAt (5, 0).withAlpha (1.0f), juce::Colours::white)) << Describe (rounded.getPixelAt (5, 0));
    EXPECT_GT (rounded.getPixelAt (5, 0).getAlpha(), 200);
}

TEST_F (LookTest, RoundedOutlineStaysInsideItsArea)
{
    for (float thickness : { 1.0f, 2.0f, 4.0f })
    {
        const auto image = PaintToImage (30, 30, [&] (juce::Graphics& g) {
            Look::drawRoundedRectangleOutline (g, juce::Rectangle<float> (5, 5, 20, 20), 6, thickness, juce::Colours::white);
        });
        const juce::Rectangle<int> area (5, 5, 20, 20);
        const int total = CountPixels (image, [] (juce::Colour p) { return p.getAlpha() > 0; });
        // Every painted pixel lies inside the 20 x 20 area at each thickness, so the stroke is
        // drawn inside the rectangle rather than centred on its edge.
        EXPECT_EQ (CountPixels (image, area, [] (juce::Colour p) { return p.getAlpha() > 0; }), total) << thickness;
        // The middle of the top edge is nearly opaque, and the centre of the rectangle stays
        // empty, so only an outline is drawn.
        EXPECT_GT (image.getPixelAt (15, 5).getAlpha(), 200) << thickness;
        EXPECT_EQ (image.getPixelAt (15, 15).getAlpha(), 0) << thickness;
    }
}

TEST_F (LookTest, HighlightGradientRunsTopToBottomWithALineUnderIt)
{
    const auto image = PaintToImage (10, 20, [] (juce::Graphics& g) {
        Look::drawHighlightGradient (g, 0, 0, 10, 20, juce::Colours::red, juce::Colours::blue, juce::Colours::lime);
    });
    // Row 1 is nearly pure red and row 18 nearly pure blue. The last row, 19, is exactly the line
    // colour, so the line is drawn over the gradient on the bottom row.
    EXPECT_GT (image.getPixelAt (5, 1).getRed(), 240);
    EXPECT_GT (image.getPixelAt (5, 18).getBlue(), 220);
    EXPECT_EQ (image.getPixelAt (5, 19), juce::Colours::lime);
}

//==============================================================================
TEST_F (LookTest, ProgressBarFillIsLimitedToTheBar)
{
    double value = 0.0;
    // The bar is only the component handed to drawProgressBar. The drawn progress comes from the
    // argument, not from value.
    juce::ProgressBar bar (value);

    struct Case { int width; double progress; int filledColumns; };
    // Traced: at 100 px, progress 1.5 is clamped to full and fills 98 columns, leaving one pixel
    // on each side. Progress 0.5 fills 49 columns, half of 98. Negative progress and bars 0 or 1
    // px wide fill nothing.
    const Case cases[] = { { 100, 1.5, 98 }, { 100, -0.1, 0 }, { 100, 0.5, 49 }, { 1, 1.0, 0 }, { 0, 1.0, 0 } };

    for (const auto& c : cases)
    {
        // An image cannot be 0 px wide, so the zero-width case paints a 1 px image.
        const auto image = PaintToImage (juce::jmax (1, c.width), 20, [&] (juce::Graphics& g) {
            look->drawProgressBar (g, bar, c.width, 20, c.progress, {});
        });

        int filled = 0;
        // Only row 10, the middle of the bar, is scanned, and each column that comes within 40 of
        // accentBlue counts as filled.
        for (int x = 0; x < image.getWidth(); ++x)
            if (Near (image.getPixelAt (x, 10), accentBlue, 40))
                ++filled;

        EXPECT_EQ (filled, c.filledColumns) << c.width << " px at " << c.progress;
    }
}

TEST_F (LookTest, ProgressBarTextIsDrawnInItsOwnColour)
{
    double value = 0.0;
    juce::ProgressBar bar (value);
    // At progress 0 nothing is filled, so the lightGrey pixels counted here can only come from the
    // text.
    const auto image = PaintToImage (200, 20, [&] (juce::Graphics& g) { look->drawProgressBar (g, bar, 200, 20, 0.0, "WWWW"); });
    EXPECT_GT (CountPixels (image, [] (juce::Colour p) { return Near (p, lightGrey, 20); }), 10);
}

TEST_F (LookTest, ResizerBarGripsDependOnItsLength)
{
    // Grips are drawn in the panel outline colour and counted by exact match, so antialiased
    // pixels do not count.
    const auto dark = look->findColour (Look::panelOutlineColourId);

    struct Case { int length; int grips; };
    // The cases give one grip per full 10 px, capped at six: 9 gives 0, 59 gives 5, and 60 and 300
    // both give 6.
    const Case cases[] = { { 9, 0 }, { 10, 1 }, { 30, 3 }, { 59, 5 }, { 60, 6 }, { 300, 6 } };

    for (const auto& c : cases)
    {
        const auto horizontal = PaintToImage (c.length, 8, [&] (juce::Graphics& g) {
            look->drawStretchableLayoutResizerBar (g, c.length, 8, false, true, true);
        });
        const auto vertical = PaintToImage (8, c.length, [&] (juce::Graphics& g) {
            look->drawStretchableLayoutResizerBar (g, 8, c.length, true, false, false);
        });

        // The grips are counted on row 3 of a horizontal bar and on column 3 of a vertical one.
        EXPECT_EQ (CountPixels (horizontal, { 0, 3, c.length, 1 }, [&] (juce::Colour p) { return p == dark; }), c.grips) << c.length;
        EXPECT_EQ (CountPixels (vertical, { 3, 0, 1, c.length }, [&] (juce::Colour p) { return p == dark; }), c.grips) << c.length;
    }

    // The grips sit in the middle of the bar, five pixels apart.
    const auto sixty = PaintToImage (60, 8, [&] (juce::Graphics& g) { look->drawStretchableLayoutResizerBar (g, 60, 8, false, false, false); });
    // The six grips span 17 to 42, which centres them on 29.5, in the middle of a 60 px bar.
    for (int p : { 17, 22, 27, 32, 37, 42 })
        EXPECT_EQ (sixty.getPixelAt (p, 3), dark) << p;
}

TEST_F (LookTest, DisabledComboBoxShowsNoArrow)
{
    juce::ComboBox box;
    box.setSize (100, 24);

    for (bool enabled : { true, false })
    {
        box.setEnabled (enabled);
        // The button area starts at x 76 and is 24 px wide. Only pixels close to accentBlue count
        // as the arrow.
        const auto image = PaintToImage (100, 24, [&] (juce::Graphics& g) { look->drawComboBox (g, 100, 24, false, 76, 0, 24, 24, box); });
        const int arrow = CountPixels (image, { 76, 0, 24, 24 }, [] (juce::Colour p) { return Near (p, accentBlue, 10); });

        if (enabled)
            EXPECT_GT (arrow, 10);
        else
            EXPECT_EQ (arrow, 0);
    }
}

TEST_F (LookTest, DropTargetRowIsPaintedInItsOwnColours)
{
    // The list is passed to drawListBoxItem, so colours set on it below can be read while
    // painting.
    juce::Component list;
    list.setSize (100, 20);

    auto paintRow = [&] (bool selected, bool dropTarget) {
        return PaintToImage (100, 20, [&] (juce::Graphics& g) { look->drawListBoxItem (g, 100, 20, selected, dropTarget, list); })
                   .getPixelAt (50, 10);
    };

    const auto selected = paintRow (true, false);
    const auto dropTarget = paintRow (false, true);
    const auto both = paintRow (true, true);

    // A row that is neither selected nor a drop target is left fully transparent.
    EXPECT_EQ (paintRow (false, false).getAlpha(), 0);
    EXPECT_GT (selected.getBlue(), selected.getRed()) << Describe (selected);
    EXPECT_GT (dropTarget.getRed(), dropTarget.getBlue()) << Describe (dropTarget);
    // When a row is both selected and a drop target, the drop target colours win.
    EXPECT_EQ (both, dropTarget);

    // Colours set on the list win over the look's; a disabled list dims the selection.
    list.setColour (Look::highlightTopColourId, juce::Colours::lime);
    list.setColour (Look::highlightBottomColourId, juce::Colours::lime);
    EXPECT_TRUE (Near (paintRow (true, false), juce::Colours::lime)) << Describe (paintRow (true, false));
    list.setEnabled (false);
    // A disabled list paints the selection at about half opacity, which is 128 out of 255.
    EXPECT_NEAR (paintRow (true, false).getAlpha(), 128, 2);
}

TEST_F (LookTest, ToggledButtonHeldDownLooksRaised)
{
    juce::TextButton button ("WWWWWW");
    button.setSize (120, 30);
    const auto off = look->findColour (juce::TextButton::buttonColourId);
    const auto on = look->findColour (juce::TextButton::buttonOnColourId);

    struct Case { bool toggled, down; bool looksPressed; };
    // By the table, the button looks pressed when exactly one of toggled and down holds, so
    // holding a toggled button down makes it look raised.
    const Case cases[] = { { false, false, false }, { false, true, true }, { true, false, true }, { true, true, false } };

    for (const auto& c : cases)
    {
        button.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = PaintToImage (120, 30, [&] (juce::Graphics& g) {
            look->drawButtonBackground (g, button, juce::Colours::red, false, c.down);
        });

        // A pressed look is sunken, with the top edge darker than the bottom, and its centre takes
        // the "on" colour. A raised look is the reverse and takes the "off" colour.
        const auto topEdge = image.getPixelAt (60, 0).getBrightness();
        const auto bottomEdge = image.getPixelAt (60, 29).getBrightness();
        const auto centre = image.getPixelAt (60, 15);

        if (c.looksPressed)
        {
            EXPECT_LT (topEdge, bottomEdge) << c.toggled << c.down;
            EXPECT_TRUE (Near (centre, on, 8)) << Describe (centre);
        }
        else
        {
            EXPECT_GT (topEdge, bottomEdge) << c.toggled << c.down;
            EXPECT_TRUE (Near (centre, off, 8)) << Describe (centre);
        }

        // The text takes the "on" colour exactly when the button looks pressed.
        const auto text = PaintToImage (120, 30, [&] (juce::Graphics& g) { look->drawButtonText (g, button, false, c.down); });
        const int blue = CountPixels (text, [] (juce::Colour p) { return Near (p, accentBlue, 10); });
        const int grey = CountPixels (text, [] (juce::Colour p) { return Near (p, lightGrey, 10); });
        EXPECT_EQ (blue > 0, c.looksPressed) << c.toggled << c.down;
        EXPECT_EQ (grey > 0, ! c.looksPressed) << c.toggled << c.down;
    }
}

//==============================================================================
TEST_F (LookTest, PopupItemsDrawWithinTheirArea)
{
    // The item area spans rows 10 to 33 inside a 200 x 50 image, so any paint above or below it is
    // caught by outsideArea.
    const juce::Rectangle<int> area (0, 10, 200, 24);
    const auto ticked = look->findColour (Look::popupMenuTickedTextColourId);

    // Items with a sub-menu have no shortcut (both sit at the right edge).
    auto paintItem = [&] (bool separator, bool active, bool highlighted, bool isTicked, bool subMenu) {
        return PaintToImage (200, 50, [&] (juce::Graphics& g) {
            look->drawPopupMenuItem (g, area, separator, active, highlighted, isTicked, subMenu, "Item",
                                     subMenu ? "" : "Ctrl+I", nullptr, nullptr);
        });
    };

    auto outsideArea = [&] (const juce::Image& image) {
        return CountPixels (image, [] (juce::Colour p) { return p.getAlpha() > 0; })
             - CountPixels (image, area, [] (juce::Colour p) { return p.getAlpha() > 0; });
    };

    // The left margin is 24 * 5 / 4 = 30 px in integer arithmetic.
    const int margin = 24 * 5 / 4;

    // A ticked item: text and tick in the ticked colour, the tick in the left margin.
    const auto tickedItem = paintItem (false, true, false, true, false);
    EXPECT_EQ (outsideArea (tickedItem), 0);
    EXPECT_GT (CountPixels (tickedItem, { 0, 10, margin, 24 }, [&] (juce::Colour p) { return Near (p, ticked, 10); }), 5);
    EXPECT_GT (CountPixels (tickedItem, { margin, 10, 60, 24 }, [&] (juce::Colour p) { return Near (p, ticked, 10); }), 5);

    // A plain item has nothing in its margin.
    const auto plainItem = paintItem (false, true, false, false, false);
    EXPECT_EQ (CountPixels (plainItem, { 0, 10, margin, 24 }, [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);

    // A sub-menu item gets its arrow near the right edge; a plain one does not.
    const juce::Rectangle<int> arrowArea (185, 10, 10, 24);
    const auto subMenuItem = paintItem (false, true, false, false, true);
    EXPECT_EQ (outsideArea (subMenuItem), 0);
    EXPECT_GT (CountPixels (subMenuItem, arrowArea, [] (juce::Colour p) { return p.getAlpha() > 200; }), 5);
    EXPECT_EQ (CountPixels (paintItem (false, true, false, false, false), { 194, 10, 6, 24 }, [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);
    // The shortcut "Ctrl+I" of a plain item is drawn between x 150 and 192.
    EXPECT_GT (CountPixels (plainItem, { 150, 10, 42, 24 }, [] (juce::Colour p) { return p.getAlpha() > 0; }), 5) << "shortcut text";

    // An inactive item is drawn at 0.3 opacity.
    const auto inactiveItem = paintItem (false, false, false, true, true);
    EXPECT_GT (CountPixels (inactiveItem, [] (juce::Colour p) { return p.getAlpha() > 0; }), 10);
    // At 0.3 opacity no pixel can exceed about 76 alpha, so a limit of 80 catches anything drawn
    // at full opacity.
    EXPECT_EQ (CountPixels (inactiveItem, [] (juce::Colour p) { return p.getAlpha() > 80; }), 0);

    // A highlighted item fills its area (inset one pixel at each side) with the gradient.
    const auto highlighted = paintItem (false, true, true, false, false);
    EXPECT_EQ (outsideArea (highlighted), 0);
    // x 0 is empty because of the one-pixel inset. Row 33 is the last row of the area and holds
    // the highlight line colour exactly.
    EXPECT_EQ (highlighted.getPixelAt (0, 20).getAlpha(), 0);
    EXPECT_GT (highlighted.getPixelAt (150, 12).getBlue(), 200);
    EXPECT_EQ (highlighted.getPixelAt (150, 33), look->findColour (Look::highlightLineColourId));

    // A separator is two lines in the middle of its area.
    const auto separator = paintItem (true, true, false, false, false);
    EXPECT_EQ (outsideArea (separator), 0);
    // Row 22 is the middle of the area (10 + 12), while row 12 and column 2 stay empty, so the
    // lines are inset from the left edge.
    EXPECT_GT (separator.getPixelAt (100, 22).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (100, 12).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (2, 22).getAlpha(), 0);
}

TEST_F (LookTest, GroupTitleIsDrawnWithoutAFrame)
{
    juce::GroupComponent group ("group", "TITLE");
    group.setSize (200, 100);
    const auto image = PaintToImage (200, 100, [&] (juce::Graphics& g) {
        look->drawGroupComponentOutline (g, 200, 100, "TITLE", juce::Justification::centred, group);
    });
    // The title lies in rows 6 to 24, and rows 26 and below stay empty, so no frame is drawn
    // around the group.
    EXPECT_GT (CountPixels (image, { 10, 6, 180, 19 }, [] (juce::Colour p) { return p.getAlpha() > 0; }), 20);
    EXPECT_EQ (CountPixels (image, { 0, 26, 200, 74 }, [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);
}

//==============================================================================
tnv::FieldSliderLabel* textBoxOf (juce::Slider& slider)
{
    // Returns the first child that is a FieldSliderLabel, or nullptr if the slider's text box is
    // some other kind of label.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<tnv::FieldSliderLabel*> (child))
            return label;

    return nullptr;
}

// Builds an event at (5, 5) on target with the given time stamp. The two wheel moves in the test
// use different times, so they are separate events.
juce::MouseEvent wheelEvent (juce::Component& target, juce::int64 millis)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, juce::Time (millis), { 5.0f, 5.0f }, juce::Time (millis), 1, false);
}

TEST_F (LookTest, SliderTextBoxIsAFieldSliderLabelDeafToTheWheel)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setValue (50.0, juce::dontSendNotification);
    // The slider's text box colour must reach both the label text and its editor text.
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::yellow);
    slider.setSize (200, 24);

    auto* box = textBoxOf (slider);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Field Slider Label");
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colours::yellow);
    EXPECT_EQ (box->findColour (juce::TextEditor::textColourId), juce::Colours::yellow);
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), look->findColour (juce::Slider::textBoxBackgroundColourId));

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    // A wheel move over the text box leaves the value at 50, so the text box does not pass the
    // wheel on to the slider.
    box->mouseWheelMove (wheelEvent (*box, 1000), wheel);
    EXPECT_EQ (slider.getValue(), 50.0);

    // The same wheel movement over the slider itself does move it.
    slider.mouseWheelMove (wheelEvent (slider, 2000), wheel);
    EXPECT_NE (slider.getValue(), 50.0);

    // A linear bar's text box has a transparent background and a translucent editor.
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
    auto* barBox = textBoxOf (bar);
    ASSERT_NE (barBox, nullptr);
    EXPECT_TRUE (barBox->findColour (juce::Label::backgroundColourId).isTransparent());
    // The editor background of the bar's text box has an alpha of 0.7.
    EXPECT_NEAR (barBox->findColour (juce::TextEditor::backgroundColourId).getFloatAlpha(), 0.7f, 0.01f);
}

TEST_F (LookTest, FieldSliderLabelIsRoundedWithASunkenOutlineAndEditsInItsOwnEditor)
{
    // Exposes the protected createEditorComponent so the test can build and paint the editor on
    // its own.
    struct OpenLabel : tnv::FieldSliderLabel
    {
        OpenLabel() : tnv::FieldSliderLabel ("Field Slider Label", "64") {}
        using tnv::FieldSliderLabel::createEditorComponent;
    };

    OpenLabel label;
    label.setSize (60, 24);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::navy);
    label.setColour (juce::Label::outlineColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::darkred);
    label.setColour (juce::TextEditor::outlineColourId, juce::Colours::white);

    const auto image = tnv::test::PaintComponent (label);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    EXPECT_TRUE (Near (image.getPixelAt (5, 20), juce::Colours::navy)) << Describe (image.getPixelAt (5, 20));
    // The top edge is white at 0.4 brightness and the bottom edge full white, which is the sunken
    // relief drawn with the outline colour.
    EXPECT_TRUE (Near (image.getPixelAt (30, 0), juce::Colours::white.withMultipliedBrightness (0.4f), 4)) << Describe (image.getPixelAt (30, 0));
    EXPECT_TRUE (Near (image.getPixelAt (30, 23), juce::Colours::white, 4)) << Describe (image.getPixelAt (30, 23));
    EXPECT_GT (CountPixels (image, { 2, 2, 56, 20 }, [] (juce::Colour p) { return Near (p, lightGrey, 30); }), 3) << "the text";

    label.setEnabled (false);
    // A disabled label paints at about half opacity.
    EXPECT_NEAR (tnv::test::PaintComponent (label).getPixelAt (5, 20).getAlpha(), 128, 2);

    // The editor is never added to the label, so the test owns it and the unique_ptr deletes it.
    std::unique_ptr<juce::TextEditor> editor (label.createEditorComponent());
    ASSERT_NE (dynamic_cast<tnv::FieldSliderTextEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getName(), "Field Slider Label");
    // The editor takes its background from the TextEditor colour set on the label, not from the
    // label's own background.
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colours::darkred);

    editor->setSize (60, 24);
    const auto edited = tnv::test::PaintComponent (*editor);
    EXPECT_EQ (edited.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    EXPECT_TRUE (Near (edited.getPixelAt (30, 12), juce::Colours::darkred)) << Describe (edited.getPixelAt (30, 12));
    // Both row 0 and row 1 are white, which shows that the editor outline is two pixels wide.
    EXPECT_TRUE (Near (edited.getPixelAt (30, 0), juce::Colours::white, 4)) << Describe (edited.getPixelAt (30, 0));
    EXPECT_TRUE (Near (edited.getPixelAt (30, 1), juce::Colours::white, 4)) << "two pixels wide";
}

TEST_F (LookTest, ScrollBarHasNoButtonsAndAThumbWithinItsSlot)
{
    EXPECT_FALSE (look->areScrollbarButtonsVisible());
    EXPECT_EQ (look->getDefaultScrollbarWidth(), 10);

    juce::ScrollBar bar (true);
    // The thumb starts at 20 and is 30 long in a 100 px slot, so (5, 35) lies inside it and (5,
    // 80) lies on the track below it.
    const auto image = PaintToImage (10, 100, [&] (juce::Graphics& g) { look->drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 30, false, false); });
    const auto thumb = image.getPixelAt (5, 35);
    EXPECT_TRUE (Near (thumb, look->findColour (juce::ScrollBar::thumbColourId), 6)) << Describe (thumb);
    // The track is only partly opaque, with an alpha below 128, which tells it apart from the
    // thumb.
    EXPECT_LT (image.getPixelAt (5, 80).getAlpha(), 128);
}
} // namespace
