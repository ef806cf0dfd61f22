/*
 * Keeps a thumbnail of the device picture in step with the scrolling picture view and scrolls that
 * view when the user drags the thumbnail's frame. The view's listener calls swap the picture and
 * report the shown area, and component-listener calls from the view and its content redo the
 * transforms after a resize. The transforms map content pixels to picture pixels, picture pixels
 * to navigator pixels, and the product of the two. The frame is kept in picture pixels and mapped
 * into the navigator only when it is painted or hit-tested.
 */
#include "view/picture/DeviceImageNavigator.h"

#include "view/Look.h"

#include <cmath>

namespace tnv
{
namespace
{
// Gives a uniform scale plus a centring offset that keeps the aspect ratio, so no transform built
// from it rotates or shears.
juce::AffineTransform FitInto (const juce::Image& picture, juce::Rectangle<float> target)
{
    return juce::RectanglePlacement (juce::RectanglePlacement::centred)
        .getTransformToFit (picture.getBounds().toFloat(), target);
}
} // namespace

DeviceImageNavigator::DeviceImageNavigator (DeviceImageComponent* view)
    : deviceImageComponent (view)
{
    setOpaque (true);
    setWantsKeyboardFocus (false);
    // Without a view only the background is painted, and the drag handlers return early.
    if (view == nullptr)
        return;
    // Content that already exists is watched here so that its resizes reach
    // componentMovedOrResized.
    if (auto* content = view->getViewedComponent())
    {
        watchedContent = content;
        content->addComponentListener (this);
    }
    view->addListener (this);
    view->addComponentListener (this);
}

DeviceImageNavigator::~DeviceImageNavigator()
{
    if (watchedContent != nullptr)
        watchedContent->removeComponentListener (this);
    if (deviceImageComponent != nullptr)
    {
        deviceImageComponent->removeListener (this);
        deviceImageComponent->removeComponentListener (this);
    }
}

void DeviceImageNavigator::UpdateContentTransform()
{
    auto* view = deviceImageComponent.getComponent();
    auto* content = view != nullptr ? view->getViewedComponent() : nullptr;
    if (content == nullptr || ! pictureImage.isValid())
        return;
    // Inverting the fit of picture into content maps content pixels to picture pixels: a 1000-px
    // picture shown 1400 px wide maps content x 700 to picture x 500.
    contentToPicture = FitInto (pictureImage, content->getBounds().withZeroOrigin().toFloat()).inverted();
    contentToNavigator = contentToPicture.followedBy (pictureToNavigator);
}

void DeviceImageNavigator::viewedComponentChanged (const DeviceImageComponent*, const juce::Component* newContent)
{
    if (watchedContent != nullptr)
        watchedContent->removeComponentListener (this);
    watchedContent = const_cast<juce::Component*> (newContent);
    if (watchedContent != nullptr)
        watchedContent->addComponentListener (this);

    // Content that is not an ImageComponent leaves an invalid image, so only the background is
    // painted and the transforms stay identity.
    auto* imageContent = dynamic_cast<const juce::ImageComponent*> (newContent);
    pictureImage = imageContent != nullptr ? imageContent->getImage() : juce::Image();
    pictureToNavigator = pictureImage.isValid() ? FitInto (pictureImage, getLocalBounds().toFloat()) : juce::AffineTransform();
    contentToPicture = {};
    UpdateContentTransform();
    // Repeated so that the product is also reset when UpdateContentTransform returned early.
    contentToNavigator = contentToPicture.followedBy (pictureToNavigator);
    repaint();
}

void DeviceImageNavigator::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    auto* view = deviceImageComponent.getComponent();
    if (view != nullptr && view->getViewedComponent() != nullptr && wasResized)
    {
        UpdateContentTransform();
        // The view's own visible-area report can come before the content's new size is known:
        // take the area again with the transform that matches it.
        UpdateVisibleArea (view->getViewArea());
    }
    repaint();
}

void DeviceImageNavigator::UpdateVisibleArea (const juce::Rectangle<int>& area)
{
    // The result is clamped to start inside the picture and to be no larger than it; because it
    // stays in picture pixels, a navigator resize moves the frame without a new report.
    auto shown = area.toFloat().transformedBy (contentToPicture);
    if (pictureImage.isValid())
    {
        shown.setX (juce::jmax (0.0f, shown.getX()));
        shown.setY (juce::jmax (0.0f, shown.getY()));
        shown.setWidth (juce::jmin ((float) pictureImage.getWidth(), shown.getWidth()));
        shown.setHeight (juce::jmin ((float) pictureImage.getHeight(), shown.getHeight()));
    }
    visibleArea = shown;
}

void DeviceImageNavigator::visibleAreaChanged (const DeviceImageComponent*, const juce::Rectangle<int>& area)
{
    UpdateVisibleArea (area);
    repaint();
}

void DeviceImageNavigator::resized()
{
    if (! pictureImage.isValid())
        return;
    pictureToNavigator = FitInto (pictureImage, getLocalBounds().toFloat());
    // Dragging scales by the combined transform: keep it in step with the new size.
    contentToNavigator = contentToPicture.followedBy (pictureToNavigator);
}

juce::Rectangle<float> DeviceImageNavigator::GetFrame() const
{
    return visibleArea.transformedBy (pictureToNavigator);
}

bool DeviceImageNavigator::IsInFrame (juce::Point<float> position) const
{
    const auto frame = GetFrame();
    return frame.getX() <= position.x && position.x < frame.getRight()
        && frame.getY() <= position.y && position.y < frame.getBottom();
}

void DeviceImageNavigator::paint (juce::Graphics& g)
{
    g.fillAll (findColour (Look::navigatorBackgroundColourId));
    if (! pictureImage.isValid())
        return;
    g.drawImageTransformed (pictureImage, pictureToNavigator);
    g.setColour (findColour (Look::navigatorFrameColourId));
    g.drawRect (GetFrame(), 2.0f);
}

void DeviceImageNavigator::mouseMove (const juce::MouseEvent& event)
{
    setMouseCursor (IsInFrame (event.position) ? juce::MouseCursor::DraggingHandCursor
                                               : juce::MouseCursor::NormalCursor);
}

void DeviceImageNavigator::mouseDown (const juce::MouseEvent& event)
{
    // A drag starts only on a left press inside the frame; otherwise dragStartX stays -1 and
    // mouseDrag ignores the gesture.
    if (! event.mods.isLeftButtonDown() || deviceImageComponent == nullptr || ! IsInFrame (event.position))
        return;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    const auto start = deviceImageComponent->getViewPosition();
    dragStartX = start.x;
    dragStartY = start.y;
}

void DeviceImageNavigator::mouseDrag (const juce::MouseEvent& event)
{
    if (dragStartX < 0 || deviceImageComponent == nullptr)
        return;
    // The transforms only scale and move, so the scale is the root of the determinant.
    const auto& t = contentToNavigator;
    // Example: 1400 content px for a 1000-px picture in a 200-px navigator gives 0.2 / 1.4 ≈
    // 0.143, so a 10-px drag scrolls about 70 content pixels.
    const float scale = std::sqrt (std::abs (t.mat00 * t.mat11 - t.mat01 * t.mat10));
    // Rejects the zero or non-finite scale that an empty content or navigator would give.
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        return;
    const auto offset = event.getOffsetFromDragStart();
    // Offsets are measured from the press, so rounding never builds up across drag events.
    deviceImageComponent->setViewPosition ((int) ((float) offset.x / scale) + dragStartX,
                                           (int) ((float) offset.y / scale) + dragStartY);
}

void DeviceImageNavigator::mouseUp (const juce::MouseEvent& event)
{
    dragStartX = -1;
    dragStartY = -1;
    // Sets the cursor again for wherever the button was released.
    mouseMove (event);
}
} // namespace tnv
