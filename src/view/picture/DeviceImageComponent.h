#pragma once

#include "view/picture/BitEditorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace tnv
{
class Control;
class ControlButton;
class Field;
class PictureBudget;

/** The scrolling picture of the loaded device: one control button per hardware control and the
    on-picture editors of the global fields, all in picture pixels and scaled with the picture
    by one transform. The picture is never shown smaller than 70 % of its size; below that the
    view scrolls. */
class DeviceImageComponent : public juce::Viewport
{
public:
    /** Told when the picture content is replaced or the visible part of it changes. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void viewedComponentChanged (const DeviceImageComponent* view, const juce::Component* newContent) = 0;
        virtual void visibleAreaChanged (const DeviceImageComponent* view, const juce::Rectangle<int>& visibleArea) = 0;
    };

    /** The last three listeners may be null: their editors then get no listener. */
    DeviceImageComponent (juce::Button::Listener* controlButtonListener,
                          juce::Button::Listener* fieldButtonListener,
                          juce::Slider::Listener* sliderListener,
                          BitEditorComponent::Listener* bitEditorListener);
    ~DeviceImageComponent() override;

    /** Rebuilds the picture, the control buttons and the editors from the device model and
        selects the control with run-time id 0; returns it, or null when there is none. */
    Control* SetContent();
    /** Sets every on-picture editor to the current global value of its field. */
    void UpdateContent();
    /** Switches that control's button on without notification; a null control, or one without
        a button, changes nothing. */
    void Select (Control* control);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The image component showing the picture, or null before the first SetContent. */
    juce::ImageComponent* GetPictureContent() const;
    /** The button of the control with that run-time id, or null. */
    ControlButton* GetControlButton (int runTimeId) const;
    int GetNumControlButtons() const { return (int) controlButtons.size(); }
    /** The on-picture editors in creation order, with the field each one edits. */
    const std::vector<std::pair<Field*, juce::Component*>>& GetPictureEditors() const { return pictureEditors; }
    /** The control whose button is on, or null. */
    Control* GetSelectedControl() const;
    int GetMinContentWidth() const  { return minContentWidth; }
    int GetMinContentHeight() const { return minContentHeight; }

    void resized() override;
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    void viewedComponentChanged (juce::Component* newComponent) override;

private:
    /** The editor of a global field, or null; its film strip is taken from `pictures`, the
        budget of the pictures of the definition shown. */
    juce::Component* CreateEditor (Field* field, PictureBudget& pictures);

    std::vector<ControlButton*> controlButtons;
    std::vector<std::pair<Field*, juce::Component*>> pictureEditors;
    int minContentWidth = 0;
    int minContentHeight = 0;
    juce::Array<Listener*> viewListeners;
    juce::Button::Listener* controlButtonListener;
    juce::Button::Listener* fieldButtonListener;
    juce::Slider::Listener* sliderListener;
    BitEditorComponent::Listener* bitEditorListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceImageComponent)
};
} // namespace tnv
