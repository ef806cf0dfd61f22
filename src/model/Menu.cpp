#include "model/Menu.h"

#include "definition/Config.h"
#include "model/Commands.h"
#include "model/Device.h"

namespace tnv
{
namespace
{
    /** A sub-menu of the memory commands base + 0 .. base + number of memories; enabled only
        when at least one of its items is active. Unregistered ids add no item. */
    juce::PopupMenu memoryMenu (juce::ApplicationCommandManager& commands, int base, int numMemories, bool& anyActive)
    {
        juce::PopupMenu menu;
        anyActive = false;
        for (int i = 0; i <= numMemories; ++i)
        {
            const auto id = base + i;
            if (commands.getCommandForID (id) == nullptr)
                continue;
            menu.addCommandItem (&commands, id);

            juce::ApplicationCommandInfo info (id);
            if (commands.getTargetForCommand (id, info) != nullptr
                && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0)
                anyActive = true;
        }
        return menu;
    }
} // namespace

Menu::Menu()
{
    setApplicationCommandManagerToWatch (Commands::GetInstance());

    optionMenu.addCommandItem (Commands::GetInstance(), kAboutCommand);
    optionMenu.addSeparator();
    optionMenu.addItem (2, "Preferences...", true, false);
}

Menu::~Menu()
{
    setApplicationCommandManagerToWatch (nullptr);
}

juce::StringArray Menu::getMenuBarNames()
{
    return Commands::GetInstance()->getCommandCategories();
}

juce::PopupMenu Menu::getMenuForIndex (int, const juce::String& menuName)
{
    auto& commands = *Commands::GetInstance();
    juce::PopupMenu menu;

    if (menuName == FILE_MENU_NAME)
    {
        menu.addCommandItem (&commands, kNewCommand);
        menu.addSeparator();
        menu.addCommandItem (&commands, kSaveCommand);
        menu.addCommandItem (&commands, kSaveAsCommand);
        menu.addSeparator();
        menu.addCommandItem (&commands, kImportCommand);
        menu.addCommandItem (&commands, kExportCommand);
    }
    else if (menuName == DEVICE_MENU_NAME)
    {
        auto* device = Device::GetInstance();
        const auto numMemories = device->GetNumMemories();

        menu.addCommandItem (&commands, kSyncCommand);
        menu.addSeparator();
        bool storeActive = false, recallActive = false;
        auto store = memoryMenu (commands, kStoreToMemory, numMemories, storeActive);
        auto recall = memoryMenu (commands, kRecallFromMemory, numMemories, recallActive);
        menu.addSubMenu ("Store To", store, storeActive);
        menu.addSubMenu ("Recall From", recall, recallActive);
        menu.addSeparator();
        if (device->GetName().isNotEmpty())
            menu.addCommandItem (&commands, kFirmwareUpgradeCommand);
    }
    else if (menuName == VIEW_MENU_NAME)
    {
        menu.addCommandItem (&commands, kShowConsoleCommand);
    }
    else if (menuName == HELP_MENU_NAME)
    {
        menu.addCommandItem (&commands, kOpenManualCommand);
       #if ! JUCE_MAC
        menu.addSeparator();
        menu.addCommandItem (&commands, kAboutCommand);
       #endif
    }
    return menu;
}

void Menu::menuItemSelected (int, int) {}

} // namespace tnv
