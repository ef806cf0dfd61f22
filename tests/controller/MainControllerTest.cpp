#include "controller/MainControllerRig.h"
#include "definition/Config.h"
#include "definition/Errors.h"

#include "model/Commands.h"
#include "model/Device.h"
#include "model/DevicesInfo.h"
#include "model/Editor.h"
#include "model/Item.h"
#include "model/ItemType.h"
#include "model/MidiCommunication.h"
#include "model/TemplateList.h"
#include "model/protocol/IProtocol.h"
#include "sim/SimOrvalenBehaviour.h"
#include "view/DevicePanel.h"
#include "view/MainComponent.h"
#include "view/ViewUtilitaries.h"
#include "view/dialogs/WindowDialogs.h"
#include "view/library/LibraryPanel.h"
#include "view/library/MemoryGroup.h"
#include "view/library/MemoryListBox.h"
#include "view/library/TemplateGroup.h"
#include "view/library/TemplateListBox.h"

#include "support/LibraryEvents.h"
#include "support/ModalProbe.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

TANDREL_THREADED_SUITE (MainController);
TANDREL_THREADED_SUITE (MainControllerForceMode);
TANDREL_THREADED_SUITE (MainControllerProbing);
TANDREL_THREADED_SUITE (MainControllerSyncFailure);
TANDREL_THREADED_SUITE (MainControllerUpgrade);
TANDREL_THREADED_SUITE (MainControllerTransfers);
TANDREL_THREADED_SUITE (MainControllerWholeTransfers);
TANDREL_THREADED_SUITE (MainControllerWaitsForTransfers);
TANDREL_THREADED_SUITE (MainControllerLiveSendHolds);
TANDREL_THREADED_SUITE (MainControllerQuitDuringLiveSend);
TANDREL_THREADED_SUITE (MainControllerClickOrder);
TANDREL_THREADED_SUITE (MainControllerLatestTemplateChoice);
TANDREL_THREADED_SUITE (MainControllerHeldAfterUnplug);
TANDREL_THREADED_SUITE (MainControllerHeldAcrossRename);
TANDREL_THREADED_SUITE (MainControllerHeldActions);
TANDREL_THREADED_SUITE (MainControllerHeldOutsideModalLoops);
TANDREL_THREADED_SUITE (MainControllerHeldTemplateLoad);
TANDREL_THREADED_SUITE (MainControllerHeldTargets);
TANDREL_THREADED_SUITE (MainControllerHeldOnAnotherDevice);
TANDREL_THREADED_SUITE (MainControllerGivenOrder);
TANDREL_THREADED_SUITE (MainControllerGivenAsATransferEnds);
TANDREL_THREADED_SUITE (MainControllerDeviceListOrder);
TANDREL_THREADED_SUITE (MainControllerRenameAndQuestion);
TANDREL_THREADED_SUITE (MainControllerHeldDrag);

namespace tnv::test
{
namespace
{
Device& device() { return *Device::GetInstance(); }
MidiCommunication& midi() { return *MidiCommunication::GetInstance(); }

juce::ApplicationCommandInfo infoOf (MainController& c, juce::CommandID id)
{
    juce::ApplicationCommandInfo info (id);
    c.getCommandInfo (id, info);
    return info;
}

bool isActive (MainController& c, juce::CommandID id)
{
    return (infoOf (c, id).flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}

bool isTicked (MainController& c, juce::CommandID id)
{
    return (infoOf (c, id).flags & juce::ApplicationCommandInfo::isTicked) != 0;
}
} // namespace

//==============================================================================
TEST (MainController, FirstChoiceAsksNothingAndLoadsThePluggedDevice)
{
    MainControllerRig rig;
    auto plugged = rig.Plug ("Quarry8.json");

    rig.list.Initialize();
    ASSERT_TRUE (rig.PumpUntil ([] { return device().GetName() == "Quarry 8"; }));

    EXPECT_EQ (rig.preset.questions, 0);
    EXPECT_EQ (rig.controller->GetLastSelectedDeviceId(), rig.list.IdOf ("Quarry 8"));
    EXPECT_TRUE (device().IsConnected());
    EXPECT_EQ (device().GetUsbProductId(), 544);
    // The probe read the identity of the device.
    EXPECT_FALSE (device().GetProtocol()->GetFirmwareRevision().isEmpty());
    EXPECT_FALSE (midi().DeviceIsOpened());
    EXPECT_TRUE (rig.log.Has ("clear console"));
}

TEST (MainController, ViewsDropTheOldModelBeforeTheProbePumpsTheMessageLoop)
{
    MainControllerRig rig;
    auto plugged = rig.Plug ("Quarry8.json");
    int requestsAtRefresh = -1;
    rig.navigation.onViewContent = [&] { requestsAtRefresh = plugged->GetIdentityRequestCount(); };

    rig.Choose ("Quarry 8");

    EXPECT_EQ (requestsAtRefresh, 0);
    EXPECT_GT (plugged->GetIdentityRequestCount(), 0);
    for (const auto* call : { "picture content", "global content", "preset content", "clear console" })
        EXPECT_TRUE (rig.log.Has (call)) << call;
}

TEST (MainController, ALaterChoiceAsksAndCancelLeavesListModelSyncAndPortsAlone)
{
    MainControllerRig rig;
    auto plugged = rig.Plug ("Quarry8.json");
    rig.Choose ("Quarry 8");
    ASSERT_TRUE (rig.SyncOn());
    rig.log.calls.clear();

    rig.preset.goOn = false;
    rig.Choose ("Tessel 16");

    EXPECT_EQ (rig.preset.questions, 2); // one for sync on, one for the switch
    EXPECT_EQ (rig.list.GetSelectedId(), rig.list.IdOf ("Quarry 8"));
    EXPECT_EQ (device().GetName(), "Quarry 8");
    EXPECT_TRUE (device().IsSync());
    EXPECT_TRUE (midi().DeviceIsOpened());
    EXPECT_FALSE (rig.log.Has ("send pending"));
}

TEST (MainController, ASwitchInSyncTurnsSyncOffBeforeTheLoadAndClearsTheConsole)
{
    MainControllerRig rig;
    auto plugged = rig.Plug ("Quarry8.json");
    rig.Choose ("Quarry 8");
    ASSERT_TRUE (rig.SyncOn());
    rig.log.calls.clear();
    bool syncAtLoad = true;
    rig.navigation.onViewContent = [&] { syncAtLoad = device().IsSync(); };

    rig.Choose ("Tessel 16");

    EXPECT_EQ (device().GetName(), "Tessel 16");
    EXPECT_FALSE (syncAtLoad);
    EXPECT_FALSE (device().IsSync());
    EXPECT_FALSE (midi().DeviceIsOpened());
    ASSERT_TRUE (rig.log.Has ("send pending"));
    EXPECT_LT (rig.log.IndexOf ("send pending"), rig.log.IndexOf ("picture content"));
    EXPECT_TRUE (rig.log.Has ("clear console"));
    EXPECT_EQ (rig.list.GetSelectedId(), rig.list.IdOf ("Tessel 16"));
}

TEST (MainController, AFailedLoadShowsAnErrorAndKeepsTheDeviceInUse)
{
    MainControllerRig rig;
    auto plugged = rig.Plug ("Quarry8.json");
    auto other = rig.Plug ("Tessel16.json");
    rig.Choose ("Quarry 8");
    // The catalogue listed the definition; its file went away since.
    ASSERT_TRUE (rig.ResourceFolder().getChildFile ("Tessel16.json").deleteFile());
    rig.log.calls.clear();

    rig.Choose ("Tessel 16");

    const auto asked = rig.dialogs->GetCalls();
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].kind, ScriptedDialogs::Kind::error);
    EXPECT_EQ (asked[0].title, "Error");
    EXPECT_FALSE (asked[0].message.isEmpty());
    EXPECT_EQ (rig.list.GetSelectedId(), rig.list.IdOf ("Quarry 8"));
    EXPECT_EQ (rig.controller->GetLastSelectedDeviceId(), rig.list.IdOf ("Quarry 8"));
    EXPECT_EQ (device().GetName(), "Quarry 8");
    EXPECT_EQ (device().GetUsbProductId(), 544); // not the Tessel's
    EXPECT_FALSE (rig.log.Has ("picture content"));
}

//==============================================================================
TEST (MainController, SyncOnOpensRecallsTheWorkingMemoryAndTicksTheCommand)
{
    MainControllerRig rig;
    auto plugged = rig.Plug ("Quarry8.json");
    rig.Choose ("Quarry 8");
    EXPECT_TRUE (isActive (*rig.controller, kSyncCommand));
    EXPECT_FALSE (isTicked (*rig.controller, kSyncCommand));

    ASSERT_TRUE (rig.SyncOn());

    EXPECT_EQ (rig.preset.recalls, std::vector<int> { 0 });
    EXPECT_TRUE (midi().DeviceIsOpened());
    EXPECT_TRUE (isTicked (*rig.controller, kSyncCommand));
    EXPECT_TRUE (rig.log.Has ("field refresh"));

    // And off again: queued edits go out, the ports close.
    rig.controller->ChangeSync();
    EXPECT_FALSE (device().IsSync());
    EXPECT_FALSE (midi().DeviceIsOpened());
    EXPECT_TRUE (rig.log.Has ("send pending"));
}

/** Sync switched on when something goes wrong: the device stays out of sync with closed ports. */
struct SyncFailure
{
    const char* name;
    bool portsOpenable;
    bool userGoesOn;
    bool recallSucceeds;
    bool errorShown;
};

void PrintTo (const SyncFailure& c, std::ostream* os) { *os << c.name; }

class MainControllerSyncFailure : public ::testing::TestWithParam<SyncFailure> {};

TEST_P (MainControllerSyncFailure, LeavesSyncOffAndThePortsClosed)
{
    const auto& c = GetParam();
    MainControllerRig rig;
    auto plugged = rig.Plug ("Quarry8.json");
    rig.Choose ("Quarry 8");
    plugged->SetPortsOpenable (c.portsOpenable);
    rig.preset.goOn = c.userGoesOn;
    rig.preset.recallSucceeds = c.recallSucceeds;

    EXPECT_FALSE (rig.SyncOn());
    EXPECT_FALSE (midi().DeviceIsOpened());
    EXPECT_FALSE (isTicked (*rig.controller, kSyncCommand));
    const auto asked = rig.dialogs->GetCalls();
    ASSERT_EQ (asked.size(), c.errorShown ? 1u : 0u);
    if (c.errorShown)
    {
        EXPECT_EQ (asked[0].kind, ScriptedDialogs::Kind::error);
        EXPECT_EQ (asked[0].title, "Error");
        EXPECT_FALSE (asked[0].message.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, MainControllerSyncFailure,
    ::testing::Values (SyncFailure { "PortsDoNotOpen", false, true, true, true },
                       SyncFailure { "RecallOfMemoryZeroFails", true, true, false, false },
                       SyncFailure { "UserCancelsTheQuestion", true, false, true, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MainController, SyncNeedsAConnectedDeviceWithSyncAndAProtocol)
{
    MainControllerRig rig ({ { "NoProtocol.json", MakeDefinition ("No Protocol", "none", { "sync", "store", "recall" },
                                                                   { { "No Protocol", "", 0x0300, "0001", "" } }, 2) } });
    auto quarry = rig.Plug ("Quarry8.json");
    auto bare = rig.Plug ("NoProtocol.json");

    rig.Choose ("Vexor Grid");           // no "sync" action, not connected
    EXPECT_FALSE (isActive (*rig.controller, kSyncCommand));
    rig.Choose ("Quarry 8");
    EXPECT_TRUE (isActive (*rig.controller, kSyncCommand));

    rig.Choose ("No Protocol");
    ASSERT_TRUE (device().IsConnected());
    ASSERT_EQ (device().GetProtocol(), nullptr);
    EXPECT_FALSE (isActive (*rig.controller, kSyncCommand));
    EXPECT_FALSE (rig.SyncOn());
    EXPECT_FALSE (midi().DeviceIsOpened());
    EXPECT_TRUE (rig.preset.recalls.empty());
}

//==============================================================================
TEST (MainController, UnplugInSyncTurnsSyncOffAndClosesThePorts)
{
    MainControllerRig rig;
    auto plugged = rig.Plug ("Quarry8.json");
    rig.Choose ("Quarry 8");
    ASSERT_TRUE (rig.SyncOn());
    rig.log.calls.clear();

    rig.Unplug (plugged);

    EXPECT_FALSE (device().IsConnected());
    EXPECT_FALSE (device().IsSync());
    EXPECT_FALSE (midi().DeviceIsOpened());
    EXPECT_TRUE (rig.log.Has ("send pending"));
    EXPECT_TRUE (rig.log.Has ("memory state"));
    EXPECT_TRUE (device().GetProtocol()->GetFirmwareRevision().isEmpty());
}

TEST (MainController, UnplugOfAnotherDeviceOnlyRefreshes)
{
    MainControllerRig rig;
    auto quarry = rig.Plug ("Quarry8.json");
    auto tessel = rig.Plug ("Tessel16.json");
    rig.Choose ("Quarry 8");
    ASSERT_TRUE (rig.SyncOn());
    rig.log.calls.clear();
    const auto lists = rig.list.listUpdates;

    rig.Unplug (tessel);

    EXPECT_GT (rig.list.listUpdates, lists);
    EXPECT_TRUE (rig.log.Has ("memory state"));
    EXPECT_FALSE (rig.log.Has ("send pending"));
    EXPECT_TRUE (device().IsConnected());
    EXPECT_TRUE (device().IsSync());
    EXPECT_TRUE (midi().DeviceIsOpened());
    EXPECT_FALSE (rig.controller->isTimerRunning());
}

TEST (MainController, PlugInOfTheLoadedDeviceStartsTheProbingTimerAtOneSecond)
{
    MainControllerRig rig;
    rig.Choose ("Quarry 8");
    EXPECT_FALSE (device().IsConnected());

    auto plugged = rig.Plug ("Quarry8.json");

    EXPECT_TRUE (device().IsConnected());
    EXPECT_TRUE (rig.controller->isTimerRunning());
    EXPECT_EQ (rig.controller->getTimerInterval(), MainController::kProbeIntervalMs);
}

/** A freshly plugged device is probed until it answers or four probes went unanswered. */
struct ProbeCase
{
    const char* name;
    bool answers;
    int ticks;
};

void PrintTo (const ProbeCase& c, std::ostream* os) { *os << c.name; }

class MainControllerProbing : public ::testing::TestWithParam<ProbeCase> {};

TEST_P (MainControllerProbing, ProbesUntilTheDeviceAnswersOrFourTicksPassed)
{
    const auto& c = GetParam();
    MainControllerRig rig;
    rig.Choose ("Quarry 8");
    rig.controller->SetProbeInterval (1);

    const auto labels = rig.list.labelUpdates;
    const auto lists = rig.list.listUpdates;
    auto plugged = rig.service->PlugIn (sim::SimulatedDevice::FromDefinitionFile (rig.ResourceFolder().getChildFile ("Quarry8.json")));
    plugged->SetSilent (! c.answers);
    rig.service->WaitForUsbEvents (5000);
    ASSERT_TRUE (rig.PumpUntil ([&] { return rig.list.listUpdates > lists; }));

    ASSERT_TRUE (rig.PumpUntil ([&] { return ! rig.controller->isTimerRunning(); }, 20000));

    // The plug-in refreshes the label once, then each tick does.
    EXPECT_EQ (rig.list.labelUpdates - labels - 1, c.ticks);
    EXPECT_EQ (device().GetProtocol()->GetFirmwareRevision().isNotEmpty(), c.answers);
    EXPECT_FALSE (midi().DeviceIsOpened());
}

INSTANTIATE_TEST_SUITE_P (Cases, MainControllerProbing,
    ::testing::Values (ProbeCase { "Answers", true, 1 }, ProbeCase { "NeverAnswers", false, 5 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (MainController, WindowTitleFollowsTheEditedTemplate)
{
    MainControllerRig rig;
    juce::DocumentWindow window ("Tandrel", juce::Colours::lightgrey, juce::DocumentWindow::allButtons, false);
    rig.controller->SetMainWindow (&window);
    EXPECT_EQ (rig.communication.window, &window);
    EXPECT_EQ (window.getName(), "Tandrel");

    auto* editor = Editor::GetInstance();
    editor->ChangeTitle ("Live Set");
    editor->SetModified (true);
    EXPECT_TRUE (rig.PumpUntil ([&] { return window.getName() == "Tandrel - Live Set*"; }));

    editor->SetModified (false);
    EXPECT_TRUE (rig.PumpUntil ([&] { return window.getName() == "Tandrel - Live Set"; }));
}

//==============================================================================
/** Firmware link that answers the upgrade window and records the update run. */
class FakeFirmware : public FirmwareLink
{
public:
    int ShowUpgradeWindow (const juce::String& name, bool canUpgrade, bool answered) override
    {
        shownName = name;
        shownCanUpgrade = canUpgrade;
        shownAnswered = answered;
        ++windows;
        return choice;
    }

    bool Burn (const Device::FirmwareUpdaterInfos& infos) override
    {
        burned.push_back (infos);
        if (duringBurn)
            duringBurn();
        return makesDriver;
    }

    int choice = kCancel;
    bool makesDriver = true;
    int windows = 0;
    juce::String shownName;
    bool shownCanUpgrade = false, shownAnswered = false;
    std::vector<Device::FirmwareUpdaterInfos> burned;
    std::function<void()> duringBurn;
};

juce::String threeVariants()
{
    return MakeDefinition ("Trio", "orvalen_v1", { "sync" },
                           { { "Trio A", "Trio A", 0x0301, "0001", "huaxin" },
                             { "Trio B", "", 0x0302, "0002", "worlde" },
                             { "Trio C", "Trio C", 0x0303, "0003", "midiplus" } });
}

/** The force-mode question: one button per variant with a choice, returning its position + 1. */
struct ForceCase
{
    const char* name;
    int answer;
    bool goesOn;
    const char* updater;
};

void PrintTo (const ForceCase& c, std::ostream* os) { *os << c.name; }

class MainControllerForceMode : public ::testing::TestWithParam<ForceCase> {};

TEST_P (MainControllerForceMode, OffersTheNamedVariants)
{
    const auto& c = GetParam();
    MainControllerRig rig ({ { "Trio.json", threeVariants() } });
    rig.Choose ("Trio");
    rig.dialogs->AnswerNext (ScriptedDialogs::Kind::question, c.answer);

    Device::FirmwareUpdaterInfos infos;
    EXPECT_EQ (rig.controller->RunForceMode (infos), c.goesOn);

    const auto calls = rig.dialogs->GetCalls();
    ASSERT_EQ (calls.size(), 1u);
    const auto& asked = calls[0];
    EXPECT_EQ (asked.kind, ScriptedDialogs::Kind::question);
    EXPECT_EQ (asked.title, "Firmware Upgrade Force mode");
    EXPECT_EQ (asked.message, "WARNING: This mode will force a specific firmware update.\nUse it ONLY if you are told by "
                              "the Orvalen support.\nWhich device do you want to upgrade ?");
    EXPECT_EQ (asked.icon, Dialogs::Icon::warning);
    ASSERT_EQ (asked.buttons.size(), 3u);
    EXPECT_EQ (asked.buttons[0].text, "Trio A");
    EXPECT_EQ (asked.buttons[0].result, 1);
    EXPECT_EQ (asked.buttons[1].text, "Trio C");
    EXPECT_EQ (asked.buttons[1].result, 3);
    EXPECT_EQ (asked.buttons[2].text, "Cancel");
    EXPECT_EQ (asked.buttons[2].result, 0);
    EXPECT_EQ (infos.name, juce::String (c.updater));
}

INSTANTIATE_TEST_SUITE_P (Cases, MainControllerForceMode,
    ::testing::Values (ForceCase { "First", 1, true, "huaxin" },
                       ForceCase { "Third", 3, true, "midiplus" },
                       // A variant without a choice is still taken by its number.
                       ForceCase { "SecondByNumber", 2, true, "worlde" },
                       ForceCase { "Cancel", 0, false, "" },
                       ForceCase { "OutOfRange", 4, false, "" }),
    [] (const auto& info) { return std::string (info.param.name); });

/** The force-mode question in its own window: Return is no choice of a variant. */
TEST (MainController, ForceModeQuestionInAWindowTakesReturnAsCancel)
{
    struct Case
    {
        std::function<void (juce::AlertWindow&)> answer;
        size_t burns;
        const char* name;
    };
    const Case cases[] = {
        { [] (juce::AlertWindow& alert) { PressKey (alert, juce::KeyPress (juce::KeyPress::returnKey)); }, 0, "Return" },
        { [] (juce::AlertWindow& alert) { EXPECT_TRUE (ClickButton (alert, "Trio A")); }, 1, "click on a variant" },
    };

    for (const auto& c : cases)
    {
        MainControllerRig rig ({ { "Trio.json", threeVariants() } });
        FakeFirmware firmware;
        firmware.choice = FirmwareLink::kForceMode;
        rig.controller->SetFirmwareLink (&firmware);
        rig.Choose ("Trio");
        Dialogs::ScopedInstall windows (std::make_unique<WindowDialogs>());

        ModalProbe probe (c.answer);
        probe.Run ([&] { rig.controller->UpgradeFirmware(); });

        EXPECT_TRUE (probe.Acted()) << c.name;
        EXPECT_FALSE (probe.TimedOutWaiting()) << c.name;
        EXPECT_EQ (firmware.burned.size(), c.burns) << c.name;
    }
}

TEST (MainController, ForceModeWithOneVariantAsksNothingAndUsesTheCandidatesUpdater)
{
    MainControllerRig rig ({ { "Solo.json", MakeDefinition ("Solo", "orvalen_v1", { "sync" },
                                                            { { "Solo", "Solo", 0x0310, "0001", "midiplus" } }) } });
    FakeFirmware firmware;
    firmware.choice = FirmwareLink::kForceMode;
    rig.controller->SetFirmwareLink (&firmware);
    rig.Choose ("Solo");

    rig.controller->perform (juce::ApplicationCommandTarget::InvocationInfo (kFirmwareUpgradeCommand));

    EXPECT_TRUE (rig.dialogs->GetCalls().empty());
    EXPECT_EQ (firmware.shownName, "Solo");
    EXPECT_TRUE (firmware.shownCanUpgrade);
    EXPECT_FALSE (firmware.shownAnswered);
    ASSERT_EQ (firmware.burned.size(), 1u);
    EXPECT_EQ (firmware.burned[0].name, "midiplus");
    EXPECT_FALSE (rig.controller->IsFirmwareUpgradeRunning());
}

TEST (MainController, VariantCandidatesAndTheirCommonUpdater)
{
    MainControllerRig rig;
    auto plugged = rig.Plug ("Quarry8.json", 1); // the Studio variant
    rig.Choose ("Quarry 8");
    auto& c = *rig.controller;

    EXPECT_EQ (c.DetermineCurrentDeviceAlternative (false, false).size(), 2u);
    const auto byProduct = c.DetermineCurrentDeviceAlternative (true, false);
    ASSERT_EQ (byProduct.size(), 1u);
    EXPECT_EQ (byProduct[0].altName, "Quarry 8 Studio");
    const auto byMember = c.DetermineCurrentDeviceAlternative (false, true);
    ASSERT_EQ (byMember.size(), 1u);
    EXPECT_EQ (byMember[0].altName, "Quarry 8 Studio");

    Device::FirmwareUpdaterInfos infos;
    EXPECT_FALSE (MainController::DetermineFirmwareUpdater ({}, infos));
    EXPECT_FALSE (infos.valid);
    // The two variants carry different product keys: no common description.
    EXPECT_FALSE (MainController::DetermineFirmwareUpdater (c.DetermineCurrentDeviceAlternative (false, false), infos));
    EXPECT_FALSE (infos.valid);
    EXPECT_TRUE (MainController::DetermineFirmwareUpdater (byProduct, infos));
    EXPECT_TRUE (infos.valid);
    EXPECT_EQ (infos, byProduct[0].firmwareUpdater);
}

TEST (MainController, UpgradeEndsSyncFirstAndKeepsThePortsThroughTheBootLoaderRemoval)
{
    MainControllerRig rig;
    auto plugged = rig.Plug ("Quarry8.json");
    FakeFirmware firmware;
    firmware.choice = FirmwareLink::kUpgrade;
    rig.controller->SetFirmwareLink (&firmware);
    rig.Choose ("Quarry 8");
    ASSERT_TRUE (rig.SyncOn());

    bool syncDuringBurn = true, runningDuringBurn = false, openAfterRemoval = false;
    firmware.duringBurn = [&] {
        syncDuringBurn = device().IsSync();
        runningDuringBurn = rig.controller->IsFirmwareUpgradeRunning();
        // The update run holds the ports; the device then leaves for its boot loader.
        ASSERT_TRUE (midi().OpenDevice (true, true).wasOk());
        rig.Unplug (plugged);
        openAfterRemoval = midi().DeviceIsOpened();
        midi().CloseDevice();
    };

    rig.controller->UpgradeFirmware();

    ASSERT_EQ (firmware.burned.size(), 1u);
    EXPECT_TRUE (firmware.shownAnswered);
    EXPECT_EQ (firmware.shownName, "Quarry 8");
    EXPECT_FALSE (syncDuringBurn);
    EXPECT_TRUE (runningDuringBurn);
    EXPECT_TRUE (openAfterRemoval);
    EXPECT_FALSE (rig.controller->IsFirmwareUpgradeRunning());
    EXPECT_FALSE (device().IsConnected());
    EXPECT_TRUE (rig.dialogs->GetCalls().empty());
}

TEST (MainController, ChoiceShowsNoRevisionOfThePreviousDeviceWhileItProbes)
{
    MainControllerRig rig;
    rig.Plug ("Quarry8.json");
    rig.Plug ("Tessel16.json");
    rig.Choose ("Quarry 8");

    // The views are rebuilt after the load and before the probe, which pumps the message loop.
    int labelsAtRebuild = -1;
    rig.navigation.onViewContent = [&] { labelsAtRebuild = rig.list.labelUpdates; };
    const auto before = rig.list.labelUpdates;
    rig.Choose ("Tessel 16");
    EXPECT_GT (labelsAtRebuild, before);
    EXPECT_GT (rig.list.labelUpdates, labelsAtRebuild);
}

TEST (MainController, DefinitionsFoundAtStartNeedNoWord)
{
    MainControllerRig rig;
    EXPECT_TRUE (rig.controller->CheckDeviceDefinitions());
    EXPECT_TRUE (rig.dialogs->GetCalls().empty());
}

TEST (MainController, DeviceBackFromItsBootLoaderDuringTheRunIsProbedAfterIt)
{
    MainControllerRig rig;
    auto plugged = rig.Plug ("Quarry8.json");
    FakeFirmware firmware;
    firmware.choice = FirmwareLink::kUpgrade;
    rig.controller->SetFirmwareLink (&firmware);
    rig.Choose ("Quarry 8");
    rig.controller->SetProbeInterval (1);
    ASSERT_TRUE (device().GetProtocol()->GetFirmwareRevision().isNotEmpty());

    firmware.duringBurn = [&] {
        // The device leaves for its boot loader and, its update done, restarts under its normal
        // id while the run still shows its result: no probe may run then.
        rig.Unplug (plugged);
        const auto lists = rig.list.listUpdates;
        rig.service->PlugInAgain (plugged);
        rig.service->WaitForUsbEvents (5000);
        rig.PumpUntil ([&] { return rig.list.listUpdates > lists; });
        rig.PumpUntil ([&] { return ! rig.controller->isTimerRunning(); });
        EXPECT_TRUE (device().IsConnected());
        EXPECT_TRUE (device().GetProtocol()->GetFirmwareRevision().isEmpty());
    };

    rig.controller->UpgradeFirmware();

    ASSERT_EQ (firmware.burned.size(), 1u);
    // Once the run is over, the device is probed as after any arrival: its revision shows again.
    EXPECT_TRUE (rig.PumpUntil ([&] { return device().GetProtocol()->GetFirmwareRevision().isNotEmpty(); }));
    EXPECT_TRUE (rig.PumpUntil ([&] { return ! rig.controller->isTimerRunning(); }));
    EXPECT_FALSE (midi().DeviceIsOpened());
}

/** The upgrade goes no further than the window's answer and the updater description allow. */
struct UpgradeCase
{
    const char* name;
    const char* file;
    int choice;
    int forceAnswer;
    bool makesDriver;
    int burns;
    bool errorShown;
};

void PrintTo (const UpgradeCase& c, std::ostream* os) { *os << c.name; }

class MainControllerUpgrade : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P (MainControllerUpgrade, RunsOrRefuses)
{
    const auto& c = GetParam();
    MainControllerRig rig ({ { "Trio.json", threeVariants() } });
    FakeFirmware firmware;
    firmware.choice = c.choice;
    firmware.makesDriver = c.makesDriver;
    rig.controller->SetFirmwareLink (&firmware);
    rig.Choose (c.file);
    if (c.forceAnswer >= 0)
        rig.dialogs->AnswerNext (ScriptedDialogs::Kind::question, c.forceAnswer);

    rig.controller->UpgradeFirmware();

    EXPECT_EQ (firmware.windows, 1);
    EXPECT_EQ (static_cast<int> (firmware.burned.size()), c.burns);
    const auto errors = rig.dialogs->GetCalls (ScriptedDialogs::Kind::error);
    const bool errorShown = ! errors.empty();
    EXPECT_EQ (errorShown, c.errorShown);
    if (errorShown)
    {
        EXPECT_EQ (errors.back().title, "Firmware Update Error");
        EXPECT_EQ (errors.back().message, "This device can't be upgraded.");
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, MainControllerUpgrade,
    ::testing::Values (UpgradeCase { "Cancel", "Trio", FirmwareLink::kCancel, -1, true, 0, false },
                       // Three different updaters and no connected device: nothing to upgrade with.
                       UpgradeCase { "UpgradeWithoutDescription", "Trio", FirmwareLink::kUpgrade, -1, true, 0, true },
                       UpgradeCase { "ForceModeCancelled", "Trio", FirmwareLink::kForceMode, 0, true, 0, false },
                       UpgradeCase { "ForceModeChosen", "Trio", FirmwareLink::kForceMode, 3, true, 1, false },
                       UpgradeCase { "ForceModeWithoutUpdater", "Vexor Grid", FirmwareLink::kForceMode, 2, true, 0, true },
                       UpgradeCase { "NoDriver", "Trio", FirmwareLink::kForceMode, 1, false, 1, true }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (MainController, CommandsTheirStatesAndTheCommandChain)
{
    MainControllerRig rig;
    auto& c = *rig.controller;

    juce::Array<juce::CommandID> ids;
    c.getAllCommands (ids);
    EXPECT_EQ (ids, (juce::Array<juce::CommandID> { 1, 30, 10, 11, 12 }));

    const auto sync = infoOf (c, kSyncCommand);
    EXPECT_EQ (sync.shortName, "Sync");
    EXPECT_EQ (sync.categoryName, "Device");
    ASSERT_EQ (sync.defaultKeypresses.size(), 1);
    EXPECT_EQ (sync.defaultKeypresses[0], juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (infoOf (c, kRefreshFirmwareLabelCommand).shortName, "Internal");
    EXPECT_EQ (infoOf (c, kOpenManualCommand).categoryName, "Help");
    EXPECT_EQ (infoOf (c, kAboutCommand).categoryName, "Help");

    EXPECT_FALSE (isActive (c, kFirmwareUpgradeCommand));
    rig.Choose ("Vexor Grid");
    EXPECT_TRUE (isActive (c, kFirmwareUpgradeCommand));

    EXPECT_FALSE (c.perform (juce::ApplicationCommandTarget::InvocationInfo (kSaveCommand)));
    const auto labels = rig.list.labelUpdates;
    EXPECT_TRUE (c.perform (juce::ApplicationCommandTarget::InvocationInfo (kRefreshFirmwareLabelCommand)));
    EXPECT_EQ (rig.list.labelUpdates, labels + 1);

    juce::ApplicationCommandTarget* next = nullptr;
    struct Next : juce::ApplicationCommandTarget
    {
        ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>&) override {}
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
        bool perform (const InvocationInfo&) override { return false; }
    } presetTarget;
    rig.preset.target = &presetTarget;
    next = c.getNextCommandTarget();
    EXPECT_EQ (next, &presetTarget);
}

TEST (MainController, OpenManualOpensTheUserGuideAndSaysWhenItCannot)
{
    MainControllerRig rig;
    auto& c = *rig.controller;

    rig.dialogs->AnswerNextOpenDocument (true);
    EXPECT_TRUE (c.perform (juce::ApplicationCommandTarget::InvocationInfo (kOpenManualCommand)));
    const auto opened = rig.dialogs->GetCalls (ScriptedDialogs::Kind::openDocument);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0].file, rig.ResourceFolder().getChildFile ("User_Guide.pdf"));
    EXPECT_TRUE (rig.dialogs->GetCalls (ScriptedDialogs::Kind::error).empty());

    rig.dialogs->AnswerNextOpenDocument (false);
    c.perform (juce::ApplicationCommandTarget::InvocationInfo (kOpenManualCommand));
    EXPECT_EQ (rig.dialogs->GetCalls (ScriptedDialogs::Kind::error).size(), 1u);
}

TEST (MainController, AboutShowsTheOverlayWithFocus)
{
    MainControllerRig rig;
    juce::Component about;
    about.setVisible (false);
    rig.controller->SetView (&rig.list, &about);

    EXPECT_TRUE (rig.controller->perform (juce::ApplicationCommandTarget::InvocationInfo (kAboutCommand)));

    EXPECT_TRUE (about.isVisible());
    EXPECT_TRUE (about.getWantsKeyboardFocus());
}

TEST (MainController, PendingEditsAreSentAtQuitOnlyInSync)
{
    MainControllerRig rig;
    auto plugged = rig.Plug ("Quarry8.json");
    rig.Choose ("Quarry 8");

    rig.controller->SyncRemainingItemsBeforeQuit();
    EXPECT_FALSE (rig.log.Has ("send pending"));

    ASSERT_TRUE (rig.SyncOn());
    rig.controller->SyncRemainingItemsBeforeQuit();
    EXPECT_TRUE (rig.log.Has ("send pending"));
}
//==============================================================================
/** The controllers (no views) in sync with a simulated Quarry 8, three items edited to values the
    device does not have, and `during` run once while the field controller's flush is sending. */
struct LiveSendRig
{
    explicit LiveSendRig (std::function<void()> duringSend) : during (std::move (duringSend)) {}

    /** Syncs, edits items 1 to 3 and runs the flush the edit timer would run. */
    void EditAndFlush()
    {
        rig.Choose ("Quarry 8");
        ASSERT_TRUE (rig.SyncOn());
        auto& fields = rig.controller->GetFields();
        auto* editor = Editor::GetInstance();
        for (int id : { 1, 2, 3 })
        {
            auto* item = Device::GetInstance()->GetItem (id);
            ASSERT_NE (item, nullptr);
            for (auto* field : item->GetItemType()->GetFields())
            {
                const int now = editor->GetValue (item, field);
                const int value = now == field->GetMaxValue() ? field->GetMinValue() : field->GetMaxValue();
                fields.concludeSetValue (item, field, value);
            }
            edited.push_back (item);
        }
        ASSERT_EQ (fields.GetPendingItems().size(), 3u);
        if (markSaved)
            editor->SetModified (false, true);

        watcher.check = [&] { return fields.IsSending(); };
        watcher.action = during;
        watcher.startTimer (1);
        fields.SyncAllRemainingItems();   // as the edit timer does
        ASSERT_TRUE (ranDuringSend()) << "the send pumped the message loop";
    }

    /** True when the device holds every value of the edited items as the editor does. */
    bool DeviceHoldsTheEdits() const
    {
        EXPECT_TRUE (plugged->WaitUntilIdle (5000));
        auto* behaviour = dynamic_cast<sim::SimOrvalenBehaviour*> (plugged->GetBehaviours().front().get());
        EXPECT_NE (behaviour, nullptr);
        bool same = behaviour != nullptr;
        for (auto* item : edited)
            for (const auto& v : Editor::GetInstance()->GetItemValuesIds (item))
                same = same && behaviour->GetValue (v.id, v.paramId) == Editor::GetInstance()->GetValue (v.id, v.paramId, false);
        return same;
    }

    bool ranDuringSend() const { return watcher.action == nullptr; }

    struct Watcher : juce::Timer
    {
        void timerCallback() override
        {
            if (action != nullptr && check())
            {
                stopTimer();
                auto run = std::move (action);
                action = nullptr;
                run();
            }
        }
        std::function<bool()> check;
        std::function<void()> action;
    };

    MainControllerRig rig { {}, false };
    std::shared_ptr<sim::SimulatedDevice> plugged = rig.Plug ("Quarry8.json", 0, true);
    std::function<void()> during;
    Watcher watcher;
    std::vector<Item*> edited;
    bool markSaved = false;
};

/** Sync turned off while the flush is sending: the flush is finished before the ports close. */
TEST (MainController, SyncOffDuringALiveSendStillSendsEveryEdit)
{
    LiveSendRig live ([] {});
    live.during = [&] { live.rig.controller->ChangeSync(); };
    live.EditAndFlush();

    // The switch waited for the send.
    EXPECT_TRUE (live.rig.PumpUntil ([] { return ! Device::GetInstance()->IsSync(); }));
    EXPECT_FALSE (Device::GetInstance()->IsSync());
    EXPECT_FALSE (MidiCommunication::GetInstance()->DeviceIsOpened());
    EXPECT_TRUE (live.rig.controller->GetFields().GetPendingItems().empty());
    EXPECT_TRUE (live.DeviceHoldsTheEdits()) << "every edit reached the device";
}

/** The ports closing under a send: what did not go out stays pending, and the template no
    longer passes for saved. */
TEST (MainController, ALiveSendThatFailsKeepsItsItemsPendingAndTheEditorModified)
{
    LiveSendRig live ([] { MidiCommunication::GetInstance()->CloseDevice(); });
    live.markSaved = true;
    live.EditAndFlush();

    const auto& pending = live.rig.controller->GetFields().GetPendingItems();
    EXPECT_EQ (std::vector<Item*> (pending.begin(), pending.end()), live.edited);
    EXPECT_TRUE (Editor::GetInstance()->IsModified());
    EXPECT_FALSE (live.DeviceHoldsTheEdits());

    live.rig.controller->ChangeSync();
    EXPECT_FALSE (Device::GetInstance()->IsSync());
}

//==============================================================================
/** Notes, for every device choice the list reports, whether a transfer was running then. */
struct ChoiceWitness : juce::ComboBox::Listener
{
    explicit ChoiceWitness (std::function<bool()> transferRunning) : running (std::move (transferRunning)) {}
    void comboBoxChanged (juce::ComboBox*) override { duringTransfer.push_back (running()); }

    std::function<bool()> running;
    std::vector<bool> duringTransfer;
};

bool wholeTransferRunning() { return Commands::GetInstance()->IsTransferRunning(); }

/** Quarry 8 (answering its protocol) and Tessel 16 plugged in, Quarry 8 chosen, and the real
    controllers; the device list reports choices to a witness as well. */
struct TwoDevicesRig
{
    TwoDevicesRig()
    {
        rig.Choose ("Quarry 8");
        rig.list.box.addListener (&witness);
    }
    ~TwoDevicesRig() { rig.list.box.removeListener (&witness); }

    /** Picks Tessel 16 as a key press does: the list reports the change asynchronously. */
    void ChooseTesselLater()
    {
        rig.list.box.setSelectedId (rig.list.IdOf ("Tessel 16"), juce::sendNotificationAsync);
    }

    bool TesselLoaded() const
    {
        return rig.PumpUntil ([] { return Device::GetInstance()->GetName() == "Tessel 16"; });
    }

    MainControllerRig rig { {}, false };
    std::shared_ptr<sim::SimulatedDevice> quarry = rig.Plug ("Quarry8.json", 0, true);
    std::shared_ptr<sim::SimulatedDevice> tessel = rig.Plug ("Tessel16.json");
    ChoiceWitness witness { wholeTransferRunning };
};

/** Down, then Ctrl+Y at once, on the device list: the Sync command reads the working memory
    first; the choice, reported while that recall pumps the message loop, waits for its end. */
TEST (MainControllerTransfers, DownThenSyncAtOnceRecallsFirstAndTheChoiceWaits)
{
    TwoDevicesRig two;
    auto& rig = two.rig;
    auto* commands = Commands::GetInstance();
    commands->setFirstCommandTarget (rig.controller.get());

    ASSERT_TRUE (rig.list.box.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    ASSERT_EQ (rig.list.box.getText(), "Tessel 16");
    ASSERT_TRUE (commands->getKeyMappings()->keyPressed (juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0),
                                                          &rig.list.box));

    ASSERT_EQ (two.witness.duringTransfer, std::vector<bool> { true }) << "the choice arrived inside the recall";
    EXPECT_EQ (device().GetName(), "Quarry 8");
    EXPECT_TRUE (device().IsSync()) << "the recall was not cut short";
    EXPECT_EQ (rig.list.box.getText(), "Quarry 8") << "the list shows the device in use meanwhile";
    EXPECT_TRUE (rig.dialogs->GetCalls (ScriptedDialogs::Kind::error).empty());

    ASSERT_TRUE (two.TesselLoaded());
    EXPECT_FALSE (device().IsSync());
    EXPECT_FALSE (midi().DeviceIsOpened());
    EXPECT_EQ (rig.list.box.getText(), "Tessel 16");
    EXPECT_EQ (rig.controller->GetLastSelectedDeviceId(), rig.list.IdOf ("Tessel 16"));
    EXPECT_TRUE (rig.dialogs->GetCalls (ScriptedDialogs::Kind::error).empty());
}

/** A whole-configuration transfer outside sync, with a device choice reported while it pumps. */
struct WholeTransferCase
{
    const char* name;
    bool recall;
    int memory;
};

void PrintTo (const WholeTransferCase& c, std::ostream* os) { *os << c.name; }

class MainControllerWholeTransfers : public ::testing::TestWithParam<WholeTransferCase> {};

TEST_P (MainControllerWholeTransfers, FinishBeforeTheChosenDeviceLoads)
{
    const auto& c = GetParam();
    TwoDevicesRig two;
    auto& rig = two.rig;
    auto* protocol = device().GetProtocol();
    // A recall leaves the values read in the editor, unsaved.
    rig.dialogs->AnswerNext (ScriptedDialogs::Kind::unsavedModifications, 2);   // without saving

    two.ChooseTesselLater();
    auto& communication = rig.controller->GetCommunication();
    const auto result = c.recall ? communication.Recall (c.memory) : communication.Store (c.memory);

    ASSERT_EQ (two.witness.duringTransfer, std::vector<bool> { true }) << "the choice arrived inside the transfer";
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (device().GetName(), "Quarry 8");
    EXPECT_EQ (device().GetProtocol(), protocol);
    EXPECT_FALSE (midi().DeviceIsOpened());

    ASSERT_TRUE (two.TesselLoaded());
    EXPECT_EQ (rig.list.box.getText(), "Tessel 16");
    EXPECT_TRUE (rig.dialogs->GetCalls (ScriptedDialogs::Kind::error).empty());
}

INSTANTIATE_TEST_SUITE_P (Kinds, MainControllerWholeTransfers,
    ::testing::Values (WholeTransferCase { "Send", false, 0 },
                       WholeTransferCase { "StoreToMemory", false, 3 },
                       WholeTransferCase { "RecallMemory", true, 2 }),
    [] (const auto& info) { return std::string (info.param.name); });

/** Another device chosen while the edits of a device in sync are being sent: the send ends
    first, then sync goes off and the other device loads. */
TEST (MainControllerTransfers, AChoiceDuringALiveSendWaitsForIt)
{
    LiveSendRig live ([] {});
    live.rig.Plug ("Tessel16.json");
    live.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::unsavedModifications, 2);   // without saving
    live.during = [&]
    {
        live.rig.list.Choose ("Tessel 16");
        EXPECT_EQ (device().GetName(), "Quarry 8") << "chosen during the send";
    };
    live.EditAndFlush();

    EXPECT_EQ (device().GetName(), "Quarry 8");
    EXPECT_TRUE (live.DeviceHoldsTheEdits());
    ASSERT_TRUE (live.rig.PumpUntil ([] { return device().GetName() == "Tessel 16"; }));
    EXPECT_FALSE (device().IsSync());
    EXPECT_TRUE (live.rig.controller->GetFields().GetPendingItems().empty());
}

/** The ports lost under a live send and another device chosen at once: the failed send keeps
    its items, which go with the definition they belong to when the other device loads. */
TEST (MainControllerTransfers, ItemsLeftByAFailedLiveSendGoWithTheirDefinition)
{
    LiveSendRig live ([] {});
    live.rig.Plug ("Tessel16.json", 0, true);
    live.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::unsavedModifications, 2);   // without saving
    live.during = [&]
    {
        midi().CloseDevice();
        live.rig.list.Choose ("Tessel 16");
        EXPECT_EQ (device().GetName(), "Quarry 8") << "chosen during the send";
    };
    live.EditAndFlush();

    ASSERT_TRUE (live.rig.PumpUntil ([] { return device().GetName() == "Tessel 16"; }));
    EXPECT_FALSE (device().IsSync());
    EXPECT_TRUE (live.rig.controller->GetFields().GetPendingItems().empty());

    // Edits of the new device in sync go out on their own.
    ASSERT_TRUE (live.rig.SyncOn());
    auto& fields = live.rig.controller->GetFields();
    auto* item = device().GetItems().front();
    auto* field = item->GetItemType()->GetFields().front();
    fields.concludeSetValue (item, field, field->GetMaxValue());
    fields.SyncAllRemainingItems();
    EXPECT_TRUE (fields.GetPendingItems().empty());
}

/** Notes that the device catalogue broadcast a change. */
struct CatalogueWitness : juce::ChangeListener
{
    CatalogueWitness() { DevicesInfo::GetInstance()->addChangeListener (this); }
    ~CatalogueWitness() override { DevicesInfo::GetInstance()->removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++broadcasts; }
    int broadcasts = 0;
};

/** A change of the device that arrives while a transfer runs: what it does, and how its effect
    shows. Quarry 8 is chosen and in sync when it arrives. */
struct WaitCase
{
    const char* name;
    std::function<void (MainControllerRig&, const std::shared_ptr<sim::SimulatedDevice>&)> arrive;
    std::function<bool (const FakeFirmware&)> done;
    bool deviceLeaves = false;
};

void PrintTo (const WaitCase& c, std::ostream* os) { *os << c.name; }

class MainControllerWaitsForTransfers : public ::testing::TestWithParam<WaitCase> {};

TEST_P (MainControllerWaitsForTransfers, UntilTheTransferEnds)
{
    const auto& c = GetParam();
    MainControllerRig rig;
    FakeFirmware firmware;
    rig.controller->SetFirmwareLink (&firmware);
    auto quarry = rig.Plug ("Quarry8.json");
    rig.Plug ("Tessel16.json");
    rig.Choose ("Quarry 8");
    ASSERT_TRUE (rig.SyncOn());
    auto* protocol = device().GetProtocol();

    std::optional<Device::TransferScope> transfer;
    transfer.emplace();
    c.arrive (rig, quarry);

    EXPECT_FALSE (c.done (firmware));
    EXPECT_EQ (device().GetName(), "Quarry 8");
    EXPECT_EQ (device().GetProtocol(), protocol);
    EXPECT_TRUE (device().IsSync());
    // A device that left takes nothing more, though its ports stay until the transfer ends.
    EXPECT_EQ (midi().DeviceIsOpened(), ! c.deviceLeaves);
    EXPECT_EQ (rig.list.box.getText(), "Quarry 8");

    transfer.reset();
    EXPECT_TRUE (rig.PumpUntil ([&] { return c.done (firmware); }));
}

INSTANTIATE_TEST_SUITE_P (Changes, MainControllerWaitsForTransfers,
    ::testing::Values (
        WaitCase { "DeviceChoice",
                   [] (MainControllerRig& rig, const auto&) { rig.Choose ("Tessel 16"); },
                   [] (const FakeFirmware&) { return device().GetName() == "Tessel 16"; } },
        WaitCase { "SyncSwitch",
                   [] (MainControllerRig& rig, const auto&) { rig.controller->perform (juce::ApplicationCommandTarget::InvocationInfo (kSyncCommand)); },
                   [] (const FakeFirmware&) { return ! device().IsSync() && ! midi().DeviceIsOpened(); } },
        WaitCase { "FirmwareUpdate",
                   [] (MainControllerRig& rig, const auto&) { rig.controller->perform (juce::ApplicationCommandTarget::InvocationInfo (kFirmwareUpgradeCommand)); },
                   [] (const FakeFirmware& firmware) { return firmware.windows == 1; } },
        WaitCase { "LoadedDeviceUnplugged",
                   [] (MainControllerRig& rig, const std::shared_ptr<sim::SimulatedDevice>& quarry)
                   {
                       // Delivered like every catalogue change: through the message loop.
                       CatalogueWitness witness;
                       rig.service->Unplug (quarry);
                       rig.service->WaitForUsbEvents (5000);
                       EXPECT_TRUE (rig.PumpUntil ([&] { return witness.broadcasts > 0; }));
                   },
                   [] (const FakeFirmware&) { return ! device().IsSync() && ! midi().DeviceIsOpened(); },
                   true }),
    [] (const auto& info) { return std::string (info.param.name); });

/** The Vexor Grid unplugged while a store sends its template block, which waits for no
    answer: the store stops and says the transfer was interrupted, never that the
    configuration reached the device; the ports close once it has ended. */
TEST (MainControllerTransfers, AStoreToADeviceThatLeavesEndsAsInterrupted)
{
    MainControllerRig rig;
    auto vexor = rig.Plug ("VexorGrid.json", 0, true);
    rig.Choose ("Vexor Grid");
    ASSERT_EQ (device().GetName(), "Vexor Grid");

    // The catalogue reports the removal through the message loop, which the store pumps.
    std::vector<bool> duringTransfer;
    struct Recorder : juce::ChangeListener
    {
        explicit Recorder (std::vector<bool>& r) : record (r) { DevicesInfo::GetInstance()->addChangeListener (this); }
        ~Recorder() override { DevicesInfo::GetInstance()->removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { record.push_back (device().IsTransferRunning()); }
        std::vector<bool>& record;
    } recorder (duringTransfer);
    ASSERT_EQ (rig.service->RunCommand ("unplug-on-store Vexor Grid"), "ok");

    const auto result = rig.controller->GetCommunication().Store (0);

    ASSERT_EQ (duringTransfer, std::vector<bool> { true }) << "the removal arrived inside the store";
    EXPECT_EQ (result.getErrorMessage(), juce::String (kTransferInterrupted));
    EXPECT_TRUE (rig.PumpUntil ([] { return ! device().IsConnected(); }));
    EXPECT_FALSE (midi().DeviceIsOpened());
}

//==============================================================================
/** The transfers of the communication controller as the preset controller calls them, noting
    for each whether another transfer was running when it started. */
struct TransferWitness : Transfers
{
    explicit TransferWitness (Transfers& t) : real (t) {}

    juce::Result Store (int memory) override
    {
        note ("store " + juce::String (memory));
        return real.Store (memory);
    }

    juce::Result Recall (int memory) override
    {
        note ("recall " + juce::String (memory));
        return real.Recall (memory);
    }

    void note (const juce::String& what)
    {
        started.add (what);
        insideAnother.push_back (device().IsTransferRunning());
        const auto& editor = *Editor::GetInstance();
        editorHeld.add (editor.GetTitle() + (editor.IsModified() ? "*" : ""));
    }

    Transfers& real;
    juce::StringArray started;
    std::vector<bool> insideAnother;
    /** The editor's title as each transfer started, with "*" when it held unsaved edits. */
    juce::StringArray editorHeld;
};

/** The first visible slider among the component's descendants. */
juce::Slider* firstSliderIn (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->isVisible())
            return slider;
        if (auto* inner = firstSliderIn (*child))
            return inner;
    }
    return nullptr;
}

/** One key press on the slider, as the keyboard turns it: up, or down at the top. */
void turnWithKey (juce::Slider& slider)
{
    const bool atTop = slider.getValue() >= slider.getMaximum();
    slider.keyPressed (juce::KeyPress (atTop ? juce::KeyPress::downKey : juce::KeyPress::upKey));
}

/** Looks at every MIDI message that the program sends or receives, once its copy is delivered
    on the message loop as the console's is: a user's eye on the MIDI lights. */
struct MidiWatch : juce::MessageListener
{
    void handleMessage (const juce::Message&) override
    {
        if (look != nullptr)
            look();
    }
    std::function<void()> look;
};

/** Key presses that keep a live send going at most (a bound for a failing run). */
constexpr int kMaxTurns = 300;

/** Ends the watch's looking when the test ends, before what it looks at goes. */
struct StopLooking
{
    ~StopLooking() { watch.look = nullptr; }
    MidiWatch& watch;
};

/** The whole controller tree with its views on a simulated Quarry 8 that answers its protocol,
    chosen and switched to sync with the Sync command. The preset controller's transfers go
    through a witness. */
struct SyncedWindow
{
    SyncedWindow()
    {
        content.setSize (1245, 740);
        MidiCommunication::GetInstance()->AddMessageListener (&midiWatch);
        // The first device of the list loads by itself on the message loop.
        if (! rig.PumpUntil ([&] { return rig.controller->GetLastSelectedDeviceId() != 0; }))
            return;
        FindCommands();
        Commands::GetInstance()->invokeDirectly (kSyncCommand, false);
        FindCommands();
        rig.controller->GetPresets().SetCommunicationController (&witness);
    }

    ~SyncedWindow()
    {
        Commands::GetInstance()->setFirstCommandTarget (nullptr);
        rig.controller->GetPresets().SetCommunicationController (&rig.controller->GetCommunication());
    }

    /** Commands reach the controllers as the menus and buttons find them (a transfer resets it). */
    void FindCommands() { Commands::GetInstance()->setFirstCommandTarget (rig.controller.get()); }

    MemoryGroup& Memories() { return *content.GetDevicePanel().GetMemoryGroup(); }
    TemplateListBox& Templates()
    {
        return *dynamic_cast<LibraryPanel&> (content.GetLibraryPanel()).GetTemplateGroup()->GetTemplateListBox();
    }
    /** Clicks a template row other than the selected one (which loads it). */
    void ClickAnotherTemplate() { Click (Templates().GetSelectedId() == 0 ? 1 : 0); }
    /** Clicks the row of a template id (which loads it unless it was selected). */
    void Click (int id)
    {
        FindCommands();
        Templates().SetSelectedId (id, false, false);
    }
    /** The text of the selected template row, "*" included. */
    juce::String SelectedText() { return Templates().GetText (Templates().getSelectedRow()); }
    sim::SimOrvalenBehaviour& Behaviour() const
    {
        return *dynamic_cast<sim::SimOrvalenBehaviour*> (quarry->GetBehaviours().front().get());
    }
    std::size_t Errors() const { return rig.dialogs->GetCalls (ScriptedDialogs::Kind::error).size(); }

    /** Turns the first control of the item panel with the keys, which streams its values out
        from the live flush, and acts while the values go out. The keys go on turning the
        control (which keeps it sending) until the action has been taken: done, or kept for
        later. (A timer would not do: the flush runs inside a timer callback, which holds the
        other timers back.) Succeeds once the action was taken during the send and everything
        it left waiting has run. */
    ::testing::AssertionResult ActDuringLiveSend (const std::function<void()>& act)
    {
        auto& fields = rig.controller->GetFields();
        auto* slider = firstSliderIn (content.GetItemFieldPanel());
        if (slider == nullptr)
            return ::testing::AssertionFailure() << "no control to turn";

        bool acted = false;
        int turns = 0;
        midiWatch.look = [&]
        {
            if (! fields.IsSending())
                return;
            if (! std::exchange (acted, true))
                act();
            if (witness.started.isEmpty() && ! rig.controller->HasWaitingActions() && ++turns < kMaxTurns)
                turnWithKey (*slider);
        };
        const StopLooking stopLooking { midiWatch };

        turnWithKey (*slider);
        if (fields.GetPendingItems().size() != 1u)
            return ::testing::AssertionFailure() << "the key press left no edit to send";
        if (! rig.PumpUntil ([&] { return acted && ! rig.controller->HasWaitingActions() && ! device().IsTransferRunning(); }))
            return ::testing::AssertionFailure() << (acted ? "held actions still wait" : "the send ended before the action");
        return ::testing::AssertionSuccess();
    }

    MidiWatch midiWatch;   // outlives the MIDI communication, which cannot forget it
    MainControllerRig rig { {}, false };
    std::shared_ptr<sim::SimulatedDevice> quarry = rig.Plug ("Quarry8.json", 0, true);
    MainComponent content { *rig.controller };
    TransferWitness witness { rig.controller->GetCommunication() };
};

/** What the user does while values stream out from the live flush. */
struct LiveSendCase
{
    const char* name;
    std::function<void (SyncedWindow&)> act;
    const char* transfer;
};

void PrintTo (const LiveSendCase& c, std::ostream* os) { *os << c.name; }

class MainControllerLiveSendHolds : public ::testing::TestWithParam<LiveSendCase> {};

/** In sync, a control turned with the keys streams its values out from the flush timer; a
    store, a recall or a template load clicked meanwhile starts no transfer inside the send's
    pumped message loop: it runs once the send has ended. */
TEST_P (MainControllerLiveSendHolds, UntilTheSendHasEnded)
{
    const auto& c = GetParam();
    SyncedWindow window;
    ASSERT_TRUE (device().IsSync());
    auto& fields = window.rig.controller->GetFields();
    // A recall and a load replace the edited values: the question is answered without saving.
    window.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::unsavedModifications, 2);

    ASSERT_TRUE (window.ActDuringLiveSend ([&] { c.act (window); }));

    EXPECT_EQ (window.witness.started, juce::StringArray (c.transfer));
    EXPECT_EQ (window.witness.insideAnother, std::vector<bool> { false }) << "a transfer started inside the live send";
    EXPECT_EQ (window.Errors(), 0u);
    EXPECT_TRUE (device().IsSync());
    EXPECT_TRUE (fields.GetPendingItems().empty());
}

void clickStoreToMemory3 (SyncedWindow& w)
{
    w.Memories().GetMemoryListBox()->selectRow (3);
    w.Memories().GetStoreButton()->triggerClick();
}

void clickRecallOfMemory2 (SyncedWindow& w)
{
    w.Memories().GetMemoryListBox()->selectRow (2);
    w.Memories().GetRecallButton()->triggerClick();
}

INSTANTIATE_TEST_SUITE_P (Clicks, MainControllerLiveSendHolds,
    ::testing::Values (
        LiveSendCase { "StoreToMemory", clickStoreToMemory3, "store 3" },
        LiveSendCase { "RecallMemory", clickRecallOfMemory2, "recall 2" },
        LiveSendCase { "TemplateLoad", [] (SyncedWindow& w) { w.ClickAnotherTemplate(); }, "store 0" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** Quarry 8 in sync with the user templates A and B beside its factory templates; A is loaded
    and about to be edited by a live send. */
struct EditedTemplateWindow : SyncedWindow
{
    EditedTemplateWindow()
    {
        auto& list = *TemplateList::GetInstance();
        const auto factory = list.GetTemplate (0);
        a = factory.Copy ("A");
        b = factory.Copy ("B");
        list.Update();
        rig.controller->GetPresets().UpdateViewContent();
        Click (list.GetIndex (a));
        witness.started.clear();
        witness.insideAnother.clear();
        witness.editorHeld.clear();
    }

    /** The id of the template of that name, -1 when the list has none. */
    static int IdOf (const juce::String& name)
    {
        auto& list = *TemplateList::GetInstance();
        for (int id = 0; id < list.GetNumTemplates(); ++id)
            if (list.GetTemplate (id).GetName() == name)
                return id;
        return -1;
    }

    bool IsActive (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        rig.controller->GetPresets().getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }

    Template a, b;
};

struct HeldLoadCase
{
    const char* name;
    const char* clicked;
};

void PrintTo (const HeldLoadCase& c, std::ostream* os) { *os << c.name; }

class MainControllerHeldTemplateLoad : public ::testing::TestWithParam<HeldLoadCase> {};

/** A template clicked while a live send runs loads once the send has ended. Until then, and
    while its unsaved-changes question is open, the list stays on the edited template A:
    the question offers to save A, Cancel leaves A selected with its edits, Save stays active,
    and Delete then asks about A, never about the clicked template. */
TEST_P (MainControllerHeldTemplateLoad, KeepsTheListOnTheEditedTemplate)
{
    const auto& c = GetParam();
    EditedTemplateWindow window;
    auto& editor = *Editor::GetInstance();
    ASSERT_EQ (editor.GetTitle(), "A");
    const int clicked = window.IdOf (c.clicked);
    ASSERT_GE (clicked, 0);

    // The question is answered Cancel (unscripted).
    juce::String shownDuringQuestion;
    window.rig.dialogs->OnUnsavedModifications ([&] (const auto&) { shownDuringQuestion = window.SelectedText(); });
    ASSERT_TRUE (window.ActDuringLiveSend ([&] { window.Click (clicked); }));
    window.rig.dialogs->OnUnsavedModifications (nullptr);

    const auto questions = window.rig.dialogs->GetCalls (ScriptedDialogs::Kind::unsavedModifications);
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_TRUE (questions.front().canSave) << "the edits are those of A, a user template";
    EXPECT_EQ (shownDuringQuestion, "A*");
    EXPECT_EQ (window.SelectedText(), "A*");
    EXPECT_EQ (window.Templates().GetText (window.Templates().ConvertToRow (clicked)), c.clicked);
    EXPECT_EQ (editor.GetTitle(), "A");
    EXPECT_TRUE (editor.IsModified());
    EXPECT_TRUE (window.witness.started.isEmpty()) << "nothing loaded, nothing sent";
    EXPECT_TRUE (window.IsActive (kSaveCommand));

    // Delete, answered Yes: A goes, the clicked template stays.
    window.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::question, 3);
    window.FindCommands();
    ASSERT_TRUE (Commands::GetInstance()->invokeDirectly (kDeleteCommand, false));
    const auto asked = window.rig.dialogs->GetCalls (ScriptedDialogs::Kind::question);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked.front().message, "Are you sure you want to delete the template \"A\" ?");
    EXPECT_FALSE (window.a.Exists());
    EXPECT_GE (window.IdOf (c.clicked), 0);
    EXPECT_EQ (window.Errors(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Clicked, MainControllerHeldTemplateLoad,
    ::testing::Values (HeldLoadCase { "UserTemplate", "B" }, HeldLoadCase { "FactoryTemplate", "Studio" }),
    [] (const auto& info) { return std::string (info.param.name); });

/** A held template load whose template was deleted before its turn is refused with a word: A
    and its edits stay, and nothing reaches the device. A load clicked afterwards runs. */
TEST (MainControllerHeldTemplateLoad, OfATemplateThatWentIsRefused)
{
    EditedTemplateWindow window;
    auto& editor = *Editor::GetInstance();
    ASSERT_EQ (editor.GetTitle(), "A");
    // Asked, the edits would go.
    window.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::unsavedModifications, 2);

    ASSERT_TRUE (window.ActDuringLiveSend ([&]
    {
        window.Click (window.IdOf ("B"));
        window.b.Delete();
    }));

    const auto errors = window.rig.dialogs->GetCalls (ScriptedDialogs::Kind::error);
    ASSERT_EQ (errors.size(), 1u);
    EXPECT_EQ (errors.front().title, "Action not carried out");
    EXPECT_EQ (errors.front().message, "Loading the template \"B\" was not carried out: the template's file is gone:\n"
                                           + window.b.GetFile().getFullPathName());
    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::unsavedModifications), 0);
    EXPECT_EQ (editor.GetTitle(), "A");
    EXPECT_TRUE (editor.IsModified());
    EXPECT_EQ (window.SelectedText(), "A*");
    EXPECT_TRUE (window.witness.started.isEmpty());

    window.Click (window.IdOf ("Studio"));
    EXPECT_EQ (editor.GetTitle(), "Studio");
    EXPECT_EQ (window.witness.started, juce::StringArray ("store 0"));
}

/** A click on Store or Recall, then at once on another template's row, while a live send runs. */
struct ClickOrderCase
{
    const char* name;
    /** The button clicked, with its memory selected first. */
    std::function<juce::Button& (SyncedWindow&)> button;
    int memory;
    /** The transfers started, and what the editor held as each started. */
    juce::StringArray started, editorHeld;
};

void PrintTo (const ClickOrderCase& c, std::ostream* os) { *os << c.name; }

class MainControllerClickOrder : public ::testing::TestWithParam<ClickOrderCase> {};

/** Edits of A stream out; the user clicks Store (or Recall) and then, at once, B's row. Both
    wait for the send, and run in the order they were clicked: the memory receives the edit on
    screen (the recall runs first), then B loads and stays in the editor. */
TEST_P (MainControllerClickOrder, RunInTheOrderOfTheClicks)
{
    const auto& c = GetParam();
    EditedTemplateWindow window;
    auto& editor = *Editor::GetInstance();
    ASSERT_EQ (editor.GetTitle(), "A");
    auto& memories = *window.Memories().GetMemoryListBox();
    ClickRow (memories, c.memory);
    auto& button = c.button (window);
    window.FindCommands();
    Commands::GetInstance()->commandStatusChanged();
    ASSERT_TRUE (window.rig.PumpUntil ([&] { return button.isEnabled(); }));
    // The edits of A go: the one question is answered "Continue without saving".
    window.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::unsavedModifications, 2);

    const int b = window.IdOf ("B");
    ASSERT_TRUE (window.ActDuringLiveSend ([&]
    {
        ClickButton (button);
        ClickRow (window.Templates(), window.Templates().ConvertToRow (b));
    }));

    EXPECT_EQ (window.witness.started.joinIntoString (", "), c.started.joinIntoString (", "));
    EXPECT_EQ (window.witness.editorHeld.joinIntoString (", "), c.editorHeld.joinIntoString (", "));
    EXPECT_EQ (window.witness.insideAnother, std::vector<bool> (2, false));
    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::unsavedModifications), 1);
    EXPECT_EQ (editor.GetTitle(), "B");
    EXPECT_EQ (window.Templates().GetSelectedId(), window.IdOf ("B"));
    EXPECT_EQ (window.Errors(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Buttons, MainControllerClickOrder,
    ::testing::Values (
        ClickOrderCase { "Store", [] (SyncedWindow& w) -> juce::Button& { return *w.Memories().GetStoreButton(); }, 3,
                         { "store 3", "store 0" }, { "A*", "B" } },
        ClickOrderCase { "Recall", [] (SyncedWindow& w) -> juce::Button& { return *w.Memories().GetRecallButton(); }, 2,
                         // The recall's new template is saved, so B's load asks nothing.
                         { "recall 2", "store 0" }, { "A", "B" } }),
    [] (const auto& info) { return std::string (info.param.name); });

/** A close request during a live send, then a click that starts a transfer; the close's
    question comes once the send is over, with its answer. */
struct QuitCase
{
    const char* name;
    std::function<void (SyncedWindow&)> click;
    int answer;
    /** The transfers that the preset controller starts afterwards. */
    juce::StringArray transfers;
};

void PrintTo (const QuitCase& c, std::ostream* os) { *os << c.name; }

class MainControllerQuitDuringLiveSend : public ::testing::TestWithParam<QuitCase> {};

/** The files of the user's templates, recursively. */
juce::StringArray templateFiles (const MainControllerRig& rig)
{
    juce::StringArray names;
    for (const auto& file : rig.TemplateFolder().findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true))
        names.add (file.getRelativePathFrom (rig.TemplateFolder()));
    names.sort (false);
    return names;
}

/** In sync, a control turned with the keys streams its values out; a close request, then a
    click on Store or Recall, both wait for the end of the send. "Close without saving" ends
    the program there: the held click runs no transfer and writes no template, and neither does
    the same click once more afterwards. Cancel keeps the program running, and the held click
    runs then. */
TEST_P (MainControllerQuitDuringLiveSend, NothingHeldRunsAfterAConfirmedQuit)
{
    const auto& c = GetParam();
    SyncedWindow window;
    ASSERT_TRUE (device().IsSync());
    auto& controller = *window.rig.controller;
    auto& fields = controller.GetFields();
    auto* slider = firstSliderIn (window.content.GetItemFieldPanel());
    ASSERT_NE (slider, nullptr);
    window.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::unsavedModifications, c.answer);

    // As the application's close request does: it waits for the send, then asks.
    int quits = 0;
    const auto closeRequest = [&]
    {
        return controller.WaitForTransfer (HeldAction::quit, [&] { quits += controller.ConfirmQuit() ? 1 : 0; });
    };

    bool requested = false;
    int turns = 0;
    window.midiWatch.look = [&]
    {
        if (! fields.IsSending())
            return;
        if (! std::exchange (requested, true))
        {
            EXPECT_TRUE (closeRequest());
            c.click (window);
        }
        if (! controller.HasWaitingActions() && ++turns < kMaxTurns)
            turnWithKey (*slider);
    };
    const StopLooking stopLooking { window.midiWatch };

    const auto filesBefore = templateFiles (window.rig);
    turnWithKey (*slider);
    ASSERT_TRUE (window.rig.PumpUntil ([&] { return requested; }));
    ASSERT_TRUE (window.rig.PumpUntil ([&] { return ! controller.HasWaitingActions() && ! device().IsTransferRunning(); }));
    ASSERT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::unsavedModifications), 1);
    EXPECT_TRUE (window.rig.dialogs->GetCalls (ScriptedDialogs::Kind::unsavedModifications).front().closing);
    EXPECT_EQ (quits, c.answer == 0 ? 0 : 1);

    if (quits > 0)
    {
        // Input that was queued behind the confirmation: a click, drops between the lists and
        // from outside, a rename.
        c.click (window);
        EXPECT_FALSE (controller.HasWaitingActions());
        auto& presets = controller.GetPresets();
        const auto& list = *TemplateList::GetInstance();
        const int user = list.GetNumTemplates() - 1;
        ASSERT_FALSE (list.GetTemplate (user).IsFactory());
        TempFolder outside;
        const auto dropped = outside.folder.getChildFile ("Dropped" + list.GetExtension());
        ASSERT_TRUE (list.GetTemplate (user).GetFile().copyFileTo (dropped));
        for (const auto& message : { juce::String (TEMPLATE_TO_MEMORY_ACTION) + " " + juce::String (user) + " 1",
                                     juce::String (MEMORY_TO_TEMPLATE_ACTION) + " 1 " + juce::String (user),
                                     juce::String (RENAME_TEMPLATE_ACTION) + " " + juce::String (user) + " \"Renamed\"",
                                     juce::String (IMPORT_FILE_ACTION) + " \"" + dropped.getFullPathName() + "\"" })
            presets.actionListenerCallback (message);
        EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::unsavedModifications), 1);
    }
    EXPECT_EQ (window.witness.started, c.transfers);
    EXPECT_EQ (templateFiles (window.rig).joinIntoString ("\n"), filesBefore.joinIntoString ("\n"))
        << "a template was written";
    EXPECT_EQ (window.Errors(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Answers, MainControllerQuitDuringLiveSend,
    ::testing::Values (QuitCase { "StoreThenCloseWithoutSaving", clickStoreToMemory3, 3, {} },
                       QuitCase { "RecallThenCloseWithoutSaving", clickRecallOfMemory2, 3, {} },
                       QuitCase { "StoreThenCancel", clickStoreToMemory3, 0, { "store 3" } }),
    [] (const auto& info) { return std::string (info.param.name); });

/** Quarry 8 in sync leaves as the store of a template load begins; its error is shown inside
    the transfer, and the device is plugged in again before the error is closed. Once the
    transfer is over the departure is handled as an unplug (sync off, ports closed), then the
    arrival as a plug: template loads work again, and a global edit reaches the device after a
    new sync. */
TEST (MainControllerTransfers, ADeviceThatLeftDuringAStoreHasLeftThoughBackBeforeItsEnd)
{
    SyncedWindow window;
    auto& rig = window.rig;
    ASSERT_TRUE (device().IsSync());
    ASSERT_EQ (rig.service->RunCommand ("unplug-on-store Quarry 8"), "ok");

    bool errorInsideTransfer = false, backDuringError = false, syncShownDuringError = true;
    rig.dialogs->OnError ([&] (const ScriptedDialogs::Call& call)
    {
        if (call.message != juce::String (kTransferInterrupted) || backDuringError)
            return;
        errorInsideTransfer = device().IsTransferRunning();
        syncShownDuringError = isTicked (*rig.controller, kSyncCommand);
        CatalogueWitness witness;
        EXPECT_EQ (rig.service->RunCommand ("plug Quarry 8"), "ok");
        rig.service->WaitForUsbEvents (5000);
        backDuringError = rig.PumpUntil ([&] { return witness.broadcasts > 0; });
    });

    window.ClickAnotherTemplate();
    ASSERT_EQ (window.Errors(), 1u);
    EXPECT_TRUE (errorInsideTransfer);
    EXPECT_TRUE (backDuringError);
    EXPECT_FALSE (syncShownDuringError) << "the window showed sync with a device that had left";
    rig.dialogs->OnError (nullptr);

    ASSERT_TRUE (rig.PumpUntil ([&] { return ! rig.controller->HasWaitingActions(); }));
    EXPECT_FALSE (device().IsSync()) << "sync stays on";
    EXPECT_FALSE (isTicked (*rig.controller, kSyncCommand));
    EXPECT_FALSE (midi().DeviceIsOpened());
    EXPECT_TRUE (device().IsConnected()) << "the plug that followed";
    EXPECT_TRUE (isActive (*rig.controller, kSyncCommand));

    // A later template load reads the template without a word.
    const auto title = Editor::GetInstance()->GetTitle();
    window.ClickAnotherTemplate();
    EXPECT_NE (Editor::GetInstance()->GetTitle(), title);
    EXPECT_EQ (window.Errors(), 1u);

    // Sync again, a template load stores it, and Velocity Curve from Soft to Hard reaches the device.
    window.Behaviour().SetValue (0, 65, 0);
    window.FindCommands();
    ASSERT_TRUE (Commands::GetInstance()->invokeDirectly (kSyncCommand, false));
    ASSERT_TRUE (device().IsSync());
    window.ClickAnotherTemplate();
    EXPECT_EQ (window.Errors(), 1u) << rig.dialogs->GetCalls().back().message;
    EXPECT_EQ (window.witness.started.joinIntoString (","), "store 0,recall 0,store 0");

    auto* velocityCurve = device().GetField (902);
    ASSERT_NE (velocityCurve, nullptr);
    Item* global = nullptr;
    rig.controller->GetFields().concludeSetValue (global, velocityCurve, 0);
    rig.controller->GetFields().concludeSetValue (global, velocityCurve, 2);
    EXPECT_TRUE (rig.PumpUntil ([&] { return window.Behaviour().GetValue (0, 65) == 2; }));
    EXPECT_EQ (window.Errors(), 1u);

    rig.controller->ChangeSync();
}

//==============================================================================
/** Two choices during a transfer: only the latest runs, asking once; it is the device in use
    here, so nothing loads. */
TEST (MainControllerHeldActions, TheLatestDeviceChoiceWins)
{
    MainControllerRig rig;
    rig.Plug ("Quarry8.json");
    rig.Plug ("Tessel16.json");
    rig.Choose ("Quarry 8");
    const auto loads = [&] { return std::count (rig.log.calls.begin(), rig.log.calls.end(), "preset content"); };
    const auto loadsBefore = loads();
    const int questionsBefore = rig.preset.questions;

    std::optional<Device::TransferScope> transfer;
    transfer.emplace();
    rig.Choose ("Tessel 16");
    // Back to the device in use (the list shows it again while the first choice waits).
    rig.controller->ChooseDevice ("Quarry 8");
    transfer.reset();
    ASSERT_TRUE (rig.PumpUntil ([&] { return ! rig.controller->HasWaitingActions(); }));

    EXPECT_EQ (device().GetName(), "Quarry 8");
    EXPECT_EQ (rig.preset.questions, questionsBefore + 1);
    EXPECT_EQ (loads(), loadsBefore + 1);
    EXPECT_EQ (rig.list.box.getText(), "Quarry 8");
}

/** Held actions of different kinds run in the order they arrived. */
TEST (MainControllerHeldActions, RunInArrivalOrder)
{
    MainControllerRig rig;
    rig.Plug ("Quarry8.json");
    rig.Plug ("Tessel16.json");
    rig.Choose ("Quarry 8");
    ASSERT_TRUE (rig.SyncOn());
    std::vector<juce::String> ran;

    std::optional<Device::TransferScope> transfer;
    transfer.emplace();
    rig.controller->WaitForTransfer (HeldAction::store, [&] { ran.push_back ("store"); });
    rig.Choose ("Tessel 16");
    rig.controller->WaitForTransfer (HeldAction::recall, [&] { ran.push_back ("recall " + device().GetName()); });
    rig.controller->WaitForTransfer (HeldAction::store, [&] { ran.push_back ("store again " + device().GetName()); });
    transfer.reset();
    ASSERT_TRUE (rig.PumpUntil ([&] { return ! rig.controller->HasWaitingActions(); }));

    EXPECT_EQ (ran, (std::vector<juce::String> { "recall Tessel 16", "store again Tessel 16" }));
    EXPECT_EQ (device().GetName(), "Tessel 16");
    EXPECT_FALSE (device().IsSync());
}

/** A loop of the program that pumps messages, run while a held device choice waits. */
struct ModalLoopCase
{
    const char* name;
    /** Runs the loop. Inside it, `pump` runs the message loop until the watch has looked many
        times, then notes what the loop sees; a loop that pumps by itself calls `note` late. */
    std::function<void (MainControllerRig&, FakeFirmware&, const std::function<void()>& pump,
                        const std::function<void()>& note)> run;
    /** The device in use inside the loop. */
    const char* deviceInLoop;
};

void PrintTo (const ModalLoopCase& c, std::ostream* os) { *os << c.name; }

class MainControllerHeldOutsideModalLoops : public ::testing::TestWithParam<ModalLoopCase> {};

/** Counts the ticks of a timer with the watch's period, started after the watch: once it has
    ticked a few times, the watch has looked as often. */
struct WatchTicks : juce::Timer
{
    WatchTicks() { startTimer (MainController::kTransferWatchMs); }
    ~WatchTicks() override { stopTimer(); }
    void timerCallback() override
    {
        if (++count == kEnough && onEnough != nullptr)
            onEnough();
    }
    static constexpr int kEnough = 5;
    int count = 0;
    std::function<void()> onEnough;
};

/** A device choice kept during a transfer waits for the end of a modal loop that begins before
    the choice's turn: another chooser, a question. The loop sees the device it started with;
    the choice runs after it. A firmware upgrade that the user gives then is the user's next
    action: it runs after the choice, and its run's file chooser sees the chosen device. */
TEST_P (MainControllerHeldOutsideModalLoops, TheChoiceRunsAfterTheLoop)
{
    const auto& c = GetParam();
    MainControllerRig rig;
    FakeFirmware firmware;
    rig.controller->SetFirmwareLink (&firmware);
    rig.Plug ("Quarry8.json");
    rig.Plug ("Tessel16.json");
    rig.Choose ("Quarry 8");

    std::optional<Device::TransferScope> transfer;
    transfer.emplace();
    rig.Choose ("Tessel 16");
    transfer.reset();

    // The loop begins before the watch's next look.
    juce::String deviceInLoop;
    bool noted = false;
    const auto note = [&]
    {
        noted = true;
        deviceInLoop = device().GetName();
    };
    const auto pump = [&]
    {
        WatchTicks ticks;
        if (rig.PumpUntil ([&] { return ticks.count >= WatchTicks::kEnough; }))
            note();
    };
    c.run (rig, firmware, pump, note);

    EXPECT_TRUE (rig.PumpUntil ([&] { return noted; }));
    EXPECT_EQ (deviceInLoop, c.deviceInLoop) << "the held choice ran inside the loop, or out of the user's order";
    EXPECT_TRUE (rig.PumpUntil ([] { return device().GetName() == "Tessel 16"; }));
    EXPECT_FALSE (rig.controller->HasWaitingActions());
}

INSTANTIATE_TEST_SUITE_P (Loops, MainControllerHeldOutsideModalLoops,
    ::testing::Values (
        ModalLoopCase { "FirmwareRunFileChooser",
                        [] (MainControllerRig& rig, FakeFirmware& firmware, const std::function<void()>& pump, const auto&)
                        {
                            firmware.choice = FirmwareLink::kUpgrade;
                            firmware.duringBurn = pump;
                            // Given after the choice: it waits for the choice, although the
                            // watch has not looked since the transfer ended.
                            rig.controller->UpgradeFirmware();
                            EXPECT_TRUE (firmware.burned.empty());
                            EXPECT_TRUE (rig.PumpUntil ([&] { return firmware.burned.size() == 1u; }));
                        },
                        "Tessel 16" },
        ModalLoopCase { "Chooser",
                        [] (MainControllerRig&, FakeFirmware&, const std::function<void()>& pump, const auto&)
                        {
                            // As a native chooser runs: a loop of the program without a modal component.
                            const Dialogs::ModalScope chooser;
                            pump();
                        },
                        "Quarry 8" },
        ModalLoopCase { "Question",
                        [] (MainControllerRig&, FakeFirmware&, const auto&, const std::function<void()>& note)
                        {
                            // The program's own question window, answered once the watch has looked often.
                            WatchTicks ticks;
                            ticks.onEnough = [&]
                            {
                                note();
                                if (auto* modal = juce::Component::getCurrentlyModalComponent())
                                    modal->exitModalState (0);
                            };
                            WindowDialogs dialogs;
                            dialogs.Ask (Dialogs::Icon::question, "Question", "Still there?", { { "Ok", 1, true } });
                        },
                        "Quarry 8" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The preset controller's transfers as they would reach the device: which memory, on which
    device, with which template in the editor. Nothing is sent. */
struct TransferLog : Transfers
{
    juce::Result Store (int memory) override
    {
        calls.add ("store " + juce::String (memory) + " " + device().GetName() + " " + Editor::GetInstance()->GetTitle());
        return juce::Result::ok();
    }

    juce::Result Recall (int memory) override
    {
        calls.add ("recall " + juce::String (memory) + " " + device().GetName());
        recalledInto.add (Editor::GetInstance()->GetTitle());
        return juce::Result::ok();
    }

    juce::StringArray calls;
    /** The template in the editor as each recall began. */
    juce::StringArray recalledInto;
};

/** The whole controller tree with its views, Quarry 8 in use beside a plugged Tessel 16 and
    Vexor Grid; its user templates are copies of its Default template. The preset controller's
    transfers are logged, not sent. */
struct LibraryWindow
{
    LibraryWindow()
    {
        content.setSize (1245, 740);
        // The first device of the list loads by itself on the message loop.
        if (! rig.PumpUntil ([&] { return rig.controller->GetLastSelectedDeviceId() != 0; }))
            return;
        rig.controller->ChooseDevice ("Quarry 8");
        rig.controller->GetPresets().SetCommunicationController (&transfers);
        Commands::GetInstance()->setFirstCommandTarget (rig.controller.get());
    }

    ~LibraryWindow()
    {
        Commands::GetInstance()->setFirstCommandTarget (nullptr);
        rig.controller->GetPresets().SetCommunicationController (&rig.controller->GetCommunication());
    }

    /** Writes user templates of these names and shows them in the list. */
    void AddUserTemplates (const juce::StringArray& names)
    {
        auto& list = *TemplateList::GetInstance();
        for (const auto& name : names)
            list.GetTemplate (0).Copy (name);
        list.Update();
        rig.controller->GetPresets().UpdateViewContent();
    }

    TemplateListBox& Templates()
    {
        return *dynamic_cast<LibraryPanel&> (content.GetLibraryPanel()).GetTemplateGroup()->GetTemplateListBox();
    }

    /** Selects the template row with loading, as a click does. */
    void Select (int id) { Templates().SetSelectedId (id, false, false); }

    static int IdOf (const juce::String& name)
    {
        return TemplateList::GetInstance()->GetIndex (TemplateList::GetInstance()->GetUserTemplate (name));
    }

    /** A template row dropped onto a memory row, as the memory list reports it. */
    void Drop (int templateId, int memory)
    {
        auto& memories = *content.GetDevicePanel().GetMemoryGroup()->GetMemoryListBox();
        rig.controller->GetPresets().actionListenerCallback (
            memories.BuildDropActionMessage (TEMPLATE_DRAG_TYPE, juce::String (templateId), memory));
    }

    /** The Store button with the working memory selected: its command, as the click's
        message delivers it. */
    void ClickStore() { Commands::GetInstance()->invokeDirectly (kStoreToMemory, false); }

    /** Runs the user's actions while a transfer runs, then waits until what they left has run. */
    bool DuringTransfer (const std::function<void()>& actions)
    {
        {
            const Device::TransferScope transfer;
            actions();
        }
        return rig.PumpUntil ([&] { return ! rig.controller->HasWaitingActions(); });
    }

    MainControllerRig rig { {}, false };
    std::shared_ptr<sim::SimulatedDevice> quarry = rig.Plug ("Quarry8.json");
    std::shared_ptr<sim::SimulatedDevice> tessel = rig.Plug ("Tessel16.json");
    std::shared_ptr<sim::SimulatedDevice> vexor = rig.Plug ("VexorGrid.json");
    MainComponent content { *rig.controller };
    TransferLog transfers;
};

/** Held stores into different memories, by drops and by the Store button, all run in the order
    of their arrival; a later drop onto the same memory replaces the earlier one and takes its
    place in the order. */
TEST (MainControllerHeldTargets, StoresIntoDifferentMemoriesAllRun)
{
    LibraryWindow window;
    ASSERT_EQ (device().GetName(), "Quarry 8");
    window.AddUserTemplates ({ "X", "Y", "Z" });

    ASSERT_TRUE (window.DuringTransfer ([&]
    {
        window.Drop (window.IdOf ("X"), 1);
        window.Drop (window.IdOf ("Y"), 2);
        ASSERT_TRUE (Commands::GetInstance()->invokeDirectly (kStoreToMemory + 3, false));
        window.Drop (window.IdOf ("Z"), 1);
    }));

    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), "store 2 Quarry 8 Y, store 3 Quarry 8 Y, store 1 Quarry 8 Z");
    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::error), 0);
}

/** A held drop stores the template that was dropped, also when the list's rows hold other
    templates by its turn: one deleted before it, a recall's new template. */
TEST (MainControllerHeldTargets, ADropStoresTheDroppedTemplateWhenTheRowsShift)
{
    LibraryWindow window;
    ASSERT_EQ (device().GetName(), "Quarry 8");
    auto& presets = window.rig.controller->GetPresets();
    const auto recallTime = juce::Time (2014, 2, 19, 10, 20, 30);
    presets.SetClock ([recallTime] { return recallTime; });
    const juce::String recallName = "Memory 1 2014_03_19 10.20.30";

    // The user folder lists its files in an order of the file system's choosing: the dropped
    // template is one that the recall's new template will come before.
    const juce::StringArray names { "Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot" };
    window.AddUserTemplates (names);
    window.AddUserTemplates ({ recallName });   // where the recall's template will be listed
    juce::String dropped;
    for (const auto& name : names)
        if (window.IdOf (name) > window.IdOf (recallName))
            dropped = name;
    TemplateList::GetInstance()->GetUserTemplate (recallName).Delete();
    window.AddUserTemplates ({});   // gone again
    if (dropped.isEmpty())
        GTEST_SKIP() << "this file system lists no name after the recall's";

    // The recall first: its new template shifts the dropped one down.
    ASSERT_TRUE (window.DuringTransfer ([&]
    {
        Commands::GetInstance()->invokeDirectly (kRecallFromMemory + 1, false);
        window.Drop (window.IdOf (dropped), 2);
    }));
    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), "recall 1 Quarry 8, store 2 Quarry 8 " + dropped);

    // A template deleted while the drop waits: the one listed before the dropped one, which
    // is selected and loaded first, so that Delete acts on it.
    const auto deleted = TemplateList::GetInstance()->GetTemplate (window.IdOf (dropped) - 1);
    ASSERT_FALSE (deleted.IsFactory());
    window.Select (TemplateList::GetInstance()->GetIndex (deleted));
    ASSERT_EQ (Editor::GetInstance()->GetTitle(), deleted.GetName());
    window.transfers.calls.clear();
    ASSERT_TRUE (window.DuringTransfer ([&]
    {
        window.Drop (window.IdOf (dropped), 3);
        window.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::question, 3);
        ASSERT_TRUE (Commands::GetInstance()->invokeDirectly (kDeleteCommand, false));
    }));
    EXPECT_FALSE (deleted.Exists());
    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), "store 3 Quarry 8 " + dropped);
    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::error), 0);
}

struct AnotherDeviceCase
{
    const char* name;
    const char* chosen;
    /** What the user did on Quarry 8, taken after the device choice (as a drop's message and a
        button's command arrive after the gesture). */
    std::function<void (LibraryWindow&)> act;
    const char* refusal;
    /** Then, with no transfer running, a store that runs, and what it stores. */
    std::function<void (LibraryWindow&)> then;
    const char* stored;
};

void PrintTo (const AnotherDeviceCase& c, std::ostream* os) { *os << c.name; }

class MainControllerHeldOnAnotherDevice : public ::testing::TestWithParam<AnotherDeviceCase> {};

/** A store chosen on Quarry 8 whose turn comes after a held device choice is refused with a
    word: nothing reaches the device in use. The program goes on: a store chosen afterwards
    runs. */
TEST_P (MainControllerHeldOnAnotherDevice, IsRefused)
{
    const auto& c = GetParam();
    LibraryWindow window;
    ASSERT_EQ (device().GetName(), "Quarry 8");

    ASSERT_TRUE (window.DuringTransfer ([&]
    {
        window.rig.controller->ChooseDevice (c.chosen);
        c.act (window);
    }));

    EXPECT_EQ (device().GetName(), c.chosen);
    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), "") << "nothing reaches the device in use";
    const auto errors = window.rig.dialogs->GetCalls (ScriptedDialogs::Kind::error);
    ASSERT_EQ (errors.size(), 1u);
    EXPECT_EQ (errors.front().title, "Action not carried out");
    EXPECT_EQ (errors.front().message, juce::String (c.refusal) + " was not carried out: it was chosen for the device \"Quarry 8\", "
                                       "and the device in use is now \"" + c.chosen + "\".");

    c.then (window);
    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), c.stored);
}

INSTANTIATE_TEST_SUITE_P (Stores, MainControllerHeldOnAnotherDevice,
    ::testing::Values (
        AnotherDeviceCase { "DropOntoTheWorkingMemory", "Tessel 16",
                            [] (LibraryWindow& w) { w.Drop (0, 0); },
                            "Storing the template \"Default\" into Working Memory",
                            [] (LibraryWindow& w)
                            {
                                // Tessel 16 stores nothing: back to Quarry 8.
                                w.rig.controller->ChooseDevice ("Quarry 8");
                                w.Drop (0, 0);
                            },
                            "store 0 Quarry 8 Default" },
        AnotherDeviceCase { "StoreButton", "Vexor Grid", &LibraryWindow::ClickStore, "Storing into Working Memory",
                            &LibraryWindow::ClickStore, "store 0 Vexor Grid Default" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The user's last choice of template counts: A loaded, B chosen during a transfer (its load
    waits, the list goes back to A), then A's row clicked. With edits or without, and B chosen
    by a click or with the keys, A stays loaded, and nothing is asked or sent for B. */
struct LatestChoiceCase
{
    const char* name;
    bool edited;
    bool byKeys;
};

void PrintTo (const LatestChoiceCase& c, std::ostream* os) { *os << c.name; }

class MainControllerLatestTemplateChoice : public ::testing::TestWithParam<LatestChoiceCase> {};

TEST_P (MainControllerLatestTemplateChoice, TakesTheWaitingLoadBack)
{
    const auto& c = GetParam();
    LibraryWindow window;
    window.AddUserTemplates ({ "A", "B" });
    window.Select (window.IdOf ("A"));
    auto& editor = *Editor::GetInstance();
    ASSERT_EQ (editor.GetTitle(), "A");
    editor.SetModified (c.edited, false);
    auto& list = window.Templates();
    const int a = window.IdOf ("A"), b = window.IdOf ("B");

    ASSERT_TRUE (window.DuringTransfer ([&]
    {
        // The two user templates are listed next to each other.
        if (c.byKeys)
            list.keyPressed (juce::KeyPress (b > a ? juce::KeyPress::downKey : juce::KeyPress::upKey));
        else
            ClickRow (list, list.ConvertToRow (b));
        ASSERT_TRUE (window.rig.controller->HasWaitingActions());
        ASSERT_EQ (list.GetSelectedId(), a);
        ClickRow (list, list.ConvertToRow (a));
    }));

    EXPECT_EQ (editor.GetTitle(), "A");
    EXPECT_EQ (editor.IsModified(), c.edited);
    EXPECT_EQ (list.GetSelectedId(), a);
    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::unsavedModifications), 0);
    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), "");

    // A later click on B loads it as usual.
    window.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::unsavedModifications, 2);
    ClickRow (list, list.ConvertToRow (b));
    EXPECT_EQ (editor.GetTitle(), "B");
}

INSTANTIATE_TEST_SUITE_P (Choices, MainControllerLatestTemplateChoice,
    ::testing::Values (LatestChoiceCase { "ClickNoEdits", false, false }, LatestChoiceCase { "ClickUnsavedEdits", true, false },
                       LatestChoiceCase { "KeysNoEdits", false, true }, LatestChoiceCase { "KeysUnsavedEdits", true, true }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** A store or recall given while a transfer runs, after the device was unplugged (its
    connection change waits too). */
struct UnpluggedCase
{
    const char* name;
    std::function<void (LibraryWindow&)> act;
    const char* refused;
};

void PrintTo (const UnpluggedCase& c, std::ostream* os) { *os << c.name; }

class MainControllerHeldAfterUnplug : public ::testing::TestWithParam<UnpluggedCase> {};

/** Once the transfer ends, the device is gone: the waiting action is refused with a word,
    never dropped silently, and nothing is sent. */
TEST_P (MainControllerHeldAfterUnplug, IsRefusedWithAWord)
{
    const auto& c = GetParam();
    LibraryWindow window;
    ASSERT_EQ (device().GetName(), "Quarry 8");
    window.AddUserTemplates ({ "Alpha" });

    ASSERT_TRUE (window.DuringTransfer ([&]
    {
        window.rig.service->Unplug (window.quarry);
        ASSERT_TRUE (window.rig.PumpUntil ([&] { return window.rig.controller->HasWaitingActions(); }))
            << "the connection change waits";
        ASSERT_TRUE (device().IsConnected());
        c.act (window);
    }));

    EXPECT_FALSE (device().IsConnected());
    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), "");
    const auto errors = window.rig.dialogs->GetCalls (ScriptedDialogs::Kind::error);
    ASSERT_EQ (errors.size(), 1u);
    EXPECT_EQ (errors.front().title, "Action not carried out");
    EXPECT_EQ (errors.front().message, juce::String (c.refused) + " was not carried out: the device \"Quarry 8\" is not connected.");
}

INSTANTIATE_TEST_SUITE_P (Actions, MainControllerHeldAfterUnplug,
    ::testing::Values (
        UnpluggedCase { "StoreCommand", [] (LibraryWindow&) { Commands::GetInstance()->invokeDirectly (kStoreToMemory + 2, false); },
                        "Storing into Memory 2" },
        UnpluggedCase { "RecallCommand", [] (LibraryWindow&) { Commands::GetInstance()->invokeDirectly (kRecallFromMemory + 2, false); },
                        "Recalling Memory 2" },
        UnpluggedCase { "DropOntoAMemory", [] (LibraryWindow& w) { w.Drop (w.IdOf ("Alpha"), 2); },
                        "Storing the template \"Alpha\" into Memory 2" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** What waits for the template "Alpha" while the user renames it "Alpha2" in the list. */
struct RenamedCase
{
    const char* name;
    std::function<void (LibraryWindow&)> act;
    const char* sent;
};

void PrintTo (const RenamedCase& c, std::ostream* os) { *os << c.name; }

class MainControllerHeldAcrossRename : public ::testing::TestWithParam<RenamedCase> {};

/** The rename carries the waiting action along: it acts on "Alpha2", and no refusal says the
    file is gone. */
TEST_P (MainControllerHeldAcrossRename, ActsOnTheRenamedTemplate)
{
    const auto& c = GetParam();
    LibraryWindow window;
    ASSERT_EQ (device().GetName(), "Quarry 8");
    window.AddUserTemplates ({ "Alpha" });
    auto& list = window.Templates();

    ASSERT_TRUE (window.DuringTransfer ([&]
    {
        c.act (window);
        window.rig.controller->GetPresets().actionListenerCallback (
            list.BuildRenameActionMessage (list.ConvertToRow (window.IdOf ("Alpha")), "Alpha2"));
        ASSERT_GE (window.IdOf ("Alpha2"), 0);
    }));

    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::error), 0);
    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), c.sent);
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), "Alpha2");
}

INSTANTIATE_TEST_SUITE_P (Actions, MainControllerHeldAcrossRename,
    ::testing::Values (
        RenamedCase { "DropOntoAMemory", [] (LibraryWindow& w) { w.Drop (w.IdOf ("Alpha"), 2); }, "store 2 Quarry 8 Alpha2" },
        RenamedCase { "MemoryDroppedOnIt",
                      [] (LibraryWindow& w)
                      {
                          auto& templates = w.Templates();
                          w.rig.controller->GetPresets().actionListenerCallback (
                              templates.BuildDropActionMessage (MEMORY_DRAG_TYPE, "2", templates.ConvertToRow (w.IdOf ("Alpha"))));
                      },
                      "recall 2 Quarry 8" },
        RenamedCase { "TemplateLoad", [] (LibraryWindow& w) { w.Select (w.IdOf ("Alpha")); }, "" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** Chooses a command's entry in a menu of the bar as the framework does when the user picks it:
    the entry's own callback first; unless that took the choice, the menu's modal state ends on
    a later message, which invokes the command asynchronously. False when no entry has that id. */
bool chooseMenuEntry (const juce::String& menuName, juce::CommandID id)
{
    auto menu = Commands::GetInstance()->GetMenuBarModel()->getMenuForIndex (0, menuName);
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
    {
        const auto& item = items.getItem();
        if (item.itemID != id)
            continue;
        const bool framework = item.customCallback == nullptr || item.customCallback->menuItemTriggered();
        if (framework && item.commandManager != nullptr)
            juce::MessageManager::callAsync ([manager = item.commandManager, id]
            {
                juce::ApplicationCommandTarget::InvocationInfo info (id);
                info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
                manager->invoke (info, true);
            });
        return true;
    }
    return false;
}

/** Return pressed on a button that has the keyboard focus, as the window delivers the key. */
void pressReturn (juce::Button& button)
{
    juce::Component& target = button;
    EXPECT_TRUE (target.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

/** A store or a recall given by a key or a menu entry, then at once a click on B's row. */
struct GivenOrderCase
{
    const char* name;
    /** Gives the action on memory 3 (its row selected first when a button gives it). */
    std::function<void (SyncedWindow&)> give;
    bool duringSend;
    juce::StringArray started, editorHeld;
    bool inSyncAfter = true;
};

void PrintTo (const GivenOrderCase& c, std::ostream* os) { *os << c.name; }

class MainControllerGivenOrder : public ::testing::TestWithParam<GivenOrderCase> {};

/** A is edited; the user gives a store or a recall of memory 3 by Return on the focused button or
    by the Device menu, then clicks B's row at once, during a live send or with nothing running.
    The action runs first, on the edit on screen, then B loads and stays; the questions come one
    at a time (each one is a modal loop here, pumping the message loop until it is answered). */
TEST_P (MainControllerGivenOrder, KeepsTheUsersOrder)
{
    const auto& c = GetParam();
    EditedTemplateWindow window;
    auto& editor = *Editor::GetInstance();
    ASSERT_EQ (editor.GetTitle(), "A");
    ClickRow (*window.Memories().GetMemoryListBox(), 3);
    window.FindCommands();
    Commands::GetInstance()->commandStatusChanged();
    ASSERT_TRUE (window.rig.PumpUntil ([&] { return window.Memories().GetStoreButton()->isEnabled(); }));
    window.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::unsavedModifications, 2);
    int open = 0, mostOpen = 0;
    window.rig.dialogs->OnUnsavedModifications ([&] (const auto&)
    {
        const juce::ScopedValueSetter<int> asking (open, open + 1);
        mostOpen = juce::jmax (mostOpen, open);
        const Dialogs::ModalScope question (Dialogs::ModalScope::Loop::question);
        WatchTicks ticks;
        window.rig.PumpUntil ([&] { return ticks.count >= WatchTicks::kEnough; });
    });

    const int b = window.IdOf ("B");
    const auto giveThenClick = [&]
    {
        c.give (window);
        ClickRow (window.Templates(), window.Templates().ConvertToRow (b));
    };
    if (c.duringSend)
    {
        ASSERT_TRUE (window.ActDuringLiveSend (giveThenClick));
    }
    else
    {
        // The edit first, sent to the end.
        auto* slider = firstSliderIn (window.content.GetItemFieldPanel());
        ASSERT_NE (slider, nullptr);
        turnWithKey (*slider);
        auto& fields = window.rig.controller->GetFields();
        ASSERT_TRUE (window.rig.PumpUntil ([&] { return fields.GetPendingItems().empty() && ! device().IsTransferRunning(); }));
        ASSERT_TRUE (editor.IsModified());
        giveThenClick();
        ASSERT_TRUE (window.rig.PumpUntil ([&] { return ! window.rig.controller->HasWaitingActions() && editor.GetTitle() == "B"; }));
    }
    window.rig.dialogs->OnUnsavedModifications (nullptr);

    EXPECT_EQ (window.witness.started.joinIntoString (", "), c.started.joinIntoString (", "));
    EXPECT_EQ (window.witness.editorHeld.joinIntoString (", "), c.editorHeld.joinIntoString (", "));
    EXPECT_EQ (window.witness.insideAnother, std::vector<bool> ((size_t) c.started.size(), false));
    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::unsavedModifications), 1);
    EXPECT_EQ (mostOpen, 1) << "a question was asked while another was open";
    EXPECT_EQ (device().IsSync(), c.inSyncAfter);
    EXPECT_EQ (editor.GetTitle(), "B");
    EXPECT_EQ (window.Templates().GetSelectedId(), window.IdOf ("B"));
    EXPECT_EQ (window.Errors(), 0u);
}

void returnOnStore (SyncedWindow& w) { pressReturn (*w.Memories().GetStoreButton()); }
void returnOnRecall (SyncedWindow& w) { pressReturn (*w.Memories().GetRecallButton()); }
void storeFromMenu (SyncedWindow&) { EXPECT_TRUE (chooseMenuEntry (DEVICE_MENU_NAME, kStoreToMemory + 3)); }
void recallFromMenu (SyncedWindow&) { EXPECT_TRUE (chooseMenuEntry (DEVICE_MENU_NAME, kRecallFromMemory + 3)); }
void clickSync (SyncedWindow& w) { ClickButton (w.content.GetDevicePanel().GetSyncButton()); }
void returnOnSync (SyncedWindow& w) { pressReturn (w.content.GetDevicePanel().GetSyncButton()); }

// The store takes the edit on screen and asks nothing; B's load asks about it. The recall asks,
// and its new template is saved, so B's load asks nothing.
const juce::StringArray kStoreFirst { "store 3", "store 0" }, kStoreHeld { "A*", "B" };
const juce::StringArray kRecallFirst { "recall 3", "store 0" }, kRecallHeld { "A", "B" };

INSTANTIATE_TEST_SUITE_P (Given, MainControllerGivenOrder,
    ::testing::Values (
        GivenOrderCase { "ReturnOnStoreDuringSend", returnOnStore, true, kStoreFirst, kStoreHeld },
        GivenOrderCase { "ReturnOnRecallDuringSend", returnOnRecall, true, kRecallFirst, kRecallHeld },
        GivenOrderCase { "ReturnOnStore", returnOnStore, false, kStoreFirst, kStoreHeld },
        GivenOrderCase { "ReturnOnRecall", returnOnRecall, false, kRecallFirst, kRecallHeld },
        GivenOrderCase { "StoreToFromMenuDuringSend", storeFromMenu, true, kStoreFirst, kStoreHeld },
        GivenOrderCase { "RecallFromFromMenuDuringSend", recallFromMenu, true, kRecallFirst, kRecallHeld },
        GivenOrderCase { "StoreToFromMenu", storeFromMenu, false, kStoreFirst, kStoreHeld },
        GivenOrderCase { "RecallFromFromMenu", recallFromMenu, false, kRecallFirst, kRecallHeld },
        // Sync goes off first (the edit sent), so B's load sends nothing.
        GivenOrderCase { "SyncButtonClickDuringSend", clickSync, true, {}, {}, false },
        GivenOrderCase { "SyncButtonClick", clickSync, false, {}, {}, false },
        GivenOrderCase { "ReturnOnSync", returnOnSync, false, {}, {}, false },
        GivenOrderCase { "SyncFromMenu", [] (SyncedWindow&) { EXPECT_TRUE (chooseMenuEntry (DEVICE_MENU_NAME, kSyncCommand)); },
                         false, {}, {}, false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** What the user gives during a transfer, and then just as it ends, before the message loop has
    had its next turn. */
struct EndOfTransferCase
{
    const char* name;
    std::function<void (LibraryWindow&)> during, atTheEnd;
    const char* sent;
    const char* editorAtEnd;
};

void PrintTo (const EndOfTransferCase& c, std::ostream* os) { *os << c.name; }

class MainControllerGivenAsATransferEnds : public ::testing::TestWithParam<EndOfTransferCase> {};

/** An action given as a transfer ends waits behind those that waited for the transfer: a later
    drop onto the same memory replaces the waiting one, a template load comes after the store. */
TEST_P (MainControllerGivenAsATransferEnds, WaitsBehindWhatWaited)
{
    const auto& c = GetParam();
    LibraryWindow window;
    ASSERT_EQ (device().GetName(), "Quarry 8");
    window.AddUserTemplates ({ "Alpha", "Beta" });
    window.Select (window.IdOf ("Alpha"));
    ASSERT_EQ (Editor::GetInstance()->GetTitle(), "Alpha");

    {
        const Device::TransferScope transfer;
        c.during (window);
        ASSERT_TRUE (window.rig.controller->HasWaitingActions());
    }
    c.atTheEnd (window);
    ASSERT_TRUE (window.rig.PumpUntil ([&] { return ! window.rig.controller->HasWaitingActions(); }));

    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), c.sent);
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), c.editorAtEnd);
    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::error), 0);
}

INSTANTIATE_TEST_SUITE_P (Actions, MainControllerGivenAsATransferEnds,
    ::testing::Values (
        EndOfTransferCase { "DropThenDropOntoTheSameMemory",
                            [] (LibraryWindow& w) { w.Drop (w.IdOf ("Alpha"), 2); },
                            [] (LibraryWindow& w) { w.Drop (w.IdOf ("Beta"), 2); },
                            "store 2 Quarry 8 Beta", "Beta" },
        EndOfTransferCase { "StoreThenTemplateClick",
                            [] (LibraryWindow&) { Commands::GetInstance()->invokeDirectly (kStoreToMemory + 3, false); },
                            [] (LibraryWindow& w) { ClickRow (w.Templates(), w.Templates().ConvertToRow (w.IdOf ("Beta"))); },
                            "store 3 Quarry 8 Alpha", "Beta" }),
    [] (const auto& info) { return std::string (info.param.name); });

/** How the user picks Tessel 16 in the device list. */
struct DeviceListCase
{
    const char* name;
    std::function<void (LibraryWindow&, juce::ComboBox&, int tessel)> choose;
};

void PrintTo (const DeviceListCase& c, std::ostream* os) { *os << c.name; }

class MainControllerDeviceListOrder : public ::testing::TestWithParam<DeviceListCase> {};

/** A device chosen in the device list, by its popup list or with the arrow keys, then at once a
    click on a template row: the choice comes first (the question about the edits is asked
    once), and the load, chosen for the device in use before, is refused with a word. */
TEST_P (MainControllerDeviceListOrder, AChosenDeviceComesBeforeALaterClick)
{
    LibraryWindow window;
    ASSERT_EQ (device().GetName(), "Quarry 8");
    window.AddUserTemplates ({ "A", "B" });
    window.Select (window.IdOf ("A"));
    Editor::GetInstance()->SetModified (true, false);
    window.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::unsavedModifications, 2);

    auto& selector = window.content.GetDevicePanel().GetDeviceSelector();
    int tessel = 0;
    for (int i = 0; i < selector.getNumItems(); ++i)
        if (selector.getItemText (i) == "Tessel 16")
            tessel = selector.getItemId (i);
    ASSERT_NE (tessel, 0);
    GetParam().choose (window, selector, tessel);
    if (IsSkipped() || HasFatalFailure())
    {
        window.content.removeFromDesktop();
        return;
    }
    ClickRow (window.Templates(), window.Templates().ConvertToRow (window.IdOf ("B")));
    ASSERT_TRUE (window.rig.PumpUntil ([&] { return device().GetName() == "Tessel 16" && ! window.rig.controller->HasWaitingActions(); }));

    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::unsavedModifications), 1);
    const auto errors = window.rig.dialogs->GetCalls (ScriptedDialogs::Kind::error);
    ASSERT_EQ (errors.size(), 1u);
    EXPECT_EQ (errors.front().message, "Loading the template \"B\" was not carried out: it was chosen for the device \"Quarry 8\", "
                                       "and the device in use is now \"Tessel 16\".");
    window.content.removeFromDesktop();
}

INSTANTIATE_TEST_SUITE_P (Choices, MainControllerDeviceListOrder,
    ::testing::Values (
        DeviceListCase { "PopupList", [] (LibraryWindow&, juce::ComboBox& selector, int tessel)
        {
            // As the popup list gives a choice: the entry's own callback first; unless that took
            // it, the selection with its notification once the list has closed.
            for (juce::PopupMenu::MenuItemIterator items (*selector.getRootMenu()); items.next();)
                if (items.getItem().itemID == tessel)
                    if (auto* callback = items.getItem().customCallback.get(); callback == nullptr || callback->menuItemTriggered())
                        juce::MessageManager::callAsync ([&selector, tessel] { selector.setSelectedId (tessel); });
        } },
        DeviceListCase { "ArrowKeys", [] (LibraryWindow& w, juce::ComboBox& selector, int tessel)
        {
            // The keys as the window delivers them to the focused selector.
            w.content.setVisible (true);
            w.content.addToDesktop (0);
            if (! w.rig.PumpUntil ([&]
                {
                    selector.grabKeyboardFocus();
                    return selector.hasKeyboardFocus (false);
                }))
            {
                // Under Wine the window of the test's own gets no keyboard focus.
                GTEST_SKIP() << "the window system gives the test's window no keyboard focus";
            }
            int from = selector.getSelectedItemIndex(), to = from;
            for (int i = 0; i < selector.getNumItems(); ++i)
                if (selector.getItemId (i) == tessel)
                    to = i;
            const auto key = juce::KeyPress (to > from ? juce::KeyPress::downKey : juce::KeyPress::upKey);
            for (int i = from; i != to; i += to > from ? 1 : -1)
                ASSERT_TRUE (w.content.getPeer()->handleKeyPress (key));
        } }),
    [] (const auto& info) { return std::string (info.param.name); });

/** A recall waiting for a template is known by the template, not by its path: renamed, it
    follows the template, and another template renamed to the old name is another target. Both
    recalls run, each into its own template. */
TEST (MainControllerHeldAcrossRename, ARecallKeepsItsTemplateWhenAnotherTakesItsName)
{
    LibraryWindow window;
    ASSERT_EQ (device().GetName(), "Quarry 8");
    window.AddUserTemplates ({ "A", "Other" });
    auto& list = window.Templates();
    auto& presets = window.rig.controller->GetPresets();
    const auto dropMemoryOn = [&] (int memory, const juce::String& name)
    {
        presets.actionListenerCallback (list.BuildDropActionMessage (MEMORY_DRAG_TYPE, juce::String (memory),
                                                                     list.ConvertToRow (window.IdOf (name))));
    };
    const auto rename = [&] (const juce::String& from, const juce::String& to)
    {
        presets.actionListenerCallback (list.BuildRenameActionMessage (list.ConvertToRow (window.IdOf (from)), to));
        ASSERT_GE (window.IdOf (to), 0);
    };

    ASSERT_TRUE (window.DuringTransfer ([&]
    {
        dropMemoryOn (1, "A");
        rename ("A", "Z");
        rename ("Other", "A");
        dropMemoryOn (2, "A");
    }));

    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), "recall 1 Quarry 8, recall 2 Quarry 8");
    EXPECT_EQ (window.transfers.recalledInto.joinIntoString (", "), "Z, A");
    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::error), 0);
}

//==============================================================================
/** How the question of another template's load is answered, and what the editor then holds. */
struct RenameQuestionCase
{
    const char* name;
    int answer;
    const char* loaded;
};

void PrintTo (const RenameQuestionCase& c, std::ostream* os) { *os << c.name; }

class MainControllerRenameAndQuestion : public ::testing::TestWithParam<RenameQuestionCase> {};

/** "Mine" loaded with edits; a click on its row (a rename starts to wait), then at once one on
    "Other", whose load asks about the edits inside that press. While the question is open its
    loop runs past the rename delay: no editor opens, on any row, and nothing but the question
    is modal. Its answer decides as usual, and no editor opens afterwards either. */
TEST_P (MainControllerRenameAndQuestion, APendingRenameNeverOpensAboveTheQuestion)
{
    const auto& c = GetParam();
    LibraryWindow window;
    window.AddUserTemplates ({ "Mine", "Other" });
    window.Select (window.IdOf ("Mine"));
    auto& editor = *Editor::GetInstance();
    ASSERT_EQ (editor.GetTitle(), "Mine");
    editor.SetModified (true, false);
    auto& list = window.Templates();
    const int mine = list.ConvertToRow (window.IdOf ("Mine")), other = list.ConvertToRow (window.IdOf ("Other"));
    const auto editing = [&list]
    {
        for (int row = 0; row < list.getNumRows(); ++row)
            if (auto* label = dynamic_cast<juce::Label*> (list.getComponentForRowNumber (row)); label != nullptr && label->isBeingEdited())
                return true;
        return false;
    };

    ASSERT_TRUE (window.rig.PumpUntil ([&] { return ! list.isTimerRunning (ILibraryListBox::kSelectionGuardTimer); }));
    ClickRow (list, mine);
    ASSERT_TRUE (list.isTimerRunning (ILibraryListBox::kRenameTimer));

    bool editedDuringQuestion = false;
    int modalDuringQuestion = -1;
    window.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::unsavedModifications, c.answer);
    window.rig.dialogs->OnUnsavedModifications ([&] (const auto&)
    {
        // As the program's question runs its loop, until the rename delay is over.
        const Dialogs::ModalScope question (Dialogs::ModalScope::Loop::question);
        window.rig.PumpUntil ([&] { return ! list.isTimerRunning (ILibraryListBox::kRenameTimer); }, 3000);
        editedDuringQuestion = editing();
        modalDuringQuestion = juce::Component::getNumCurrentlyModalComponents();
    });
    ClickRow (list, other);
    window.rig.dialogs->OnUnsavedModifications (nullptr);

    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::unsavedModifications), 1);
    EXPECT_FALSE (editedDuringQuestion) << "the rename editor opened above the question";
    EXPECT_EQ (modalDuringQuestion, 0);
    EXPECT_EQ (editor.GetTitle(), c.loaded);
    EXPECT_EQ (list.GetSelectedId(), window.IdOf (c.loaded));
    EXPECT_FALSE (list.isTimerRunning (ILibraryListBox::kRenameTimer));
    window.rig.PumpUntil ([&] { return ! window.rig.controller->HasWaitingActions(); });
    EXPECT_FALSE (editing());
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

INSTANTIATE_TEST_SUITE_P (Answers, MainControllerRenameAndQuestion,
    ::testing::Values (RenameQuestionCase { "Cancel", 0, "Mine" }, RenameQuestionCase { "ContinueWithoutSaving", 2, "Other" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The transfers logged; the first store runs an action of the user while it runs, as a real
    store pumps the message loop while the device answers. */
struct StoreThatPumps : TransferLog
{
    juce::Result Store (int memory) override
    {
        const Device::TransferScope running;
        if (auto action = std::exchange (duringStore, nullptr))
            action();
        return TransferLog::Store (memory);
    }

    std::function<void()> duringStore;
};

/** "Studio" loaded, the working memory stored; while that store runs, the row "Default" is
    pressed, dragged and released on Memory 3 with the mouse. The press asks to load Default,
    which waits for the store (the list goes back to Studio meanwhile), yet the drag carries
    Default: Memory 3 receives Default. */
TEST (MainControllerHeldDrag, ADragDuringAStoreCarriesThePressedRow)
{
    LibraryWindow window;
    ASSERT_EQ (device().GetName(), "Quarry 8");
    auto& templates = window.Templates();
    auto& memories = *window.content.GetDevicePanel().GetMemoryGroup()->GetMemoryListBox();
    const auto idOf = &EditedTemplateWindow::IdOf;
    window.Select (idOf ("Studio"));
    ASSERT_EQ (Editor::GetInstance()->GetTitle(), "Studio");
    memories.selectRow (0);

    StoreThatPumps transfers;
    window.rig.controller->GetPresets().SetCommunicationController (&transfers);
    window.content.setVisible (true);
    window.content.addToDesktop (0);
    auto* peer = window.content.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto send = [&] (juce::Point<int> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };
    const auto rowCentre = [&] (juce::ListBox& list, int row)
    {
        return window.content.getLocalPoint (&list, list.getRowPosition (row, true).getCentre());
    };

    const auto from = rowCentre (templates, templates.ConvertToRow (idOf ("Default")));
    const auto to = rowCentre (memories, 3);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    juce::String selectedWhileDragging;
    transfers.duringStore = [&]
    {
        send (from, {});
        send (from, left);
        for (int step = 1; step <= 8; ++step)
            send (from + (to - from) * step / 8, left);
        selectedWhileDragging = templates.GetText (templates.getSelectedRow());
        send (to, {});
    };
    window.ClickStore();
    juce::ModifierKeys::currentModifiers = {};

    EXPECT_EQ (selectedWhileDragging, "Studio") << "the press's load did not wait for the store";
    ASSERT_TRUE (window.rig.PumpUntil ([&] { return transfers.calls.size() == 2 && ! window.rig.controller->HasWaitingActions(); }))
        << transfers.calls.joinIntoString (", ");
    EXPECT_EQ (transfers.calls.joinIntoString (", "), "store 0 Quarry 8 Studio, store 3 Quarry 8 Default");
    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::error), 0);
    window.content.removeFromDesktop();
}

} // namespace tnv::test
