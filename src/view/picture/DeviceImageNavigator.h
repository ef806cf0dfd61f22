/*
 * Declares the navigator as a listener of the picture view's reports and as a component listener
 * of the view and its content; the getters expose the transforms and the area that paint and the
 * mouse handlers use.
 */
#pragma once

#include "view/picture/DeviceImageComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** A thumbnail of the whole device picture with a frame around the part the picture view
    shows; dragging the frame scrolls the view. */
class DeviceImageNavigator : public juce::Component,
                             public DeviceImageComponent::Listener,
                             public juce::ComponentListener
{
public:
    explicit DeviceImageNavigator (DeviceImageComponent* view);
    ~DeviceImageNavigator() override;

    const juce::AffineTransform& GetContentToNavigator() const { return contentToNavigator; }
    const juce::AffineTransform& GetPictureToNavigator() const { return pictureToNavigator; }
    const juce::AffineTransform& GetContentToPicture() const   { return contentToPicture; }
    /** The part of the picture the view shows, in picture pixels. */
    const juce::Rectangle<float>& GetVisibleArea() const       { return visibleArea; }
    /** The frame in navigator pixels. */
    juce::Rectangle<float> GetFrame() const;
    bool IsDragging() const                                     { return dragStartX >= 0; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void viewedComponentChanged (const DeviceImageComponent*, const juce::Component* newContent) override;
    void visibleAreaChanged (const DeviceImageComponent*, const juce::Rectangle<int>& area) override;

private:
    bool IsInFrame (juce::Point<float> position) const;
    void UpdateContentTransform();
    void UpdateVisibleArea (const juce::Rectangle<int>& area);

    // SafePointers, so a view or content deleted before the navigator leaves null here instead of
    // a dangling pointer.
    juce::Component::SafePointer<DeviceImageComponent> deviceImageComponent;
    juce::Component::SafePointer<juce::Component> watchedContent;
    // Invalid when the content is not an image component; paint and resized then skip the picture.
    juce::Image pictureImage;
    // Always contentToPicture followed by pictureToNavigator; mouseDrag takes its scale to turn
    // navigator pixels into content pixels.
    juce::AffineTransform contentToNavigator;
    juce::AffineTransform pictureToNavigator;
    juce::AffineTransform contentToPicture;
    juce::Rectangle<float> visibleArea;
    // Both are -1 when no drag is running; otherwise they hold the view position at the press.
    // IsDragging and mouseDrag test only the x value.
    int dragStartX = -1;
    int dragStartY = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceImageNavigator)
};
} // namespace tnv
