// Close requests while a firmware burn runs: the application refuses them and the burn goes on
// to its end. A quit that went through would end every message loop of the process for good,
// so the case runs in a child process of its own.
#include "UnifiedTandrelApplication.h"

#include "model/updater/FirmwareFiles.h"

#include "model/updater/IDevManager.h"
#include "model/updater/UpdaterRunner.h"
#include "model/protocol/SysexData.h"
#include "support/NoShardingForChildren.h"
#include "support/ScopedLook.h"
#include "support/ScriptedDialogs.h"
#include "support/SimBurnRig.h"
#include "support/ThreadedSuites.h"
#include "support/TempFolder.h"
#include "view/dialogs/WindowDialogs.h"

#include <gtest/gtest.h>

TANDREL_THREADED_SUITE (QuitDuringBurn);
TANDREL_THREADED_SUITE (QuitDuringBurnInChild);

namespace
{
using namespace tnv;
using namespace tnv::test;

/** Scripted dialogs whose progress window is the program's own, so that the message loop runs
    (and close requests can arrive) while the burn does. */
class WindowProgressDialogs : public ScriptedDialogs
{
public:
    bool RunWithProgress (const juce::String& title, bool cancellable, std::function<void (Progress&)> task) override
    {
        return window.RunWithProgress (title, cancellable, std::move (task));
    }

private:
    WindowDialogs window;
};

/** Stands in front of a Vexor boot loader: while closed it answers every chunk with "send it
    again", so the burn keeps running, without time-out, until the test opens it. */
class ChunkGate : public sim::SimulatedBehaviour
{
public:
    explicit ChunkGate (SysexData::Ids deviceIds) : ids (deviceIds) {}

    bool HandleMessage (sim::SimulatedDevice& device, const juce::MidiMessage& message, int portPair) override
    {
        if (open.load() || ! SysexData::IsVexorSysex (message, ids) || message.getRawDataSize() < 10)
            return false;
        const SysexData frame (message.getRawData(), message.getRawDataSize());
        if (frame.GetCommand() != 0x03)
            return false;

        const juce::uint8 again = 0xfe;
        const SysexData ack (ids, 0x04, &again, 1, true, frame.GetCounter());
        device.SendToHost (juce::MidiMessage (ack.bytes, ack.length), portPair);
        ++turnedBack;
        return true;
    }

    const SysexData::Ids ids;
    std::atomic<bool> open { false };
    std::atomic<int> turnedBack { 0 };
};

/** Once the gate has turned a chunk back (the burn is certainly running), makes the close
    requests of the main window and of the system, notes what they did, then opens the gate. */
class CloseWhileBurning : private juce::Timer
{
public:
    CloseWhileBurning (UnifiedTandrelApplication& application, ChunkGate& chunkGate, ScriptedDialogs& shown)
        : app (application), gate (chunkGate), dialogs (shown)
    {
        startTimer (5);
    }
    ~CloseWhileBurning() override { stopTimer(); }

    bool done = false;
    bool burningThen = false;
    bool quitThen = false;
    size_t refusals = 0;

private:
    void timerCallback() override
    {
        if (gate.turnedBack.load() == 0)
            return;
        stopTimer();
        burningThen = UpdaterRunner::IsBurning();
        // The main window's close button, the system's quit request, and one more while the
        // first refusal could still be on screen.
        juce::JUCEApplicationBase::getInstance()->systemRequestedQuit();
        app.systemRequestedQuit();
        app.systemRequestedQuit();
        quitThen = juce::MessageManager::getInstance()->hasStopMessageBeenSent();
        refusals = dialogs.GetCalls (ScriptedDialogs::Kind::error).size();
        done = true;
        gate.open = true;
    }

    UnifiedTandrelApplication& app;
    ChunkGate& gate;
    ScriptedDialogs& dialogs;
};

TEST (DISABLED_QuitDuringBurnInChild, CloseRequestsAreRefusedAndTheBurnEnds)
{
    ScopedLook look;
    // Real pacing and real threads: the progress window's loop runs the timers.
    SimBurnRig burn ("VexorGrid.json", {}, false);
    std::unique_ptr<IDevManager> driver (IDevManager::CreateDevManager (burn.rig.model->GetAllAlternatives()[0].firmwareUpdater));
    ASSERT_NE (driver, nullptr);
    auto gate = std::make_shared<ChunkGate> (SysexData::Ids::FromDevice());
    burn.rig.device->InsertBehaviour (gate);

    auto owned = std::make_unique<WindowProgressDialogs>();
    auto& dialogs = *owned;
    Dialogs::Install (std::move (owned));

    {
        UnifiedTandrelApplication app;
        TempFolder temp;
        const auto body = PatternBytes (40 * 28);
        const juce::String firstLine ("VEXOR-GRID-FW 5\n");
        ByteVector bytes (firstLine.toRawUTF8(), firstLine.toRawUTF8() + firstLine.getNumBytesAsUTF8());
        bytes.insert (bytes.end(), body.begin(), body.end());
        const auto file = WriteBytes (temp.folder.getChildFile ("VexorGrid_5.vxf"), bytes);

        // The enter-update frame sends the device into its boot loader while the confirmation
        // is shown.
        dialogs.AnswerNext (ScriptedDialogs::Kind::question, 1);
        dialogs.OnQuestion ([&] (const auto&)
        {
            EXPECT_TRUE (SimProtocolRig::PumpUntil ([&] { return burn.bootLoader->IsActive(); }, 5000));
            burn.rig.service->WaitForUsbEvents (5000);
        });
        CloseWhileBurning closer (app, *gate, dialogs);
        UpdaterRunner::Burn (driver.get(), file);

        ASSERT_TRUE (closer.done);
        EXPECT_TRUE (closer.burningThen);
        EXPECT_FALSE (closer.quitThen);
        EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
        EXPECT_FALSE (UpdaterRunner::IsBurning());

        const auto errors = dialogs.GetCalls (ScriptedDialogs::Kind::error);
        ASSERT_EQ (errors.size(), 4u);
        EXPECT_EQ (closer.refusals, 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ (errors[i].title, UnifiedTandrelApplication::kBurnRunningTitle);
            EXPECT_EQ (errors[i].message, UnifiedTandrelApplication::kBurnRunningMessage);
        }
        EXPECT_EQ (errors[3].title, "Firmware Update Result");
        EXPECT_TRUE (burn.bootLoader->IsComplete());
        EXPECT_EQ (burn.bootLoader->GetImage(), body);

        // With the burn over, a close request quits again.
        app.systemRequestedQuit();
        EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    }
    Dialogs::Install (nullptr);
}

TEST (QuitDuringBurn, CloseRequestsAreRefusedUntilTheBurnEnds)
{
    tnv::test::NoShardingForChildren noSharding;
    TempFolder temp;
    const auto report = temp.folder.getChildFile ("report.xml");
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { self.getFullPathName(), "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=DISABLED_QuitDuringBurnInChild.*",
                                                  "--gtest_output=xml:" + report.getFullPathName() },
                              0));
    if (! child.waitForProcessToFinish (120000))
    {
        child.kill();
        FAIL() << "the child hung";
    }

    EXPECT_EQ (child.getExitCode(), 0u);
    const auto xml = juce::parseXML (report);
    ASSERT_NE (xml, nullptr) << "no test report";
    EXPECT_EQ (xml->getIntAttribute ("tests"), 1);
    EXPECT_EQ (xml->getIntAttribute ("failures", -1), 0) << xml->toString();
}
} // namespace
