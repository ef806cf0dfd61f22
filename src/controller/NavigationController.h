#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
class DeviceImageComponent;
class FieldController;

/** Decides which control's items the item panel shows: the first control after a device
    load, a control clicked on the picture, or the control the device reports as moved. */
class NavigationController : public juce::Button::Listener,
                             public juce::ChangeListener
{
public:
    NavigationController() = default;

    void SetView (DeviceImageComponent* view)                { pictureView = view; }
    void SetFieldController (FieldController* controller)    { fieldController = controller; }

    /** Rebuilds the picture after a device load and shows its selected control's items. */
    void SetViewContent();

    /** A control button was clicked. */
    void buttonClicked (juce::Button*) override;
    /** The device protocol reports a control used on the hardware. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    DeviceImageComponent* pictureView = nullptr;
    FieldController* fieldController = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavigationController)
};
} // namespace tnv
