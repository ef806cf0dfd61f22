/*
 * Pixel tests for the separator bar, the panel and the text-image button. Each test builds a
 * widget under a ScopedLook, paints it into an image with the PaintProbe helpers, and checks
 * colours or pixel counts in chosen regions. Table-driven cases cover which image TextImageButton
 * shows, where it places that image, and which overlay and text colour it uses in each state.
 */
#include "view/Look.h"
#include "view/Panel.h"
#include "view/SeparatorBar.h"
#include "view/TextImageButton.h"

#include "support/PaintProbe.h"
#include "support/ScopedLook.h"

#include <gtest/gtest.h>

namespace
{
using tnv::Look;
using tnv::Panel;
using tnv::SeparatorBar;
using tnv::TextImageButton;
using tnv::test::CountPixels;
using tnv::test::Describe;
using tnv::test::Near;
using tnv::test::PaintComponent;

// The fixture holds a ScopedLook for each test, so colours such as the panel's are read from that
// look.
class WidgetsTest : public ::testing::Test
{
protected:
    tnv::test::ScopedLook look;
};

// Each image is filled with one colour, so its width alone later shows which image a button chose.
juce::Image solidImage (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

//==============================================================================
TEST_F (WidgetsTest, SeparatorDrawsADarkAndALightLine)
{
    SeparatorBar horizontal (false);
    horizontal.setSize (20, 10);
    const auto h = PaintComponent (horizontal);

    for (int y = 0; y < 10; ++y)
    {
        // Only rows 4 and 5 of the 10 are drawn, 17 of 20 pixels each: the dark line spans x 2 to
        // 18 and the light one x 1 to 17, as the checks below confirm.
        const int expected = (y == 4 || y == 5) ? 17 : 0;
        EXPECT_EQ (CountPixels (h, { 0, y, 20, 1 }, [] (juce::Colour p) { return p.getAlpha() > 0; }), expected) << "row " << y;
    }

    // Both lines are the plain colour at 20% alpha, matched with Near's default tolerance.
    EXPECT_TRUE (Near (h.getPixelAt (10, 4), juce::Colours::black.withAlpha (0.2f))) << Describe (h.getPixelAt (10, 4));
    EXPECT_TRUE (Near (h.getPixelAt (10, 5), juce::Colours::white.withAlpha (0.2f))) << Describe (h.getPixelAt (10, 5));
    EXPECT_EQ (h.getPixelAt (1, 4).getAlpha(), 0);   // the dark line starts at x 2
    EXPECT_GT (h.getPixelAt (1, 5).getAlpha(), 0);   // the light one at x 1
    EXPECT_GT (h.getPixelAt (18, 4).getAlpha(), 0);
    EXPECT_EQ (h.getPixelAt (18, 5).getAlpha(), 0);

    SeparatorBar vertical (true);
    vertical.setSize (10, 20);
    const auto v = PaintComponent (vertical);
    EXPECT_TRUE (Near (v.getPixelAt (4, 10), juce::Colours::black.withAlpha (0.2f))) << Describe (v.getPixelAt (4, 10));
    EXPECT_TRUE (Near (v.getPixelAt (5, 10), juce::Colours::white.withAlpha (0.2f))) << Describe (v.getPixelAt (5, 10));
    // Columns 0 to 3 and 6 to 9 are empty, so the vertical bar draws only in columns 4 and 5.
    EXPECT_EQ (CountPixels (v, { 0, 0, 4, 20 }, [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);
    EXPECT_EQ (CountPixels (v, { 6, 0, 4, 20 }, [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);
}

//==============================================================================
struct Counted : juce::Component
{
    // Each destruction bumps the shared counter, so the test can see how often each kind of child
    // was deleted.
    explicit Counted (int& d) : deletions (d) {}
    ~Counted() override { ++deletions; }
    int& deletions;
};

struct PanelWithChildren : Panel
{
    // One member child and two heap children. The member is destroyed once by the language, so a
    // count above 1 would mean the panel also deleted it.
    PanelWithChildren (int& byValueDeletions, int& heapDeletions)
        : Panel (plainBorder, "Test Panel"), byValue (byValueDeletions)
    {
        addAndMakeVisible (byValue);
        // The heap children are handed over as raw pointers; the heap count of 2 checks that the
        // panel deletes them.
        addAndMakeVisible (new Counted (heapDeletions));
        addAndMakeVisible (new Counted (heapDeletions));
    }

    Counted byValue;
};

TEST_F (WidgetsTest, PanelDeletesEachAttachedChildOnce)
{
    int byValue = 0;
    int heap = 0;
    int detached = 0;
    auto loose = std::make_unique<Counted> (detached);

    {
        PanelWithChildren panel (byValue, heap);
        EXPECT_EQ (panel.getName(), "Test Panel");
        EXPECT_EQ (panel.getNumChildComponents(), 3);

        // A child removed before the panel goes stays its owner's.
        panel.addChildComponent (*loose);
        // Removed before the panel goes, so the panel must not delete it; the unique_ptr frees it
        // only after the checks.
        panel.removeChildComponent (loose.get());
    }

    EXPECT_EQ (byValue, 1);
    EXPECT_EQ (heap, 2);
    EXPECT_EQ (detached, 0);
}

TEST_F (WidgetsTest, PanelPaintsItsBackgroundAndBorder)
{
    const auto background = look->findColour (Look::panelBackgroundColourId);
    const auto outline = look->findColour (Look::panelOutlineColourId);

    Panel plain (Panel::plainBorder, "plain");
    plain.setSize (60, 40);
    const auto p = PaintComponent (plain);
    EXPECT_EQ (p.getPixelAt (30, 20), background);
    // A tolerance of 6 allows for antialiasing along the outline.
    EXPECT_TRUE (Near (p.getPixelAt (30, 0), outline, 6)) << Describe (p.getPixelAt (30, 0));
    EXPECT_TRUE (Near (p.getPixelAt (30, 39), outline, 6)) << Describe (p.getPixelAt (30, 39));
    EXPECT_EQ (p.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";

    // The sunken border is light along the bottom and dark along the top, with a shadow inside.
    Panel sunken (Panel::sunkenBorder, "sunken");
    sunken.setSize (60, 40);
    const auto s = PaintComponent (sunken);
    EXPECT_TRUE (Near (s.getPixelAt (30, 0), outline, 6)) << Describe (s.getPixelAt (30, 0));
    // The bottom edge is the outline colour at doubled brightness, and row 2 is darker than the
    // background, which is the inner shadow.
    EXPECT_TRUE (Near (s.getPixelAt (30, 39), outline.withMultipliedBrightness (2.0f), 6)) << Describe (s.getPixelAt (30, 39));
    EXPECT_LT (s.getPixelAt (30, 2).getBrightness(), background.getBrightness());
    EXPECT_EQ (s.getPixelAt (30, 20), background);
}

//==============================================================================
struct ImageChoiceCase
{
    bool normal, over, down;    // which images are set
    bool toggled;
    juce::Button::ButtonState state;
    int expectedWidth;          // normal 10, over 11, down 12 pixels wide
};

TEST_F (WidgetsTest, TextImageButtonChoosesItsImage)
{
    // Reading the table: a toggled button shows the down image in any state. A missing down image
    // falls back to over, then to normal. A missing over image falls back to normal, never to
    // down.
    const ImageChoiceCase cases[] = {
        { true,  true,  true,  false, juce::Button::buttonNormal, 10 },
        { true,  true,  true,  false, juce::Button::buttonOver,   11 },
        { true,  true,  true,  false, juce::Button::buttonDown,   12 },
        { true,  true,  true,  true,  juce::Button::buttonNormal, 12 },
        { true,  true,  true,  true,  juce::Button::buttonDown,   12 },
        { true,  true,  false, false, juce::Button::buttonDown,   11 },
        { true,  false, false, false, juce::Button::buttonDown,   10 },
        { true,  false, false, true,  juce::Button::buttonNormal, 10 },
        { true,  false, true,  false, juce::Button::buttonOver,   10 },
        { true,  false, true,  false, juce::Button::buttonDown,   12 },
    };

    for (const auto& c : cases)
    {
        // A fresh button per case keeps no state from the case before.
        TextImageButton button ("Sync", "tip");
        button.setImages (false, true, true,
                          c.normal ? solidImage (10, 10, juce::Colours::red) : juce::Image(), 1.0f, {},
                          c.over ? solidImage (11, 11, juce::Colours::green) : juce::Image(), 1.0f, {},
                          c.down ? solidImage (12, 12, juce::Colours::blue) : juce::Image(), 1.0f, {});
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setState (c.state);

        EXPECT_EQ (button.getCurrentImage().getWidth(), c.expectedWidth)
            << c.normal << c.over << c.down << " toggled " << c.toggled << " state " << (int) c.state;
    }

    TextImageButton named ("Store", "Store the template");
    EXPECT_EQ (named.getName(), "Store");
    EXPECT_EQ (named.getButtonText(), "Store");
    EXPECT_EQ (named.getTooltip(), "Store the template");
    // The named button has no size set, yet it is expected to accept a hit at its origin.
    EXPECT_TRUE (named.hitTest (0, 0));
}

TEST_F (WidgetsTest, TextImageButtonResizesToItsImageOnRequest)
{
    TextImageButton button ("", {});
    button.setSize (5, 5);
    // The first flag resizes the button to the normal image, here 30 by 20.
    button.setImages (true, true, true, solidImage (30, 20, juce::Colours::red), 1.0f, {}, {}, 1.0f, {}, {}, 1.0f, {});
    EXPECT_EQ (button.getWidth(), 30);
    EXPECT_EQ (button.getHeight(), 20);

    // Without a valid image nothing is resized.
    button.setImages (true, true, true, {}, 1.0f, {}, {}, 1.0f, {}, {}, 1.0f, {});
    EXPECT_EQ (button.getWidth(), 30);
}

struct ImageBoundsCase
{
    const char* name;
    int width, height;          // the button
    int imageWidth, imageHeight;
    bool scale, keepProportions;
    juce::Rectangle<int> expected;
};

TEST_F (WidgetsTest, TextImageButtonPlacesItsImage)
{
    // Without text: available width W - 9, available height H - 2 x gap, gap = min(0.3 x H, 4).
    const ImageBoundsCase cases[] = {
        { "tall, kept",        100, 30,  10, 44, true,  true,  { 47, 4, 5, 22 } },
        { "wide, kept",        100, 30, 100, 10, true,  true,  { 4, 10, 91, 9 } },
        { "wide-ish, kept",    100, 30,  20, 10, true,  true,  { 28, 4, 44, 22 } },
        { "stretched",         100, 30,  20, 10, true,  false, { 4, 4, 91, 22 } },
        { "not scaled",        100, 30,  20, 10, false, true,  { 40, 10, 20, 10 } },
        { "small gap",         100, 10,  10, 10, true,  true,  { 48, 3, 4, 4 } },
        { "height 50",         100, 50,  10, 10, true,  true,  { 29, 4, 42, 42 } },
    };

    // Worked case "tall, kept": H 30 gives gap min(9, 4) = 4 and height 22; a 10 x 44 image scaled
    // to height 22 is 5 wide, centred at x (100 - 5) / 2 = 47. Case "small gap": H 10 gives gap 3
    // and height 4, so 4 x 4 at x 48.
    for (const auto& c : cases)
    {
        TextImageButton button ("", {});
        button.setSize (c.width, c.height);
        button.setImages (false, c.scale, c.keepProportions, solidImage (c.imageWidth, c.imageHeight, juce::Colours::red),
                          1.0f, {}, {}, 1.0f, {}, {}, 1.0f, {});
        const auto image = PaintComponent (button);
        EXPECT_EQ (button.GetImageBounds(), c.expected) << c.name << ": " << button.GetImageBounds().toString();

        // The image is drawn where its bounds say.
        const auto centre = c.expected.getCentre();
        // The centre pixel must be red within 4, so the image is really drawn at the reported
        // bounds.
        EXPECT_TRUE (Near (image.getPixelAt (centre.x, centre.y), juce::Colours::red, 4)) << c.name;
    }
}

TEST_F (WidgetsTest, TextImageButtonKeepsTextToTheRightOfItsImage)
{
    TextImageButton button ("Sync", {});
    button.setSize (120, 30);
    // Lime text stands apart from the red image, so text pixels can be counted by colour.
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::lime);
    button.setImages (false, true, true, solidImage (20, 20, juce::Colours::red), 1.0f, {}, {}, 1.0f, {}, {}, 1.0f, {});

    const auto image = PaintComponent (button);
    const auto bounds = button.GetImageBounds();
    // The expected layout assumes the button measures its text with a 15-point default font.
    const int textWidth = juce::Font (15.0f).getStringWidth ("Sync");

    EXPECT_EQ (bounds.getWidth(), 22);   // (30 - 2 x 4) square
    // Image and text are centred as one block; the text starts 3 pixels right of the image, which
    // the regions below rely on.
    EXPECT_EQ (bounds.getX(), (120 - textWidth - 22) / 2);

    auto isText = [] (juce::Colour p) { return p.getGreen() > 150 && p.getRed() < 100 && p.getBlue() < 100; };
    EXPECT_EQ (CountPixels (image, { 0, 0, bounds.getRight() + 3, 30 }, isText), 0);
    EXPECT_GT (CountPixels (image, { bounds.getRight() + 3, 0, 120, 30 }, isText), 10);

    // Text wider than the button leaves no room for the image, and nothing negative.
    TextImageButton crowded ("A label far wider than its button", {});
    crowded.setSize (60, 30);
    crowded.setImages (false, true, true, solidImage (20, 20, juce::Colours::red), 1.0f, {}, {}, 1.0f, {}, {}, 1.0f, {});
    const auto crowdedImage = PaintComponent (crowded);
    // Bounds collapse to zero size rather than going negative, and no red pixel is drawn.
    EXPECT_EQ (crowded.GetImageBounds().getWidth(), 0);
    EXPECT_EQ (crowded.GetImageBounds().getHeight(), 0);
    EXPECT_EQ (CountPixels (crowdedImage, [] (juce::Colour p) { return Near (p, juce::Colours::red, 4); }), 0);
}

TEST_F (WidgetsTest, TextImageButtonWithoutImageDrawsTextFromSixPixels)
{
    TextImageButton button ("WWW", {});
    button.setSize (100, 30);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::lime);
    const auto image = PaintComponent (button);

    auto isText = [] (juce::Colour p) { return p.getGreen() > 150 && p.getRed() < 120 && p.getBlue() < 120; };
    // Without an image the text starts at x 6. Rows 0 to 3 and 26 to 29 stay clear because the gap
    // is min(0.3 x 30, 4) = 4.
    EXPECT_EQ (CountPixels (image, { 0, 0, 6, 30 }, isText), 0);
    EXPECT_GT (CountPixels (image, { 6, 0, 6, 30 }, isText), 0);
    EXPECT_EQ (CountPixels (image, { 0, 0, 100, 4 }, isText), 0);    // inset by the gap
    EXPECT_EQ (CountPixels (image, { 0, 26, 100, 4 }, isText), 0);
}

struct StateSetCase
{
    bool toggled, down, over, enabled;
    juce::Colour overlay;   // the overlay drawn over the image
    bool textOn;            // the text takes the "on" colour
};

TEST_F (WidgetsTest, TextImageButtonPicksOverlayAndTextColourByState)
{
    const auto normal = juce::Colours::red, over = juce::Colours::lime, down = juce::Colours::blue;

    // A toggled button shows the down overlay and the on text colour. Toggled and pressed over it
    // shows the over set again. A disabled button never shows the over set, but still shows the
    // down set while toggled.
    const StateSetCase cases[] = {
        { false, false, false, true,  normal, false },
        { false, false, true,  true,  over,   false },
        { false, true,  true,  true,  down,   true  },
        { true,  false, false, true,  down,   true  },
        { true,  true,  true,  true,  over,   false },   // toggled and pressed: raised again
        { true,  true,  false, true,  normal, false },
        { false, true,  true,  false, normal, false },   // disabled: never the over set
        { true,  true,  true,  false, down,   true  },   // disabled: down set while toggled on
    };

    for (const auto& c : cases)
    {
        TextImageButton button ("WWW", {});
        button.setSize (120, 30);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::yellow);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::magenta);
        // A transparent background leaves the image and the text alone in the picture.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        button.setImages (false, true, true, solidImage (20, 20, juce::Colours::white), 1.0f, normal,
                          {}, 1.0f, over, {}, 1.0f, down);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        // paintButton is called directly with the case's over and down flags, so no real mouse
        // state is needed.
        const auto image = tnv::test::PaintToImage (120, 30, [&] (juce::Graphics& g) { button.paintButton (g, c.over, c.down); });
        const auto centre = button.GetImageBounds().getCentre();
        const auto drawn = image.getPixelAt (centre.x, centre.y);
        const auto label = c.toggled ? "toggled " : "";

        // The overlay's hue shows through the white image.
        auto dominant = [] (juce::Colour p) {
            // A hue counts only when one channel beats both others by more than 40; otherwise
            // transparentBlack means no clear hue.
            return p.getRed() > p.getGreen() + 40 && p.getRed() > p.getBlue() + 40 ? juce::Colours::red
                 : p.getGreen() > p.getRed() + 40 && p.getGreen() > p.getBlue() + 40 ? juce::Colours::lime
                 : p.getBlue() > p.getRed() + 40 && p.getBlue() > p.getGreen() + 40 ? juce::Colours::blue
                 : juce::Colours::transparentBlack;
        };
        EXPECT_EQ (dominant (drawn), c.overlay) << label << "down " << c.down << " over " << c.over
                                                << " enabled " << c.enabled << ": " << Describe (drawn);

        const auto textColour = c.textOn ? juce::Colours::yellow : juce::Colours::magenta;
        const auto otherColour = c.textOn ? juce::Colours::magenta : juce::Colours::yellow;
        const auto textRegion = juce::Rectangle<int> (button.GetImageBounds().getRight() + 3, 0, 120, 30);
        // A disabled button is expected to draw its text at half alpha.
        const auto expectedAlpha = c.enabled ? 1.0f : 0.5f;
        auto isColour = [&] (juce::Colour wanted) {
            return [&, wanted] (juce::Colour p) {
                // The colour is compared with alpha removed, within 40, and the alpha separately,
                // within 0.1.
                return Near (p.withAlpha (1.0f), wanted, 40) && std::abs (p.getFloatAlpha() - expectedAlpha) < 0.1f;
            };
        };
        // More than 5 pixels of the expected colour and none of the other one rule out both
        // colours being drawn.
        EXPECT_GT (CountPixels (image, textRegion, isColour (textColour)), 5) << label << "down " << c.down;
        EXPECT_EQ (CountPixels (image, textRegion, isColour (otherColour)), 0) << label << "down " << c.down;
    }
}
} // namespace
