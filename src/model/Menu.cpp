/*
 * Builds each menu of the bar from command ids when it opens, so the Device menu reads the
 * device's memory count and name at that moment. Every command goes through one helper: the
 * framework makes the item (name, key, enabled and ticked state), and the helper then replaces the
 * item's callback with an OrderedMenuEntry that invokes the command from the menu. The constructor
 * registers this model with the command manager and the destructor unregisters it.
 */
#include "model/Menu.h"

#include "definition/Config.h"
#include "model/Commands.h"
#include "model/Device.h"
#include "model/OrderedMenuEntry.h"

namespace tnv
{
namespace
{
    /** The command's entry, as the framework makes it (name, key, enabled and ticked state),
        invoked in the user's order (OrderedMenuEntry). An unregistered id adds no entry. */
    void addCommandItem (juce::PopupMenu& menu, juce::ApplicationCommandManager& commands, juce::CommandID id)
    {
        menu.addCommandItem (&commands, id);
        // addCommandItem gives back no handle to the new item, so the scan finds it by id and
        // manager. Any earlier item with the same id in this menu also gets a new callback.
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            if (auto& item = items.getItem(); item.itemID == id && item.commandManager == &commands)
                item.customCallback = new OrderedMenuEntry ([id]
                {
                    // The entry can outlive the command singleton, and choosing it after that does
                    // nothing.
                    if (! Commands::HasInstance())
                        return;
                    juce::ApplicationCommandTarget::InvocationInfo info (id);
                    info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
                    // The second argument is false, so the command runs at once rather than being
                    // queued.
                    Commands::GetInstance()->invoke (info, false);
                });
    }

    /** A sub-menu of the memory commands base + 0 .. base + number of memories; enabled only
        when at least one of its items is active. Unregistered ids add no item. */
    juce::PopupMenu memoryMenu (juce::ApplicationCommandManager& commands, int base, int numMemories, bool& anyActive)
    {
        juce::PopupMenu menu;
        anyActive = false;
        // The bound is inclusive: with 4 memories the ids base .. base + 4 are tried, which is
        // five commands.
        for (int i = 0; i <= numMemories; ++i)
        {
            const auto id = base + i;
            if (commands.getCommandForID (id) == nullptr)
                continue;
            addCommandItem (menu, commands, id);

            juce::ApplicationCommandInfo info (id);
            // getTargetForCommand fills info's flags from the target. A command with no target
            // never counts as active.
            if (commands.getTargetForCommand (id, info) != nullptr
                && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0)
                anyActive = true;
        }
        return menu;
    }
} // namespace

Menu::Menu()
{
    // Watching the manager lets the bar refresh when commands or their states change.
    setApplicationCommandManagerToWatch (Commands::GetInstance());

    addCommandItem (optionMenu, *Commands::GetInstance(), kAboutCommand);
    optionMenu.addSeparator();
    optionMenu.addItem (2, "Preferences...", true, false);
}

Menu::~Menu()
{
    // Unregistering before destruction leaves the manager holding no pointer to this model.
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
        addCommandItem (menu, commands, kNewCommand);
        menu.addSeparator();
        addCommandItem (menu, commands, kSaveCommand);
        addCommandItem (menu, commands, kSaveAsCommand);
        menu.addSeparator();
        addCommandItem (menu, commands, kImportCommand);
        addCommandItem (menu, commands, kExportCommand);
    }
    else if (menuName == DEVICE_MENU_NAME)
    {
        auto* device = Device::GetInstance();
        const auto numMemories = device->GetNumMemories();

        addCommandItem (menu, commands, kSyncCommand);
        menu.addSeparator();
        bool storeActive = false, recallActive = false;
        auto store = memoryMenu (commands, kStoreToMemory, numMemories, storeActive);
        auto recall = memoryMenu (commands, kRecallFromMemory, numMemories, recallActive);
        menu.addSubMenu ("Store To", store, storeActive);
        menu.addSubMenu ("Recall From", recall, recallActive);
        menu.addSeparator();
        // The firmware upgrade entry appears only when a device with a name is loaded.
        if (device->GetName().isNotEmpty())
            addCommandItem (menu, commands, kFirmwareUpgradeCommand);
    }
    else if (menuName == VIEW_MENU_NAME)
    {
        addCommandItem (menu, commands, kShowConsoleCommand);
    }
    else if (menuName == HELP_MENU_NAME)
    {
        addCommandItem (menu, commands, kOpenManualCommand);
       #if ! JUCE_MAC
        menu.addSeparator();
        addCommandItem (menu, commands, kAboutCommand);
       #endif
    }
    return menu;
}

void Menu::menuItemSelected (int, int) {}

} // namespace tnv
