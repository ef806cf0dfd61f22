#pragma once

#include "model/ActionOrder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>

namespace tnv
{
/** An image button that also draws its text to the right of the image. It keeps its own image
    state and never uses the image settings of its base.

    Return on the focused button clicks it a moment later, as on any button of the framework;
    the click takes its place among the user's actions when the key is pressed (ActionOrder),
    so that what the user does next comes after it. */
class TextImageButton : public juce::ImageButton
{
public:
    TextImageButton (const juce::String& name, const juce::String& tooltip);
    ~TextImageButton() override;

    /** Sets the three images with their opacities and overlay colours, as the base's operation of
        the same name does; the alpha threshold is stored only (the whole button is clickable). */
    void setImages (bool resizeButtonNowToFitThisImage,
                    bool rescaleImagesWhenButtonSizeChanges,
                    bool preserveImageProportions,
                    const juce::Image& normalImage, float imageOpacityWhenNormal, juce::Colour overlayColourWhenNormal,
                    const juce::Image& overImage, float imageOpacityWhenOver, juce::Colour overlayColourWhenOver,
                    const juce::Image& downImage, float imageOpacityWhenDown, juce::Colour overlayColourWhenDown,
                    float hitTestAlphaThreshold = 0.0f);

    /** The image for the button's present state: down (or toggled on), mouse over, or normal. */
    juce::Image getCurrentImage() const;
    juce::Image getNormalImage() const;
    /** The over image, or the normal one when no over image is set. */
    juce::Image getOverImage() const;
    /** The down image, else the over image, else the normal one. */
    juce::Image getDownImage() const;

    /** Where the image was drawn last. */
    juce::Rectangle<int> GetImageBounds() const noexcept { return imageBounds; }

    bool hitTest (int x, int y) override;
    bool keyPressed (const juce::KeyPress&) override;
    void colourChanged() override;
    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;

protected:
    void handleCommandMessage (int commandId) override;

private:
    /** The places of the clicks that Return posted, oldest first. */
    std::deque<ActionOrder::Ticket> keyClicks;
    bool scaleImageToFit = true;
    bool preserveProportions = true;
    juce::uint8 alphaThreshold = 0;
    juce::Rectangle<int> imageBounds;
    juce::Image normalImage, overImage, downImage;
    float normalOpacity = 0.0f, overOpacity = 0.0f, downOpacity = 0.0f;
    juce::Colour normalOverlay, overOverlay, downOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextImageButton)
};
} // namespace tnv
