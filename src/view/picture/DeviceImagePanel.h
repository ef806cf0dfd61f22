#pragma once

#include "view/CommandButton.h"
#include "view/Panel.h"
#include "view/picture/BitEditorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
class DeviceImageComponent;

/** The centre panel of the main window: the device picture view and, on the panel's top edge,
    a tab with the logo that opens the About box. */
class DeviceImagePanel : public Panel
{
public:
    /** The listeners of the control buttons, the checkboxes, the sliders and the bit editors. */
    DeviceImagePanel (juce::Button::Listener* controlButtonListener,
                      juce::Button::Listener* fieldButtonListener,
                      juce::Slider::Listener* sliderListener,
                      BitEditorComponent::Listener* bitEditorListener);
    ~DeviceImagePanel() override;

    DeviceImageComponent* GetDeviceImageComponent() const { return deviceImageComponent; }
    juce::Button* GetLogoButton() const                   { return logoButton; }

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    float LogoWidth() const;

    DeviceImageComponent* deviceImageComponent;
    juce::Image logo;
    juce::ImageButton* logoButton;
    /** The logo's About command, run in the order of the user's actions. */
    CommandButton logoCommand { *logoButton, false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceImagePanel)
};
} // namespace tnv
