/*
 * A viewport over the device picture that lays a ControlButton for each control, and an editor for
 * each global field of a picture editor type, over that picture. SetContent rebuilds all of them
 * from the Device singleton and returns the first control, selected. UpdateContent copies values
 * from the Editor singleton into the editors. controlButtons is indexed by run-time id (GetUUId)
 * for lookups, and pictureEditors pairs each field with its editor. resized sizes the picture to
 * the viewport, down to 70% of its natural size, and gives every child the same transform so
 * buttons and editors stay over their spots.
 */
#include "view/picture/DeviceImageComponent.h"

#include "model/Control.h"
#include "model/Device.h"
#include "model/Editor.h"
#include "model/Field.h"
#include "model/PictureBudget.h"
#include "model/PictureFile.h"
#include "view/editors/FieldSlider.h"
#include "view/picture/ControlButton.h"
#include "view/picture/FieldBarSlider.h"
#include "view/picture/FieldButton.h"

namespace tnv
{
namespace
{
const juce::Colour kColBoxText (42, 42, 42);
const juce::Colour kColBoxBack (224, 224, 224);
const juce::Colour kColBoxTextOn (84, 84, 84);
const juce::Colour kColBoxBackOn (155, 200, 224);
const juce::Colour kColBoxHilit (0, 0, 255);
const juce::Colour kColSliderBoxBack (35, 41, 46);
const juce::Colour kColSliderBoxText (25, 142, 236);
} // namespace

DeviceImageComponent::DeviceImageComponent (juce::Button::Listener* controls, juce::Button::Listener* fieldButtons,
                                            juce::Slider::Listener* sliders, BitEditorComponent::Listener* bitEditors)
    : controlButtonListener (controls),
      fieldButtonListener (fieldButtons),
      sliderListener (sliders),
      bitEditorListener (bitEditors)
{
}

DeviceImageComponent::~DeviceImageComponent()
{
    // Buttons and editors are children of the content, and the two tables only point at them.
    if (auto* content = getViewedComponent())
        content->deleteAllChildren();
    controlButtons.clear();
    pictureEditors.clear();
}

juce::ImageComponent* DeviceImageComponent::GetPictureContent() const
{
    return dynamic_cast<juce::ImageComponent*> (getViewedComponent());
}

ControlButton* DeviceImageComponent::GetControlButton (int runTimeId) const
{
    // An id outside the table gives null.
    return juce::isPositiveAndBelow (runTimeId, (int) controlButtons.size()) ? controlButtons[(size_t) runTimeId]
                                                                            : nullptr;
}

Control* DeviceImageComponent::GetSelectedControl() const
{
    // Scanning the children rather than the table also finds a selected button that has no slot in
    // the table.
    if (auto* content = getViewedComponent())
        for (auto* child : content->getChildren())
            if (auto* button = dynamic_cast<ControlButton*> (child))
                if (button->getToggleState())
                    return button->GetControl();
    return nullptr;
}

Control* DeviceImageComponent::SetContent()
{
    auto* device = Device::GetInstance();
    // The pictures of the definition shown now share one budget, the strips with the picture.
    PictureBudget pictures;
    const auto picture = PictureFile::LoadResource (device->GetImagePath(), pictures);

    // setViewedComponent drops the old picture, but a component does not delete its children, so
    // the old buttons and editors are deleted first.
    if (auto* previous = getViewedComponent())
        previous->deleteAllChildren();
    controlButtons.clear();
    pictureEditors.clear();

    auto* content = new juce::ImageComponent();
    content->setImage (picture, juce::RectanglePlacement::centred);
    content->setSize (picture.getWidth(), picture.getHeight());
    setViewedComponent (content, true);

    // A 1000×600 picture gives a minimum content size of 700×420.
    minContentWidth = (int) (0.7 * picture.getWidth());
    minContentHeight = (int) (0.7 * picture.getHeight());

    const auto controls = device->GetControls();
    // One slot per control, all null at first, so an id that no control uses stays null.
    controlButtons.assign (controls.size(), nullptr);
    for (auto* control : controls)
    {
        auto* button = new ControlButton (control);
        const int index = control->GetUUId();
        // Repeated control ids can give run-time ids outside the table: such a button is
        // shown and clickable but cannot be selected by id.
        if (juce::isPositiveAndBelow (index, (int) controlButtons.size()))
            controlButtons[(size_t) index] = button;
        // Bounds are in picture pixels. The transform set in resized maps them onto the scaled
        // picture.
        button->setBounds (control->GetX(), control->GetY(), control->GetWidth(), control->GetHeight());
        if (controlButtonListener != nullptr)
            button->addListener (controlButtonListener);
        content->addAndMakeVisible (button);
    }

    for (const auto& group : device->GetGlobalFields())
        for (auto* field : group.second)
            if (auto* editor = CreateEditor (field, pictures))
            {
                pictureEditors.emplace_back (field, editor);
                editor->setBounds (field->GetX(), field->GetY(), field->GetWidth(), field->GetHeight());
                content->addAndMakeVisible (editor);
            }

    // Sizes the new content and gives the new children their transform.
    resized();

    // Returns the control with run-time id 0 and selects its button silently, so button listeners
    // are not told. Returns null when there are no controls or no control has id 0.
    if (controlButtons.empty() || controlButtons.front() == nullptr)
        return nullptr;
    controlButtons.front()->setToggleState (true, juce::dontSendNotification);
    return controlButtons.front()->GetControl();
}

juce::Component* DeviceImageComponent::CreateEditor (Field* field, PictureBudget& pictures)
{
    if (field == nullptr)
        return nullptr;

    const int type = field->GetComponentType();
    if (type == Field::SLIDER || type == Field::NOTE_SLIDER)
    {
        juce::Slider* slider = nullptr;
        // A field with an image path becomes a film-strip FieldSlider over that picture. Any other
        // slider field becomes a bar slider.
        if (field->GetImagePath().isNotEmpty())
        {
            auto* strip = new FieldSlider (nullptr, field, PictureFile::LoadResource (field->GetImagePath(), pictures),
                                           field->GetStripCount(), type == Field::NOTE_SLIDER);
            strip->SetFieldRange (field->GetMinValue(), field->GetMaxValue(), 0.0);
            slider = strip;
        }
        else
        {
            slider = new FieldBarSlider (nullptr, field);
            if (field->GetMaxValue() > field->GetMinValue())
                slider->setRange (field->GetMinValue(), field->GetMaxValue(), 0.0);
            else
            {
                // An empty or reversed range, such as min = max = 5, becomes 5..6 with the slider
                // disabled.
                slider->setRange (field->GetMinValue(), field->GetMinValue() + 1.0, 0.0);
                slider->setEnabled (false);
            }
        }
        // Starts at the middle of the range (0..127 gives 63.5) until UpdateContent sets the
        // stored value.
        slider->setValue ((field->GetMinValue() + field->GetMaxValue()) * 0.5, juce::dontSendNotification);
        // Without a step the framework would show seven decimals of a value that is stored whole.
        slider->setNumDecimalPlacesToDisplay (0);
        slider->setColour (juce::Slider::textBoxTextColourId, kColSliderBoxText);
        slider->setColour (juce::Slider::textBoxBackgroundColourId, kColSliderBoxBack);
        slider->setColour (juce::Slider::textBoxHighlightColourId, kColBoxHilit);
        slider->setColour (juce::Slider::textBoxOutlineColourId, kColBoxHilit);
        if (sliderListener != nullptr)
            slider->addListener (sliderListener);
        return slider;
    }

    if (type == Field::CHECKBOX)
    {
        auto* box = new FieldButton (nullptr, field);
        box->setButtonText (field->GetUIName());
        box->SetColours (kColBoxText, kColBoxBack, kColBoxTextOn, kColBoxBackOn);
        box->setClickingTogglesState (true);
        // A checkbox starts on until UpdateContent sets it.
        box->setToggleState (true, juce::dontSendNotification);
        if (fieldButtonListener != nullptr)
            box->addListener (fieldButtonListener);
        return box;
    }

    if (type == Field::BIT_CHECKBOX)
    {
        // The field's UI name serves as the list of button names.
        auto* bits = new BitEditorComponent (nullptr, field, field->GetUIName());
        if (bitEditorListener != nullptr)
            bits->AddListener (bitEditorListener);
        return bits;
    }

    return nullptr;
}

void DeviceImageComponent::UpdateContent()
{
    auto* editorMap = Editor::GetInstance();
    for (const auto& [field, editor] : pictureEditors)
    {
        const int value = editorMap->GetValue (nullptr, field);
        if (auto* slider = dynamic_cast<juce::Slider*> (editor))
        {
            // A value inside the range is set silently. A value outside it is clamped by the
            // slider, and the listeners are told asynchronously of the clamped value: 200 on
            // 0..127 ends at 127.
            const bool inside = value >= slider->getMinimum() && value <= slider->getMaximum();
            slider->setValue (value, inside ? juce::dontSendNotification : juce::sendNotificationAsync);
        }
        else if (auto* box = dynamic_cast<FieldButton*> (editor))
        {
            // 64 counts as off and 65 as on.
            box->setToggleState (value > 64, juce::dontSendNotification);
        }
        else if (auto* bits = dynamic_cast<BitEditorComponent*> (editor))
        {
            bits->SetBitValue (value);
        }
    }
}

void DeviceImageComponent::Select (Control* control)
{
    if (control == nullptr)
        return;
    auto* button = GetControlButton (control->GetUUId());
    // The id must lead to this very control, since a repeated id may have left another control's
    // button in that slot.
    if (button == nullptr || button->GetControl() != control)
        return;
    // Silent, so button listeners are not told. The radio group still switches the previous button
    // off.
    button->setToggleState (true, juce::dontSendNotification);
}

void DeviceImageComponent::addListener (Listener* listener)
{
    if (listener != nullptr)
        viewListeners.addIfNotAlreadyThere (listener);
}

void DeviceImageComponent::removeListener (Listener* listener)
{
    viewListeners.removeFirstMatchingValue (listener);
}

void DeviceImageComponent::resized()
{
    auto* content = GetPictureContent();
    if (content == nullptr)
    {
        juce::Viewport::resized();
        return;
    }

    // Take a viewport of 800×300, a minimum of 700×420 and bars 8 thick. Width 800 needs no
    // horizontal bar. Height becomes 420, and the vertical bar takes 8 off the width, giving
    // 792×420.
    const int thickness = getScrollBarThickness();
    int contentWidth = getWidth();
    int contentHeight = getHeight();
    const bool horizontalBar = contentWidth < minContentWidth;
    if (horizontalBar)
        contentWidth = minContentWidth;
    if (contentHeight < minContentHeight)
    {
        contentHeight = minContentHeight;
        contentWidth -= thickness;
    }
    // A horizontal bar takes its thickness off the height, after the vertical bar has taken its
    // share of the width.
    if (horizontalBar)
        contentHeight -= thickness;

    juce::Viewport::resized();

    const juce::Rectangle<int> wanted (0, 0, contentWidth, contentHeight);
    // Unchanged bounds return here, so repeated layout passes do not reset every child's
    // transform.
    if (content->getBounds() == wanted)
        return;

    content->setBounds (wanted);
    const auto& picture = content->getImage();
    // Maps picture pixels onto the content area, centred and keeping proportions. A 1000×600
    // picture in 792×420 scales by 0.7 (420/600) and is centred horizontally.
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                               .getTransformToFit (picture.getBounds().toFloat(), wanted.toFloat());
    for (auto* child : content->getChildren())
        child->setTransform (transform);
}

void DeviceImageComponent::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    // Walks a copy, so listeners can add or remove themselves during the callback.
    const auto listeners = viewListeners;
    for (auto* listener : listeners)
        listener->visibleAreaChanged (this, newVisibleArea);
}

void DeviceImageComponent::viewedComponentChanged (juce::Component* newComponent)
{
    const auto listeners = viewListeners;
    for (auto* listener : listeners)
        listener->viewedComponentChanged (this, newComponent);
}
} // namespace tnv
