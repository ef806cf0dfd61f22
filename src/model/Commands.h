#pragma once

#include "CProcessInstance.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tnv
{
class Menu;

/** The numbered application commands. Memory commands are kStoreToMemory + n and
    kRecallFromMemory + n, memory 0 being the working memory. */
enum CommandId : juce::CommandID
{
    kSyncCommand = 1,
    kNewCommand = 2,
    kDeleteCommand = 3,
    kSaveCommand = 4,
    kSaveAsCommand = 5,
    kImportCommand = 6,
    kExportCommand = 7,
    kLoadCommand = 8,
    kDuplicateCommand = 9,
    kAboutCommand = 10,
    kFirmwareUpgradeCommand = 11,
    kRefreshFirmwareLabelCommand = 12,
    kShowConsoleCommand = 20,
    kConsoleCopyCommand = 21,
    kConsoleCopyLinesCommand = 22,
    kConsoleCopyMessagesCommand = 23,
    kConsoleSelectAllCommand = 24,
    kConsoleShowInputCommand = 25,
    kConsoleShowOutputCommand = 26,
    kConsoleShowSysexCommand = 27,
    kConsoleHexDisplayCommand = 28,
    kConsoleClearCommand = 29,
    kOpenManualCommand = 30,
    kStoreToMemory = 100,
    kRecallFromMemory = 200
};

/** The one command manager of the process. The controllers register their commands with it,
    views invoke them through it, and it owns the menu bar model. Message thread only. */
class Commands : public juce::ApplicationCommandManager
{
public:
    ~Commands() override;

    /** The instance, created on first use. */
    static Commands* GetInstance();

    /** True when the instance exists (shutdown code must not create it again). */
    static bool HasInstance();

    /** Deletes the instance and its menu model. */
    static void DeleteInstance();

    /** The menu bar model, created on first call; the command manager keeps it. */
    juce::MenuBarModel* GetMenuBarModel();

    /** While a device transfer runs, every command but the console commands (20 to 29) is
        inactive, for menus, keys, buttons and direct invocations alike, so that nothing
        re-enters the transfer while it pumps the message loop. */
    void SetTransferRunning (bool running);
    bool IsTransferRunning() const { return busyTarget != nullptr; }

private:
    class BusyTarget;

    Commands();

    std::unique_ptr<Menu> menuBarModel;
    std::unique_ptr<BusyTarget> busyTarget;

    friend class CProcessInstance<Commands>;
};

} // namespace tnv
