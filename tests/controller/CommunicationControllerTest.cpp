/*
 * Drives CommunicationController's read (Recall) and send (Store) transfers against a simulated
 * device from SimProtocolRig. The checks cover status texts, scripted error dialogs, port state,
 * which views and commands stay usable, the progress bar, the console lights and the window
 * height. The fixture places an extra component, the device panel, the console and the status bar
 * inside one content component, and hands them to the controller through SetView. It also
 * registers a Save target, so a test can see what a running transfer disables. WatchDuringTransfer
 * relies on the transfer pumping the message loop, so a timer can sample state mid-transfer.
 * Subclasses swap the definition for a block device or a Quarry 8 trimmed to one control.
 */
#include "controller/CommunicationController.h"
#include "definition/Errors.h"
#include "model/Commands.h"
#include "model/Editor.h"
#include "sim/SimOrvalenV2Behaviour.h"
#include "support/ScriptedDialogs.h"
#include "support/ScopedLook.h"
#include "support/SimProtocolRig.h"
#include "support/ThreadedSuites.h"
#include "view/DevicePanel.h"
#include "view/StatusBar.h"
#include "view/console/MidiConsole.h"

#include <gtest/gtest.h>

#include <algorithm>

// One declaration per suite name used below; CommunicationControllerWindow is the suite of the
// plain TEST, which builds its own window instead of using the fixture.
TANDREL_THREADED_SUITE (CommunicationControllerTest);
TANDREL_THREADED_SUITE (CommunicationControllerVexorTest);
TANDREL_THREADED_SUITE (CommunicationControllerWindow);
TANDREL_THREADED_SUITE (CommunicationControllerSmallTest);

using namespace tnv;
using tnv::test::ScriptedDialogs;

namespace
{
/** Claims one ordinary command (Save), so that its state can be read while a transfer runs. */
class SaveTarget : public juce::ApplicationCommandTarget
{
public:
    // Returning nullptr ends the target chain here, so Save is answered by this object alone.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    // Claims kSaveCommand only; the transfer test checks that this command reads as disabled and
    // never performs while a transfer runs.
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (kSaveCommand); }
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override { info.setInfo ("Save", "", "File", 0); }
    // The count lets a test prove that perform was never reached during a transfer, not merely
    // that invokeDirectly returned false.
    bool perform (const InvocationInfo&) override { ++performed; return true; }
    int performed = 0;
};

// Empty listener given to DevicePanel for both its listener parameters, so panel events lead
// nowhere during the tests.
struct NoListener : juce::ComboBox::Listener, juce::ActionListener
{
    void comboBoxChanged (juce::ComboBox*) override {}
    void actionListenerCallback (const juce::String&) override {}
};

/** The views the controller drives, inside a content component, with a simulated device. */
class CommunicationControllerTest : public ::testing::Test
{
protected:
    // The definition defaults to Quarry8.json; `edit` goes to the rig with it, and the small suite
    // uses it to trim the loaded definition.
    explicit CommunicationControllerTest (const juce::String& definition = "Quarry8.json",
                                          const tnv::test::SimProtocolRig::DefinitionEdit& edit = {})
        : rig (definition, edit)
    {
        // `other` stands for any view outside the controller's own; tests expect it disabled
        // during a transfer and enabled again afterwards.
        content.addAndMakeVisible (other);
        content.addAndMakeVisible (panel);
        content.addAndMakeVisible (console);
        content.addAndMakeVisible (statusBar);
        // The layout gives the panel the top-left 250 by 400, the console rows 400 to 556, and the
        // status bar the bottom 20 px of the 600.
        content.setBounds (0, 0, 900, 600);
        panel.setBounds (0, 0, 250, 400);
        statusBar.setBounds (0, 580, 900, 20);
        console.setBounds (0, 400, 900, 156);
        // The window test below passes nullptr for the status bar and panel, so the controller
        // accepts either missing.
        controller.SetView (&content, &statusBar, &panel, &console);
        // Without this registration the command manager would not know Save, and the transfer
        // test's getTargetForCommand check would find no target whatever the controller did.
        Commands::GetInstance()->registerAllCommandsForTarget (&saveTarget);
    }

    // Commands is a shared singleton, so the transfer flag and first target are reset here;
    // otherwise a test that fails mid-transfer would leave later tests seeing a transfer still
    // running.
    ~CommunicationControllerTest() override
    {
        Commands::GetInstance()->SetTransferRunning (false);
        Commands::GetInstance()->setFirstCommandTarget (nullptr);
    }

    /** Runs `during` from the message loop while the transfer pumps it. */
    void WatchDuringTransfer (std::function<void()> during)
    {
        // Holds one action at a time; a second call before a transfer starts replaces the first.
        watcher.action = std::move (during);
        watcher.startTimer (1);
    }

    struct Watcher : juce::Timer
    {
        void timerCallback() override
        {
            // Until a transfer is running the timer keeps firing and does nothing. Once it is, the
            // action runs exactly once and the timer stops. If no transfer ever pumps the loop,
            // the action never runs, which the tests detect through their own flags.
            if (Commands::GetInstance()->IsTransferRunning() && action != nullptr)
            {
                action();
                action = nullptr;
                stopTimer();
            }
        }
        std::function<void()> action;
    } watcher;

    tnv::test::ScopedLook look;
    // Records each error dialog's kind, title and message, which tests read back through Count and
    // GetCalls.
    tnv::test::ScopedScriptedDialogs dialogs;
    tnv::test::SimProtocolRig rig;
    NoListener listener;
    juce::Component content;
    juce::Component other;
    DevicePanel panel { &listener, &listener };
    MidiConsole console;
    StatusBar statusBar;
    SaveTarget saveTarget;
    // Declared last, so it is destroyed first, before the views and rig it was given.
    CommunicationController controller;
};

class CommunicationControllerVexorTest : public CommunicationControllerTest
{
protected:
    // VexorGrid is the definition the read test expects to refuse reads while still accepting a
    // send.
    CommunicationControllerVexorTest() : CommunicationControllerTest ("VexorGrid.json") {}
};

/** A Quarry 8 cut down to its first control (nine values, three of them read in bulk), so that
    a device that leaves every request unanswered costs little time. */
class CommunicationControllerSmallTest : public CommunicationControllerTest
{
protected:
    // Keeping only controls[0] and emptying globalFields leaves few requests, so a transfer
    // against a silent device fails quickly.
    CommunicationControllerSmallTest()
        : CommunicationControllerTest ("Quarry8.json", [] (juce::DynamicObject& definition)
          {
              auto controls = definition.getProperty ("controls");
              definition.setProperty ("controls", juce::Array<juce::var> { controls[0] });
              definition.setProperty ("globalFields", juce::Array<juce::var>());
          })
    {
    }

    /** The device answers the identity request and nothing else. */
    void Silence() { rig.device->ClearBehaviours(); }
};
} // namespace

// Memory 0 means the device's current configuration and any other number a stored memory; each
// case also checks that ports, views and the transfer flag are restored afterwards.
TEST_F (CommunicationControllerTest, TransfersReportTheirStatusTexts)
{
    ASSERT_TRUE (rig.loadResult.wasOk());
    const struct { bool recall; int memory; const char* text; } cases[] = {
        { false, 0, "Configuration sent to device." },
        { false, 2, "Configuration stored to memory 2." },
        { true, 0, "Device configuration recalled." },
        { true, 3, "Memory 3 recalled." },
        { true, 8, "Memory 8 recalled." },
    };

    for (const auto& c : cases)
    {
        const auto result = c.recall ? controller.Recall (c.memory) : controller.Store (c.memory);
        EXPECT_TRUE (result.wasOk()) << c.text << ": " << result.getErrorMessage();
        EXPECT_EQ (statusBar.GetText(), c.text);
        EXPECT_FALSE (rig.midi->DeviceIsOpened()) << "ports closed again outside sync";
        EXPECT_TRUE (other.isEnabled());
        EXPECT_FALSE (Commands::GetInstance()->IsTransferRunning());
    }
    EXPECT_EQ (dialogs->Count (ScriptedDialogs::Kind::error), 0);

    // Null here would mean the rig's device runs some other behaviour, and the memory check could
    // not be made.
    auto* v2 = rig.BehaviourAs<sim::SimOrvalenV2Behaviour>();
    ASSERT_NE (v2, nullptr);
    EXPECT_FALSE (v2->GetMemory (2).empty()) << "the store reached memory 2 of the device";

    // The progress bar is removed after the transfer returns, so the loop is pumped until it goes
    // rather than checked at once.
    EXPECT_TRUE (tnv::test::SimProtocolRig::PumpUntil ([&] { return statusBar.GetProgressBar() == nullptr; }))
        << "the progress bar goes after the transfer";
}

TEST_F (CommunicationControllerTest, MemoryOutsideTheDeviceFailsQuietly)
{
    const auto memories = rig.model->GetNumMemories();
    // -1 and one past the memory count are both refused with "Bad memory", with no dialog and no
    // status text, for reads and sends alike.
    for (int n : { -1, memories + 1 })
    {
        EXPECT_EQ (controller.Recall (n).getErrorMessage(), "Bad memory");
        EXPECT_EQ (controller.Store (n).getErrorMessage(), "Bad memory");
    }
    EXPECT_EQ (dialogs->Count (ScriptedDialogs::Kind::error), 0);
    EXPECT_TRUE (statusBar.GetText().isEmpty());
}

TEST_F (CommunicationControllerTest, UnpluggedDeviceShowsTheOpenError)
{
    // Waiting for the USB events lets the service register the removal before the model is marked
    // disconnected.
    rig.service->Unplug (rig.device);
    rig.service->WaitForUsbEvents (5000);
    rig.model->SetConnected (false, 0);   // as the main controller does on the removal

    // Store fails before any transfer starts: one "Device not connected." dialog, `other` never
    // disabled, status text still empty.
    EXPECT_TRUE (controller.Store (0).failed());
    const auto errors = dialogs->GetCalls (ScriptedDialogs::Kind::error);
    ASSERT_EQ (errors.size(), 1u);
    EXPECT_EQ (errors[0].title, "Error");
    EXPECT_EQ (errors[0].message, "Device not connected.");
    EXPECT_TRUE (other.isEnabled());
    EXPECT_TRUE (statusBar.GetText().isEmpty()) << "nothing started";
}

TEST_F (CommunicationControllerTest, FailedReadKeepsItsStatusAndReportsTheError)
{
    // The rig opens the ports once and closes them, then silences the device, so the controller's
    // own open fails at its identity check.
    ASSERT_TRUE (rig.Open().wasOk());
    rig.midi->CloseDevice();
    rig.device->SetSilent (true);

    // The identity check of the open fails against a silent device.
    EXPECT_TRUE (controller.Recall (2).failed());
    ASSERT_EQ (dialogs->Count (ScriptedDialogs::Kind::error), 1);
    // Only checks that the success text did not appear; whatever text the failure leaves is not
    // pinned.
    EXPECT_NE (statusBar.GetText(), "Memory 2 recalled.");
    EXPECT_TRUE (other.isEnabled());
}

/** A device that leaves one value unanswered still counts as read (that value keeps what the
    editor had), but one that answers the identity request and none of the value requests has
    neither a read nor a send reported done. */
TEST_F (CommunicationControllerSmallTest, ADeviceThatAnswersNoRequestFailsTheTransfer)
{
    ASSERT_TRUE (rig.loadResult.wasOk());
    auto* behaviour = rig.BehaviourAs<sim::SimOrvalenBehaviour>();
    ASSERT_NE (behaviour, nullptr);
    const auto values = Editor::GetInstance()->GetValueIds();
    const auto& bulk = rig.model->GetBulk().paramIds;
    // Picks the first value whose paramId is not in the bulk set, since silencing a bulk-read
    // value would not test a lone unanswered request.
    const auto single = std::find_if (values.begin(), values.end(), [&] (const auto& v) { return bulk.count (v.paramId) == 0; });
    ASSERT_NE (single, values.end());
    behaviour->SetSilentValue (single->id, single->paramId, true);

    // With one value unanswered the read still succeeds and reports recalled, and a following
    // store also succeeds with no dialog.
    const auto read = controller.Recall (0);
    EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
    EXPECT_EQ (statusBar.GetText(), "Device configuration recalled.");
    EXPECT_TRUE (controller.Store (1).wasOk());
    EXPECT_EQ (dialogs->Count (ScriptedDialogs::Kind::error), 0);

    // From here the device answers the identity request only, so every value request goes
    // unanswered.
    Silence();

    const struct { bool recall; int memory; const char* success; } cases[] = {
        { true, 0, "Device configuration recalled." },
        { true, 2, "Memory 2 recalled." },
        { false, 0, "Configuration sent to device." },
        { false, 3, "Configuration stored to memory 3." },
    };
    for (const auto& c : cases)
    {
        // Counting dialogs before each case lets the check require exactly one new error per
        // failed transfer.
        const auto before = dialogs->GetCalls (ScriptedDialogs::Kind::error).size();
        // Clearing the text keeps an earlier case's success text from breaking the EXPECT_NE
        // below; only this transfer's text is judged.
        statusBar.SetText ({});
        const auto result = c.recall ? controller.Recall (c.memory) : controller.Store (c.memory);

        EXPECT_TRUE (result.failed()) << c.success;
        // Reads and sends, device and memories alike, all fail with the same kTransferInterrupted
        // message, also shown as the dialog text.
        EXPECT_EQ (result.getErrorMessage(), juce::String (kTransferInterrupted)) << c.success;
        const auto errors = dialogs->GetCalls (ScriptedDialogs::Kind::error);
        ASSERT_EQ (errors.size(), before + 1) << c.success;
        EXPECT_EQ (errors.back().title, "Error");
        EXPECT_EQ (errors.back().message, juce::String (kTransferInterrupted));
        EXPECT_NE (statusBar.GetText(), c.success);
        EXPECT_TRUE (other.isEnabled());
        EXPECT_FALSE (rig.midi->DeviceIsOpened());
    }
}

TEST_F (CommunicationControllerTest, EverythingButTheConsoleIsInactiveDuringATransfer)
{
    bool sampled = false;
    // Each flag starts at the opposite of its expected value, so a sample that never ran fails the
    // checks, besides the sampled assertion.
    bool otherEnabled = true, statusEnabled = false, saveActive = true, saveRan = true, consoleActive = false;
    WatchDuringTransfer ([&]
    {
        sampled = true;
        otherEnabled = other.isEnabled();
        statusEnabled = statusBar.isEnabled();
        juce::ApplicationCommandInfo info (kSaveCommand);
        auto* target = Commands::GetInstance()->getTargetForCommand (kSaveCommand, info);
        // Save counts as active only if some target claims it and does not mark it disabled.
        saveActive = target != nullptr && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
        saveRan = Commands::GetInstance()->invokeDirectly (kSaveCommand, false);

        juce::Array<juce::CommandID> claimed;
        // Index 0 is the target installed for the transfer: it must claim Save (to block it) but
        // not the console's Clear, which stays with its own target.
        Commands::GetInstance()->getFirstCommandTarget (0)->getAllCommands (claimed);
        consoleActive = ! claimed.contains (kConsoleClearCommand) && claimed.contains (kSaveCommand);
    });

    ASSERT_TRUE (controller.Store (0).wasOk());
    ASSERT_TRUE (sampled) << "the transfer pumped the message loop";
    EXPECT_FALSE (otherEnabled);
    EXPECT_TRUE (statusEnabled);
    EXPECT_FALSE (saveActive);
    EXPECT_FALSE (saveRan);
    EXPECT_EQ (saveTarget.performed, 0);
    EXPECT_TRUE (consoleActive) << "console commands stay with their own target";

    EXPECT_TRUE (other.isEnabled());
    juce::ApplicationCommandInfo after (kSaveCommand);
    // Restores saveTarget as first target, then checks that Save is no longer disabled once the
    // transfer is over.
    Commands::GetInstance()->setFirstCommandTarget (&saveTarget);
    Commands::GetInstance()->getTargetForCommand (kSaveCommand, after);
    EXPECT_EQ (after.flags & juce::ApplicationCommandInfo::isDisabled, 0);
}

TEST_F (CommunicationControllerTest, ProgressShownIsTheControllersOwn)
{
    double seen = -1.0;
    // Records 0.0 if a progress bar exists during the transfer and leaves -1.0 otherwise.
    WatchDuringTransfer ([&] { seen = statusBar.GetProgressBar() != nullptr ? 0.0 : -1.0; });
    ASSERT_TRUE (controller.Recall (0).wasOk());
    EXPECT_EQ (seen, 0.0) << "a progress bar was shown during the transfer";
    // After a completed read the controller's own reported progress is exactly 1.0.
    EXPECT_DOUBLE_EQ (controller.GetShownProgress(), 1.0);
}

TEST_F (CommunicationControllerVexorTest, BlockDeviceRefusesReadsWithAnError)
{
    ASSERT_TRUE (rig.loadResult.wasOk());
    // The refused read shows one error dialog with the forbidden-action message and never opens
    // the ports.
    EXPECT_TRUE (controller.Recall (0).failed());
    ASSERT_EQ (dialogs->Count (ScriptedDialogs::Kind::error), 1);
    EXPECT_EQ (dialogs->GetCalls (ScriptedDialogs::Kind::error)[0].message, "This action is forbidden for the selected device");
    EXPECT_FALSE (rig.midi->DeviceIsOpened());

    EXPECT_TRUE (controller.Store (0).wasOk());
    EXPECT_EQ (statusBar.GetText(), "Configuration sent to device.");
}

TEST_F (CommunicationControllerTest, MessagesFlashTheLightsAndReachTheConsole)
{
    console.setVisible (true);
    // The two messages differ only in their flag, and afterwards both the in and the out light are
    // lit, with one console line each.
    controller.handleMessage (MidiCommunication::MidiComMessage (juce::MidiMessage::controllerEvent (1, 7, 100), true));
    controller.handleMessage (MidiCommunication::MidiComMessage (juce::MidiMessage::controllerEvent (1, 7, 100), false));
    EXPECT_TRUE (panel.IsLit (DevicePanel::midiInTimer));
    EXPECT_TRUE (panel.IsLit (DevicePanel::midiOutTimer));
    EXPECT_EQ (console.GetTextView().GetNumLines(), 2);

    // The lights go off on their own timers, so the loop is pumped until both are dark.
    EXPECT_TRUE (tnv::test::SimProtocolRig::PumpUntil ([&] { return ! panel.IsLit (DevicePanel::midiInTimer)
                                                                    && ! panel.IsLit (DevicePanel::midiOutTimer); }))
        << "the lights go dark after their 250 ms";
}

/** The lists keep their keys after a transfer: whatever had the keyboard focus before has it
    again afterwards. The window shares the display with other test processes, which may take
    the focus meanwhile: such a round runs again. */
TEST_F (CommunicationControllerTest, TheKeyboardFocusGoesBackWhereItWasAfterATransfer)
{
    juce::Component list;
    list.setWantsKeyboardFocus (true);
    content.addAndMakeVisible (list);
    list.setBounds (300, 0, 200, 300);
    content.setVisible (true);
    // Putting content on the desktop gives it a real peer, so keyboard focus can actually be held
    // and checked.
    content.addToDesktop (0);

    const struct { const char* name; bool recall; int memory; } cases[] = {
        { "send", false, 0 }, { "store", false, 2 }, { "read", true, 0 }, { "recall", true, 3 },
    };
    for (const auto& c : cases)
    {
        bool checked = false;
        // Up to 8 attempts per case; a round is skipped if focus cannot be taken within 2000 ms or
        // the process lost the foreground during the transfer.
        for (int attempt = 0; attempt < 8 && ! checked; ++attempt)
        {
            content.toFront (true);
            list.grabKeyboardFocus();
            if (! tnv::test::SimProtocolRig::PumpUntil ([&] { return list.hasKeyboardFocus (false); }, 2000))
                continue;

            const auto result = c.recall ? controller.Recall (c.memory) : controller.Store (c.memory);
            ASSERT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
            if (! juce::Process::isForegroundProcess())
                continue;   // another window took the focus during the transfer

            EXPECT_TRUE (list.hasKeyboardFocus (false)) << c.name;
            checked = true;
        }
        EXPECT_TRUE (checked) << c.name << ": the window never kept the focus";
    }
    content.removeFromDesktop();
}

TEST_F (CommunicationControllerTest, ConsoleCommandsFollowTheConsole)
{
    // Queries the controller directly, so flags come from its getCommandInfo and not from any
    // other target.
    auto infoOf = [&] (int id)
    {
        juce::ApplicationCommandInfo info (id);
        controller.getCommandInfo (id, info);
        return info;
    };

    console.setVisible (false);
    // With the console hidden, Show is unticked and the copy and select commands are disabled,
    // while Clear stays enabled.
    EXPECT_EQ (infoOf (kShowConsoleCommand).flags & juce::ApplicationCommandInfo::isTicked, 0);
    for (int id : { kConsoleCopyCommand, kConsoleCopyLinesCommand, kConsoleCopyMessagesCommand, kConsoleSelectAllCommand })
        EXPECT_NE (infoOf (id).flags & juce::ApplicationCommandInfo::isDisabled, 0) << id;
    EXPECT_EQ (infoOf (kConsoleClearCommand).flags & juce::ApplicationCommandInfo::isDisabled, 0);
    EXPECT_EQ (infoOf (kShowConsoleCommand).defaultKeypresses[0], juce::KeyPress ('M', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (infoOf (kShowConsoleCommand).categoryName, "View");

    // Showing the console (command 20) starts it empty; the filters toggle through 25 to 28.
    console.setVisible (true);
    // A line printed before hiding must be gone after Show, so showing clears the console.
    console.Print (juce::MidiMessage::controllerEvent (1, 7, 100), true);
    console.setVisible (false);
    juce::ApplicationCommandTarget::InvocationInfo show (kShowConsoleCommand);
    EXPECT_TRUE (controller.perform (show));
    EXPECT_TRUE (console.isVisible());
    EXPECT_EQ (console.GetTextView().GetNumLines(), 0);
    EXPECT_NE (infoOf (kShowConsoleCommand).flags & juce::ApplicationCommandInfo::isTicked, 0);

    juce::ApplicationCommandTarget::InvocationInfo hex (kConsoleHexDisplayCommand);
    // One hex toggle turns hex display off, so the shown console starts with hex on.
    controller.perform (hex);
    EXPECT_FALSE (console.IsHexDisplay());
    // The controller's perform returns false for a command it does not handle, such as Save.
    EXPECT_FALSE (controller.perform (juce::ApplicationCommandTarget::InvocationInfo (kSaveCommand)));
}

TEST (CommunicationControllerWindow, ConsoleResizesTheWindowWithinItsFloors)
{
    tnv::test::ScopedLook look;
    juce::DocumentWindow window ("w", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    juce::Component content;
    MidiConsole console;
    content.addChildComponent (console);
    CommunicationController controller;
    // No status bar or panel is given; the console and main window are all the resize path needs.
    controller.SetView (&content, nullptr, nullptr, &console);
    controller.SetMainWindow (&window);

    // Showing adds 156 px (700 to 856) and hiding from 856 removes it (back to 700), but hiding
    // from 700 would give 544, so the 545 floor wins.
    const struct { int height; bool show; int expected; } cases[] = {
        { 700, true, 856 },
        { 700, false, 545 },   // hiding from 700 gives the floor, not 544
        { 856, false, 700 },
    };
    for (const auto& c : cases)
    {
        window.setBounds (10, 10, 900, c.height);
        console.setVisible (! c.show);
        controller.ToggleConsole();
        EXPECT_EQ (console.isVisible(), c.show);
        // Showing never grows the window past the display's user area, less 8 px.
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // The window sits at y 10, so the cap is the user area bottom less 10 and 8 more. With a
        // user area bottom of 800 the cap is 782, and showing from 700 ends at 782, not 856.
        // Hiding never drops below the starting height's cap.
        const int limited = std::min (c.expected, std::max (c.height, area.getBottom() - 10 - 8));
        EXPECT_EQ (window.getHeight(), limited) << c.height << (c.show ? " shown" : " hidden");
    }
}
