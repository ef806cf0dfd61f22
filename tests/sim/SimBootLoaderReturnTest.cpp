// How the simulated devices leave their boot loaders after a firmware update run: by themselves
// after a complete image where their definition says they restart by themselves, otherwise (and
// after a cancelled or failed run) when their cable is pulled and plugged in again. Each sample
// boot loader, through the whole update run with scripted dialogs over the real MIDI
// communication.
#include "model/updater/IDevManager.h"
#include "model/updater/UpdaterRunner.h"
#include "support/ScriptedDialogs.h"
#include "support/SimBurnRig.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

TANDREL_THREADED_SUITE (SimBootLoaderReturn);
TANDREL_THREADED_SUITE (SimBootLoaderRestart);

namespace
{
using namespace tnv;
using namespace tnv::test;
using Kind = ScriptedDialogs::Kind;

struct ReturnCase
{
    const char* name;
    const char* definition;
    bool mkII;             ///< the Tessel 16 MkII variant (the definition without its first variant)
    const char* file;      ///< sample file of data/Firmware
    bool byHand;           ///< the boot loader starts by the user's hand, not by a message
    bool restartsByItself; ///< what the definition's text after an update says
};

void PrintTo (const ReturnCase& c, std::ostream* os) { *os << c.name; }

/** A sample device with its boot loader as the simulated service builds it, the update run's
    driver and scripted dialogs. */
class SimBootLoaderReturn : public ::testing::TestWithParam<ReturnCase>
{
protected:
    SimBootLoaderReturn()
        : burn (GetParam().definition,
                GetParam().mkII ? SimProtocolRig::DefinitionEdit ([] (juce::DynamicObject& d) { d.getProperty ("alternatives").getArray()->remove (0); })
                                : SimProtocolRig::DefinitionEdit())
    {
        const auto& alternative = burn.rig.model->GetAllAlternatives()[0];
        driver.reset (IDevManager::CreateDevManager (alternative.firmwareUpdater));
        // As the simulated service sets it up for the program (the burn rig switches it off).
        burn.bootLoader->SetRestartsByItself (sim::SimBootLoader::SaysItRestartsByItself (alternative.firmwareUpdater.postUpdateMessage));
        normalId = burn.rig.device->GetNormalProductId();
    }

    /** Runs the update with the sample file; the confirmation is answered `confirm`, and a
        boot loader that starts by hand is started while it is shown unless it already runs. */
    void Run (int confirm)
    {
        dialogs->AnswerNext (Kind::question, confirm);
        dialogs->OnQuestion ([this] (const auto&)
        {
            if (GetParam().byHand && ! burn.bootLoader->IsActive())
                burn.Enter();
        });
        UpdaterRunner::Burn (driver.get(), juce::File (TANDREL_SOURCE_DIR).getChildFile ("data/Firmware").getChildFile (GetParam().file));
    }

    bool InBootLoader() const { return burn.bootLoader->IsActive() && burn.rig.device->GetProductId() != normalId; }

    /** Waits until the device has left its boot loader and the USB events are reported. */
    bool WaitForNormalMode()
    {
        const bool back = SimProtocolRig::PumpUntil ([this] { return ! burn.bootLoader->IsActive() && burn.rig.device->GetProductId() == normalId; });
        return back && burn.rig.service->WaitForUsbEvents (5000);
    }

    /** The cable pulled and plugged in again. */
    void PowerCycle()
    {
        burn.rig.service->Unplug (burn.rig.device);
        burn.rig.service->PlugInAgain (burn.rig.device);
        burn.rig.service->WaitForUsbEvents (5000);
    }

    /** The device runs normally: it opens under its normal ids and answers the identity
        request with the revision it had before. */
    void ExpectRunningNormally()
    {
        EXPECT_FALSE (burn.bootLoader->IsActive());
        EXPECT_EQ (burn.rig.device->GetProductId(), normalId);
        EXPECT_TRUE (burn.rig.device->IsPluggedIn());
        EXPECT_EQ ((bool) burn.rig.device->GetState()["bootLoaderRunning"], false);
        const auto opened = burn.rig.midi->OpenDevice (true, false);
        EXPECT_TRUE (opened.wasOk()) << opened.getErrorMessage();
        EXPECT_EQ (burn.rig.Protocol()->GetFirmwareRevision(), revisionBefore);
        burn.rig.midi->CloseDevice();
    }

    /** The revision the running device reports before the run. */
    void ReadRevision()
    {
        ASSERT_TRUE (burn.rig.midi->OpenDevice (true, false).wasOk());
        revisionBefore = burn.rig.Protocol()->GetFirmwareRevision();
        burn.rig.midi->CloseDevice();
        ASSERT_TRUE (revisionBefore.isNotEmpty());
    }

    SimBurnRig burn;
    ScopedScriptedDialogs dialogs;
    std::unique_ptr<IDevManager> driver;
    std::uint16_t normalId = 0;
    juce::String revisionBefore;
};

TEST_P (SimBootLoaderReturn, AfterASuccessfulUpdateItRestartsAsItsTextSays)
{
    ReadRevision();
    Run (1);
    const auto errors = dialogs->GetCalls (Kind::error);
    ASSERT_EQ (errors.size(), 1u);
    ASSERT_EQ (errors[0].title, "Firmware Update Result") << errors[0].message;
    ASSERT_TRUE (burn.bootLoader->IsComplete());

    if (GetParam().restartsByItself)
    {
        ASSERT_TRUE (WaitForNormalMode());
    }
    else
    {
        // It waits in its boot loader, its image received, until it is unplugged and plugged
        // in, as the result tells the user.
        EXPECT_TRUE (errors[0].message.contains ("Unplug the ") && errors[0].message.contains (" and plug it in again"))
            << errors[0].message;
        ASSERT_TRUE (burn.rig.device->WaitUntilIdle (5000));
        EXPECT_TRUE (InBootLoader());
        PowerCycle();
    }
    ExpectRunningNormally();
    // The image stays received after the restart.
    EXPECT_TRUE (burn.bootLoader->IsComplete());
}

TEST_P (SimBootLoaderReturn, AfterACancelledConfirmationItWaitsInItsBootLoaderUntilPluggedInAgain)
{
    ReadRevision();
    Run (0);
    EXPECT_EQ (dialogs->Count (Kind::question), 1);
    EXPECT_EQ (dialogs->Count (Kind::progress), 0);
    ASSERT_TRUE (burn.rig.device->WaitUntilIdle (5000));
    EXPECT_TRUE (InBootLoader());

    PowerCycle();
    ExpectRunningNormally();
}

TEST_P (SimBootLoaderReturn, AfterABurnThatFailedHalfWayItWaitsInItsBootLoaderUntilPluggedInAgain)
{
    ReadRevision();
    // The boot loader falls silent after its first two answers.
    burn.bootLoader->SetScript ({ sim::SimBootLoader::Fault::silence, 0, 2, -1 });
    Run (1);
    const auto errors = dialogs->GetCalls (Kind::error);
    ASSERT_EQ (errors.size(), 1u);
    EXPECT_EQ (errors[0].title, "Firmware Update Error");
    EXPECT_FALSE (burn.bootLoader->IsComplete());
    ASSERT_TRUE (burn.rig.device->WaitUntilIdle (5000));
    EXPECT_TRUE (InBootLoader());

    PowerCycle();
    ExpectRunningNormally();
}

TEST_P (SimBootLoaderReturn, AfterABurnThatFailedHalfWayItTakesTheWholeImageOnTheNextRun)
{
    // The image a whole burn rebuilds, then the device running normally again.
    Run (1);
    ASSERT_TRUE (burn.bootLoader->IsComplete());
    const auto whole = burn.bootLoader->GetImage();
    if (GetParam().restartsByItself)
        ASSERT_TRUE (WaitForNormalMode());
    else
        PowerCycle();

    burn.bootLoader->SetScript ({ sim::SimBootLoader::Fault::silence, 0, 2, -1 });
    Run (1);
    ASSERT_FALSE (burn.bootLoader->IsComplete());
    ASSERT_TRUE (burn.rig.device->WaitUntilIdle (5000));
    ASSERT_TRUE (InBootLoader());

    // The next run finds it waiting in its boot loader (nothing to start by hand) and burns the
    // whole image afresh.
    burn.bootLoader->SetScript ({});
    Run (1);
    const auto errors = dialogs->GetCalls (Kind::error);
    ASSERT_EQ (errors.size(), 3u);
    EXPECT_EQ (errors[2].title, "Firmware Update Result") << errors[2].message;
    EXPECT_TRUE (burn.bootLoader->IsComplete());
    EXPECT_EQ (burn.bootLoader->GetImage(), whole);
}

INSTANTIATE_TEST_SUITE_P (
    SampleBootLoaders, SimBootLoaderReturn,
    ::testing::Values (ReturnCase { "Quarry8", "Quarry8.json", false, "Quarry8_v1.1.0.hex", false, true },
                       ReturnCase { "VexorGrid", "VexorGrid.json", false, "VexorGrid_1.1.0.vxf", false, true },
                       ReturnCase { "Tessel16", "Tessel16.json", false, "Tessel16_1.1.0.bin", true, false },
                       ReturnCase { "Tessel16MkII", "Tessel16.json", true, "Tessel16MkII_1.1.0.bin", true, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SimBootLoaderRestart, OnlyATextThatSaysSoRestartsTheDeviceByItself)
{
    EXPECT_TRUE (sim::SimBootLoader::SaysItRestartsByItself ("The Quarry 8 restarts by itself."));
    EXPECT_TRUE (sim::SimBootLoader::SaysItRestartsByItself ("The Vexor Grid Restarts By Itself when it is done."));
    EXPECT_FALSE (sim::SimBootLoader::SaysItRestartsByItself ("Unplug the Tessel 16 and plug it in again to restart it."));
    EXPECT_FALSE (sim::SimBootLoader::SaysItRestartsByItself (""));
}
} // namespace
