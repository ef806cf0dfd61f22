#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tnv
{
/** The callback of a menu entry whose choice goes in the user's order: chosen, the entry takes
    its place among the user's actions at once and its delivery runs once the menu has closed
    (ActionOrder::DeliverLater). The menu then closes without the framework's own result, which
    would reach the program only later, behind whatever the user did meanwhile. */
class OrderedMenuEntry : public juce::PopupMenu::CustomCallback
{
public:
    explicit OrderedMenuEntry (std::function<void()> delivery);

    bool menuItemTriggered() override;

private:
    const std::function<void()> delivery;
};
} // namespace tnv
