#pragma once

#include "controller/CommunicationController.h"
#include "controller/FieldController.h"
#include "controller/NavigationController.h"
#include "controller/MainControllerLinks.h"
#include "controller/PresetController.h"
#include "controller/Transfers.h"
#include "model/ActionOrder.h"
#include "model/Device.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tnv
{
class Editor;

/** The root of the controllers: the device choice, synchronisation with the device, plug and
    unplug of the loaded device with a short probing of a freshly plugged one, the firmware
    upgrade command, the Sync, About, Firmware Upgrade, label refresh and Open Manual commands,
    and the window title following the edited template. Message thread only.

    The other controllers and the device panel are reached through narrow links set by the
    main component; a link not set yet is skipped. The destructor touches no process-wide
    object: Detach() is called before those go. */
class MainController : public juce::ComboBox::Listener,
                       public juce::ChangeListener,
                       public juce::ApplicationCommandTarget,
                       public juce::Timer,
                       private ActionOrder::Keeper
{
public:
    /** Time between two probes of a freshly plugged device. */
    static constexpr int kProbeIntervalMs = 1000;
    /** Probes made after a plug-in before giving up. */
    static constexpr int kMaxProbes = 4;
    /** How often the end of a transfer is looked for while actions wait for it. */
    static constexpr int kTransferWatchMs = 10;

    MainController();
    ~MainController() override;

    void SetView (DeviceListView* devicePanel, juce::Component* aboutPanel);
    void SetMainWindow (juce::DocumentWindow* window);
    void SetLinks (PresetLink* preset, FieldLink* field, NavigationLink* navigation, CommunicationLink* communication);
    void SetFirmwareLink (FirmwareLink* firmware);

    /** The controllers held here; they exist before any window. */
    FieldController& GetFields()                            { return fields; }
    NavigationController& GetNavigation()                   { return navigation; }
    PresetController& GetPresets()                          { return presets; }
    CommunicationController& GetCommunication()             { return communication; }

    PresetLink* GetPresetController() const                 { return presetController; }
    FieldLink* GetFieldController() const                   { return fieldController; }
    NavigationLink* GetNavigationController() const         { return navigationController; }
    CommunicationLink* GetCommunicationController() const   { return communicationController; }

    /** Stops listening to the editor and the timer; called before the singletons are deleted. */
    void Detach();

    /** At quit: when the device is in sync, the edits still queued for it are sent. */
    void SyncRemainingItemsBeforeQuit();

    /** The question of a quit request about unsaved changes (Save, Close without saving,
        Cancel). True when the program is to end: the quit is confirmed then. */
    bool ConfirmQuit();

    /** The program is ending: the held actions are dropped, and from now on every action that
        would change the device, start a transfer or write a file is refused (WaitForTransfer
        drops it, and the preset and communication controllers take no more commands). Only
        what quitting itself does goes on (SyncRemainingItemsBeforeQuit). */
    void QuitConfirmed();

    bool IsQuitConfirmed() const { return quitConfirmed; }

    /** The one order of the actions that may have to wait: a device choice, a sync switch, a
        firmware update, a quit, a connection change, a store, a recall, a template load, and
        every other command of the user's (New, Delete, Save, Import, About, the console's).

        An action the user gives waits (it is kept, and true is returned) while a transfer with
        the device runs (Device::IsTransferRunning), while one of the program's questions or
        other modal loops is open or a paced exchange pumps the message loop (two questions are
        never open at once), and while actions given before it still wait: it runs after them,
        also when they could run already (a transfer has just ended) or when the framework has
        not delivered them yet (ActionOrder: a key on a button, a menu entry, a drop, a rename
        take their place when the user gives them). Otherwise false is returned and the caller
        carries the action out at once, inside an ActionOrder::Scope.

        What an action asks for while it is carried out (ActionOrder::IsCarryingOut: a device
        choice switching sync off, a recall loading its template) is its own: it waits only for a
        transfer. A connection change is the device's, not the user's: it waits only for a
        transfer, and a quit waits only for a transfer or an open question or box (not for a
        chooser or the firmware window alone, where a close request is handled as one that comes
        at once).

        One action of each kind and target (a memory, a template; empty for the kinds of which
        one is enough) is kept, the latest choice: a later one replaces it, an earlier one that
        the framework delivers late is dropped. Kept actions run one after the other, in their
        order, only at the top level: never inside a transfer, a modal loop of the program (its
        dialogs, choosers and windows, the firmware update run), a paced exchange with a device
        (Pacing::IsPumping) or another kept action.

        Once the quit is confirmed every action is dropped (true is returned). */
    bool WaitForTransfer (HeldAction kind, const juce::String& target, std::function<void()> action);
    bool WaitForTransfer (HeldAction kind, std::function<void()> action) { return WaitForTransfer (kind, {}, std::move (action)); }

    /** Carries out a command of the user's that names no memory or template, in the order of
        WaitForTransfer: now (true), or kept to run after what was given before it (false).
        Every call is a choice of its own, which no later one replaces. */
    bool RunInOrder (HeldAction kind, const std::function<void()>& action);

    /** True while one of the program's questions or boxes is open: a question's modal loop
        (Dialogs::IsQuestionLoopRunning) or a modal alert window, be it the program's own or a
        box of a file chooser. */
    static bool IsQuestionOpen();

    /** True while held actions wait to run, or wait for the framework to deliver them. */
    bool HasWaitingActions() const { return ! waitingActions.empty(); }

    /** The probing interval (tests use a short one). */
    void SetProbeInterval (int milliseconds) { probeIntervalMs = milliseconds; }

    // juce::ComboBox::Listener
    void comboBoxChanged (juce::ComboBox* box) override;

    /** The device choice of the device list, by the chosen entry's text. */
    void ChooseDevice (const juce::String& name);

    /** At start: when the catalogue found no device definition in the resource folder, says so
        (an error naming the folder and the variable that sets it, logged as well) and returns
        false. The program goes on with an empty device list. */
    bool CheckDeviceDefinitions();

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // juce::Timer: the probing timer
    void timerCallback() override;

    // juce::ChangeListener: the device catalogue and the editor
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Switches sync on (asking about unsaved changes, opening the device and reading its
        working memory into a new template) or off (queued edits sent, ports closed). */
    void ChangeSync();

    void UpgradeFirmware();

    /** Asks which variant to force the update for; false on Cancel. Definitions with fewer than
        two variants ask nothing and keep infos. */
    bool RunForceMode (Device::FirmwareUpdaterInfos& infos);

    /** The variants the connected device may be, by its product id and by the family member
        code it reported. */
    std::vector<Device::Alternative> DetermineCurrentDeviceAlternative (bool byProductId, bool byFamilyMember) const;

    /** Copies the candidates' common updater description into infos; false when there is no
        candidate or they differ. */
    static bool DetermineFirmwareUpdater (const std::vector<Device::Alternative>& candidates,
                                          Device::FirmwareUpdaterInfos& infos);

    bool IsFirmwareUpgradeRunning() const { return firmwareUpgradeRunning; }
    int GetLastSelectedDeviceId() const { return lastSelectedDeviceId; }

    /** The user guide opened by Open Manual. */
    static juce::File GetUserGuide();

private:
    void handleCatalogueChange();
    void updateTitle();
    void refreshFirmwareLabel();
    void openManual();
    void showAbout();
    static bool deviceHasProtocol();

    void runWaitingActions();
    /** True when the user's action must wait whatever waits before it: a transfer, an open
        question or box, a modal loop or a paced pump. */
    bool mustWait (HeldAction kind, bool usersChoice) const;

    // ActionOrder::Keeper
    void PlaceTaken (ActionOrder::Ticket ticket) override;
    void DeliveryEnded (ActionOrder::Ticket ticket) override;
    /** True while a held action of that kind may run: no transfer, no modal loop of the program
        (for a quit: no question or box open), no paced pump, no held action running. */
    bool canRunWaitingAction (HeldAction kind) const;
    /** True when the loaded device is marked connected but the catalogue has it gone. */
    static bool loadedDeviceLeft();
    /** The loaded device left: it forgets the device; sync goes off (queued edits sent) or the
        ports close. */
    void handleUnplug();

    /** Looks for the end of the running transfers while actions wait for it. */
    struct TransferWatch : juce::Timer
    {
        explicit TransferWatch (MainController& c) : owner (c) {}
        void timerCallback() override { owner.runWaitingActions(); }
        MainController& owner;
    };

    class PresetAdapter;
    class CommunicationAdapter;
    class FieldAdapter;
    class NavigationAdapter;

    // Built first, so that the preset, then the communication controller register their
    // commands before this one does: the menu bar lists File, Device, View, Help.
    FieldController fields;
    NavigationController navigation;
    PresetController presets;
    CommunicationController communication;
    std::unique_ptr<PresetLink> presetAdapter;
    std::unique_ptr<CommunicationLink> communicationAdapter;
    std::unique_ptr<FieldLink> fieldAdapter;
    std::unique_ptr<NavigationLink> navigationAdapter;

    DeviceListView* devicePanel = nullptr;
    juce::Component* aboutPanel = nullptr;
    FieldLink* fieldController = nullptr;
    NavigationLink* navigationController = nullptr;
    PresetLink* presetController = nullptr;
    CommunicationLink* communicationController = nullptr;
    FirmwareLink* firmware = nullptr;
    juce::DocumentWindow* mainWindow = nullptr;
    Editor* editor = nullptr;
    int lastSelectedDeviceId = 0;
    bool firmwareUpgradeRunning = false;
    int openRetries = 0;
    int probeIntervalMs = kProbeIntervalMs;
    /** A kept action; without an action yet, the place of one that the framework has still
        to deliver. */
    struct WaitingAction
    {
        HeldAction kind;
        juce::String target;
        std::function<void()> action;
        ActionOrder::Ticket ticket = 0;
    };
    std::vector<WaitingAction> waitingActions;
    /** The place that an input took and whose action has not come yet; end() for none. */
    std::vector<WaitingAction>::iterator findPlace (ActionOrder::Ticket ticket);
    /** Keeps the action in its place (`placed`), or at the end when it has none (end()). */
    void keep (HeldAction kind, const juce::String& target, std::function<void()> action,
               std::vector<WaitingAction>::iterator placed);
    bool runningWaitingAction = false;
    /** The last target given to a command kept by RunInOrder. */
    juce::int64 lastCommandTarget = 0;
    bool quitConfirmed = false;
    /** The loaded device left while a transfer ran: the connection change is handled as an
        unplug once the transfer ends, even when the device is back by then. */
    bool loadedDeviceLeftDuringTransfer = false;
    TransferWatch transferWatch { *this };

    JUCE_DECLARE_NON_COPYABLE (MainController)
};

} // namespace tnv
