/*
 * Checks the menu bar model that Commands builds from the registered commands: which menus exist,
 * the order of their items and separators, and how the Device menu's Store To and Recall From
 * sub-menus follow the loaded device and its connection. Three ListTarget instances stand in for
 * the command targets, chained main, templates, console, and registered in a fixed order. The
 * fixture points the data directory at a copy of the source data folder. On tear-down it deletes
 * the Commands and Device singletons and restores the previous data directory.
 */
#include "support/TempFolder.h"

#include "definition/Config.h"
#include "model/Commands.h"
#include "model/Device.h"
#include "model/Menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tnv::test
{
namespace
{
/** A command target registering a fixed list of commands, each with its category and an
    active test. */
class ListTarget : public juce::ApplicationCommandTarget
{
public:
    struct Entry
    {
        juce::CommandID id;
        juce::String name, category;
        std::function<bool()> active;
    };

    std::vector<Entry> entries;

    ApplicationCommandTarget* getNextCommandTarget() override { return next; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        for (const auto& e : entries)
            ids.add (e.id);
    }
    // Only the matching id fills info. A null active function means the command is always enabled;
    // otherwise the function decides each time the info is read.
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        for (const auto& e : entries)
            if (e.id == id)
            {
                info.setInfo (e.name, {}, e.category, 0);
                info.setActive (e.active == nullptr || e.active());
            }
    }
    // Performing a command reports success and does nothing, since these tests only inspect menus.
    bool perform (const InvocationInfo&) override { return true; }

    ApplicationCommandTarget* next = nullptr;
};

/** Commands registered in the program's order: the template commands, the console commands,
    then Sync, Open Manual, About, Firmware Upgrade and the internal command. */
class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh model: the cases start before any load, whatever ran before in this process.
        Device::DeleteInstance();
        // Device loads read from this copy in the temporary folder, which is set as the data
        // directory.
        juce::File (TANDREL_SOURCE_DIR).getChildFile ("data").copyDirectoryTo (temp.folder);
        SetTNVDataDir (temp.folder);

        // The File menu expected later lists only 2, 4, 5, 6 and 7, so the menu neither follows
        // this order nor shows 3, 8 and 9.
        for (auto [id, name] : std::vector<std::pair<int, const char*>> {
                 { 4, "Save" }, { 5, "Save As..." }, { 6, "Import" }, { 7, "Export" }, { 2, "New" },
                 { 3, "Delete" }, { 8, "Load" }, { 9, "Duplicate" } })
            templates.entries.push_back ({ id, name, FILE_MENU_NAME, nullptr });
        // With no device loaded yet, this registers one Store and one Recall command for memory 0,
        // ids 100 and 200 in the expected menus.
        RegisterMemories();
        for (int id = 20; id <= 29; ++id)
            console.entries.push_back ({ id, "Console " + juce::String (id), VIEW_MENU_NAME, nullptr });
        main.entries = { { 1, "Sync", DEVICE_MENU_NAME, nullptr },
                         { 30, "Open Manual", HELP_MENU_NAME, nullptr },
                         { 10, "About Tandrel", HELP_MENU_NAME, nullptr },
                         { 11, "Firmware Upgrade...", DEVICE_MENU_NAME, nullptr },
                         { 12, "Internal", DEVICE_MENU_NAME, nullptr } };
        main.next = &templates;
        templates.next = &console;

        auto* commands = Commands::GetInstance();
        commands->registerAllCommandsForTarget (&templates);
        commands->registerAllCommandsForTarget (&console);
        commands->registerAllCommandsForTarget (&main);
        // Command lookups start at main and follow each target's next pointer.
        commands->setFirstCommandTarget (&main);
        menu = dynamic_cast<Menu*> (commands->GetMenuBarModel());
    }

    void TearDown() override
    {
        // The first target is cleared before Commands is deleted, and the ListTarget members go
        // away with the fixture.
        Commands::GetInstance()->setFirstCommandTarget (nullptr);
        Commands::DeleteInstance();
        Device::DeleteInstance();
        SetTNVDataDir (previousDataDir);
    }

    /** The memory commands of the loaded device, registered again as the program does on
        each device change. */
    void RegisterMemories()
    {
        auto* commands = Commands::GetInstance();
        // The previous device's memory commands are removed from Commands and from the list before
        // the new set is added, so a device with fewer memories leaves no old ids behind.
        for (const auto& e : templates.entries)
            if (e.id >= kStoreToMemory)
                commands->removeCommand (e.id);
        templates.entries.erase (std::remove_if (templates.entries.begin(), templates.entries.end(),
                                                 [] (const auto& e) { return e.id >= kStoreToMemory; }),
                                 templates.entries.end());
        auto* device = Device::GetInstance();
        // The loop includes its end and i = 0 is the working memory. A device with 8 memories
        // therefore gets 9 entries per sub-menu, kStoreToMemory + 0 to + 8, shown as 100 to 108.
        for (int i = 0; i <= device->GetNumMemories(); ++i)
        {
            const auto name = i == 0 ? juce::String ("Working Memory") : "Memory " + juce::String (i);
            // The lambdas keep the device pointer and ask it on each query, so enablement follows
            // later changes to the connection and to STORE or RECALL support.
            templates.entries.push_back ({ kStoreToMemory + i, name, DEVICE_MENU_NAME,
                                           [device] { return device->IsConnected() && device->Support (Device::STORE); } });
            templates.entries.push_back ({ kRecallFromMemory + i, name, DEVICE_MENU_NAME,
                                           [device] { return device->IsConnected() && device->Support (Device::RECALL); } });
        }
        commands->registerAllCommandsForTarget (&templates);
    }

    void Load (const juce::String& fileName, bool connected)
    {
        ASSERT_TRUE (Device::GetInstance()->SetDevice (fileName).wasOk());
        Device::GetInstance()->SetConnected (connected, connected ? 1 : -1);
        // The memory commands are registered again after each load to match the new device's
        // memory count.
        RegisterMemories();
    }

    /** One line per entry: "id", "---", or "[name] on|off: ids" for a sub-menu. */
    static std::vector<std::string> Describe (const juce::PopupMenu& m)
    {
        std::vector<std::string> lines;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                lines.push_back ("---");
            else if (item.subMenu != nullptr)
            {
                std::string line = "[" + item.text.toStdString() + "] " + (item.isEnabled ? "on:" : "off:");
                // Sub-menu items are recorded by id only, so "[Store To] on: 100 101" captures the
                // parent's enablement and the ids of its children.
                for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                    line += " " + std::to_string (sub.getItem().itemID);
                lines.push_back (line);
            }
            else
                lines.push_back (std::to_string (item.itemID));
        }
        return lines;
    }

    std::vector<std::string> MenuNamed (const juce::String& name) { return Describe (menu->getMenuForIndex (0, name)); }

    TempFolder temp;
    juce::File previousDataDir { kTNVDataDir() };
    ListTarget templates, console, main;
    Menu* menu = nullptr;
};

using Lines = std::vector<std::string>;
} // namespace

TEST_F (MenuTest, FourMenusInRegistrationOrderAndNoneListsTheInternalCommand)
{
    ASSERT_NE (menu, nullptr);
    // The menus appear in the order File, Device, View, Help before any device is loaded.
    EXPECT_EQ (menu->getMenuBarNames(), juce::StringArray ({ "File", "Device", "View", "Help" }));

    Load ("Quarry8.json", true);
    EXPECT_EQ (menu->getMenuBarNames().size(), 4);
    // Every line of every menu is searched for "12", the internal command's id, after a connected
    // device has loaded.
    for (const auto& name : menu->getMenuBarNames())
        for (const auto& line : MenuNamed (name))
            EXPECT_EQ (line.find ("12"), line.npos) << name;

    EXPECT_EQ (MenuNamed ("File"), (Lines { "2", "---", "4", "5", "---", "6", "7" }));
    EXPECT_EQ (MenuNamed ("View"), (Lines { "20" }));
    EXPECT_EQ (MenuNamed ("Help"), (Lines { "30", "---", "10" }));
    // A menu name the model does not know gives an empty menu.
    EXPECT_TRUE (MenuNamed ("Tools").empty());
}

struct DeviceMenuCase
{
    const char* name;
    const char* file;      ///< nothing loaded when empty
    bool connected;
    Lines expected;
};

void PrintTo (const DeviceMenuCase& c, std::ostream* os) { *os << c.name; }

class DeviceMenuTest : public MenuTest, public ::testing::WithParamInterface<DeviceMenuCase> {};

TEST_P (DeviceMenuTest, FollowsTheLoadedDeviceAndItsConnection)
{
    const auto& c = GetParam();
    // An empty file name leaves the model as SetUp left it, with no device loaded.
    if (*c.file != 0)
        Load (c.file, c.connected);
    EXPECT_EQ (MenuNamed ("Device"), c.expected);
}

// Before any load, Sync is followed by both sub-menus disabled with memory 0 only, and Firmware
// Upgrade (11) is missing. Once a device loads, 11 follows the last separator. Whether the
// sub-menus are on follows the connection and the device's STORE and RECALL support, as the
// store-only case shows.
INSTANTIATE_TEST_SUITE_P (Cases, DeviceMenuTest,
    ::testing::Values (
        DeviceMenuCase { "BeforeAnyLoad", "", false, { "1", "---", "[Store To] off: 100", "[Recall From] off: 200", "---" } },
        DeviceMenuCase { "EightMemoriesConnected", "Quarry8.json", true,
                         { "1", "---", "[Store To] on: 100 101 102 103 104 105 106 107 108",
                           "[Recall From] on: 200 201 202 203 204 205 206 207 208", "---", "11" } },
        DeviceMenuCase { "EightMemoriesNotConnected", "Quarry8.json", false,
                         { "1", "---", "[Store To] off: 100 101 102 103 104 105 106 107 108",
                           "[Recall From] off: 200 201 202 203 204 205 206 207 208", "---", "11" } },
        DeviceMenuCase { "NoMemoriesNoStoreOrRecall", "Tessel16.json", true,
                         { "1", "---", "[Store To] off: 100", "[Recall From] off: 200", "---", "11" } },
        DeviceMenuCase { "StoreOnly", "VexorGrid.json", true,
                         { "1", "---", "[Store To] on: 100", "[Recall From] off: 200", "---", "11" } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MenuTest, TheApplicationMenuHoldsAboutAndPreferencesWhichDoesNothing)
{
    // The application menu holds About (10), a separator and item 2, and selecting item 2 must
    // return without doing anything.
    const auto lines = Describe (menu->GetOptionMenu());
    EXPECT_EQ (lines, (Lines { "10", "---", "2" }));
    menu->menuItemSelected (2, 0); // no action, no crash
}
} // namespace tnv::test
