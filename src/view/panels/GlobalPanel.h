#pragma once

#include "view/Panel.h"
#include "view/editors/CustomListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
class DeviceImageComponent;
class DeviceImageNavigator;
class GlobalFieldGroup;
class SeparatorBar;

/** The left column of the main window: the navigator of the device picture in the group
    "NAVIGATOR", a separator and the global parameters. */
class GlobalPanel : public Panel
{
public:
    GlobalPanel (CustomListener* listener, DeviceImageComponent* pictureView);
    ~GlobalPanel() override;

    GlobalFieldGroup* GetGlobalFieldGroup() const        { return globalFieldGroup; }
    DeviceImageNavigator* GetNavigator() const           { return navigator; }
    juce::GroupComponent* GetNavigatorGroup() const      { return navigatorGroup; }
    SeparatorBar* GetSeparator() const                   { return separator; }

    void resized() override;

private:
    juce::GroupComponent* navigatorGroup;
    DeviceImageNavigator* navigator;
    GlobalFieldGroup* globalFieldGroup;
    SeparatorBar* separator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalPanel)
};
} // namespace tnv
