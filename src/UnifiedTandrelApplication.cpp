#include "UnifiedTandrelApplication.h"

#include "SessionControl.h"

#include "CLog.h"
#include "UsbMidiDeviceManager.h"
#include "model/Commands.h"
#include "model/Device.h"
#include "model/DevicesInfo.h"
#include "model/Editor.h"
#include "model/MidiCommunication.h"
#include "model/TemplateList.h"
#include "model/VersionUtilities.h"
#include "model/Dialogs.h"
#include "model/updater/UpdaterRunner.h"
#include "view/MainWindow.h"
#if JUCE_LINUX
 #include "linux/DisplayCheck.h"
 #include "linux/QueuedInputDispatcher.h"
#endif
#include "view/ViewUtilitaries.h"
#include "view/dialogs/WindowDialogs.h"

#include "sim/SimulatedMidiService.h"

#include <iostream>

namespace tnv
{
namespace
{
/** Delay before a tooltip shows. */
constexpr int kTooltipDelayMs = 700;
} // namespace

UnifiedTandrelApplication::UnifiedTandrelApplication() = default;

// The members go in reverse order: the main controller (which touches no process-wide object
// any more), the tooltip window, then the main window (both empty after a normal shutdown).
UnifiedTandrelApplication::~UnifiedTandrelApplication() = default;

const juce::String UnifiedTandrelApplication::getApplicationName()
{
    return WINDOW_TITLE;
}

const juce::String UnifiedTandrelApplication::getApplicationVersion()
{
    return juce::String (VersionUtilities::sGlobalVersion);
}

bool UnifiedTandrelApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void UnifiedTandrelApplication::initialise (const juce::String&)
{
    CSingleton<CLog>::getInstance();
    TNV_LOG ("common", LogNotice, "Tandrel started.");

#if JUCE_LINUX
    // Without a display there is no window to show: say why and stop, rather than run unseen.
    if (const auto noDisplay = DisplayCheck::WhyNoDisplay(); noDisplay.isNotEmpty())
    {
        std::cerr << "Tandrel " << noDisplay << std::endl;
        TNV_LOG ("common", LogError, "Tandrel ", noDisplay);
        setApplicationReturnValue (1);
        quit();
        return;
    }
#endif

    // Without USB hardware, TANDREL_SIMULATED_DEVICES plugs in simulated devices; this has to
    // happen before the main window's content creates the catalogue and the MIDI communication.
    sim::InstallFromEnvironment();

    // Questions, errors and file choosers appear as the program's own windows from now on.
    Dialogs::Install (std::make_unique<WindowDialogs>());

#if JUCE_LINUX
    // Input that a wait for the X server left in the client library's queue is not left there.
    inputDispatcher = std::make_unique<QueuedInputDispatcher>();
#endif

    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, kTooltipDelayMs);
    mainWindow = std::make_unique<MainWindow> (mainController);

    // Test sessions on the simulated service may drive the program through a control folder.
    sessionControl = SessionControl::StartFromEnvironment();
}

void UnifiedTandrelApplication::shutdown()
{
    sessionControl.reset();

    // No window of the program may outlive the main window and its look: a box that a file
    // chooser left open, say, would be told of the look's removal after the main window went.
    closeOtherWindows();

    // Edits still queued for a device in sync reach it before its ports close.
    mainController.SyncRemainingItemsBeforeQuit();

    tooltipWindow.reset();
    mainWindow.reset();
#if JUCE_LINUX
    inputDispatcher.reset();
#endif
    Dialogs::Install (nullptr);

    if (MidiCommunication::HasInstance())
        MidiCommunication::GetInstance()->CloseDevice();

    // The controllers stop listening before the objects they listen to go.
    mainController.Detach();

    Commands::DeleteInstance();
    UsbMidiDeviceManager::DeleteInstance();
    MidiCommunication::DeleteInstance();
    DevicesInfo::DeleteInstance();
    TemplateList::DeleteInstance();
    Editor::DeleteInstance();
    Device::DeleteInstance();

    // The simulated devices' threads, when the program ran on simulated hardware.
    sim::SimulatedMidiService::Uninstall();

    TNV_LOG ("common", LogNotice, "Tandrel closed.");

    if (CSingleton<CLog>::hasInstance())
    {
        CSingleton<CLog>::getInstance()->StopWorkingThread();
        CSingleton<CLog>::deleteInstance();
    }
}

void UnifiedTandrelApplication::closeOtherWindows()
{
    juce::PopupMenu::dismissAllActiveMenus();

    // Every modal component leaves its modal state; those that the framework owns (a box that
    // a chooser opened without a loop of its own) are deleted with the modal manager, which
    // would otherwise delete them only on the message loop that has already stopped.
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
    {
        modal->cancelAllModalComponents();
        juce::ModalComponentManager::deleteInstance();
    }

    // Whatever top-level window is still there is taken off the desktop.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* window = desktop.getComponent (i);
        if (window != nullptr && window != mainWindow.get() && window != tooltipWindow.get())
        {
            window->setVisible (false);
            window->removeFromDesktop();
        }
    }
}

void UnifiedTandrelApplication::anotherInstanceStarted (const juce::String&)
{
}

void UnifiedTandrelApplication::systemRequestedQuit()
{
    if (askingToQuit)
        return;

    const juce::ScopedValueSetter<bool> asking (askingToQuit, true);

    // Quitting in the middle of a burn would leave the device half-written, often unusable
    // until it is burnt again: the burn goes on and the request is refused.
    if (UpdaterRunner::IsBurning())
    {
        TNV_LOG ("common", LogNotice, "Quit request refused: a firmware burn is running.");
        Dialogs::Get().ShowError (kBurnRunningTitle, kBurnRunningMessage);
        return;
    }

    // A transfer pumping the message loop delivered the request, or one of the program's
    // questions or boxes is open: it is answered once the transfer is over and the question
    // answered.
    if (mainController.WaitForTransfer (HeldAction::quit, [this] { systemRequestedQuit(); }))
    {
        TNV_LOG ("common", LogNotice, "Quit request waits for the running transfer, the open question or the actions given before it.");
        return;
    }
    const ActionOrder::Scope carryingOut;

    // Confirmed, nothing held behind the request runs any more.
    if (mainController.ConfirmQuit())
        quit();
}

juce::ApplicationCommandTarget* UnifiedTandrelApplication::getNextCommandTarget()
{
    return &mainController;
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new UnifiedTandrelApplication();
}
} // namespace tnv
