#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** The menu bar: File, Device, View and Help, each built from command ids when it opens, so it
    always follows the loaded device, the connection and the sync state. */
class Menu : public juce::MenuBarModel
{
public:
    Menu();
    ~Menu() override;

    /** The command categories in the order in which their first command was registered. */
    juce::StringArray getMenuBarNames() override;

    /** The menu of that name (the index is not used); any other name gives an empty menu. */
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;

    /** Every entry is a command item invoked through the command manager: nothing to do here. */
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    /** The application menu of the macOS build: About, a separator, "Preferences...". */
    const juce::PopupMenu& GetOptionMenu() const { return optionMenu; }

private:
    juce::PopupMenu optionMenu;
};

} // namespace tnv
