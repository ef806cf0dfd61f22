/*
    Draws the program's embedded images (src/model/images) and the pictures and film strips of
    the sample devices (data/Resources, read from the .json and .ui definition files), with
    JUCE's software renderer. No font is used, so the output is the same on every machine.

    Usage: generate_images [source folder]   (default: the source tree it was built from)
*/
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>

namespace
{
// ----------------------------------------------------------------------------------------------
// A 5 x 7 pixel font for capitals, digits and a few signs, one bit per pixel, top row first.
const std::map<char, std::array<uint8_t, 7>>& glyphs()
{
    // The table is a function-local static, so it is built on the first call and every later call
    // returns the same map. Each entry holds seven rows, top first, and only the low five bits of
    // a row are read; drawPixelText takes bit 4 as the leftmost column.
    static const std::map<char, std::array<uint8_t, 7>> table {
        { 'A', { 0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11 } }, { 'B', { 0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E } },
        { 'C', { 0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E } }, { 'D', { 0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E } },
        { 'E', { 0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F } }, { 'F', { 0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10 } },
        { 'G', { 0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F } }, { 'H', { 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11 } },
        { 'I', { 0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E } }, { 'J', { 0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C } },
        { 'K', { 0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11 } }, { 'L', { 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F } },
        { 'M', { 0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11 } }, { 'N', { 0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11 } },
        { 'O', { 0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E } }, { 'P', { 0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10 } },
        { 'Q', { 0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D } }, { 'R', { 0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11 } },
        { 'S', { 0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E } }, { 'T', { 0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04 } },
        { 'U', { 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E } }, { 'V', { 0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04 } },
        { 'W', { 0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A } }, { 'X', { 0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11 } },
        { 'Y', { 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04 } }, { 'Z', { 0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F } },
        { '0', { 0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E } }, { '1', { 0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E } },
        { '2', { 0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F } }, { '3', { 0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E } },
        { '4', { 0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02 } }, { '5', { 0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E } },
        { '6', { 0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E } }, { '7', { 0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08 } },
        { '8', { 0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E } }, { '9', { 0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C } },
        { '-', { 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00 } }, { '.', { 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C } },
        { ' ', { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 } },
    };
    return table;
}

/** Width in cells of a text in the pixel font (5 cells per glyph, 1 between glyphs). */
int textCells (const juce::String& text) { return juce::jmax (0, text.length() * 6 - 1); }

/** Draws text in the pixel font with cells of cw x ch pixels from (x, y). */
void drawPixelText (juce::Graphics& g, const juce::String& text, float x, float y, float cw, float ch)
{
    const auto& table = glyphs();
    for (int n = 0; n < text.length(); ++n)
    {
        // Letters are upper-cased before the lookup because the table holds capitals only. A
        // character not in the table is skipped, but its six-cell slot is still kept, since
        // positions come from n and not from a count of drawn glyphs.
        auto found = table.find ((char) juce::CharacterFunctions::toUpperCase (text[n]));
        if (found == table.end())
            continue;
        // Column 0 reads bit 4 and column 4 reads bit 0. Each set bit fills one cw x ch cell at x
        // + (n * 6 + col) * cw; for example, the third character's column 2 starts 14 cells to the
        // right of x.
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if ((found->second[(size_t) row] >> (4 - col)) & 1)
                    g.fillRect (x + (float) (n * 6 + col) * cw, y + (float) row * ch, cw, ch);
    }
}

void drawCentredPixelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float cell)
{
    // The text is centred across by half its width, and down by 3.5 cells, half the seven rows. A
    // seven-character text is 41 cells; at 9 px a cell that is 369 px, so it starts 184.5 px left
    // of the centre.
    const float w = (float) textCells (text) * cell;
    drawPixelText (g, text, area.getCentreX() - w * 0.5f, area.getCentreY() - 3.5f * cell, cell, cell);
}

// ----------------------------------------------------------------------------------------------
bool writePng (const juce::Image& image, const juce::File& file)
{
    // The folder is created first so that opening the stream cannot fail for lack of it. The old
    // file is deleted because a JUCE FileOutputStream on an existing file writes at its end, which
    // would leave the new PNG after the old bytes.
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // A failure is reported on stderr with the path and gives false, which the callers fold into
    // their result.
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

// These are the colours shared by the pictures: the body and its lighter rim for device pictures,
// the accent for knob value arcs and lettering, and the lit colour for one pair of arrows.
const juce::Colour kBody (0xff2b3036);
const juce::Colour kBodyLight (0xff3c434b);
const juce::Colour kAccent (0xff1f8eec);
const juce::Colour kLit (0xff4fd0ff);

/** One knob frame: a dark cap with a value arc from -135 to +135 degrees and a pointer. */
void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, float proportion, bool withArc)
{
    // The radius comes from the shorter side, so the knob fits a box that is not square.
    const auto centre = area.getCentre();
    const float radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    const float start = juce::MathConstants<float>::pi * -0.75f;
    const float end = juce::MathConstants<float>::pi * 0.75f;
    // The proportion is mapped linearly onto the sweep; JUCE arc angles run clockwise from 12
    // o'clock. So 0 gives -135 degrees, 0.5 gives 0 (pointing straight up) and 1 gives +135
    // degrees.
    const float angle = start + proportion * (end - start);

    // Without the arc, as for ELLIPSE controls on device pictures, only the cap and pointer are
    // drawn, and the cap grows from 0.66 to 0.92 of the radius.
    if (withArc)
    {
        juce::Path track;
        track.addCentredArc (centre.x, centre.y, radius * 0.86f, radius * 0.86f, 0.0f, start, end, true);
        g.setColour (juce::Colour (0xff15181c));
        g.strokePath (track, juce::PathStrokeType (radius * 0.14f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // The value arc is stroked only above zero; at zero it would span no angle, because it
        // would start and end at the same point.
        if (proportion > 0.0f)
        {
            juce::Path value;
            value.addCentredArc (centre.x, centre.y, radius * 0.86f, radius * 0.86f, 0.0f, start, angle, true);
            g.setColour (kAccent);
            g.strokePath (value, juce::PathStrokeType (radius * 0.14f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    const float capRadius = radius * (withArc ? 0.66f : 0.92f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6a737d), centre.x, centre.y - capRadius,
                                             juce::Colour (0xff23272c), centre.x, centre.y + capRadius, false));
    g.fillEllipse (centre.x - capRadius, centre.y - capRadius, capRadius * 2.0f, capRadius * 2.0f);
    g.setColour (juce::Colour (0xff111315));
    g.drawEllipse (centre.x - capRadius, centre.y - capRadius, capRadius * 2.0f, capRadius * 2.0f, juce::jmax (1.0f, radius * 0.04f));

    juce::Path pointer;
    // The pointer is a rounded bar centred on x = 0, running from 0.95 to 0.45 of the cap radius
    // above the origin. Rotating it by the angle and then translating it to the centre swings it
    // around the cap's middle.
    pointer.addRoundedRectangle (-radius * 0.05f, -capRadius * 0.95f, radius * 0.1f, capRadius * 0.5f, radius * 0.04f);
    g.setColour (juce::Colours::white);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centre));
}

// The arrow is built as one closed seven-point outline inside a w x h box. The head takes half the
// height and the shaft 36 percent of the width, centred. The down arrow is the up arrow mirrored
// top to bottom; for w = 9 the shaft runs from x = 2.88 to 6.12.
juce::Path arrow (float w, float h, bool up)
{
    juce::Path p;
    const float shaft = w * 0.36f;
    const float head = h * 0.5f;
    if (up)
    {
        p.startNewSubPath (w * 0.5f, 0.0f);
        p.lineTo (w, head);
        p.lineTo (w * 0.5f + shaft * 0.5f, head);
        p.lineTo (w * 0.5f + shaft * 0.5f, h);
        p.lineTo (w * 0.5f - shaft * 0.5f, h);
        p.lineTo (w * 0.5f - shaft * 0.5f, head);
        p.lineTo (0.0f, head);
    }
    else
    {
        p.startNewSubPath (w * 0.5f, h);
        p.lineTo (w, h - head);
        p.lineTo (w * 0.5f + shaft * 0.5f, h - head);
        p.lineTo (w * 0.5f + shaft * 0.5f, 0.0f);
        p.lineTo (w * 0.5f - shaft * 0.5f, 0.0f);
        p.lineTo (w * 0.5f - shaft * 0.5f, h - head);
        p.lineTo (0.0f, h - head);
    }
    p.closeSubPath();
    return p;
}

juce::Image arrowImage (int w, int h, bool up, juce::Colour fill, juce::Colour outline)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The outline is built 2 px smaller and shifted by 1 px, so the 1-px stroke, which reaches
    // half a pixel outside the path, stays inside the image. For an 11 x 18 image the arrow fills
    // 9 x 16 from (1, 1).
    auto p = arrow ((float) w - 2.0f, (float) h - 2.0f, up);
    p.applyTransform (juce::AffineTransform::translation (1.0f, 1.0f));
    g.setColour (fill);
    g.fillPath (p);
    g.setColour (outline);
    g.strokePath (p, juce::PathStrokeType (1.0f));
    return image;
}

// ----------------------------------------------------------------------------------------------
// The embedded images

juce::Image midiIcon()
{
    juce::Image image (juce::Image::ARGB, 128, 128, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a8fd8), 0.0f, 0.0f, juce::Colour (0xff174a7c), 0.0f, 128.0f, false));
    g.fillRoundedRectangle (4.0f, 4.0f, 120.0f, 120.0f, 24.0f);
    g.setColour (juce::Colours::white);
    g.drawEllipse (22.0f, 22.0f, 84.0f, 84.0f, 7.0f);
    g.fillRect (56.0f, 18.0f, 16.0f, 12.0f);
    for (int pin = 0; pin < 5; ++pin)
    {
        // The pins sit on a 26-px circle around (64, 64) at angles from pi to 2 pi in quarter-turn
        // steps. Because y subtracts the sine, the first pin lands at the left (38, 64), the
        // middle one at the bottom (64, 90) and the last one at the right.
        const float a = juce::MathConstants<float>::pi * (1.0f + (float) pin * 0.25f);
        g.fillEllipse (64.0f + std::cos (a) * 26.0f - 6.0f, 64.0f - std::sin (a) * 26.0f - 6.0f, 12.0f, 12.0f);
    }
    return image;
}

juce::Image whiteLogo()
{
    juce::Image image (juce::Image::ARGB, 62, 27, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    // The cell width makes the seven-letter text span exactly 60 px: its 41 cells give about 1.46
    // px each. The rows are 2.4 px high, so the seven rows fill 16.8 px from y = 3, above the
    // 1.5-px rule at y = 23.
    const float cw = 60.0f / (float) textCells ("ORVALEN");
    drawPixelText (g, "ORVALEN", 1.0f, 3.0f, cw, 2.4f);
    g.fillRect (1.0f, 23.0f, 60.0f, 1.5f);
    return image;
}

juce::Image aboutImage()
{
    // An RGB image needs no alpha, since the gradient fill that follows covers every pixel.
    juce::Image image (juce::Image::RGB, 640, 400, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff20262d), 0.0f, 0.0f, juce::Colour (0xff0d1014), 640.0f, 400.0f, false));
    g.fillAll();
    // Seven knobs at 82-px steps take the proportions 0, 1/6 and so on up to 1, so the row shows
    // the whole sweep from minimum to maximum.
    for (int n = 0; n < 7; ++n)
        drawKnob (g, { 40.0f + (float) n * 82.0f, 230.0f, 70.0f, 70.0f }, (float) n / 6.0f, true);
    g.setColour (juce::Colours::white);
    drawCentredPixelText (g, "TANDREL", { 0.0f, 60.0f, 640.0f, 80.0f }, 9.0f);
    g.setColour (kAccent);
    drawCentredPixelText (g, "ORVALEN", { 0.0f, 150.0f, 640.0f, 30.0f }, 3.0f);
    return image;
}

juce::Image syncArrows()
{
    juce::Image image (juce::Image::ARGB, 16, 16, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xff2a2a2a));
    for (int half = 0; half < 2; ++half)
    {
        // The two arcs are half a turn apart. Each runs from 0.35 to 2.6 radians past its base
        // angle, which leaves a gap between them.
        const float base = juce::MathConstants<float>::pi * (float) half;
        juce::Path arc;
        arc.addCentredArc (8.0f, 8.0f, 5.5f, 5.5f, 0.0f, base + 0.35f, base + 2.6f, true);
        g.strokePath (arc, juce::PathStrokeType (2.0f));
        // The tip uses sine for x and minus cosine for y because JUCE measures arc angles
        // clockwise from 12 o'clock; this puts the arrowhead exactly on the arc's end point.
        const auto tip = juce::Point<float> (8.0f + 5.5f * std::sin (base + 2.6f), 8.0f - 5.5f * std::cos (base + 2.6f));
        juce::Path head;
        head.addTriangle (-3.0f, 0.0f, 3.0f, 0.0f, 0.0f, 3.5f);
        g.fillPath (head, juce::AffineTransform::rotation (base + 2.6f + juce::MathConstants<float>::halfPi).translated (tip));
    }
    return image;
}

juce::Image dialStrip()
{
    // The strip stacks 128 frames of 64 x 64 vertically, giving a 64 x 8192 image. Frame f shows
    // proportion f / 127, so the first frame is the minimum and the last is the full arc.
    constexpr int frames = 128;
    juce::Image image (juce::Image::ARGB, 64, 64 * frames, true);
    juce::Graphics g (image);
    for (int f = 0; f < frames; ++f)
        drawKnob (g, { 2.0f, (float) (f * 64) + 2.0f, 60.0f, 60.0f }, (float) f / (float) (frames - 1), true);
    return image;
}

bool writeEmbeddedImages (const juce::File& folder)
{
    const juce::Colour dark (0xff1b1b1b), grey (0xff8a8a8a), outline (0xff101010);
    struct Entry { const char* name; juce::Image image; };
    const Entry entries[] = {
        { "midi_icon.png", midiIcon() },
        { "logo_orvalen_white.png", whiteLogo() },
        { "about.png", aboutImage() },
        { "arrow_down_normal.png", arrowImage (11, 18, false, grey, outline) },
        { "arrow_up_normal.png", arrowImage (11, 18, true, grey, outline) },
        { "arrows_sync.png", syncArrows() },
        { "arrow_down_black.png", arrowImage (11, 15, false, dark, outline) },
        { "arrow_down_lit.png", arrowImage (11, 15, false, kLit, outline) },
        { "arrow_up_black.png", arrowImage (11, 15, true, dark, outline) },
        { "arrow_up_lit.png", arrowImage (11, 15, true, kLit, outline) },
        { "dial2.png", dialStrip() },
    };
    // writePng is called before the && so it is never short-circuited: every image is written even
    // after one fails, and ok still records the failure.
    bool ok = true;
    for (const auto& e : entries)
        ok = writePng (e.image, folder.getChildFile (e.name)) && ok;
    return ok;
}

// ----------------------------------------------------------------------------------------------
// Device pictures and film strips, drawn from the definition files

constexpr int kPictureWidth = 1000;
// Device pictures are 1000 x 600 px. Film-strip frames are 64 px square and stacked from top to
// bottom.
constexpr int kPictureHeight = 600;
constexpr int kStripFrame = 64;

// A custom shape is a closed polygon built from the [x, y] pairs of its "path", in whatever units
// it uses. It is optionally rounded by "corner", then stretched to fill the box, because
// proportions are not kept. A shape with no points stays empty and is not transformed.
juce::Path customOutline (const juce::var& shape, juce::Rectangle<float> box)
{
    juce::Path p;
    if (auto* points = shape["path"].getArray())
    {
        for (int n = 0; n < points->size(); ++n)
        {
            const auto& pt = points->getReference (n);
            const float x = (float) (double) pt[0], y = (float) (double) pt[1];
            if (n == 0)
                p.startNewSubPath (x, y);
            else
                p.lineTo (x, y);
        }
        p.closeSubPath();
    }
    if (shape.hasProperty ("corner"))
        p = p.createPathWithRoundedCorners ((float) (double) shape["corner"]);
    if (! p.isEmpty())
        p.applyTransform (p.getTransformToScaleToFit (box, false));
    return p;
}

void drawControl (juce::Graphics& g, const juce::String& shapeName, juce::Rectangle<float> box,
                  const std::map<juce::String, juce::var>& shapes)
{
    // Names are compared upper-case, so the built-in shapes match in any case. Any other name is
    // looked up among the layout's shapes, whose ids devicePicture also upper-cases.
    const auto name = shapeName.toUpperCase();
    if (name == "ELLIPSE")
    {
        drawKnob (g, box, 0.5f, false);
        return;
    }
    if (name == "ROUNDED_RECTANGLE")
    {
        const float corner = juce::jmin (box.getWidth(), box.getHeight()) * 0.12f;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff59626c), box.getX(), box.getY(),
                                                 juce::Colour (0xff373d44), box.getX(), box.getBottom(), false));
        g.fillRoundedRectangle (box, corner);
        g.setColour (juce::Colour (0xff15181c));
        g.drawRoundedRectangle (box.reduced (0.5f), corner, 1.5f);
        return;
    }
    if (name == "RECTANGLE")
    {
        // A rectangle more than twice as tall as it is wide is drawn as a fader. For a 30 x 200
        // box: a 6 x 192 slot, then a cap 30 px wide and min(28, 40) = 28 px tall, crossed at its
        // middle by a 2-px dark line.
        if (box.getHeight() > box.getWidth() * 2.0f)
        {
            // A fader: slot and cap.
            g.setColour (juce::Colour (0xff111315));
            g.fillRect (box.withSizeKeepingCentre (6.0f, box.getHeight() - 8.0f));
            auto cap = box.withSizeKeepingCentre (box.getWidth(), juce::jmin (28.0f, box.getHeight() * 0.2f));
            g.setColour (juce::Colour (0xffc9ced4));
            g.fillRect (cap);
            g.setColour (juce::Colour (0xff15181c));
            g.fillRect (cap.withSizeKeepingCentre (cap.getWidth(), 2.0f));
        }
        else
        {
            g.setColour (juce::Colour (0xff4a525b));
            g.fillRect (box);
            g.setColour (juce::Colour (0xff15181c));
            g.drawRect (box, 1.5f);
        }
        return;
    }
    // A shape name found neither among the built-ins nor in the layout draws nothing.
    auto found = shapes.find (name);
    if (found == shapes.end())
        return;
    auto outline = customOutline (found->second, box);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4d6a86), box.getX(), box.getY(),
                                             juce::Colour (0xff2c3e50), box.getX(), box.getBottom(), false));
    g.fillPath (outline);
    g.setColour (juce::Colour (0xff15181c));
    g.strokePath (outline, juce::PathStrokeType (1.5f));
}

juce::Rectangle<float> boxOf (const juce::var& record)
{
    // Each value passes through int, so fractional coordinates are cut to whole pixels.
    return { (float) (int) record["x"], (float) (int) record["y"], (float) (int) record["width"], (float) (int) record["height"] };
}

// The layers are drawn in this order: the rounded body and rim, the device name at 4-px cells in
// the top left, the lettering at the top right, the frames of the editors, and then the controls
// on top of those frames.
juce::Image devicePicture (const juce::String& deviceName, const juce::var& layout)
{
    juce::Image image (juce::Image::ARGB, kPictureWidth, kPictureHeight, true);
    juce::Graphics g (image);
    g.setColour (kBody);
    g.fillRoundedRectangle (4.0f, 4.0f, (float) kPictureWidth - 8.0f, (float) kPictureHeight - 8.0f, 28.0f);
    g.setColour (kBodyLight);
    g.drawRoundedRectangle (6.0f, 6.0f, (float) kPictureWidth - 12.0f, (float) kPictureHeight - 12.0f, 26.0f, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    drawPixelText (g, deviceName.toUpperCase(), 40.0f, 40.0f, 4.0f, 4.0f);
    g.setColour (kAccent);
    // The seven-letter text is 41 cells of 3 px, or 123 px, so it starts at 1000 - 40 - 123 = 837
    // and ends 40 px from the right edge.
    drawPixelText (g, "ORVALEN", (float) kPictureWidth - 40.0f - (float) textCells ("ORVALEN") * 3.0f, 46.0f, 3.0f, 3.0f);

    // Ids are upper-cased here so that drawControl's upper-cased shape names find them.
    std::map<juce::String, juce::var> shapes;
    if (auto* list = layout["shapes"].getArray())
        for (const auto& s : *list)
            shapes[s["id"].toString().toUpperCase()] = s;

    if (auto* editors = layout["uiparameditors"].getArray())
        for (const auto& e : *editors)
        {
            // Each editor gets a dark frame 4 px larger on every side than its box. The controls
            // are drawn after the frames so they stay visible over them.
            auto box = boxOf (e).expanded (4.0f);
            g.setColour (juce::Colour (0xff1d2126));
            g.fillRoundedRectangle (box, 6.0f);
            g.setColour (juce::Colour (0xff4a525b));
            g.drawRoundedRectangle (box, 6.0f, 1.0f);
        }

    if (auto* placements = layout["uicontrols"].getArray())
        for (const auto& c : *placements)
            drawControl (g, c["shape"].toString(), boxOf (c), shapes);
    return image;
}

juce::Image filmStrip (int frames)
{
    juce::Image image (juce::Image::ARGB, kStripFrame, kStripFrame * frames, true);
    juce::Graphics g (image);
    for (int f = 0; f < frames; ++f)
        drawKnob (g, { 3.0f, (float) (f * kStripFrame) + 3.0f, 58.0f, 58.0f },
                  frames > 1 ? (float) f / (float) (frames - 1) : 0.0f, true);
    return image;
}

bool writeDevicePictures (const juce::File& resources)
{
    bool ok = true;
    auto definitions = resources.findChildFiles (juce::File::findFiles, false, "*.json");
    // The definitions are sorted so the files are always written in the same order. When several
    // editors name one strip file, the last one written decides its frame count.
    definitions.sort();
    for (const auto& file : definitions)
    {
        // Each .json is paired with the .ui of the same base name. A file that fails to parse
        // gives a void var, so its names come out empty and its arrays null, and nothing is drawn
        // for it.
        const auto definition = juce::JSON::parse (file);
        const auto layout = juce::JSON::parse (file.withFileExtension ("ui"));
        const auto picture = definition["imagePath"].toString();
        if (picture.isNotEmpty())
            ok = writePng (devicePicture (definition["name"].toString(), layout), resources.getChildFile (picture)) && ok;

        if (auto* editors = layout["uiparameditors"].getArray())
            for (const auto& e : *editors)
            {
                const auto strip = e["imagePath"].toString();
                const int frames = (int) e["stripCount"];
                // A strip is written only when the editor names a file and asks for at least one
                // frame.
                if (strip.isNotEmpty() && frames > 0)
                    ok = writePng (filmStrip (frames), resources.getChildFile (strip)) && ok;
            }
    }
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    // A relative argument is resolved against the current working directory; without one, the
    // folder the tool was built from is used.
    const juce::File root (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                    : juce::File (TANDREL_SOURCE_DIR));
    bool ok = writeEmbeddedImages (root.getChildFile ("src/model/images"));
    // The device pictures are written even when the embedded images failed. The exit code is 1 if
    // any file could not be written.
    ok = writeDevicePictures (root.getChildFile ("data/Resources")) && ok;
    return ok ? 0 : 1;
}
