// The whole update run on the message thread, with scripted dialogs, against the sample devices
// and their simulated boot loaders over the real MIDI communication, in virtual time.
#include "model/updater/FirmwareFiles.h"

#include "model/updater/FWUpdaterBase.h"
#include "model/updater/IDevManager.h"
#include "model/updater/UpdaterRunner.h"
#include "model/updater/huaxin/HuaxinFWUpdater.h"
#include "model/updater/midiplus/MIDIPlusFWUpdater.h"
#include "model/updater/vexor/VexorFWUpdater.h"
#include "model/updater/worlde/WorldeFWUpdater.h"
#include "support/ScriptedDialogs.h"
#include "support/SimBurnRig.h"
#include "support/SpecialFiles.h"
#include "definition/Errors.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

// Drives the whole firmware update run of UpdaterRunner on the message thread against simulated
// devices and boot loaders, with every dialog scripted and its calls recorded. RunRig pairs one
// SimBurnRig with the scripted dialogs, an IDevManager built from the chosen alternative's updater
// info and a temporary folder. Each test scripts the file chooser and the confirmation answer,
// calls Run, then checks the recorded dialogs, the MIDI the device received, the port state and
// the boot loader's image. One test swaps in its own updater and real pacing to check that no MIDI
// reaches an updater after it has ended.
TANDREL_THREADED_SUITE (SimUpdaterRun);

namespace
{
using namespace tnv;
using namespace tnv::test;

/** One sample device, its boot loader, scripted dialogs and the driver of its updater. */
struct RunRig
{
    using Kind = ScriptedDialogs::Kind;

    // With virtualTime false the device answers in real time, which the burst test at the end
    // needs. variant indexes the definition's alternatives and must be in range.
    RunRig (const juce::String& definitionFile, int variant = 0, const SimProtocolRig::DefinitionEdit& edit = {}, bool virtualTime = true)
        : burn (definitionFile, edit, virtualTime)
    {
        // The driver is built from the firmware updater info of the chosen alternative, so an edit
        // that removes alternative 0 changes which updater the run uses.
        driver.reset (IDevManager::CreateDevManager (burn.rig.model->GetAllAlternatives()[(size_t) variant].firmwareUpdater));
    }

    /** Messages the device received (normal or boot-loader ports) that are no identity request. */
    std::vector<juce::MidiMessage> NonIdentityReceived() const
    {
        // Filters out the six-byte universal SysEx (second byte 0x7e) that opening the ports
        // sends, so only the updater's own traffic is left.
        std::vector<juce::MidiMessage> out;
        for (const auto& m : burn.rig.device->GetReceived())
            if (! (m.isSysEx() && m.getRawDataSize() == 6 && m.getRawData()[1] == 0x7e))
                out.push_back (m);
        return out;
    }

    /** The next confirmation answers OK; with `cue`, the user starts the boot loader by hand
        while it is shown. */
    void ConfirmNext (bool cue)
    {
        // Answer 1 is the OK button's result, as ExpectTheRunsDialogs checks.
        dialogs->AnswerNext (Kind::question, 1);
        // The boot loader is entered from inside the question callback, so it is running by the
        // time the run goes on after OK. Passing nullptr clears any callback that an earlier call
        // set.
        dialogs->OnQuestion (cue ? std::function<void (const ScriptedDialogs::Call&)> ([this] (const auto&) { burn.Enter(); })
                                 : nullptr);
    }

    // An empty file makes the runner show its chooser, whose scripted answer supplies the file.
    // With a file given, no chooser is shown.
    void Run (const juce::File& file = {}) { UpdaterRunner::Burn (driver.get(), file); }

    std::vector<ScriptedDialogs::Call> Errors() const { return dialogs->GetCalls (Kind::error); }
    std::vector<ScriptedDialogs::Call> Questions() const { return dialogs->GetCalls (Kind::question); }

    /** Every call the run made fits the run's dialogs: its chooser, a confirmation with OK and
        Cancel, a progress window without cancel button. */
    void ExpectTheRunsDialogs() const
    {
        // Each recorded call must be one of the four kinds a run shows. Anything else falls
        // through to the error check and fails there.
        for (const auto& call : dialogs->GetCalls())
        {
            if (call.kind == Kind::openFiles)
            {
                EXPECT_EQ (call.title, UpdaterRunner::kChooserTitle);
                EXPECT_FALSE (call.multiple);
            }
            else if (call.kind == Kind::question)
            {
                EXPECT_EQ (call.icon, Dialogs::Icon::none);
                ASSERT_EQ (call.buttons.size(), 2u);
                // Text and result are joined into one string so that a mismatch shows both at
                // once, e.g. "OK=1".
                EXPECT_EQ (call.buttons[0].text + "=" + juce::String (call.buttons[0].result), "OK=1");
                EXPECT_EQ (call.buttons[1].text + "=" + juce::String (call.buttons[1].result), "Cancel=0");
            }
            else if (call.kind == Kind::progress)
            {
                EXPECT_EQ (call.title, UpdaterRunner::kProgressTitle);
                EXPECT_FALSE (call.cancellable);
            }
            else
            {
                EXPECT_EQ (call.kind, Kind::error);
            }
        }
    }

    /** The run showed only this refusal of the chosen file: no confirmation, no burn, and the
        device heard nothing, not even the identity request of opening its ports, so it stays
        out of its boot loader. */
    void ExpectRefusedBeforeAnythingIsSent (const juce::String& reason)
    {
        // Exactly one error is expected, and its message is the runner's refusal prefix followed
        // by the updater's own reason, unchanged.
        const auto errors = Errors();
        ASSERT_EQ (errors.size(), 1u);
        EXPECT_EQ (errors[0].title, "Firmware Update Error");
        EXPECT_EQ (errors[0].message, UpdaterRunner::kRefusedFilePrefix + reason);
        EXPECT_TRUE (Questions().empty());
        EXPECT_EQ (dialogs->Count (ScriptedDialogs::Kind::progress), 0);
        // Waiting for idle first keeps a message still in flight from slipping past the
        // empty-inbox check.
        ASSERT_TRUE (burn.rig.device->WaitUntilIdle (5000));
        EXPECT_TRUE (burn.rig.device->GetReceived().empty());
        EXPECT_FALSE (burn.bootLoader->IsActive());
        EXPECT_FALSE (burn.rig.midi->DeviceIsOpened());
    }

    // The members are built in this order, so the simulated device and its model exist before the
    // constructor body reads them to create the driver.
    SimBurnRig burn;
    ScopedScriptedDialogs dialogs;
    std::unique_ptr<IDevManager> driver;
    TempFolder temp;
};

juce::File quarryFile (const juce::File& folder)
{
    // Two MIDIPlus records: 40 pattern bytes, then an empty one. A test that burns this file
    // expects a completed boot loader.
    const auto records = Concat ({ MidiPlusRecord (PatternBytes (40)), MidiPlusRecord ({}) });
    return WriteText (folder.getChildFile ("Quarry8_v2.0.hex"), Hex (records));
}

TEST (SimUpdaterRun, CancelledChooserSendsNothingAndLeavesThePortsClosed)
{
    RunRig r ("Quarry8.json");
    // The ports are opened and the inbox cleared first, so the check below shows that a cancelled
    // chooser also closes the ports and sends nothing afterwards.
    ASSERT_TRUE (r.burn.rig.Open().wasOk());
    r.burn.rig.device->ClearReceived();

    r.Run();
    const auto chooser = r.dialogs->GetCalls (ScriptedDialogs::Kind::openFiles);
    ASSERT_EQ (chooser.size(), 1u);
    EXPECT_EQ (chooser[0].patterns, "*.hex");
    // The chooser starts in the user's home folder and filters on "*.hex" for this device.
    EXPECT_EQ (chooser[0].file, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_EQ (r.dialogs->GetCalls().size(), 1u);
    r.ExpectTheRunsDialogs();
    EXPECT_FALSE (r.burn.rig.midi->DeviceIsOpened());
    ASSERT_TRUE (r.burn.rig.device->WaitUntilIdle (5000));
    EXPECT_TRUE (r.burn.rig.device->GetReceived().empty());
}

TEST (SimUpdaterRun, FileOutsideThePatternIsRefused)
{
    RunRig r ("Quarry8.json");
    // One rig serves all three names, so errors accumulate. shown is the running count, and each
    // pass must add exactly one dialog and nothing else.
    size_t shown = 0;
    for (const auto& name : { "Quarry8_v2.bin", "Other_v2.hex", "Quarry8_v2.hex" })
    {
        SCOPED_TRACE (name);
        // The last one does not exist.
        const auto file = juce::String (name) == "Quarry8_v2.hex" ? r.temp.folder.getChildFile (name)
                                                                   : WriteText (r.temp.folder.getChildFile (name), "00020000");
        // The name that does not exist still gets the same format message, so the missing file
        // does not change the refusal text this test expects.
        r.Run (file);
        const auto errors = r.Errors();
        ASSERT_EQ (errors.size(), ++shown);
        EXPECT_EQ (errors.back().title, "Firmware Update Error");
        EXPECT_EQ (errors.back().message, "Firmware files must fit this format: Quarry8_v*.hex");
        EXPECT_EQ (r.dialogs->GetCalls().size(), shown);
        EXPECT_TRUE (r.NonIdentityReceived().empty());
    }
}

TEST (SimUpdaterRun, EnterUpdateMessageGoesOutBeforeTheConfirmationOnlyWhereThereIsOne)
{
    // Each file passes its updater's check.
    struct Case { const char* file; int variant; SimProtocolRig::DefinitionEdit edit; juce::String pattern; juce::String contents; std::vector<ByteVector> enter; };
    // enter lists the messages expected before the confirmation. Two cases expect none, so the
    // device must hear nothing but identity requests until OK.
    const std::vector<Case> cases {
        { "Quarry8.json", 0, {}, "Quarry8_v1.hex", Hex (MidiPlusRecord ({ 1, 2 })), { { 0xf0, 0, 58, 126, 2, 81, 0xf7 } } },
        { "VexorGrid.json", 0, {}, "VexorGrid_1.vxf", "VEXOR-GRID-FW 1\nab", { { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x00, 0x00, 0x00, 0xf7 } } },
        { "Tessel16.json", 0, {}, "Tessel16_1.bin", "x", {} },
        { "Tessel16.json", 0, [] (juce::DynamicObject& d) { d.getProperty ("alternatives").getArray()->remove (0); }, "Tessel16MkII_1.bin", "x", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pattern.toStdString());
        // A fresh rig per case keeps the recorded dialogs and received messages of one case out of
        // the next.
        RunRig r (c.file, c.variant, c.edit);
        r.burn.rig.device->ClearReceived();
        std::vector<ByteVector> beforeQuestion;
        // Unscripted, the confirmation is cancelled.
        r.dialogs->OnQuestion ([&] (const auto&)
        {
            // The snapshot is taken inside the question callback, after the device goes idle, so
            // it holds exactly what was sent before the user could answer.
            r.burn.rig.device->WaitUntilIdle (5000);
            for (const auto& m : r.NonIdentityReceived())
                beforeQuestion.push_back (MessageBytes (m));
        });
        // Passing the file skips the chooser, which is why the run records a single dialog.
        r.Run (WriteText (r.temp.folder.getChildFile (c.pattern), c.contents));

        EXPECT_EQ (beforeQuestion, c.enter);
        const auto questions = r.Questions();
        ASSERT_EQ (questions.size(), 1u);
        EXPECT_EQ (questions[0].title, "Enter Firmware Upgrade Mode");
        EXPECT_EQ (questions[0].message,
                   r.driver->GetUserRebootMessage() + "\nClick 'OK' when ready, or 'Cancel' to abort the firmware update.");
        EXPECT_EQ (r.dialogs->GetCalls().size(), 1u);
        r.ExpectTheRunsDialogs();
        EXPECT_FALSE (r.burn.rig.midi->DeviceIsOpened());
    }
}

TEST (SimUpdaterRun, FileTheUpdaterRefusesIsRefusedBeforeAnythingIsSent)
{
    const auto mkII = [] (juce::DynamicObject& d) { d.getProperty ("alternatives").getArray()->remove (0); };
    // bytes and text return writers, so each case builds its file inside its own rig's temporary
    // folder.
    const auto bytes = [] (size_t n) { return [n] (const juce::File& f) { WriteBytes (f, PatternBytes (n)); }; };
    const auto text = [] (juce::String t) { return [t] (const juce::File& f) { WriteText (f, t); }; };
    const juce::String vexorLine ("VEXOR-GRID-FW 3\n");
    struct Case
    {
        const char* definition;
        SimProtocolRig::DefinitionEdit edit;
        const char* name;
        std::function<void (const juce::File&)> write;
        const char* refusal; ///< the start of the updater's text
    };
    const std::vector<Case> cases {
        // Huaxin
        { "Tessel16.json", {}, "Tessel16_3.bin", bytes (0), "Firmware file empty" },
        { "Tessel16.json", {}, "Tessel16_3.bin", bytes ((size_t) HuaxinFWUpdater::kMaxFileSize + 1), "Firmware file too large" },
        // Worlde
        { "Tessel16.json", mkII, "Tessel16MkII_3.bin", bytes (0), "Firmware file empty" },
        { "Tessel16.json", mkII, "Tessel16MkII_3.bin", bytes ((size_t) WorldeFWUpdater::kMaxFileSize + 1), "Firmware file too large" },
        // MIDIPlus
        { "Quarry8.json", {}, "Quarry8_v3.hex", text (""), "Firmware file empty" },
        { "Quarry8.json", {}, "Quarry8_v3.hex", text (juce::String::repeatedString ("0", MIDIPlusFWUpdater::kMaxFileCharacters + 1)), "Firmware file too large" },
        { "Quarry8.json", {}, "Quarry8_v3.hex", text ("00040102FDFE"), "CRC check error" },
        { "Quarry8.json", {}, "Quarry8_v3.hex", text ("00FF0102FDFF"), "Firmware file corrupted" },
        { "Quarry8.json", {}, "Quarry8_v3.hex", text ("not hexadecimal text"), "Firmware file corrupted" },
        // Letters beyond F once read as zero digits: one record of zeros passed, the device went
        // into its boot loader and the burn ended with "Should not occur".
        { "Quarry8.json", {}, "Quarry8_v9.9.9.hex", text ("0042ZZ" + juce::String::repeatedString ("G", 200)),
          "Firmware file corrupted: character 5 is no hexadecimal digit" },
        // Vexor
        { "VexorGrid.json", {}, "VexorGrid_3.vxf", text (""), "The update file is corrupted" },
        { "VexorGrid.json", {}, "VexorGrid_3.vxf", text ("OTHER-FW 3\nabcdef"), "The update file is corrupted" },
        { "VexorGrid.json", {}, "VexorGrid_3.vxf", text (vexorLine), "The update file is corrupted" },
        { "VexorGrid.json", {}, "VexorGrid_3.vxf",
          text (vexorLine + juce::String::repeatedString ("a", (int) VexorFWUpdater::kMaxFirmwareSize + 1)), "Firmware file too large" },
    };
    for (const auto& c : cases)
    {
        RunRig r (c.definition, 0, c.edit);
        const auto file = r.temp.folder.getChildFile (c.name);
        c.write (file);
        // create() succeeds on an existing file and makes the empty-content cases exist on disk
        // too, so they reach the updater rather than a missing-file path.
        ASSERT_TRUE (file.create()); // an empty file is written as none
        SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (file.getSize()) + " bytes, " + c.refusal);

        // The updater's own words for this file.
        std::unique_ptr<IFWUpdater> updater (r.driver->CreateBurner());
        ASSERT_TRUE (updater->SetFile (file));
        const auto refusal = updater->CheckFirmware();
        ASSERT_TRUE (refusal.failed());
        EXPECT_TRUE (refusal.getErrorMessage().startsWith (c.refusal)) << refusal.getErrorMessage();

        r.dialogs->AnswerNextFiles ({ file });
        // The confirmation is scripted as OK, so a confirmation dialog or burn in the results
        // would come from the runner's own check, not from a cancel.
        r.ConfirmNext (false);
        r.Run();
        r.ExpectRefusedBeforeAnythingIsSent (refusal.getErrorMessage());
    }
}

/** What is no regular file is refused by the reading itself, before any updater opens it: a
    named pipe without a writer would hold the run for good. */
TEST (SimUpdaterRun, FileThatIsNoRegularFileIsRefusedBeforeAnythingIsSent)
{
    // kHasSpecialFiles gates platforms where named pipes cannot be made.
    if (! kHasSpecialFiles)
        GTEST_SKIP() << "no named pipes here";
    for (const auto* definition : { "VexorGrid.json", "Quarry8.json" })
    {
        SCOPED_TRACE (definition);
        RunRig r (definition);
        const auto name = juce::String (definition) == "Quarry8.json" ? "Quarry8_v3.hex" : "VexorGrid_3.vxf";
        const auto pipe = r.temp.folder.getChildFile (name);
        ASSERT_TRUE (MakeNamedPipe (pipe));
        r.dialogs->AnswerNextFiles ({ pipe });
        r.ConfirmNext (false);
        r.Run();
        // The refusal names the file and comes from reading, so it is the same for both updaters.
        r.ExpectRefusedBeforeAnythingIsSent (juce::String (name) + " is not a regular file.");
    }
}

/** The file is read once: replaced on disk while the user is asked to confirm (a download
    finishing, a second copy), the burn still writes the bytes that were checked. */
TEST (SimUpdaterRun, BurnWritesTheCheckedBytesWhenTheFileIsReplacedMeanwhile)
{
    const auto mkII = [] (juce::DynamicObject& d) { d.getProperty ("alternatives").getArray()->remove (0); };
    const auto records = Concat ({ MidiPlusRecord (PatternBytes (40)), MidiPlusRecord ({}) });
    const auto vexorBody = PatternBytes (100, 5);
    auto worldeImage = PatternBytes (700, 6);
    // The MkII case expects the checked 700 bytes padded with 0xff to 1024 as the burnt image.
    worldeImage.resize (1024, 0xff);
    const auto asBytes = [] (const juce::String& text) { return ByteVector (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8()); };
    struct Case
    {
        const char* definition;
        SimProtocolRig::DefinitionEdit edit;
        bool cue;
        const char* name;
        ByteVector checked, replacement, image;
    };
    const std::vector<Case> cases {
        { "Tessel16.json", {}, true, "Tessel16_4.bin", PatternBytes (100, 4), {}, PatternBytes (100, 4) },
        { "Tessel16.json", mkII, true, "Tessel16MkII_4.bin", PatternBytes (700, 6), PatternBytes (5, 9), worldeImage },
        { "Quarry8.json", {}, false, "Quarry8_v4.hex", asBytes (Hex (records)), asBytes ("0042ZZ" + juce::String::repeatedString ("G", 200)), records },
        { "VexorGrid.json", {}, false, "VexorGrid_4.vxf", Concat ({ asBytes ("VEXOR-GRID-FW 4\n"), vexorBody }), asBytes ("OTHER-FW 4\nab"), vexorBody },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RunRig r (c.definition, 0, c.edit);
        const auto file = WriteBytes (r.temp.folder.getChildFile (c.name), c.checked);
        r.dialogs->AnswerNextFiles ({ file });
        r.dialogs->AnswerNext (ScriptedDialogs::Kind::question, 1);
        // The file is changed only while the confirmation is open, which comes after the check.
        // The image check then shows whether the bytes were read again.
        r.dialogs->OnQuestion ([&] (const auto&)
        {
            // Empty: the file is gone.
            if (c.replacement.empty())
                EXPECT_TRUE (file.deleteFile());
            else
                WriteBytes (file, c.replacement);
            // Only the cases with cue set enter the boot loader by hand here.
            if (c.cue)
                r.burn.Enter();
        });
        r.Run();

        const auto errors = r.Errors();
        ASSERT_EQ (errors.size(), 1u);
        // The result is shown through the error kind, so one recorded call with this title is the
        // success report.
        EXPECT_EQ (errors[0].title, "Firmware Update Result") << errors[0].message;
        EXPECT_TRUE (r.burn.bootLoader->IsComplete());
        EXPECT_EQ (r.burn.bootLoader->GetImage(), c.image);
    }
}

TEST (SimUpdaterRun, SuccessfulRunsShowTheResultWithThePostUpdateText)
{
    struct Case { const char* file; SimProtocolRig::DefinitionEdit edit; bool cue; std::function<juce::File (const juce::File&)> write; juce::String post; };
    const std::vector<Case> cases {
        { "Quarry8.json", {}, false, quarryFile, "The Quarry 8 restarts by itself." },
        { "VexorGrid.json", {}, false, [] (const juce::File& f) {
              // 40 repeats of "ab" give an 80-character body after the header line.
              return WriteText (f.getChildFile ("VexorGrid_2.vxf"), "VEXOR-GRID-FW 2\n" + juce::String::repeatedString ("ab", 40)); },
          "The Vexor Grid restarts by itself when it is done." },
        { "Tessel16.json", {}, true, [] (const juce::File& f) { return WriteBytes (f.getChildFile ("Tessel16_2.bin"), PatternBytes (100)); },
          "Unplug the Tessel 16 and plug it in again to restart it." },
        { "Tessel16.json", [] (juce::DynamicObject& d) { d.getProperty ("alternatives").getArray()->remove (0); }, true,
          [] (const juce::File& f) { return WriteBytes (f.getChildFile ("Tessel16MkII_2.BIN"), PatternBytes (700)); },
          "Unplug the Tessel 16 MkII and plug it in again to restart it." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        RunRig r (c.file, 0, c.edit);
        const auto file = c.write (r.temp.folder);
        r.dialogs->AnswerNextFiles ({ file });
        r.ConfirmNext (c.cue);
        r.Run();

        const auto errors = r.Errors();
        ASSERT_EQ (errors.size(), 1u);
        EXPECT_EQ (errors[0].title, "Firmware Update Result");
        EXPECT_EQ (errors[0].message, "The burn process completed without error.\n" + c.post);
        EXPECT_EQ (r.dialogs->Count (ScriptedDialogs::Kind::progress), 1);
        // Exactly one of each dialog: chooser, confirmation, progress and result.
        EXPECT_EQ (r.dialogs->GetCalls().size(), 4u); // chooser, confirmation, progress, result
        r.ExpectTheRunsDialogs();
        // The updater's progress reached the window, from 0 onwards.
        const auto progress = r.dialogs->GetProgressValues();
        ASSERT_FALSE (progress.empty());
        // The first value is 0, the values never fall and the last is at most 1, so the window saw
        // the updater's progress in order.
        EXPECT_EQ (progress.front(), 0.0);
        EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));
        EXPECT_LE (progress.back(), 1.0);
        EXPECT_TRUE (r.burn.bootLoader->IsComplete());
        EXPECT_FALSE (r.burn.rig.midi->DeviceIsOpened());
        // After a success, both the normal ports and burn mode are closed.
        EXPECT_FALSE (r.burn.rig.midi->IsInBurnMode());
    }
}

TEST (SimUpdaterRun, DeviceAlreadyInItsBootLoaderIsBurntAllTheSame)
{
    RunRig r ("Quarry8.json");
    // Entering first removes the normal ports, so the identity step fails, yet the run must still
    // reach the boot loader and burn.
    r.burn.Enter(); // the normal ports are gone: opening them fails, the run goes on
    r.dialogs->AnswerNextFiles ({ quarryFile (r.temp.folder) });
    r.ConfirmNext (false);
    r.Run();
    const auto errors = r.Errors();
    ASSERT_EQ (errors.size(), 1u);
    EXPECT_EQ (errors[0].title, "Firmware Update Result");
    EXPECT_TRUE (r.burn.bootLoader->IsComplete());
}

TEST (SimUpdaterRun, FailuresReachTheUserAndThePortsClose)
{
    {
        SCOPED_TRACE ("boot loader never started");
        RunRig r ("Tessel16.json");
        r.dialogs->AnswerNextFiles ({ WriteBytes (r.temp.folder.getChildFile ("Tessel16_3.bin"), PatternBytes (10)) });
        // No cue is given, so the boot loader never starts and the run ends with kOpenDeviceFailed
        // before any progress window.
        r.ConfirmNext (false);
        r.Run();
        const auto errors = r.Errors();
        ASSERT_EQ (errors.size(), 1u);
        EXPECT_EQ (errors[0].title, "Firmware Update Error");
        EXPECT_EQ (errors[0].message, juce::String (kOpenDeviceFailed));
        EXPECT_EQ (r.dialogs->Count (ScriptedDialogs::Kind::progress), 0);
        EXPECT_FALSE (r.burn.rig.midi->DeviceIsOpened());
    }
    {
        SCOPED_TRACE ("burn fails");
        RunRig r ("Tessel16.json");
        // The scripted fault makes the boot loader refuse. The runner wraps the updater's message
        // in its burn-error sentence.
        r.burn.bootLoader->SetScript ({ sim::SimBootLoader::Fault::refuse, 0, 0, -1 });
        r.dialogs->AnswerNextFiles ({ WriteBytes (r.temp.folder.getChildFile ("Tessel16_3.bin"), PatternBytes (10)) });
        r.ConfirmNext (true);
        r.Run();
        const auto errors = r.Errors();
        ASSERT_EQ (errors.size(), 1u);
        EXPECT_EQ (errors[0].title, "Firmware Update Error");
        EXPECT_EQ (errors[0].message, "There was an error during the burn process: Error in updating.");
        EXPECT_FALSE (r.burn.rig.midi->DeviceIsOpened());
        EXPECT_FALSE (r.burn.rig.midi->IsInBurnMode());
    }
}
/** The sample firmware files fit their device's pattern and burn on its simulated boot loader,
    and the tool that writes them still writes the same bytes. */
TEST (SimUpdaterRun, SampleFirmwareFilesBurnOnTheirBootLoaders)
{
    // The sample files live in the source tree, so this test burns what ships with it.
    const auto firmware = juce::File (TANDREL_SOURCE_DIR).getChildFile ("data/Firmware");
    const auto mkII = [] (juce::DynamicObject& d) { d.getProperty ("alternatives").getArray()->remove (0); };
    struct Case { const char* definition; SimProtocolRig::DefinitionEdit edit; bool cue; const char* file; };
    const std::vector<Case> cases {
        { "Tessel16.json", {}, true, "Tessel16_1.1.0.bin" },
        { "Tessel16.json", mkII, true, "Tessel16MkII_1.1.0.bin" },
        { "Quarry8.json", {}, false, "Quarry8_v1.1.0.hex" },
        { "VexorGrid.json", {}, false, "VexorGrid_1.1.0.vxf" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        RunRig r (c.definition, 0, c.edit);
        // The file is passed straight to Run, so no chooser answer is scripted.
        r.ConfirmNext (c.cue);
        r.Run (firmware.getChildFile (c.file));
        const auto errors = r.Errors();
        ASSERT_EQ (errors.size(), 1u);
        EXPECT_EQ (errors[0].title, "Firmware Update Result") << errors[0].message;
        EXPECT_TRUE (r.burn.bootLoader->IsComplete());
    }

   #if ! JUCE_WINDOWS // the generator runs on the build machine's python3
    TempFolder regenerated;
    // The generator writes into a fresh folder. Each checked-in file must match the one it writes
    // under that folder's Firmware subfolder.
    const auto command = "python3 \"" + juce::String (TANDREL_SOURCE_DIR) + "/tools/make_sample_firmware.py\" \""
                         + regenerated.folder.getFullPathName() + "\"";
    // A nonzero exit, such as a missing python3, fails the test before any comparison.
    ASSERT_EQ (std::system (command.toRawUTF8()), 0);
    for (const auto& file : firmware.findChildFiles (juce::File::findFiles, false))
        EXPECT_TRUE (file.hasIdenticalContentTo (regenerated.folder.getChildFile ("Firmware").getChildFile (file.getFileName())))
            << file.getFileName();
   #endif
}
/** A boot loader that answers any message with a burst of note-ons over 30 ms. */
class BurstBehaviour : public sim::SimulatedBehaviour
{
public:
    bool HandleMessage (sim::SimulatedDevice& device, const juce::MidiMessage&, int portPair) override
    {
        // 300 note-ons with delays of i / 10 spread over 0 to 29 ms, ten per millisecond, and the
        // notes wrap at 128.
        for (int i = 0; i < 300; ++i)
            device.SendToHost (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 1), portPair, i / 10);
        return true;
    }
};

/** An updater that sends one message, returns at once and counts what reaches it after Term. */
class ShortUpdater : public FWUpdaterBase
{
public:
    // The counters belong to the test and outlive every updater, so they still count after an
    // updater ends.
    explicit ShortUpdater (std::atomic<int>& lateCount, std::atomic<int>& seenCount) : late (lateCount), seen (seenCount) {}
    ~ShortUpdater() override { deleted = true; }

    // Returns right after sending, so the burst triggered by the message is still arriving when
    // the runner ends the updater.
    juce::Result Burn() override
    {
        Send (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1));
        return juce::Result::ok();
    }
    void Term() override { terminated = true; }
    void HandleMidiMessage (const juce::MidiMessage&) override
    {
        ++seen;
        // Any message that comes in after Term or after the destructor ran counts as late.
        if (terminated || deleted)
            ++late;
    }

private:
    std::atomic<int>& late;
    std::atomic<int>& seen;
    std::atomic<bool> terminated { false }, deleted { false };
};

class ShortDriver : public IDevManager
{
public:
    ShortDriver (Device::FirmwareUpdaterInfos infos, std::atomic<int>& l, std::atomic<int>& s) : IDevManager (std::move (infos)), late (l), seen (s) {}
    // Each run gets a new ShortUpdater. The runner owns it from here.
    IFWUpdater* CreateBurner() override { return new ShortUpdater (late, seen); }

private:
    std::atomic<int>& late;
    std::atomic<int>& seen;
};

TEST (SimUpdaterRun, NoMessageReachesTheUpdaterAfterItsEnd)
{
    // Real pacing: the burst is still arriving while the updater ends.
    RunRig r ("Tessel16.json", 0, {}, false);
    r.burn.rig.device->InsertBehaviour (std::make_shared<BurstBehaviour>());
    std::atomic<int> late { 0 }, seen { 0 };
    ShortDriver driver (r.burn.rig.model->GetAllAlternatives()[0].firmwareUpdater, late, seen);
    // Every confirmation enters the boot loader, so each of the five runs reaches Burn.
    r.dialogs->OnQuestion ([&] (const auto&) { r.burn.Enter(); });

    for (int run = 0; run < 5; ++run)
    {
        r.dialogs->AnswerNext (ScriptedDialogs::Kind::question, 1);
        UpdaterRunner::Burn (&driver, WriteBytes (r.temp.folder.getChildFile ("Tessel16_9.bin"), PatternBytes (4)));
        // Waiting for the device to go idle between runs lets each burst finish before the next
        // run begins.
        ASSERT_TRUE (r.burn.rig.device->WaitUntilIdle (5000));
    }
    EXPECT_EQ (late.load(), 0) << seen.load() << " reached the updaters in time";
    // One result dialog per run: five runs give five calls of the error kind.
    EXPECT_EQ (r.Errors().size(), 5u);
}
} // namespace
