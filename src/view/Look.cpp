/*
 * Defines a JUCE look-and-feel: the constructor fills a colour table for the program's own colour
 * ids and for the framework's widget ids, and the overrides below draw buttons, menus, combo
 * boxes, scrollbars, progress bars, tabs, list rows and slider text boxes using those colours.
 * Most overrides look colours up through findColour, so a component that sets an id itself wins
 * over the table. A few shared helpers are reused by several overrides so highlights and bevelled
 * edges match everywhere: drawHighlightGradient for highlights, drawRoundedRectReliefOutline for
 * bevels and drawRoundedRectangleOutline for plain outlines. Slider text boxes are
 * FieldSliderLabel objects, and each creates a FieldSliderTextEditor that takes over the label's
 * explicit colours. Calling SetAlertWindowCloseButton changes the flags that
 * getAlertBoxWindowFlags returns from then on.
 */
#include "view/Look.h"
#include "CThreadCheck.h"

#include "view/ViewUtilitaries.h"

namespace tnv
{
namespace
{
    namespace Palette
    {
        // Base colours that the constructor combines into both the program's ids and the widget
        // ids; changing one here recolours every id set from it.
        const juce::Colour accentBlue   (24, 135, 239);
        const juce::Colour lightGrey    (208, 208, 208);
        const juce::Colour darkestGrey  (37, 38, 42);
        const juce::Colour darkGrey     (45, 47, 51);
        const juce::Colour midGrey      (57, 59, 63);
        const juce::Colour blueBlack    (35, 41, 46);
        const juce::Colour signalRed    (236, 30, 30);
    } // namespace Palette

    // Corner radius shared by buttons, combo boxes, progress bars and the slider text box and its
    // editor, so their rounded shapes line up.
    constexpr float kCorner = 6.0f;

    // Butt ends keep the four separately stroked pieces of the relief outline from overlapping and
    // doubling their alpha where they meet.
    juce::PathStrokeType onePixelStroke()
    {
        return juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    }

    // In both bar styles the slider's value text sits on the bar itself, so createSliderTextBox
    // uses this to give the label a see-through background and the editor a partly transparent
    // one.
    bool isLinearBar (const juce::Slider& slider)
    {
        return slider.getSliderStyle() == juce::Slider::LinearBar
            || slider.getSliderStyle() == juce::Slider::LinearBarVertical;
    }
} // namespace

//==============================================================================
juce::Array<int> Look::GetAllColourIds()
{
    // Keep this in step with the constructor's first block: each id listed here is given a value
    // there, and an id set there but left out here would not appear in the returned list.
    return { highlightTopColourId, highlightBottomColourId, highlightLineColourId,
             menuBarBackgroundColourId, menuBarTextColourId, menuBarHighlightedTextColourId,
             popupMenuOutlineColourId, popupMenuTickedTextColourId,
             progressBarTextColourId, aboutTextColourId,
             panelBackgroundColourId, panelOutlineColourId,
             navigatorBackgroundColourId, navigatorFrameColourId,
             statusBarBackgroundColourId, libraryListBackgroundColourId,
             controlSelectedFillColourId, controlSelectedOutlineColourId,
             controlHoverFillColourId, controlHoverOutlineColourId,
             consoleBackgroundColourId, consoleSelectionColourId, consoleSelectionEdgeColourId,
             consoleNoteOnColourId, consoleNoteOffColourId, consoleControlChangeColourId,
             consolePitchBendColourId, consoleAftertouchColourId, consoleChannelPressureColourId,
             consoleMmcColourId, consoleSysexColourId,
             logoTabColourId, mainBackgroundColourId, itemTabColourId };
}

// Fills the colour table once; later drawing reads colours by id, so changing a value here affects
// every component that does not set that id itself.
Look::Look()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    using namespace Palette;
    using juce::Colour;
    namespace Colours = juce::Colours;

    // A grey half again as bright as the panel grey, shared by the outlines of combo boxes, list
    // boxes and slider text boxes.
    const auto outlineGrey = midGrey.withMultipliedBrightness (1.5f);

    // The program's own colours.
    setColour (highlightTopColourId,           Colour (28, 153, 241));
    setColour (highlightBottomColourId,        Colour (21, 118, 237));
    setColour (highlightLineColourId,          Colour (150, 155, 160));
    setColour (menuBarBackgroundColourId,      darkestGrey);
    setColour (menuBarTextColourId,            Colour (157, 157, 157));
    setColour (menuBarHighlightedTextColourId, lightGrey);
    setColour (popupMenuOutlineColourId,       darkestGrey);
    setColour (popupMenuTickedTextColourId,    accentBlue);
    setColour (progressBarTextColourId,        lightGrey);
    setColour (aboutTextColourId,              lightGrey);
    setColour (panelBackgroundColourId,        midGrey);
    setColour (panelOutlineColourId,           darkestGrey);
    setColour (navigatorBackgroundColourId,    midGrey);
    setColour (navigatorFrameColourId,         signalRed);
    setColour (statusBarBackgroundColourId,    darkestGrey);
    setColour (libraryListBackgroundColourId,  blueBlack);
    // The selected fill is the signal red at 40% alpha so the control underneath stays visible,
    // while the outline uses the same red fully opaque.
    setColour (controlSelectedFillColourId,    signalRed.withAlpha (0.4f));
    setColour (controlSelectedOutlineColourId, signalRed);
    setColour (controlHoverFillColourId,       Colours::white.withAlpha (0.3f));
    setColour (controlHoverOutlineColourId,    signalRed);
    setColour (consoleBackgroundColourId,      darkestGrey);
    setColour (consoleSelectionColourId,       accentBlue);
    setColour (consoleSelectionEdgeColourId,   Colours::white.withAlpha (0.4f));
    setColour (consoleNoteOnColourId,          Colours::lightgreen);
    setColour (consoleNoteOffColourId,         Colours::green);
    setColour (consoleControlChangeColourId,   Colours::royalblue);
    setColour (consolePitchBendColourId,       Colours::crimson);
    setColour (consoleAftertouchColourId,      Colours::cyan);
    setColour (consoleChannelPressureColourId, Colours::cyan);
    setColour (consoleMmcColourId,             Colours::orange);
    setColour (consoleSysexColourId,           lightGrey);
    setColour (logoTabColourId,                darkGrey);
    setColour (mainBackgroundColourId,         darkGrey);
    setColour (itemTabColourId,                midGrey);

    // The framework's widgets.
    setColour (juce::ResizableWindow::backgroundColourId, darkGrey);
    setColour (juce::Label::textColourId, lightGrey);
    setColour (juce::GroupComponent::textColourId, lightGrey);
    setColour (juce::TabbedComponent::outlineColourId, darkestGrey);
    setColour (juce::TabbedButtonBar::tabOutlineColourId, darkestGrey);
    setColour (juce::TabbedButtonBar::frontOutlineColourId, darkestGrey);
    setColour (juce::TabbedButtonBar::tabTextColourId, lightGrey);
    setColour (juce::TabbedButtonBar::frontTextColourId, lightGrey);

    setColour (juce::ComboBox::backgroundColourId, blueBlack);
    setColour (juce::ComboBox::textColourId, accentBlue);
    setColour (juce::ComboBox::arrowColourId, accentBlue);
    // A transparent button colour lets the combo box's own rounded background show through behind
    // the arrow.
    setColour (juce::ComboBox::buttonColourId, Colours::transparentBlack);
    setColour (juce::ComboBox::outlineColourId, outlineGrey);

    setColour (juce::PopupMenu::backgroundColourId, Colour (44, 55, 65));
    setColour (juce::PopupMenu::textColourId, lightGrey);
    setColour (juce::PopupMenu::headerTextColourId, lightGrey);
    setColour (juce::PopupMenu::highlightedTextColourId, lightGrey);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentBlue);

    setColour (juce::ListBox::backgroundColourId, Colours::transparentBlack);
    setColour (juce::ListBox::outlineColourId, outlineGrey);
    setColour (juce::ListBox::textColourId, accentBlue);

    setColour (juce::Slider::backgroundColourId, blueBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, blueBlack);
    setColour (juce::Slider::rotarySliderFillColourId, accentBlue);
    setColour (juce::Slider::textBoxTextColourId, accentBlue);
    setColour (juce::Slider::rotarySliderOutlineColourId, Colours::grey);
    setColour (juce::Slider::textBoxOutlineColourId, outlineGrey);
    setColour (juce::Slider::textBoxHighlightColourId, lightGrey);

    setColour (juce::TextEditor::highlightColourId, accentBlue);
    setColour (juce::TextEditor::focusedOutlineColourId, accentBlue);

    setColour (juce::TextButton::buttonColourId, Colour (50, 52, 56));
    setColour (juce::TextButton::buttonOnColourId, Colour (38, 63, 94));
    setColour (juce::TextButton::textColourOffId, lightGrey);
    setColour (juce::TextButton::textColourOnId, accentBlue);
    setColour (juce::ToggleButton::textColourId, lightGrey);

    setColour (juce::ScrollBar::thumbColourId, midGrey);
    // The scrollbar track is the light grey at a quarter of its alpha, so it reads as a faint slot
    // over whatever background the bar sits on.
    setColour (juce::ScrollBar::trackColourId, lightGrey.withMultipliedAlpha (0.25f));

    setColour (juce::ProgressBar::backgroundColourId, darkestGrey);
    setColour (juce::ProgressBar::foregroundColourId, accentBlue);

    setColour (juce::AlertWindow::backgroundColourId, midGrey);
    setColour (juce::AlertWindow::outlineColourId, midGrey);
    setColour (juce::AlertWindow::textColourId, lightGrey);

    setColour (juce::HyperlinkButton::textColourId, accentBlue);

    // The framework's ready-made message boxes use the system's dialogs; the program's own alert
    // windows are drawn here.
    setUsingNativeAlertWindows (true);
}

Look::~Look() = default;

// Only changes which flag set getAlertBoxWindowFlags returns, so it affects alert windows that ask
// for their flags after this call.
void Look::SetAlertWindowCloseButton (bool hasCloseButton)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    alertWindowCloseButton = hasCloseButton;
}

//==============================================================================
void Look::drawHighlightGradient (juce::Graphics& g, int x, int y, int width, int height,
                                  const juce::Colour& top, const juce::Colour& bottom,
                                  const juce::Colour& line)
{
    // The vertical gradient runs from the top colour to the bottom colour, then the last row is
    // painted over with the line colour to give a one-pixel rule under the highlight.
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 1.0f, bottom, 0.0f, (float) (height - 1), false));
    g.fillRect (x, y, width, height);

    g.setColour (line);
    g.fillRect (x, y + height - 1, width, 1);
}

// Float-rectangle overload; it unpacks the area and forwards to the version below.
void Look::drawRoundedRectangleOutline (juce::Graphics& g, juce::Rectangle<float> area,
                                        float cornerSize, float lineThickness, juce::Colour colour)
{
    drawRoundedRectangleOutline (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                 cornerSize, lineThickness, colour);
}

void Look::drawRoundedRectangleOutline (juce::Graphics& g, float x, float y, float width, float height,
                                        float cornerSize, float lineThickness, juce::Colour colour)
{
    // The stroke is centred on its path, so the rectangle is inset by half the line thickness to
    // keep the whole line inside the area: an area at (0, 0) of 100 × 20 with thickness 2 is
    // stroked along (1, 1, 98, 18), and a corner of 6 becomes a radius of 5 so the outer curve
    // still matches a 6-pixel fill.
    const auto half = lineThickness * 0.5f;

    g.setColour (colour);
    g.drawRoundedRectangle (x + half, y + half, width - lineThickness, height - lineThickness,
                            juce::jmax (0.0f, cornerSize - half), lineThickness);
}

// Draws a one-pixel bevel in four pieces: top and right edges in one colour, bottom and left edges
// in the other, and the two corners where they meet shaded from one colour to the other; sunken
// swaps the colours and adds a soft inner shadow.
void Look::drawRoundedRectReliefOutline (juce::Graphics& g, float x, float y, float width, float height,
                                         float cornerSize, const juce::Colour& first,
                                         const juce::Colour& second, bool sunken)
{
    // An empty or inverted rectangle draws nothing.
    if (width <= 0.0f || height <= 0.0f)
        return;

    // When raised, first lights the top and right edges and second the bottom and left; when
    // sunken the roles swap, so the same pair of colours reads as either a bump or a hollow.
    const auto a = sunken ? second : first;
    const auto b = sunken ? first : second;

    // A rectangle under one pixel is drawn as a line along its edge, not turned inside out.
    const auto left = x + 0.5f;
    const auto top = y + 0.5f;
    // Offsetting by half a pixel puts the one-pixel lines on pixel centres; for a 100 × 20
    // rectangle at (0, 0), left and top are 0.5, w is 99, h is 19, and right and bottom are 99.5
    // and 19.5.
    const auto w = juce::jmax (0.0f, width - 1.0f);
    const auto h = juce::jmax (0.0f, height - 1.0f);
    const auto right = left + w;
    const auto bottom = top + h;

    // Rectangles under one pixel, or corners under half a pixel, would give a negative radius.
    const auto r = juce::jmax (0.0f, juce::jmin (0.5f * w, 0.5f * h, cornerSize - 0.5f));
    // The control points sit 0.55 r from each end of a corner curve, the usual cubic approximation
    // of a quarter circle; for r = 5.5, k is about 2.48.
    const auto k = 0.45f * r;

    // For a sunken look, a one-pixel band following the top edge, the top-right corner and the
    // right edge is cast as a blurred black shadow, so the hollow looks shaded along those sides
    // before the outline is stroked over it.
    if (sunken)
    {
        juce::Path band;
        band.startNewSubPath (left + r + 1.0f, top);
        band.lineTo (right - r, top);
        band.cubicTo (right - k, top, right, top + k, right, top + r);
        band.lineTo (right, bottom - r - 1.0f);
        band.lineTo (right - 1.0f, bottom - r + 2.0f);
        band.lineTo (right - 1.0f, top + r + 1.0f);
        band.cubicTo (right - k - 1.0f, top + 1.0f, right - 1.0f, top + k + 1.0f, right - r - 1.0f, top + 1.0f);
        band.lineTo (left + r - 2.0f, top + 1.0f);
        band.closeSubPath();

        // Drawn before the outline so the strokes that follow stay crisp on top of the shadow.
        juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 2, SHADOW_OFFSET).drawForPath (g, band);
    }

    const auto stroke = onePixelStroke();

    // Top edge, top-right corner and right edge in one piece, all in the first colour.
    juce::Path topRight;
    topRight.startNewSubPath (left + r, top);
    topRight.lineTo (right - r, top);
    topRight.cubicTo (right - k, top, right, top + k, right, top + r);
    topRight.lineTo (right, bottom - r);
    g.setColour (a);
    g.strokePath (topRight, stroke);

    // The bottom-right corner is where the two colours meet, so its gradient runs from the first
    // colour at the corner's start to the second at its end.
    juce::Path bottomRightCorner;
    bottomRightCorner.startNewSubPath (right, bottom - r);
    bottomRightCorner.cubicTo (right, bottom - k, right - k, bottom, right - r, bottom);
    g.setGradientFill (juce::ColourGradient (a, right, bottom - r, b, right - r, bottom, false));
    g.strokePath (bottomRightCorner, stroke);

    // Bottom edge, bottom-left corner and left edge in the second colour.
    juce::Path bottomLeft;
    bottomLeft.startNewSubPath (right - r, bottom);
    bottomLeft.lineTo (left + r, bottom);
    bottomLeft.cubicTo (left + k, bottom, left, bottom - k, left, bottom - r);
    bottomLeft.lineTo (left, top + r);
    g.setColour (b);
    g.strokePath (bottomLeft, stroke);

    // The top-left corner closes the loop with a gradient back from the second colour to the
    // first.
    juce::Path topLeftCorner;
    topLeftCorner.startNewSubPath (left, top + r);
    topLeftCorner.cubicTo (left, top + k, left + k, top, left + r, top);
    g.setGradientFill (juce::ColourGradient (b, left, top + r, a, left + r, top, false));
    g.strokePath (topLeftCorner, stroke);
}

//==============================================================================
void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                 bool isMouseOverButton, bool isButtonDown)
{
    // A button looks pressed when its toggle state and its mouse-down state differ, so a
    // toggled-on button that is being clicked looks released for the length of the click.
    const bool looksPressed = button.getToggleState() != isButtonDown;
    const bool enabled = button.isEnabled();

    // Pressed buttons use the on colour and released ones the off colour; a disabled button is
    // drawn at half alpha.
    auto base = button.findColour (looksPressed ? juce::TextButton::buttonOnColourId
                                                : juce::TextButton::buttonColourId)
                    .withMultipliedAlpha (enabled ? 1.0f : 0.5f);

    // A slight contrast shift marks keyboard focus, but not while the button is held down.
    if (button.hasKeyboardFocus (true) && ! isButtonDown && enabled)
        base = base.contrasting (0.05f);

    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    auto bright = base.withMultipliedBrightness (1.1f);
    auto dark = base.withMultipliedBrightness (0.9f);

    // Swapping the gradient ends on hover turns the fill from light-on-top to dark-on-top.
    if (isMouseOverButton)
        std::swap (bright, dark);

    g.setGradientFill (juce::ColourGradient (bright, 0.0f, 0.0f, dark, 0.0f, height, false));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, kCorner);

    // The light edge comes from the current base colour, but the dark edge always comes from the
    // off colour; the bevel is sunken exactly when the button looks pressed.
    drawRoundedRectReliefOutline (g, 0.0f, 0.0f, width, height, kCorner,
                                  base.withMultipliedBrightness (1.6f),
                                  button.findColour (juce::TextButton::buttonColourId).withMultipliedBrightness (0.75f),
                                  looksPressed);
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    // Uses the same pressed test as the background, so the on-colour text appears exactly when the
    // on-colour fill does.
    g.setColour (button.findColour (button.getToggleState() != isButtonDown ? juce::TextButton::textColourOnId
                                                                             : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // Vertical inset of 30% of the height, capped at 4 pixels.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // Sides joined to a neighbour get a smaller indent; for an 80 × 24 button, cornerSize is 12,
    // an unjoined side gets 2 + 6 = 8 and a joined side 2 + 3 = 5, and each is capped by 60% of
    // the font height.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // Skips the text when the indents leave no width for it.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth,
                          button.getHeight() - yIndent * 2, juce::Justification::centred, 2, 0.7f);
}

//==============================================================================
void Look::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                         juce::TextLayout& layout)
{
    // Defers to the V2 look-and-feel's alert box drawing.
    juce::LookAndFeel_V2::drawAlertBox (g, alert, textArea, layout);
}

int Look::getAlertBoxWindowFlags()
{
    // Picks one of two flag sets according to the last value passed to SetAlertWindowCloseButton.
    return alertWindowCloseButton ? alertFlagsWithCloseButton : alertFlagsWithoutCloseButton;
}

//==============================================================================
void Look::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                            const juce::String& textToShow)
{
    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, kCorner);

    // A bar under two pixels wide has no room for a fill at all.
    const auto room = juce::jmax (0.0, (double) width - 2.0);
    // The fill spans the width minus a one-pixel margin on each side, clamped to [0, room]: for
    // width 102 and progress 0.5 it is 50 pixels; progress above 1 stops at 100, and negative
    // progress gives no fill at all.
    const auto fill = juce::jlimit (0.0, room, progress * ((double) width - 2.0));

    if (fill > 0.0)
    {
        g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));
        g.fillRoundedRectangle (1.0f, 1.0f, (float) fill, (float) (height - 2), kCorner);
    }

    if (textToShow.isNotEmpty())
    {
        g.setColour (bar.findColour (progressBarTextColourId));
        // The label's font height is 60% of the bar's height.
        g.setFont ((float) height * 0.6f);
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

//==============================================================================
bool Look::areScrollbarButtonsVisible()
{
    // Scrollbars are drawn without arrow buttons, so the thumb can use the whole track.
    return false;
}

void Look::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                          bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    // Bars thinner than 16 pixels get no inset around the slot; at the default width of 10 the
    // slot fills the bar and the thumb is inset by 1 pixel.
    const int slotIndent = juce::jmin (width, height) > 15 ? 1 : 0;
    const int thumbIndent = slotIndent + 1;

    const juce::Rectangle<float> slot ((float) (x + slotIndent), (float) (y + slotIndent),
                                       (float) (width - 2 * slotIndent), (float) (height - 2 * slotIndent));
    // Half the short side rounds the slot's ends fully: a vertical slot 10 pixels wide gets a
    // corner radius of 5.
    const auto slotCorner = 0.5f * (isScrollbarVertical ? slot.getWidth() : slot.getHeight());

    juce::Path slotPath;
    slotPath.addRoundedRectangle (slot, juce::jmax (0.0f, slotCorner));

    g.setColour (bar.findColour (juce::ScrollBar::trackColourId));
    g.fillPath (slotPath);

    const auto breadth = (float) (isScrollbarVertical ? width : height);
    // A faint black shade starts at 60% of the bar's breadth and deepens towards the far edge,
    // giving the slot a slight depth.
    juce::ColourGradient shade = isScrollbarVertical
        ? juce::ColourGradient (juce::Colours::transparentBlack, (float) x + 0.6f * breadth, 0.0f,
                                juce::Colour (0x19000000), (float) (x + width), 0.0f, false)
        : juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, (float) y + 0.6f * breadth,
                                juce::Colour (0x19000000), 0.0f, (float) (y + height), false);
    g.setGradientFill (shade);
    g.fillPath (slotPath);

    // A non-positive thumb size means there is no thumb to draw, so only the track is painted.
    if (thumbSize <= 0)
        return;

    const auto thumb = isScrollbarVertical
        ? juce::Rectangle<float> ((float) (x + thumbIndent), (float) (thumbStartPosition + thumbIndent),
                                  (float) (width - 2 * thumbIndent), (float) (thumbSize - 2 * thumbIndent))
        : juce::Rectangle<float> ((float) (thumbStartPosition + thumbIndent), (float) (y + thumbIndent),
                                  (float) (thumbSize - 2 * thumbIndent), (float) (height - 2 * thumbIndent));

    // A thumb smaller than twice its inset would have a negative size; it is skipped rather than
    // drawn inside out.
    if (thumb.isEmpty())
        return;

    const auto thumbCorner = 0.5f * (isScrollbarVertical ? thumb.getWidth() : thumb.getHeight());
    const auto thumbColour = bar.findColour (juce::ScrollBar::thumbColourId);

    g.setColour (thumbColour);
    g.fillRoundedRectangle (thumb, thumbCorner);

    // A raised bevel, lighter on the top and right, makes the thumb stand out from the
    // sunken-looking track.
    drawRoundedRectReliefOutline (g, thumb.getX(), thumb.getY(), thumb.getWidth(), thumb.getHeight(), thumbCorner,
                                  thumbColour.brighter (0.4f), thumbColour.darker (0.4f), false);
}

int Look::getDefaultScrollbarWidth()
{
    // Combined with the 15-pixel test in drawScrollbar, this width gives an uninset slot.
    return 10;
}

//==============================================================================
void Look::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Fills with the menu background and draws a one-pixel frame in the program's menu outline
    // colour.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (findColour (popupMenuOutlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

void Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                              bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                              const juce::String& text, const juce::String& shortcutKeyText,
                              const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The item is drawn in its own coordinates: (0, 0) is the area's top-left corner.
    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (area.getPosition());

    const int width = area.getWidth();
    const int height = area.getHeight();

    if (isSeparator)
    {
        // A separator is two one-pixel lines, a dark one above a light one, so it reads as a
        // groove; nothing else is drawn for it.
        const auto y = (float) height / 2.0f;
        g.setColour (juce::Colour (0x33000000));
        g.drawLine (5.5f, y, (float) width - 5.5f, y);
        g.setColour (juce::Colour (0x66ffffff));
        g.drawLine (5.5f, y + 1.0f, (float) width - 5.5f, y + 1.0f);
        return;
    }

    // The caller's text colour is the default, but highlighted items take the highlighted text
    // colour and ticked items the ticked colour, in that order of precedence.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    if (isHighlighted)
    {
        drawHighlightGradient (g, 1, 0, width - 2, height, findColour (highlightTopColourId),
                               findColour (highlightBottomColourId), findColour (highlightLineColourId));
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    else if (isTicked)
    {
        colour = findColour (popupMenuTickedTextColourId);
    }

    // Inactive items are drawn at 30% opacity, and the same factor is passed to the icon so the
    // icon fades with the text.
    const float opacity = isActive ? 1.0f : 0.3f;
    colour = colour.withMultipliedAlpha (opacity);

    auto font = getPopupMenuFont();
    // The font is capped so the text fits the row with some room left: a 24-pixel row allows about
    // 18.5 pixels, so the 16-pixel menu font is kept.
    const auto maxFontHeight = (float) height / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    // The left margin that holds the icon or tick is a quarter wider than the row is tall: 30
    // pixels for a 24-pixel row.
    const int margin = height * 5 / 4;

    g.setColour (colour);
    g.setFont (font);

    if (icon != nullptr)
    {
        icon->drawWithin (g, juce::Rectangle<float> (2.0f, 1.0f, (float) (margin - 4), (float) (height - 2)),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, opacity);
        // Drawing the icon may change the current colour, so the text colour is set again.
        g.setColour (colour);
    }
    else if (isTicked)
    {
        // The tick is scaled to the font's ascent and centred vertically in the margin, keeping it
        // the height of a capital letter.
        const auto ascent = font.getAscent();
        const auto tick = getTickShape (1.0f);
        const juce::Rectangle<float> tickArea (2.0f, (float) height / 2.0f - ascent / 2.0f, (float) (margin - 4), ascent);
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
    }

    g.drawFittedText (text, margin, 0, width - margin - 4, height, juce::Justification::centredLeft, 1, 0.7f);

    if (shortcutKeyText.isNotEmpty())
    {
        // Shortcut text is three quarters of the item font's height, slightly narrowed, and
        // right-aligned 8 pixels from the edge so it sits clear of the submenu arrow.
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, margin, 0, width - margin - 8, height, juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        // The arrow's size comes from the default menu font, not the possibly capped one, and it
        // sits 0.6 row heights in from the right edge.
        const auto arrow = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) width - 0.6f * (float) height;
        const auto middle = (float) height / 2.0f;

        juce::Path triangle;
        triangle.addTriangle (x, middle - arrow / 2.0f, x, middle + arrow / 2.0f, x + 0.6f * arrow, middle);
        g.fillPath (triangle);
    }
}

juce::Font Look::getPopupMenuFont()
{
    // The same font serves item text and, in drawPopupMenuItem, the submenu arrow's size.
    return juce::Font (16.0f, juce::Font::plain);
}

//==============================================================================
void Look::drawMenuBarBackground (juce::Graphics& g, int, int, bool, juce::MenuBarComponent& menuBar)
{
    g.fillAll (menuBar.findColour (menuBarBackgroundColourId));
}

void Look::drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                            bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& menuBar)
{
    const bool enabled = menuBar.isEnabled();

    // Highlights only when the bar is enabled and the item is open or under the mouse; otherwise
    // the plain text colour is used, at half alpha when disabled.
    if (enabled && (isMenuOpen || isMouseOverItem))
    {
        drawHighlightGradient (g, 0, 0, width, height, menuBar.findColour (highlightTopColourId),
                               menuBar.findColour (highlightBottomColourId),
                               menuBar.findColour (highlightLineColourId));
        g.setColour (menuBar.findColour (menuBarHighlightedTextColourId));
    }
    else
    {
        g.setColour (menuBar.findColour (menuBarTextColourId).withMultipliedAlpha (enabled ? 1.0f : 0.5f));
    }

    g.setFont (getMenuBarFont (menuBar, itemIndex, itemText));
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1, 0.7f);
}

//==============================================================================
void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                         int buttonW, int buttonH, juce::ComboBox& box)
{
    // The whole box is one rounded fill; the button area gets no background of its own.
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, kCorner);

    if (box.isEnabled())
    {
        juce::Path arrow;
        // A downward triangle whose tip sits at 65% of the button's height and whose base spans
        // 30% to 70% of its width at 35% height; it is left out when the box is disabled.
        arrow.addTriangle ((float) buttonX + 0.5f * (float) buttonW, (float) buttonY + 0.65f * (float) buttonH,
                           (float) buttonX + 0.7f * (float) buttonW, (float) buttonY + 0.35f * (float) buttonH,
                           (float) buttonX + 0.3f * (float) buttonW, (float) buttonY + 0.35f * (float) buttonH);
        g.setColour (box.findColour (juce::ComboBox::arrowColourId));
        g.fillPath (arrow);
    }

    const auto outline = box.findColour (juce::ComboBox::outlineColourId);
    // A sunken bevel, using the outline colour and a copy at 40% brightness, makes the box look
    // recessed.
    drawRoundedRectReliefOutline (g, 0.0f, 0.0f, (float) width, (float) height, kCorner,
                                  outline, outline.withMultipliedBrightness (0.4f), true);
}

juce::Font Look::getComboBoxFont (juce::ComboBox& box)
{
    // The font follows the box height at 85% but is capped at 15: a 20-pixel box gets 15, a
    // 14-pixel box about 11.9.
    return juce::Font (juce::jmin (0.85f * (float) box.getHeight(), 15.0f), juce::Font::plain);
}

juce::Label* Look::createComboBoxTextBox (juce::ComboBox&)
{
    // Returns a new label with an empty name and empty text for the combo box to take.
    return new juce::Label (juce::String(), juce::String());
}

//==============================================================================
juce::Label* Look::createSliderTextBox (juce::Slider& slider)
{
    // Uses FieldSliderLabel so the text box gets the rounded, bevelled drawing below and ignores
    // the mouse wheel.
    auto* label = new FieldSliderLabel ("Field Slider Label", juce::String());
    label->setJustificationType (juce::Justification::centred);

    const auto textColour = slider.findColour (juce::Slider::textBoxTextColourId);
    const auto background = slider.findColour (juce::Slider::textBoxBackgroundColourId);
    const auto outline = slider.findColour (juce::Slider::textBoxOutlineColourId);

    // Colours are set on the label itself, not looked up later, because
    // FieldSliderLabel::createEditorComponent copies these explicit colours into its editor.
    label->setColour (juce::Label::textColourId, textColour);
    label->setColour (juce::Label::backgroundColourId, isLinearBar (slider) ? juce::Colours::transparentBlack : background);
    label->setColour (juce::Label::outlineColourId, outline);
    label->setColour (juce::TextEditor::textColourId, textColour);
    // In bar styles the editor's background is 70% opaque so the bar stays faintly visible while
    // typing.
    label->setColour (juce::TextEditor::backgroundColourId, background.withAlpha (isLinearBar (slider) ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, outline);
    label->setColour (juce::TextEditor::highlightColourId, slider.findColour (juce::Slider::textBoxHighlightColourId));
    return label;
}

//==============================================================================
void Look::drawStretchableLayoutResizerBar (juce::Graphics& g, int width, int height, bool isVerticalBar, bool, bool)
{
    const int longSide = isVerticalBar ? height : width;
    // The grip takes half the bar's long side, at most 30 pixels, with one ridge every 5 pixels; a
    // bar whose grip would be under 5 pixels gets none.
    const int length = juce::jmin (longSide / 2, 30);

    if (length < 5)
        return;

    const auto dark = findColour (panelOutlineColourId);
    const auto light = dark.withMultipliedBrightness (2.0f);
    // The grip is centred, shifted 2 pixels; for a long side of 200 the length is 30, the first
    // ridge is at 87 and six ridges follow at 87, 92, ... 112.
    const int first = longSide / 2 + 2 - length / 2;

    for (int i = 0; i < length / 5; ++i)
    {
        const int p = first + 5 * i;

        if (isVerticalBar)
        {
            // Each ridge is a dark line with a light line one pixel up and to the side, so it
            // looks raised.
            g.setColour (dark);
            g.fillRect (1, p, width - 3, 1);
            g.setColour (light);
            g.fillRect (2, p - 1, width - 3, 1);
        }
        else
        {
            g.setColour (dark);
            g.fillRect (p, 1, 1, height - 3);
            g.setColour (light);
            g.fillRect (p - 1, 2, 1, height - 3);
        }
    }
}

//==============================================================================
void Look::drawGroupComponentOutline (juce::Graphics& g, int width, int, const juce::String& text,
                                      const juce::Justification& justification, juce::GroupComponent& group)
{
    // Only the title is drawn: a bold 19-pixel font narrowed to 90%, placed 10 pixels in from each
    // side at y = 6; no frame is drawn around the group.
    g.setFont (juce::Font (19.0f, juce::Font::bold).withHorizontalScale (0.9f));
    g.setColour (group.findColour (juce::GroupComponent::textColourId)
                     .withMultipliedAlpha (group.isEnabled() ? 1.0f : 0.5f));
    g.drawText (text, 10, 6, width - 20, 19, justification, true);
}

//==============================================================================
int Look::getTabButtonSpaceAroundImage()
{
    // Tab images get no padding around them.
    return 0;
}

int Look::getTabButtonOverlap (int)
{
    // Neighbouring tabs overlap by one pixel so their outlines share a line; getTabButtonBestWidth
    // adds this on both sides.
    return 1;
}

int Look::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // Width is the text measured in a font 70% of the tab depth, plus the overlap on both sides
    // and 8 pixels; any extra component adds its size along the bar.
    int width = juce::Font ((float) tabDepth * 0.7f).getStringWidth (button.getButtonText().trim())
              + getTabButtonOverlap (tabDepth) * 2 + 8;

    if (auto* extra = button.getExtraComponent())
        width += button.getTabbedButtonBar().isVertical() ? extra->getHeight() : extra->getWidth();

    // Clamped to between 2 and 8 times the depth: a 24-pixel-deep bar gives tabs between 48 and
    // 192 pixels wide.
    return juce::jlimit (tabDepth * 2, tabDepth * 8, width);
}

void Look::drawTabButtonText (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto area = button.getTextArea().toFloat();
    auto length = area.getWidth();
    auto depth = area.getHeight();

    // On a vertical bar the text runs along the area's height, so the two measures swap before the
    // font is sized from the depth.
    if (button.getTabbedButtonBar().isVertical())
        std::swap (length, depth);

    juce::Font font (depth * 0.7f, juce::Font::plain);
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AffineTransform t;

    switch (button.getTabbedButtonBar().getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            // Left tabs rotate the text a quarter turn back so it reads bottom to top from the
            // area's bottom-left corner; right tabs rotate it forward so it reads top to bottom
            // from the top-right corner.
            t = t.rotated (-juce::MathConstants<float>::halfPi).translated (area.getX(), area.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            t = t.rotated (juce::MathConstants<float>::halfPi).translated (area.getRight(), area.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
        default:
            t = t.translated (area.getX(), area.getY());
            break;
    }

    juce::Colour colour;

    // A front tab uses the front text colour if the button or this look specifies it; any tab
    // otherwise uses the tab text colour under the same test; only when neither is specified does
    // the text contrast with the tab's background. The colour read in either case comes from this
    // look.
    if (button.isFrontTab() && (button.isColourSpecified (juce::TabbedButtonBar::frontTextColourId)
                                || isColourSpecified (juce::TabbedButtonBar::frontTextColourId)))
        colour = findColour (juce::TabbedButtonBar::frontTextColourId);
    else if (button.isColourSpecified (juce::TabbedButtonBar::tabTextColourId)
             || isColourSpecified (juce::TabbedButtonBar::tabTextColourId))
        colour = findColour (juce::TabbedButtonBar::tabTextColourId);
    else
        colour = button.getTabBackgroundColour().contrasting();

    // Text is full strength under the mouse, 80% otherwise and 30% when the button is disabled.
    const auto alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : 0.8f) : 0.3f;

    g.setColour (colour.withMultipliedAlpha (alpha));
    g.setFont (font);
    g.addTransform (t);
    // The transform is applied first, so the text box is laid out in the rotated frame: length
    // along the text, depth across it, with 4 pixels trimmed at each end and about one line
    // allowed per 12 pixels of depth.
    g.drawFittedText (button.getButtonText().trim(), 4, 0, (int) length - 8, (int) depth,
                      juce::Justification::centred, juce::jmax (1, (int) depth / 12), 0.7f);
}

void Look::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int width, int height)
{
    // A one-pixel line along the edge of the bar that faces the tabbed content, in the front
    // outline colour.
    g.setColour (bar.findColour (juce::TabbedButtonBar::frontOutlineColourId));

    switch (bar.getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtBottom: g.fillRect (0, 0, width, 1); break;
        case juce::TabbedButtonBar::TabsAtLeft:   g.fillRect (width - 1, 0, 1, height); break;
        case juce::TabbedButtonBar::TabsAtRight:  g.fillRect (0, 0, 1, height); break;
        case juce::TabbedButtonBar::TabsAtTop:
        default:                                  g.fillRect (0, height - 1, width, 1); break;
    }
}

void Look::createTabButtonShape (juce::TabBarButton& button, juce::Path& path, bool, bool)
{
    // The shape is in the active area's own coordinates (the framework moves it into place).
    const auto active = button.getActiveArea();
    // Insetting by half a pixel puts the one-pixel stroke in fillTabButtonShape on pixel centres.
    juce::Rectangle<float> r (0.5f, 0.5f, (float) active.getWidth() - 1.0f, (float) active.getHeight() - 1.0f);
    constexpr float extension = 6.0f;

    // The rectangle is stretched 6 pixels past the edge that faces the content, so the rounded
    // corners on that side lie outside the active area and only the far side's corners show.
    switch (button.getTabbedButtonBar().getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtBottom:
            r = r.withTop (r.getY() - extension);
            break;
        case juce::TabbedButtonBar::TabsAtLeft:
            r.setWidth (r.getWidth() + extension);
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            r = r.withLeft (r.getX() - extension);
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        default:
            r.setHeight (r.getHeight() + extension);
            break;
    }

    // Keeps a very small tab from giving a negative size.
    r.setSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));
    path.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), 5.5f, 5.5f);
}

void Look::fillTabButtonShape (juce::TabBarButton& button, juce::Graphics& g, const juce::Path& path, bool, bool)
{
    const bool front = button.isFrontTab();
    const auto background = button.getTabBackgroundColour();

    // Back tabs are darkened by 40% so the front tab stands out; the outline colour also depends
    // on whether the tab is at the front.
    g.setColour (front ? background : background.darker (0.4f));
    g.fillPath (path);

    g.setColour (button.findColour (front ? juce::TabbedButtonBar::frontOutlineColourId
                                          : juce::TabbedButtonBar::tabOutlineColourId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

//==============================================================================
void Look::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                            const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button)
{
    // Nothing is drawn for a missing or invalid image.
    if (image == nullptr || ! image->isValid())
        return;

    const bool enabled = button.isEnabled();

    if (! enabled)
        imageOpacity *= 0.3f;

    // A partly or fully transparent overlay lets the image itself show, so it is drawn first at
    // the given opacity.
    if (! overlayColour.isOpaque())
    {
        g.setOpacity (imageOpacity);
        g.drawImage (*image, imageX, imageY, imageW, imageH, 0, 0, image->getWidth(), image->getHeight(), false);
    }

    // A non-transparent overlay is then painted through the image's alpha channel; a partly
    // transparent overlay therefore draws both layers.
    if (! overlayColour.isTransparent())
    {
        g.setColour (overlayColour.withMultipliedAlpha (enabled ? 1.0f : 0.5f));
        g.drawImage (*image, imageX, imageY, imageW, imageH, 0, 0, image->getWidth(), image->getHeight(), true);
    }
}

//==============================================================================
void Look::drawListBoxItem (juce::Graphics& g, int width, int height, bool isSelected, bool isDropTarget,
                            juce::Component& list)
{
    // Only selected rows and drop targets are painted; others keep the list's background.
    if (! isSelected && ! isDropTarget)
        return;

    const auto alpha = list.isEnabled() ? 1.0f : 0.5f;
    const auto line = list.findColour (highlightLineColourId).withMultipliedAlpha (alpha);
    auto top = list.findColour (highlightTopColourId);
    auto bottom = list.findColour (highlightBottomColourId);

    if (isDropTarget)
    {
        // A drop target turns both highlight colours halfway round the hue circle and shifts their
        // contrast, so it cannot be mistaken for the selection; unlike selected rows, it is not
        // faded when the list is disabled.
        top = top.withRotatedHue (0.5f).contrasting (0.2f);
        bottom = bottom.withRotatedHue (0.5f).contrasting (0.2f);
    }
    else
    {
        top = top.withMultipliedAlpha (alpha);
        bottom = bottom.withMultipliedAlpha (alpha);
    }

    drawHighlightGradient (g, 0, 0, width, height, top, bottom, line);
}

//==============================================================================
FieldSliderLabel::FieldSliderLabel (const juce::String& name, const juce::String& text)
    : juce::Label (name, text)
{
}

// The body is empty on purpose so the wheel does nothing over the text box; the default handling
// passes the event to the parent.
void FieldSliderLabel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
}

void FieldSliderLabel::paint (juce::Graphics& g)
{
    const auto alpha = isEnabled() ? 1.0f : 0.5f;
    const auto bounds = getLocalBounds().toFloat();

    // Disabled labels draw at half alpha, matching the other controls.
    g.setColour (findColour (juce::Label::backgroundColourId).withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (bounds, kCorner);

    auto& look = getLookAndFeel();

    // While being edited the editor covers the text, so only the background and outline are drawn.
    if (! isBeingEdited())
    {
        const auto font = look.getLabelFont (*this);
        g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto textArea = getBorderSize().subtractedFrom (getLocalBounds());
        // Allows as many lines as fit the height at this font, at least one.
        g.drawFittedText (getText(), textArea, getJustificationType(),
                          juce::jmax (1, (int) ((float) getHeight() / font.getHeight())),
                          getMinimumHorizontalScale());
    }

    const auto outline = findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha);
    // The same sunken bevel as the combo box, so both kinds of field look alike.
    Look::drawRoundedRectReliefOutline (g, 0.0f, 0.0f, bounds.getWidth(), bounds.getHeight(), kCorner,
                                        outline, outline.withMultipliedBrightness (0.4f), true);
}

juce::TextEditor* FieldSliderLabel::createEditorComponent()
{
    // The editor takes the label's font and every colour set explicitly on the label, including
    // the editor colours set in createSliderTextBox.
    auto* editor = new FieldSliderTextEditor (getName());
    editor->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
    copyAllExplicitColoursTo (*editor);
    return editor;
}

//==============================================================================
FieldSliderTextEditor::FieldSliderTextEditor (const juce::String& name)
    : juce::TextEditor (name)
{
}

void FieldSliderTextEditor::paint (juce::Graphics& g)
{
    // Only the rounded background is painted here; the text is drawn by the editor's child
    // components, and the outline goes over them in paintOverChildren.
    g.setColour (findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), kCorner);
}

void FieldSliderTextEditor::paintOverChildren (juce::Graphics& g)
{
    if (! isEnabled())
        return;

    // A focused, editable editor uses the focused outline colour; a disabled one gets no outline
    // at all. With thickness 2 the helper insets the stroke by one pixel so it stays inside the
    // bounds.
    const bool focused = hasKeyboardFocus (true) && ! isReadOnly();
    Look::drawRoundedRectangleOutline (g, getLocalBounds().toFloat(), kCorner, 2.0f,
                                       findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                                           : juce::TextEditor::outlineColourId));
}
} // namespace tnv
