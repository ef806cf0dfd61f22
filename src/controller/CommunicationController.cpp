/*
 * Runs whole-configuration transfers between the editor and the device, and the console commands.
 * Recall and Store check n, then RunTransfer opens the ports unless the device is in sync,
 * disables the interface and keeps the focused component, and drives the protocol while a timer
 * copies the protocol's progress into shownProgress. Whatever the outcome, it then closes the
 * ports it opened and enables the interface again. handleMessage turns each posted MIDI message
 * into an activity flash and a console line. Console commands come from one static table, and
 * perform can pass them through commandOrder to run in the user's order. The view pointers from
 * SetView may be null and are checked before each use.
 */
#include "controller/CommunicationController.h"
#include "CThreadCheck.h"

#include "CLog.h"
#include "definition/Config.h"
#include "definition/Errors.h"
#include "model/Commands.h"
#include "model/Device.h"
#include "model/Dialogs.h"
#include "model/MidiCommunication.h"
#include "model/protocol/IProtocol.h"
#include "view/DevicePanel.h"
#include "view/StatusBar.h"
#include "view/console/MidiConsole.h"

namespace tnv
{
namespace
{
    // Result text for a memory number outside 0 to GetNumMemories; such a request never touches
    // the device.
    const juce::String kBadMemory = "Bad memory";
    // Delay handed to HideProgressBarIn once a transfer finishes.
    constexpr int kHideProgressMs = 20;
    // Period at which the timer copies the protocol's progress value during a transfer.
    constexpr int kProgressRefreshMs = 30;

    /** A command of the console: id, name, description and the key with the command modifier. */
    struct ConsoleCommand
    {
        CommandId id;
        const juce::String& name;
        const juce::String& description;
        // 0 means the command has no default keypress; any other value is added with the command
        // modifier.
        int key;
    };

    // Linear search of the table. It returns null for any id not in it, which getCommandInfo and
    // perform use to leave other commands alone.
    const ConsoleCommand* findConsoleCommand (juce::CommandID id)
    {
        // Built once, on the first call.
        static const ConsoleCommand table[] = {
            { kShowConsoleCommand, SHOW_CONSOLE_COMMAND_NAME, SHOW_CONSOLE_TOOLTIP, 'M' },
            { kConsoleCopyCommand, CONSOLE_COPY_COMMAND_NAME, CONSOLE_COPY_TOOLTIP, 'C' },
            { kConsoleCopyLinesCommand, CONSOLE_COPY_LINE_COMMAND_NAME, CONSOLE_COPY_LINE_TOOLTIP, 0 },
            { kConsoleCopyMessagesCommand, CONSOLE_COPY_MESSAGE_COMMAND_NAME, CONSOLE_COPY_MESSAGE_TOOLTIP, 0 },
            { kConsoleSelectAllCommand, CONSOLE_SELECT_ALL_MESSAGE_COMMAND_NAME, CONSOLE_SELECT_ALL_MESSAGE_TOOLTIP, 'A' },
            { kConsoleShowInputCommand, CONSOLE_SHOW_INPUT_COMMAND_NAME, CONSOLE_SHOW_INPUT_TOOLTIP, 0 },
            { kConsoleShowOutputCommand, CONSOLE_SHOW_OUTPUT_COMMAND_NAME, CONSOLE_SHOW_OUTPUT_TOOLTIP, 0 },
            { kConsoleShowSysexCommand, CONSOLE_SHOW_SYSEX_COMMAND_NAME, CONSOLE_SHOW_SYSEX_TOOLTIP, 0 },
            { kConsoleHexDisplayCommand, CONSOLE_HEX_DISPLAY_COMMAND_NAME, CONSOLE_HEX_DISPLAY_TOOLTIP, 0 },
            { kConsoleClearCommand, CONSOLE_CLEAR_COMMAND_NAME, CONSOLE_CLEAR_TOOLTIP, 0 },
        };
        for (const auto& command : table)
            if (command.id == id)
                return &command;
        return nullptr;
    }

    // The true argument asks the command manager for asynchronous invocation, so the label refresh
    // runs after the current call has returned.
    void refreshFirmwareLabelLater()
    {
        Commands::GetInstance()->invokeDirectly (kRefreshFirmwareLabelCommand, true);
    }
} // namespace

CommunicationController::CommunicationController()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Makes this controller the target of every id that getAllCommands reports.
    Commands::GetInstance()->registerAllCommandsForTarget (this);
}

CommunicationController::~CommunicationController()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // No progress callback may run once the controller is gone.
    stopTimer();
}

// None of these pointers is owned, and each may be null.
void CommunicationController::SetView (juce::Component* content, StatusBar* bar, DevicePanel* panel, MidiConsole* midiConsole)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    mainComponent = content;
    statusBar = bar;
    devicePanel = panel;
    console = midiConsole;
}

void CommunicationController::SetMainWindow (juce::DocumentWindow* window)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    mainWindow = window;
}

void CommunicationController::SetComponentsEnabled (bool enabled)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Disabling the component that has the keyboard focus takes the focus away for good: it
    // is remembered here and given back when the transfer is over.
    if (! enabled && ! componentsDisabled)
        focusBeforeTransfer = juce::Component::getCurrentlyFocusedComponent();
    // The flag means only the first disable in a row stores the focused component. A second
    // disable does not replace it with whatever holds the focus once the children are disabled.
    componentsDisabled = ! enabled;

    if (mainComponent != nullptr)
        for (auto* child : mainComponent->getChildren())
            child->setEnabled (enabled);
    // This is set after the loop, so the status bar ends up enabled even if it is one of the
    // children just disabled.
    if (statusBar != nullptr)
        statusBar->setEnabled (true);

    if (enabled)
        RestoreFocus();

    // Menus, keys and buttons outside the content must not re-enter a running transfer either.
    Commands::GetInstance()->SetTransferRunning (! enabled);
}

void CommunicationController::RestoreFocus()
{
    // The SafePointer yields null if the component was deleted during the transfer.
    auto* previous = focusBeforeTransfer.getComponent();
    focusBeforeTransfer = nullptr;
    if (previous == nullptr || ! previous->isShowing() || ! previous->isEnabled())
        return;

    // Only while nothing else took the focus meanwhile, and never from another program.
    auto* now = juce::Component::getCurrentlyFocusedComponent();
    // The focus counts as untouched when it is nowhere, still on the old component, or on one of
    // that component's parents, where it may have gone when the child was disabled.
    const bool focusLeftIdle = now == nullptr || now == previous || now->isParentOf (previous);
    if (focusLeftIdle && juce::Process::isForegroundProcess())
        previous->grabKeyboardFocus();
}

juce::Result CommunicationController::RunTransfer (int n, bool recall)
{
    auto* device = Device::GetInstance();
    auto* protocol = device->GetProtocol();
    // This return comes before anything is disabled or opened, so there is nothing to undo and no
    // dialog is shown.
    if (protocol == nullptr)
        return juce::Result::fail (juce::String (kForbiddenAction));

    // From the open to the close: the pumped message loop must not change the device meanwhile.
    const Device::TransferScope transfer;
    const bool inSync = device->IsSync();
    auto result = inSync ? juce::Result::ok() : MidiCommunication::GetInstance()->OpenDevice (false, false);

    if (result.wasOk())
    {
        SetComponentsEnabled (false);
        // This pointer may be null. While it is set, the timer copies its value every
        // kProgressRefreshMs.
        protocolProgress = protocol->GetProgress();
        shownProgress = protocolProgress != nullptr ? *protocolProgress : 0.0;
        startTimer (kProgressRefreshMs);

        if (statusBar != nullptr)
        {
            statusBar->SetText (recall ? "Requesting device configuration..." : "Sending configuration to device...");
            statusBar->ShowProgressBar (shownProgress, true);
        }

        // Recall first makes memory n the working memory, and RequestAll then reads it.
        // UpdateAllMidiMessages runs even after a failure.
        if (recall)
        {
            // With n == 0 only the current configuration is requested.
            if (n > 0)
                result = protocol->Recall (n);
            if (result.wasOk())
                result = protocol->RequestAll();
            protocol->UpdateAllMidiMessages();
            if (result.wasOk() && statusBar != nullptr)
                statusBar->SetText (n > 0 ? "Memory " + juce::String (n) + " recalled." : "Device configuration recalled.");
        }
        else
        {
            // Order for storing: SetAll sends the values, Store(n) follows only for n > 0, then
            // ConfirmTransfer. For n = 3 that is SetAll, Store(3), ConfirmTransfer, and the status
            // reads "Configuration stored to memory 3.".
            result = protocol->SetAll();
            if (result.wasOk() && n > 0)
                result = protocol->Store (n);
            // Set messages await no answer: a device that takes part must still answer something.
            if (result.wasOk())
                result = protocol->ConfirmTransfer();
            if (result.wasOk() && statusBar != nullptr)
                statusBar->SetText (n > 0 ? "Configuration stored to memory " + juce::String (n) + "."
                                          : "Configuration sent to device.");
        }
        // The progress bar stops before any error dialog opens.
        FinishProgress();
    }

    // This covers a failed open as well as a failed protocol step.
    if (result.failed())
        Dialogs::Get().ShowError ("Error", result.getErrorMessage());

    // Only ports that this call opened are closed.
    if (! inSync)
        MidiCommunication::GetInstance()->CloseDevice();
    // The interface is enabled again on every path past the protocol check, including a failed
    // open.
    SetComponentsEnabled (true);
    return result;
}

// Takes the last progress value and drops the pointer, so nothing reads the protocol's value after
// the transfer.
void CommunicationController::FinishProgress()
{
    stopTimer();
    if (protocolProgress != nullptr)
        shownProgress = *protocolProgress;
    protocolProgress = nullptr;
    if (statusBar != nullptr)
        statusBar->HideProgressBarIn (kHideProgressMs);
}

// Keeps the owned copy, returned by GetShownProgress, in step with the protocol.
void CommunicationController::timerCallback()
{
    if (protocolProgress != nullptr)
        shownProgress = *protocolProgress;
}

// n ranges from 0 to GetNumMemories inclusive. With 8 memories, 8 is recalled, while 9 or -1 fails
// with kBadMemory. The label refresh is asked for in every case.
juce::Result CommunicationController::Recall (int n)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    auto* device = Device::GetInstance();
    TNV_LOG ("midi", LogNotice, "Recall Memory #", n, " in ", device->GetName().toStdString());

    auto result = juce::Result::fail (kBadMemory);
    if (n >= 0 && n <= device->GetNumMemories())
        result = RunTransfer (n, true);

    refreshFirmwareLabelLater();
    return result;
}

// Same range rule as Recall; n == 0 sends the values without storing them into a memory.
juce::Result CommunicationController::Store (int n)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    auto* device = Device::GetInstance();
    TNV_LOG ("midi", LogNotice, "Store Memory #", n, " in ", device->GetName().toStdString());

    auto result = juce::Result::fail (kBadMemory);
    if (n >= 0 && n <= device->GetNumMemories())
        result = RunTransfer (n, false);

    refreshFirmwareLabelLater();
    return result;
}

// Other message types delivered to this listener are ignored.
void CommunicationController::handleMessage (const juce::Message& message)
{
    const auto* post = dynamic_cast<const MidiCommunication::MidiComMessage*> (&message);
    if (post == nullptr)
        return;

    if (devicePanel != nullptr)
    {
        if (post->incoming)
            devicePanel->FlashMidiIn();
        else
            devicePanel->FlashMidiOut();
    }
    if (console != nullptr)
        console->Print (post->midiMessage, post->incoming);
}

void CommunicationController::ClearConsole()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (console != nullptr)
        console->Clear();
}

void CommunicationController::ToggleConsole()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (console == nullptr)
        return;

    // The console is cleared on each toggle, whether it is being shown or hidden.
    console->Clear();
    const bool nowShown = ! console->isVisible();
    console->setVisible (nowShown);

    if (mainWindow != nullptr && ! mainWindow->isFullScreen())
    {
        const auto bounds = mainWindow->getBounds();
        const int height = bounds.getHeight();
        // For example, a 600-pixel window grows to 756 when the console is shown. Hiding it from
        // 600 gives max(545, 444) = 545.
        int newHeight = std::max (kMinimumWindowHeight, nowShown ? height + kConsoleHeight : height - kConsoleHeight);

        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            newHeight = std::min (newHeight, std::max (height, display->userArea.getBottom() - bounds.getY() - 8));

        mainWindow->setBoundsConstrained (bounds.withHeight (newHeight));
    }

    // Lays the content out again for the console's new visibility.
    if (mainComponent != nullptr)
        mainComponent->resized();
}

juce::ApplicationCommandTarget* CommunicationController::getNextCommandTarget()
{
    // This target ends the command chain.
    return nullptr;
}

void CommunicationController::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // Registers every id from kShowConsoleCommand to kConsoleClearCommand; getCommandInfo and
    // perform ignore any id the table lacks.
    for (int id = kShowConsoleCommand; id <= kConsoleClearCommand; ++id)
        commands.add (id);
}

void CommunicationController::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const auto* command = findConsoleCommand (commandID);
    if (command == nullptr)
        return;

    result.setInfo (command->name, command->description, VIEW_MENU_NAME, 0);
    if (command->key != 0)
        result.addDefaultKeypress (command->key, juce::ModifierKeys::commandModifier);

    // visible is false whenever console is null, so the copy case reads the selection only when a
    // console exists.
    const bool visible = console != nullptr && console->isVisible();
    switch (commandID)
    {
        case kShowConsoleCommand:         result.setTicked (visible); break;
        case kConsoleCopyCommand:         result.setActive (visible && ! console->SelectionIsEmpty()); break;
        case kConsoleCopyLinesCommand:
        case kConsoleCopyMessagesCommand:
        case kConsoleSelectAllCommand:    result.setActive (visible); break;
        case kConsoleShowInputCommand:    result.setTicked (console != nullptr && console->IsInputEnabled()); break;
        case kConsoleShowOutputCommand:   result.setTicked (console != nullptr && console->IsOutputEnabled()); break;
        case kConsoleShowSysexCommand:    result.setTicked (console != nullptr && console->IsSysexEnabled()); break;
        case kConsoleHexDisplayCommand:   result.setTicked (console != nullptr && console->IsHexDisplay()); break;
        default: break;
    }
}

void CommunicationController::SetCommandOrder (std::function<void (std::function<void()>)> order)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    commandOrder = std::move (order);
}

// Returns true as soon as the command is accepted, even when commandOrder runs it later.
bool CommunicationController::perform (const InvocationInfo& info)
{
    if (findConsoleCommand (info.commandID) == nullptr)
        return false;

    const auto id = info.commandID;
    if (commandOrder != nullptr)
        commandOrder ([this, id] { RunConsoleCommand (id); });
    else
        RunConsoleCommand (id);
    return true;
}

void CommunicationController::RunConsoleCommand (juce::CommandID id)
{
    if (id == kShowConsoleCommand)
    {
        // ToggleConsole checks console itself, so this case comes before the null check.
        ToggleConsole();
        return;
    }
    if (console == nullptr)
        return;

    switch (id)
    {
        case kConsoleCopyCommand:         console->CopyToClipboard(); break;
        case kConsoleCopyLinesCommand:    console->CopyLinesToClipboard(); break;
        case kConsoleCopyMessagesCommand: console->CopyMessagesToClipboard(); break;
        case kConsoleSelectAllCommand:    console->SelectAll(); break;
        // Each display option flips its current state.
        case kConsoleShowInputCommand:    console->SetInputEnabled (! console->IsInputEnabled()); break;
        case kConsoleShowOutputCommand:   console->SetOutputEnabled (! console->IsOutputEnabled()); break;
        case kConsoleShowSysexCommand:    console->SetSysexEnabled (! console->IsSysexEnabled()); break;
        case kConsoleHexDisplayCommand:   console->SetHexDisplay (! console->IsHexDisplay()); break;
        case kConsoleClearCommand:        console->Clear(); break;
        default: break;
    }
}

} // namespace tnv
