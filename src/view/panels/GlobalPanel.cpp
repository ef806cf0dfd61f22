/*
 * Stacks three parts vertically: the picture navigator inside its group, a 4-pixel separator bar
 * and the global parameter group. resized gives the navigator group a fixed height of 137, and the
 * parameter group takes all the height left below the separator.
 */
#include "view/panels/GlobalPanel.h"

#include "view/SeparatorBar.h"
#include "view/panels/GlobalFieldGroup.h"
#include "view/picture/DeviceImageNavigator.h"

namespace tnv
{
GlobalPanel::GlobalPanel (CustomListener* listener, DeviceImageComponent* pictureView)
    : Panel (plainBorder, "GlobalPanel"),
      navigatorGroup (new juce::GroupComponent ("DeviceImageGroup", "NAVIGATOR")),
      navigator (new DeviceImageNavigator (pictureView)),
      globalFieldGroup (new GlobalFieldGroup (listener)),
      separator (new SeparatorBar (false))
{
    // Bounds are set before the children are shown, so none of them appears with an empty size.
    resized();
    addAndMakeVisible (navigatorGroup);
    navigatorGroup->addAndMakeVisible (navigator);
    addAndMakeVisible (separator);
    addAndMakeVisible (globalFieldGroup);
}

GlobalPanel::~GlobalPanel()
{
    // Deletes the navigator, the only child of the navigator group.
    navigatorGroup->deleteAllChildren();
}

void GlobalPanel::resized()
{
    navigatorGroup->setBounds (0, 0, getWidth(), 137);
    // Same 2-pixel side insets and 31-pixel top inset as GlobalFieldGroup's viewport, with 37
    // pixels taken off the height.
    navigator->setBounds (2, 31, navigatorGroup->getWidth() - 4, navigatorGroup->getHeight() - 37);
    separator->setBounds (0, navigatorGroup->getBottom(), getWidth(), 4);
    globalFieldGroup->setBounds (0, separator->getBottom(), getWidth(), getHeight() - separator->getBottom());
}
} // namespace tnv
