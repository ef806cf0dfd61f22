/*
 * Draws an image button whose image and text sit side by side, centred as a pair, with the image
 * scaled into the room the text leaves. The button keeps its own copies of the three images,
 * opacities and overlays, not the base's. A Return press takes an ActionOrder ticket before the
 * base handles the key. The ticket is queued while its click is pending, then redeemed by the
 * matching posted click in handleCommandMessage, or released when the key went unused or the
 * button is destroyed.
 */
#include "view/TextImageButton.h"

namespace tnv
{
TextImageButton::TextImageButton (const juce::String& name, const juce::String& tooltip)
    : juce::ImageButton (name)
{
    setButtonText (name);
    setTooltip (tooltip);
}

TextImageButton::~TextImageButton()
{
    // Clicks that never came give their places up.
    for (const auto ticket : keyClicks)
        ActionOrder::Deliver (ticket, nullptr);
}

bool TextImageButton::keyPressed (const juce::KeyPress& key)
{
    // The ticket is taken only for Return on an enabled button, and before the base sees the key,
    // so the place is claimed at the moment of the press; 0 means no ticket.
    const auto ticket = isEnabled() && key.isKeyCode (juce::KeyPress::returnKey) ? ActionOrder::Announce() : 0;
    const bool used = juce::ImageButton::keyPressed (key);
    if (ticket != 0)
    {
        // A used key posts a click that arrives later; an unused key releases its place at once so
        // it holds nothing up.
        if (used)
            keyClicks.push_back (ticket);
        else
            ActionOrder::Deliver (ticket, nullptr);
    }
    return used;
}

void TextImageButton::handleCommandMessage (int commandId)
{
    // The button's only posted message is its click: the oldest click that Return posted comes
    // first (a click posted by the program itself takes no place of the user's).
    if (keyClicks.empty())
    {
        juce::ImageButton::handleCommandMessage (commandId);
        return;
    }
    const auto ticket = keyClicks.front();
    keyClicks.pop_front();
    // The base's click handling runs through ActionOrder in the ticket's place, not necessarily at
    // once.
    ActionOrder::Deliver (ticket, [this, commandId] { juce::ImageButton::handleCommandMessage (commandId); });
}

void TextImageButton::setImages (bool resizeButtonNowToFitThisImage,
                                 bool rescaleImagesWhenButtonSizeChanges,
                                 bool preserveImageProportions,
                                 const juce::Image& newNormalImage, float imageOpacityWhenNormal, juce::Colour overlayColourWhenNormal,
                                 const juce::Image& newOverImage, float imageOpacityWhenOver, juce::Colour overlayColourWhenOver,
                                 const juce::Image& newDownImage, float imageOpacityWhenDown, juce::Colour overlayColourWhenDown,
                                 float hitTestAlphaThreshold)
{
    normalImage = newNormalImage;
    overImage = newOverImage;
    downImage = newDownImage;

    // Without a valid normal image the button keeps its present size.
    if (resizeButtonNowToFitThisImage && normalImage.isValid())
    {
        imageBounds.setSize (normalImage.getWidth(), normalImage.getHeight());
        setSize (imageBounds.getWidth(), imageBounds.getHeight());
    }

    scaleImageToFit = rescaleImagesWhenButtonSizeChanges;
    preserveProportions = preserveImageProportions;

    normalOpacity = imageOpacityWhenNormal;
    normalOverlay = overlayColourWhenNormal;
    overOpacity = imageOpacityWhenOver;
    overOverlay = overlayColourWhenOver;
    downOpacity = imageOpacityWhenDown;
    downOverlay = overlayColourWhenDown;

    // E.g. a threshold of 0.2 stores 51 and 1.0 stores 255; values outside 0 to 1 are clamped. The
    // value is never read by hitTest.
    alphaThreshold = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (255.0f * hitTestAlphaThreshold));

    repaint();
}

juce::Image TextImageButton::getCurrentImage() const
{
    // A toggled-on button shows its down image even when it is not pressed.
    if (isDown() || getToggleState())
        return getDownImage();

    if (isOver())
        return getOverImage();

    return getNormalImage();
}

juce::Image TextImageButton::getNormalImage() const
{
    return normalImage;
}

juce::Image TextImageButton::getOverImage() const
{
    return overImage.isValid() ? overImage : normalImage;
}

juce::Image TextImageButton::getDownImage() const
{
    return downImage.isValid() ? downImage : getOverImage();
}

bool TextImageButton::hitTest (int, int)
{
    // Every point of the bounds takes clicks, whatever the images' alpha.
    return true;
}

void TextImageButton::colourChanged()
{
    // Background and text colours are looked up by colour ID while painting, so a repaint applies
    // a change.
    repaint();
}

void TextImageButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    auto& look = getLookAndFeel();
    const bool toggled = getToggleState();

    look.drawButtonBackground (g, *this,
                               findColour (toggled ? juce::TextButton::buttonOnColourId
                                                   : juce::TextButton::buttonColourId),
                               isMouseOverButton, isButtonDown);

    const bool enabled = isEnabled();
    const bool over = isMouseOverButton && enabled;
    const bool down = isButtonDown && enabled;

    const int w = getWidth();
    const int h = getHeight();

    auto image = getCurrentImage();

    // Text height is 60% of the button's height, at most 15; e.g. a 20 px button gets 12.
    const juce::Font font (juce::jmin (0.6f * (float) h, 15.0f), juce::Font::plain);
    const int textWidth = font.getStringWidth (getButtonText());
    // Vertical gap above and below the text: 30% of the height, at most 4 px; a 10 px button gets
    // 3.
    const int gap = juce::jmin (proportionOfHeight (0.3f), 4);

    // With no image the text starts at x 6 (3 + 0 + 3).
    int imageX = 3;
    int imageWidth = 0;

    if (image.isValid())
    {
        const int iw = image.getWidth();
        const int ih = image.getHeight();
        int imageW = iw;
        int imageH = ih;

        if (scaleImageToFit)
        {
            // Text wider than the button leaves no room for the image rather than a negative one.
            const int availableW = juce::jmax (0, w - textWidth - 9);
            const int availableH = juce::jmax (0, h - 2 * gap);

            if (preserveProportions)
            {
                const float ratio = (float) ih / (float) iw;

                // An image relatively taller than the room is fitted by height, otherwise by
                // width. E.g. a 32x32 image in 60x24 of room: ratio 1 > 0.4, so it becomes 24x24.
                if (ratio > (float) availableH / (float) availableW)
                {
                    imageW = juce::roundToInt ((float) availableH / ratio);
                    imageH = availableH;
                }
                else
                {
                    imageW = availableW;
                    imageH = juce::roundToInt ((float) availableW * ratio);
                }
            }
            else
            {
                imageW = availableW;
                imageH = availableH;
            }
        }

        // Image and text are centred together: with w 100, text 40 and image 24, the image starts
        // at x 18 and the text at 45.
        imageBounds = { (w - textWidth - imageW) / 2, (h - imageH) / 2, imageW, imageH };
        imageX = imageBounds.getX();
        imageWidth = imageW;

        juce::Colour overlay = normalOverlay;
        float opacity = normalOpacity;

        // Pressing a toggled-off button, or a toggled-on button that is not pressed, takes the
        // down look; pressing a toggled-on button falls back to the over or normal look.
        if (toggled != down)
        {
            overlay = downOverlay;
            opacity = downOpacity;
        }
        else if (over)
        {
            overlay = overOverlay;
            opacity = overOpacity;
        }

        // Scaling leaves a zero size when the text takes all the width; nothing is drawn then.
        if (imageW > 0 && imageH > 0)
            look.drawImageButton (g, &image, imageBounds.getX(), imageBounds.getY(), imageW, imageH,
                                  overlay, opacity, *this);
    }

    g.setFont (font);
    // The on or off text colour follows the same toggle-and-press rule as the image, and disabled
    // text is drawn at half alpha.
    g.setColour (findColour (toggled != down ? juce::TextButton::textColourOnId
                                             : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (enabled ? 1.0f : 0.5f));

    const int textX = imageX + imageWidth + 3;
    // The text runs from its start to the right edge, on up to two lines, and may be squeezed to
    // 70% of its width before it is cut.
    g.drawFittedText (getButtonText(), textX, gap, w - textX, h - 2 * gap,
                      juce::Justification::left, 2, 0.7f);
}
} // namespace tnv
