#include "controller/MainController.h"
#include "CThreadCheck.h"

#include "CLog.h"
#include "definition/Config.h"
#include "model/Commands.h"
#include "model/DevicesInfo.h"
#include "model/Dialogs.h"
#include "model/Editor.h"
#include "model/MidiCommunication.h"
#include "model/Pacing.h"
#include "model/protocol/IProtocol.h"
#include "view/ViewUtilitaries.h"

#include <algorithm>
#include <utility>

namespace tnv
{
namespace
{
const juce::String kErrorTitle = "Error";
const juce::String kFirmwareErrorTitle = "Firmware Update Error";
const juce::String kCannotUpgrade = "This device can't be upgraded.";
const juce::String kForceModeTitle = "Firmware Upgrade Force mode";
const juce::String kForceModeText = "WARNING: This mode will force a specific firmware update.\n"
                                    "Use it ONLY if you are told by the Orvalen support.\n"
                                    "Which device do you want to upgrade ?";
const juce::String kInternalCommandName = "Internal";

void commandStatusChanged()
{
    Commands::GetInstance()->commandStatusChanged();
}
} // namespace

/** The preset controller as the main controller calls it. */
class MainController::PresetAdapter : public PresetLink
{
public:
    explicit PresetAdapter (PresetController& p) : presets (p) {}
    bool CheckModifiedAndShowAlert (bool closing, bool quitting) override { return presets.CheckModifiedAndShowAlert (closing, quitting); }
    bool CreateNewTemplateAndRecall (int memory) override { return presets.CreateNewTemplateAndRecall (memory).wasOk(); }
    void SetViewContent() override { presets.SetViewContent(); }
    void UpdateMemoryState() override { presets.UpdateMemoryState(); }
    juce::ApplicationCommandTarget* GetCommandTarget() override { return &presets; }

private:
    PresetController& presets;
};

/** The communication controller as the main controller calls it. */
class MainController::CommunicationAdapter : public CommunicationLink
{
public:
    explicit CommunicationAdapter (CommunicationController& c) : communication (c) {}
    void ClearConsole() override { communication.ClearConsole(); }
    void SetMainWindow (juce::DocumentWindow* window) override { communication.SetMainWindow (window); }

private:
    CommunicationController& communication;
};

/** The field controller as the main controller calls it. */
class MainController::FieldAdapter : public FieldLink
{
public:
    explicit FieldAdapter (FieldController& f) : fields (f) {}
    void SyncAllRemainingItems() override { fields.SyncAllRemainingItems(); }
    void SetGlobalFieldContent() override { fields.SetGlobalFieldContent(); }
    void UpdateViewContent() override { fields.UpdateViewContent(); }

private:
    FieldController& fields;
};

/** The navigation controller as the main controller calls it. */
class MainController::NavigationAdapter : public NavigationLink
{
public:
    explicit NavigationAdapter (NavigationController& n) : navigation (n) {}
    void SetViewContent() override { navigation.SetViewContent(); }
    juce::ChangeListener* GetProtocolListener() override { return &navigation; }

private:
    NavigationController& navigation;
};

MainController::MainController()
    : presetAdapter (std::make_unique<PresetAdapter> (presets)),
      communicationAdapter (std::make_unique<CommunicationAdapter> (communication)),
      fieldAdapter (std::make_unique<FieldAdapter> (fields)),
      navigationAdapter (std::make_unique<NavigationAdapter> (navigation))
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    presets.SetCommunicationController (&communication);
    presets.SetFieldController ([this] { fields.UpdateViewContent(); });
    presets.SetTransferWait ([this] (HeldAction kind, const juce::String& target, std::function<void()> action)
                             { return WaitForTransfer (kind, target, std::move (action)); });
    communication.SetCommandOrder ([this] (std::function<void()> action) { RunInOrder (HeldAction::view, action); });
    fields.SetPresetController (&presets);
    navigation.SetFieldController (&fields);
    SetLinks (presetAdapter.get(), fieldAdapter.get(), navigationAdapter.get(), communicationAdapter.get());
    Commands::GetInstance()->registerAllCommandsForTarget (this);
    editor = Editor::GetInstance();
    editor->addChangeListener (this);
    ActionOrder::SetKeeper (this);
}

// Runs after the process-wide objects are gone: nothing here may reach them.
MainController::~MainController()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    stopTimer();
    transferWatch.stopTimer();
    ActionOrder::SetKeeper (nullptr);
}

void MainController::SetView (DeviceListView* panel, juce::Component* about)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    devicePanel = panel;
    aboutPanel = about;
}

void MainController::SetMainWindow (juce::DocumentWindow* window)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    mainWindow = window;
    if (communicationController != nullptr)
        communicationController->SetMainWindow (window);
}

void MainController::SetLinks (PresetLink* preset, FieldLink* field, NavigationLink* navigation,
                               CommunicationLink* communication)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    presetController = preset;
    fieldController = field;
    navigationController = navigation;
    communicationController = communication;
}

void MainController::SetFirmwareLink (FirmwareLink* link)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    firmware = link;
}

void MainController::Detach()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    stopTimer();
    transferWatch.stopTimer();
    waitingActions.clear();
    ActionOrder::SetKeeper (nullptr);
    loadedDeviceLeftDuringTransfer = false;
    if (editor != nullptr)
        editor->removeChangeListener (this);
    editor = nullptr;
    devicePanel = nullptr;
    aboutPanel = nullptr;
    mainWindow = nullptr;
}

void MainController::SyncRemainingItemsBeforeQuit()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (fieldController != nullptr && Device::GetInstance()->IsSync())
        fieldController->SyncAllRemainingItems();
}

bool MainController::ConfirmQuit()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (presetController != nullptr && ! presetController->CheckModifiedAndShowAlert (true, true))
        return false;
    QuitConfirmed();
    return true;
}

void MainController::QuitConfirmed()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    quitConfirmed = true;
    // Drops and renames reach the preset controller without a command: it refuses them too.
    presets.RefuseActions();
    if (! waitingActions.empty())
        TNV_LOG ("common", LogNotice, "Quit confirmed: " + juce::String ((int) waitingActions.size()) + " waiting action(s) dropped.");
    waitingActions.clear();
    transferWatch.stopTimer();
}

bool MainController::IsQuestionOpen()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // A question's loop goes on for a moment after its window has left the modal state: what
    // asked it has not had the answer yet.
    if (Dialogs::IsQuestionLoopRunning())
        return true;
    const auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)) != nullptr)
            return true;
    return false;
}

bool MainController::mustWait (HeldAction kind, bool usersChoice) const
{
    // The console's commands change no device, file or template: only what waits before them
    // holds them back.
    if (kind == HeldAction::view)
        return false;
    if (Device::GetInstance()->IsTransferRunning())
        return true;
    if (kind == HeldAction::quit)
        return IsQuestionOpen();
    // A choice of the user never runs inside a question or another loop of the program: one
    // question at a time. (What an action asks for itself goes on: the action waits for it.)
    return usersChoice && kind != HeldAction::deviceChange
           && (Dialogs::IsModalLoopRunning() || IsQuestionOpen() || Pacing::IsPumping());
}

bool MainController::WaitForTransfer (HeldAction kind, const juce::String& target, std::function<void()> action)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Whatever comes after a confirmed quit (input queued before it, a timer, a pumped loop
    // at shutdown) is dropped: the user's answer was the last word.
    if (quitConfirmed)
        return true;

    // An action that the framework delivers late takes the place its input took.
    const bool devicesOwn = kind == HeldAction::deviceChange;
    const auto place = devicesOwn ? ActionOrder::Ticket (0) : ActionOrder::TakeDeliveredPlace();
    const bool usersChoice = ! devicesOwn && (place != 0 || ! ActionOrder::IsCarryingOut());

    const auto slot = findPlace (place);
    const bool hasPlace = slot != waitingActions.end();
    // The user's actions keep the order they were given in: one given while others wait, even
    // those that could run now (a transfer has just ended), comes after them. A close request is
    // handled as it comes unless a transfer or a question holds it (what waits is dropped once
    // the quit is confirmed, and runs when it is not).
    const bool othersFirst = usersChoice && kind != HeldAction::quit
                             && (hasPlace ? slot != waitingActions.begin() : ! waitingActions.empty());

    if (! othersFirst && ! mustWait (kind, usersChoice))
    {
        if (hasPlace)
            waitingActions.erase (slot);
        return false;
    }

    keep (kind, target, std::move (action), slot);
    return true;
}

std::vector<MainController::WaitingAction>::iterator MainController::findPlace (ActionOrder::Ticket ticket)
{
    if (ticket == 0)
        return waitingActions.end();
    return std::find_if (waitingActions.begin(), waitingActions.end(),
                         [ticket] (const WaitingAction& w) { return w.ticket == ticket && w.action == nullptr; });
}

void MainController::keep (HeldAction kind, const juce::String& target, std::function<void()> action,
                           std::vector<WaitingAction>::iterator placed)
{
    const auto sameChoice = [&] (const WaitingAction& w) { return w.action != nullptr && w.kind == kind && w.target == target; };

    if (placed == waitingActions.end())
    {
        // A second close request, a second choice, a second store into the same memory: only the
        // latest runs, in its own place. Stores into different memories all run.
        waitingActions.erase (std::remove_if (waitingActions.begin(), waitingActions.end(), sameChoice), waitingActions.end());
        waitingActions.push_back ({ kind, target, std::move (action), 0 });
    }
    else if (std::any_of (std::next (placed), waitingActions.end(), sameChoice))
    {
        // The user chose again for the same target after this input: the later choice stands.
        waitingActions.erase (placed);
    }
    else
    {
        placed->kind = kind;
        placed->target = target;
        placed->action = std::move (action);
        const auto index = std::distance (waitingActions.begin(), placed);
        waitingActions.erase (std::remove_if (waitingActions.begin(), waitingActions.begin() + index, sameChoice),
                              waitingActions.begin() + index);
    }

    if (! transferWatch.isTimerRunning())
        transferWatch.startTimer (kTransferWatchMs);
}

void MainController::PlaceTaken (ActionOrder::Ticket ticket)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Its kind and target come with its delivery; until then what comes after it waits.
    if (! quitConfirmed)
        waitingActions.push_back ({ HeldAction::templateLoad, {}, nullptr, ticket });
}

void MainController::DeliveryEnded (ActionOrder::Ticket ticket)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // An input whose delivery asked for no action that waits (a command that was not active any
    // more, a rename) gives its place up.
    if (const auto slot = findPlace (ticket); slot != waitingActions.end())
        waitingActions.erase (slot);
    if (! waitingActions.empty() && ! transferWatch.isTimerRunning())
        transferWatch.startTimer (kTransferWatchMs);
}

bool MainController::canRunWaitingAction (HeldAction kind) const
{
    // The watch's timer also fires inside the message loops that dialogs, choosers, the
    // firmware update run and every paced exchange with a device pump: an action run there
    // would change the device under them. It runs from the top level only. (A component that
    // is modal without a loop of its own, such as a rename editor, holds nothing back.)
    if (runningWaitingAction || firmwareUpgradeRunning || Pacing::IsPumping()
        || Device::GetInstance()->IsTransferRunning())
        return false;

    // A quit changes nothing under a chooser or the firmware window: it only waits for the
    // answer to an open question or box, and is then handled as a request that comes at once.
    if (kind == HeldAction::quit)
        return ! IsQuestionOpen();
    return ! Dialogs::IsModalLoopRunning();
}

void MainController::runWaitingActions()
{
    // One at a time, from the front: an action that starts a transfer or asks a question
    // pumps the message loop, and what arrives meanwhile waits for the next turn.
    while (! waitingActions.empty())
    {
        // The place of an input that the framework has not delivered yet: its delivery starts
        // the watch again.
        if (waitingActions.front().action == nullptr)
            break;
        if (! canRunWaitingAction (waitingActions.front().kind))
            return;
        auto next = std::move (waitingActions.front().action);
        waitingActions.erase (waitingActions.begin());
        const juce::ScopedValueSetter<bool> running (runningWaitingAction, true);
        const ActionOrder::Scope carryingOut;
        next();
    }
    transferWatch.stopTimer();
}

bool MainController::deviceHasProtocol()
{
    return Device::GetInstance()->GetProtocol() != nullptr;
}

void MainController::refreshFirmwareLabel()
{
    if (devicePanel != nullptr)
        devicePanel->UpdateFirmwareRevLabel();
}

//==============================================================================
void MainController::comboBoxChanged (juce::ComboBox* box)
{
    if (box != nullptr)
        ChooseDevice (box->getText());
}

void MainController::ChooseDevice (const juce::String& name)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    auto* device = Device::GetInstance();

    if (WaitForTransfer (HeldAction::deviceChoice, [this, name] { ChooseDevice (name); }))
    {
        // Until then the list shows the device still in use.
        if (devicePanel != nullptr)
            devicePanel->SelectDeviceId (lastSelectedDeviceId);
        return;
    }
    const ActionOrder::Scope carryingOut;

    if (lastSelectedDeviceId != 0)
    {
        if (devicePanel != nullptr)
            devicePanel->SelectDeviceId (lastSelectedDeviceId);
        if (presetController != nullptr && ! presetController->CheckModifiedAndShowAlert (false, false))
            return;
    }

    if (device->IsSync())
        ChangeSync();

    if (devicePanel != nullptr)
        devicePanel->SelectDevice (name);

    auto* midi = MidiCommunication::GetInstance();
    midi->CloseDevice();

    auto* catalogue = DevicesInfo::GetInstance();
    const auto* info = catalogue->GetInfo (name);
    const auto loaded = info != nullptr ? device->SetDevice (info->fileName)
                                        : juce::Result::fail ("The device \"" + name + "\" is not supported.");
    if (loaded.failed())
    {
        // The model still holds the device in use: the list goes back to it.
        TNV_LOG ("common", LogError, "Cannot load the device " + name + ": " + loaded.getErrorMessage());
        Dialogs::Get().ShowError (kErrorTitle, loaded.getErrorMessage());
        if (devicePanel != nullptr)
            devicePanel->SelectDeviceId (lastSelectedDeviceId);
        commandStatusChanged();
        return;
    }

    // A device that left during a transfer was the previous one: the new one is as the
    // catalogue has it now.
    loadedDeviceLeftDuringTransfer = false;
    const auto state = catalogue->GetConnectionState (*info);
    device->SetConnected (state.connected, state.productId);
    // The previous device's revision goes at once: the new one is unknown until the probe below.
    refreshFirmwareLabel();

    // The load freed the previous controls, items and fields: the views drop them before
    // anything pumps the message loop (the probe below does).
    // The global parameters first: rebuilding them also empties the item panel, which the
    // picture's rebuild then fills with its selected control.
    if (fieldController != nullptr)
        fieldController->SetGlobalFieldContent();
    if (navigationController != nullptr)
        navigationController->SetViewContent();
    if (presetController != nullptr)
        presetController->SetViewContent();
    if (communicationController != nullptr)
        communicationController->ClearConsole();

    if (state.connected && deviceHasProtocol())
    {
        midi->OpenDevice (true, false);
        midi->CloseDevice();
    }
    refreshFirmwareLabel();

    if (devicePanel != nullptr)
        lastSelectedDeviceId = devicePanel->GetSelectedId();
    commandStatusChanged();

    if (auto* protocol = device->GetProtocol(); protocol != nullptr && navigationController != nullptr)
        if (auto* listener = navigationController->GetProtocolListener())
            protocol->addChangeListener (listener);
}

bool MainController::CheckDeviceDefinitions()
{
    if (! DevicesInfo::GetInstance()->GetSupportedDevices().empty())
        return true;

    const auto message = "No device definition was found in " + kResourceDir().getFullPathName()
                         + ".\nSet the environment variable TANDREL_DATA_DIR to a data folder whose \"Resources\" folder "
                           "holds them.";
    TNV_LOG ("common", LogError, message);
    Dialogs::Get().ShowError (kErrorTitle, message);
    return false;
}

//==============================================================================
void MainController::ChangeSync()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (WaitForTransfer (HeldAction::sync, [this] { ChangeSync(); }))
        return;
    const ActionOrder::Scope carryingOut;

    auto* device = Device::GetInstance();
    auto* midi = MidiCommunication::GetInstance();
    bool inSync = false;

    if (device->IsSync()
        || (presetController != nullptr && ! presetController->CheckModifiedAndShowAlert (false, false)))
    {
        if (fieldController != nullptr)
            fieldController->SyncAllRemainingItems();
        midi->CloseDevice();
    }
    else if (! deviceHasProtocol())
    {
        // Without a protocol the device cannot be opened: sync never turns on (the command is
        // inactive for such a device; this guards direct calls).
        midi->CloseDevice();
    }
    else
    {
        // The open, the recall into a new template and the close on failure are one transfer.
        const Device::TransferScope transfer;
        const auto opened = midi->OpenDevice (false, false);
        if (opened.wasOk())
        {
            device->SetSync (true);
            // Without a preset controller there is no working memory to read into a template.
            if (presetController == nullptr || presetController->CreateNewTemplateAndRecall (0))
                inSync = true;
            else
                midi->CloseDevice();
        }
        else
        {
            Dialogs::Get().ShowError (kErrorTitle, opened.getErrorMessage());
        }
        if (fieldController != nullptr)
            fieldController->UpdateViewContent();
    }

    refreshFirmwareLabel();
    device->SetSync (inSync);
    commandStatusChanged();
}

//==============================================================================
void MainController::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != nullptr && source == editor)
        updateTitle();
    else
        handleCatalogueChange();
}

bool MainController::loadedDeviceLeft()
{
    auto* device = Device::GetInstance();
    const auto* info = device->GetName().isEmpty() ? nullptr : DevicesInfo::GetInstance()->GetInfo (device->GetName());
    return info != nullptr && device->IsConnected() && ! DevicesInfo::GetInstance()->GetConnectionState (*info).connected;
}

void MainController::handleCatalogueChange()
{
    // The loaded device leaving would close the ports under the transfer: the change waits
    // for its end. The transfer must not go on into a device that has left, though: it stops
    // sending and ends as interrupted. The departure is remembered, since the device may be
    // back by the time the change is handled: it is handled as an unplug all the same.
    if (Device::GetInstance()->IsTransferRunning())
    {
        if (loadedDeviceLeft())
        {
            loadedDeviceLeftDuringTransfer = true;
            MidiCommunication::GetInstance()->SetDeviceLost();
            commandStatusChanged();
        }
        WaitForTransfer (HeldAction::deviceChange, [this] { handleCatalogueChange(); });
        return;
    }
    const ActionOrder::Scope carryingOut;

    auto* device = Device::GetInstance();
    auto* catalogue = DevicesInfo::GetInstance();
    const bool leftMeanwhile = std::exchange (loadedDeviceLeftDuringTransfer, false);

    if (const auto* info = device->GetName().isEmpty() ? nullptr : catalogue->GetInfo (device->GetName()))
    {
        bool wasConnected = device->IsConnected();
        if (leftMeanwhile && wasConnected)
        {
            // Its ports are those of the device that left; a plug that followed comes next.
            device->SetConnected (false, device->GetUsbProductId());
            handleUnplug();
            wasConnected = false;
        }

        const auto state = catalogue->GetConnectionState (*info);
        device->SetConnected (state.connected, state.productId);

        if (wasConnected && ! state.connected)
        {
            handleUnplug();
        }
        else if (! wasConnected && state.connected)
        {
            openRetries = 0;
            startTimer (probeIntervalMs);
        }
    }

    commandStatusChanged();
    if (devicePanel != nullptr)
    {
        devicePanel->UpdateDeviceList();
        if (deviceHasProtocol())
            devicePanel->UpdateFirmwareRevLabel();
    }
    if (presetController != nullptr)
        presetController->UpdateMemoryState();
}

void MainController::handleUnplug()
{
    auto* device = Device::GetInstance();
    if (auto* protocol = device->GetProtocol())
        protocol->ForgetDevice();

    // A device entering its boot loader leaves like an unplugged one: the update run
    // owns the ports then (sync was switched off before it started).
    if (firmwareUpgradeRunning)
        return;
    if (device->IsSync())
        ChangeSync();
    else
        MidiCommunication::GetInstance()->CloseDevice();
}

void MainController::timerCallback()
{
    auto* midi = MidiCommunication::GetInstance();

    if (firmwareUpgradeRunning)
    {
        openRetries = 0;
        stopTimer();
    }
    else if (Device::GetInstance()->IsTransferRunning())
    {
        // A probe reopens the ports, which the transfer uses: the next tick probes instead.
        return;
    }
    else if (++openRetries > kMaxProbes || midi->DeviceIsOpened())
    {
        openRetries = 0;
        stopTimer();
    }
    else if (deviceHasProtocol())
    {
        if (midi->OpenDevice (true, false).wasOk())
        {
            openRetries = 0;
            stopTimer();
        }
        midi->CloseDevice();
    }

    refreshFirmwareLabel();
}

void MainController::updateTitle()
{
    if (mainWindow == nullptr || editor == nullptr)
        return;
    mainWindow->setName (juce::String (WINDOW_TITLE) + " - " + editor->GetTitle() + (editor->IsModified() ? "*" : ""));
}

//==============================================================================
void MainController::UpgradeFirmware()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (WaitForTransfer (HeldAction::firmwareUpgrade, [this] { UpgradeFirmware(); }))
        return;
    const ActionOrder::Scope carryingOut;

    auto* device = Device::GetInstance();
    auto* midi = MidiCommunication::GetInstance();

    const bool connected = device->IsConnected();
    bool answered = midi->DeviceIsOpened();
    if (! answered && connected && deviceHasProtocol())
    {
        answered = midi->OpenDevice (true, false).wasOk();
        midi->CloseDevice();
    }
    refreshFirmwareLabel();

    const auto candidates = DetermineCurrentDeviceAlternative (connected, answered);
    Device::FirmwareUpdaterInfos infos;
    DetermineFirmwareUpdater (candidates, infos);

    const auto name = candidates.size() == 1 ? candidates.front().altName : juce::String();
    const int choice = firmware != nullptr ? firmware->ShowUpgradeWindow (name, infos.valid, answered)
                                           : FirmwareLink::kCancel;

    if (choice != FirmwareLink::kUpgrade && ! (choice == FirmwareLink::kForceMode && RunForceMode (infos)))
        return;

    bool ran = false;
    if (infos.valid && firmware != nullptr)
    {
        // The update takes the ports: sync ends first, its queued edits sent.
        if (device->IsSync())
            ChangeSync();

        firmwareUpgradeRunning = true;
        ran = firmware->Burn (infos);
        firmwareUpgradeRunning = false;

        // A device that restarted after its update while the run was still showing went
        // unprobed then: it is probed now, as after any arrival.
        const auto* protocol = device->GetProtocol();
        if (device->IsConnected() && protocol != nullptr && protocol->GetFirmwareRevision().isEmpty() && ! midi->DeviceIsOpened())
        {
            openRetries = 0;
            startTimer (probeIntervalMs);
        }
    }
    if (! ran)
        Dialogs::Get().ShowError (kFirmwareErrorTitle, kCannotUpgrade);
}

bool MainController::RunForceMode (Device::FirmwareUpdaterInfos& infos)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    const auto& variants = Device::GetInstance()->GetAllAlternatives();
    if (variants.size() < 2)
        return true;

    std::vector<Dialogs::Button> buttons;
    for (size_t i = 0; i < variants.size(); ++i)
        if (variants[i].forceModeChoice.isNotEmpty())
            buttons.push_back ({ variants[i].forceModeChoice, static_cast<int> (i) + 1, true });
    // Return must never start a forced update: Cancel is the default answer.
    buttons.push_back ({ CANCEL_BUTTON_NAME, 0, true, true });

    const int result = Dialogs::Get().Ask (Dialogs::Icon::warning, kForceModeTitle, kForceModeText, buttons);
    if (result < 1 || result > static_cast<int> (variants.size()))
        return false;
    infos = variants[static_cast<size_t> (result - 1)].firmwareUpdater;
    return true;
}

std::vector<Device::Alternative> MainController::DetermineCurrentDeviceAlternative (bool byProductId,
                                                                                    bool byFamilyMember) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    auto* device = Device::GetInstance();
    const auto& variants = device->GetAllAlternatives();
    if (variants.size() == 1)
        return variants;

    const bool matchProduct = byProductId;
    const int productId = device->GetUsbProductId();
    juce::String member;
    if (byFamilyMember)
        if (auto* protocol = device->GetProtocol())
            member = protocol->GetFamilyMemberId();

    std::vector<Device::Alternative> candidates;
    for (const auto& v : variants)
    {
        const bool productMatches = ! matchProduct || v.usbProductId == productId;
        const bool memberMatches = member.isEmpty() || IProtocol::Match (member, v.familyMemberId, true)
                                   || IProtocol::Match (member, v.updateOnlyFamilyMemberId, true);
        if (productMatches && memberMatches)
            candidates.push_back (v);
    }
    return candidates;
}

bool MainController::DetermineFirmwareUpdater (const std::vector<Device::Alternative>& candidates,
                                               Device::FirmwareUpdaterInfos& infos)
{
    if (candidates.empty())
        return false;
    for (const auto& c : candidates)
        if (c.firmwareUpdater != candidates.front().firmwareUpdater)
            return false;
    infos = candidates.front().firmwareUpdater;
    return true;
}

//==============================================================================
juce::ApplicationCommandTarget* MainController::getNextCommandTarget()
{
    // After a confirmed quit no command reaches the controllers that save, import, export or
    // transfer templates.
    if (quitConfirmed)
        return nullptr;
    return presetController != nullptr ? presetController->GetCommandTarget() : nullptr;
}

void MainController::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ kSyncCommand, kOpenManualCommand, kAboutCommand, kFirmwareUpgradeCommand,
                         kRefreshFirmwareLabelCommand });
}

void MainController::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    auto* device = Device::GetInstance();
    switch (commandID)
    {
        case kSyncCommand:
            result.setInfo (SYNC_COMMAND_NAME, SYNC_TOOLTIP, DEVICE_MENU_NAME, 0);
            result.addDefaultKeypress ('y', juce::ModifierKeys::commandModifier);
            // A definition naming no known protocol cannot be opened, so it never syncs.
            result.setActive (device->IsConnected() && device->Support (Device::SYNC) && deviceHasProtocol());
            // A device that left during a transfer is not shown in sync while the transfer ends.
            result.setTicked (device->IsSync() && ! loadedDeviceLeftDuringTransfer);
            break;
        case kAboutCommand:
            result.setInfo (ABOUT_COMMAND_NAME, {}, HELP_MENU_NAME, 0);
            break;
        case kFirmwareUpgradeCommand:
            result.setInfo (FIRMWARE_UPGRADE_COMMAND_NAME, {}, DEVICE_MENU_NAME, 0);
            result.setActive (device->GetName().isNotEmpty());
            break;
        case kRefreshFirmwareLabelCommand:
            result.setInfo (kInternalCommandName, {}, DEVICE_MENU_NAME, 0);
            break;
        case kOpenManualCommand:
            result.setInfo (OPEN_MANUAL_COMMAND_NAME, OPEN_MANUAL_TOOLTIP, HELP_MENU_NAME, 0);
            break;
        default:
            break;
    }
}

bool MainController::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case kSyncCommand:                  ChangeSync(); return true;
        case kAboutCommand:                 RunInOrder (HeldAction::command, [this] { showAbout(); }); return true;
        case kFirmwareUpgradeCommand:       UpgradeFirmware(); return true;
        case kRefreshFirmwareLabelCommand:  refreshFirmwareLabel(); return true;
        case kOpenManualCommand:            RunInOrder (HeldAction::command, [this] { openManual(); }); return true;
        default:                            return false;
    }
}

bool MainController::RunInOrder (HeldAction kind, const std::function<void()>& action)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Each such command is a choice of its own: none replaces another.
    if (WaitForTransfer (kind, "command " + juce::String (++lastCommandTarget), action))
        return false;
    const ActionOrder::Scope carryingOut;
    action();
    return true;
}

void MainController::showAbout()
{
    if (aboutPanel == nullptr)
        return;
    aboutPanel->setWantsKeyboardFocus (true);
    aboutPanel->setVisible (true);

    // Chosen from a menu with the mouse, the command comes after the menu's own window took the
    // system's focus: no component has it, and a focus given now would be overridden when the
    // window gets it back. The window asks for it back instead, and the main window hands it to
    // the shown panel once it arrives.
    auto* peer = aboutPanel->getPeer();
    if (peer != nullptr && juce::Component::getCurrentlyFocusedComponent() == nullptr)
        peer->grabFocus();
    else
        aboutPanel->grabKeyboardFocus();
}

juce::File MainController::GetUserGuide()
{
    return kResourceDir().getChildFile ("User_Guide.pdf");
}

void MainController::openManual()
{
    const auto guide = GetUserGuide();
    if (! Dialogs::Get().OpenDocument (guide))
        Dialogs::Get().ShowError (kErrorTitle, "The user guide could not be opened:\n" + guide.getFullPathName());
}

} // namespace tnv
