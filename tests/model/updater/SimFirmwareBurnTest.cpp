// Whole burns of each boot-loader protocol against its simulated boot loader, over the real MIDI
// communication with real threads (the boot loader's device thread, the MIDI input delivery and
// a worker running the burn), in virtual time: the image the boot loader rebuilds must equal the
// file, and the retry and time-out ladders end as the protocol says.
#include "model/updater/FirmwareFiles.h"

#include "model/updater/huaxin/HuaxinFWUpdater.h"
#include "model/updater/midiplus/MIDIPlusFWUpdater.h"
#include "model/updater/vexor/VexorFWUpdater.h"
#include "model/updater/worlde/WorldeFWUpdater.h"
#include "sim/bootloaders/SimVexorBootLoader.h"
#include "sim/bootloaders/SimWorldeBootLoader.h"
#include "support/SimBurnRig.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

TANDREL_THREADED_SUITE (SimHuaxinBurn);
TANDREL_THREADED_SUITE (SimMidiPlusBurn);
TANDREL_THREADED_SUITE (SimVexorBurn);
TANDREL_THREADED_SUITE (SimWorldeBurn);
TANDREL_THREADED_SUITE (WorldeLongBurn);

namespace
{
using namespace tnv;
using namespace tnv::test;
using Fault = sim::SimBootLoader::Fault;
using Script = sim::SimBootLoader::Script;

constexpr int kVid = 14974;

/** Keeps only the Tessel 16 MkII variant, whose boot loader speaks the Worlde protocol. */
void mkIIOnly (juce::DynamicObject& d)
{
    auto* variants = d.getProperty ("alternatives").getArray();
    // Expects an alternatives array in the description and drops its first entry, leaving only the
    // variants after it.
    variants->remove (0);
}

std::uint32_t huaxinIndex (const juce::MidiMessage& m)
{
    const auto* d = m.getRawData();
    // Bytes 6 to 8 of a packet carry its index as three 7-bit digits, most significant first: 00
    // 01 48 is 1 * 128 + 72 = 200.
    return ((std::uint32_t) d[6] << 14) | ((std::uint32_t) d[7] << 7) | d[8];
}

//==============================================================================
class SimHuaxinBurn : public ::testing::Test
{
protected:
    // The rig and boot loader are shared by every case of a test. Each Run sets this burn's
    // script, enters the boot loader again and writes a fresh file under the same name.
    juce::Result Run (const ByteVector& bytes, const Script& script = {})
    {
        rig.bootLoader->SetScript (script);
        rig.Enter();
        const auto file = WriteBytes (temp.folder.getChildFile ("Tessel16_1.bin"), bytes);
        HuaxinFWUpdater updater;
        return rig.Burn (updater, file, kVid, { 1297 });
    }

    SimBurnRig rig { "Tessel16.json" };
    TempFolder temp;
};

TEST_F (SimHuaxinBurn, RebuildsTheFileAtPacketBoundaries)
{
    struct Case { size_t size; std::uint32_t packets; int lastPacketBytes; };
    // Packing turns n bytes into n + ceil(n / 7), and a packet holds 32. So 7 bytes pack to 8, 8
    // bytes to 10, 224 bytes to exactly 8 full packets, and 225 bytes leave a ninth packet of 2.
    for (const auto& c : std::vector<Case> { { 1, 1, 2 }, { 7, 1, 8 }, { 8, 1, 10 }, { 224, 8, 32 }, { 225, 9, 2 } })
    {
        SCOPED_TRACE (c.size);
        const auto bytes = PatternBytes (c.size, (int) c.size);
        const auto result = Run (bytes);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (rig.bootLoader->GetImage(), bytes);

        const auto received = rig.Received();
        ASSERT_EQ (received.size(), c.packets + 1);
        EXPECT_EQ (MessageBytes (received[0]), MessageBytes (HuaxinFWUpdater::BuildStart (c.packets)));
        for (std::uint32_t i = 0; i < c.packets; ++i)
            EXPECT_EQ (huaxinIndex (received[i + 1]), c.packets - 1 - i);
        // A packet adds 10 framing bytes to its data: F0, two checksum digits, three fixed bytes,
        // three index digits and F7.
        EXPECT_EQ (received.back().getRawDataSize(), c.lastPacketBytes + 10);

        const auto progress = rig.Progress();
        ASSERT_FALSE (progress.empty());
        EXPECT_DOUBLE_EQ (progress.back(), 1.0);
        // Progress only rises, and it ends at exactly 1.
        EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));
        EXPECT_EQ (rig.bootLoader->GetMalformedCount(), 0);
    }
}

TEST_F (SimHuaxinBurn, SevenByteFileGoesOutAsTheDocumentedBytes)
{
    ASSERT_TRUE (Run ({ 0x80, 0x01, 0xff, 0x00, 0x7f, 0x81, 0x02 }).wasOk());
    const auto received = rig.Received();
    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (MessageBytes (received[0]), (ByteVector { 0xf0, 0x51, 0x54, 0x18, 0x00, 0x00, 0x01, 0x29, 0xf7 }));
    EXPECT_EQ (MessageBytes (received[1]),
               (ByteVector { 0xf0, 0x11, 0x04, 0x51, 0x54, 0x18, 0x00, 0x00, 0x00, 0x52, 0x00, 0x01, 0x7f, 0x00, 0x7f, 0x01, 0x02, 0xf7 }));
}

TEST_F (SimHuaxinBurn, RetryLadder)
{
    struct Case { Fault fault; int times; const char* error; size_t packetSends; juce::int64 virtualMs; };
    // Seven bytes pack into one packet, sent at most four times: three refusals or silent waits
    // are retried, and a fourth fails. Each silent wait adds 3100 virtual ms to the 10 of a clean
    // run. An answer on the wrong channel or with the wrong velocity is waited out like silence.
    const std::vector<Case> cases {
        { Fault::refuse, 3, "", 4, 10 },
        { Fault::refuse, 4, "Error in updating.", 4, 10 },
        { Fault::silence, 3, "", 4, 10 + 3 * 3100 },
        { Fault::silence, 4, "The connection with the device was lost.", 4, 10 + 4 * 3100 },
        { Fault::wrongChannel, 4, "The connection with the device was lost.", 4, 10 + 4 * 3100 },
        { Fault::wrongVelocity, 4, "The connection with the device was lost.", 4, 10 + 4 * 3100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.error);
        // Time is measured from the start of this case, because the rig's clock keeps running
        // across cases.
        const auto start = rig.pacing->ElapsedMs();
        const auto result = Run (PatternBytes (7), { c.fault, 0, 0, c.times });
        // An empty string stands for success, so one comparison covers both outcomes.
        EXPECT_EQ (result.wasOk() ? juce::String() : result.getErrorMessage(), juce::String (c.error));
        EXPECT_EQ (rig.Received().size(), 1 + c.packetSends);
        EXPECT_EQ (rig.pacing->ElapsedMs() - start, c.virtualMs);
        if (result.wasOk())
        {
            EXPECT_EQ (rig.bootLoader->GetImage(), PatternBytes (7));
        }
    }
}

TEST_F (SimHuaxinBurn, RefusesEmptyAndOversizeFilesBeforeSending)
{
    EXPECT_EQ (Run ({}).getErrorMessage(), "Firmware file empty");
    EXPECT_TRUE (rig.Received().empty());

    const auto big = temp.folder.getChildFile ("Tessel16_big.bin");
    {
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
        // Seeking to kMaxFileSize and writing one byte makes a file one byte over the limit, as
        // the assertion below confirms, without building it in memory.
        out.setPosition (HuaxinFWUpdater::kMaxFileSize);
        out.writeByte (1);
    }
    ASSERT_EQ (big.getSize(), HuaxinFWUpdater::kMaxFileSize + 1);
    HuaxinFWUpdater updater;
    // The size is refused before any message goes out.
    EXPECT_TRUE (rig.Burn (updater, big, kVid, { 1297 }).getErrorMessage().startsWith ("Firmware file too large"));
    EXPECT_TRUE (rig.Received().empty());
}

//==============================================================================
class SimMidiPlusBurn : public ::testing::Test
{
protected:
    juce::Result Run (const juce::String& text, const Script& script = {})
    {
        rig.bootLoader->SetScript (script);
        rig.Enter();
        const auto file = WriteText (temp.folder.getChildFile ("Quarry8_v1.hex"), text);
        const unsigned char key[] = { 0, 58, 126, 2, 81 };
        // The key goes out unchanged as the hello, F0 00 3A 7E 02 51 F7.
        MIDIPlusFWUpdater updater (key, 5);
        return rig.Burn (updater, file, kVid, { 546 });
    }

    static ByteVector threeRecords()
    {
        // A 26-byte record is 30 bytes and goes out in 3 chunks; a 9-byte record is 13 bytes in 2
        // chunks; the empty record 00 02 00 00 takes 1. That makes 6 chunks in all.
        return Concat ({ MidiPlusRecord (PatternBytes (26, 1)), MidiPlusRecord (PatternBytes (9, 2)), MidiPlusRecord ({}) });
    }

    SimBurnRig rig { "Quarry8.json" };
    TempFolder temp;
};

TEST_F (SimMidiPlusBurn, BurnsOneAndThreeRecordsInAnyCaseAndLineEnd)
{
    const auto three = threeRecords();
    struct Case { juce::String text; ByteVector image; size_t chunks; };
    const std::vector<Case> cases {
        { Hex (MidiPlusRecord ({})), MidiPlusRecord ({}), 1 },
        { Hex (three), three, 3 + 2 + 1 },
        { Hex (three).toLowerCase(), three, 6 },
        { Hex (three) + "\r\n", three, 6 },
        { Hex (three) + "\n", three, 6 },
        { Hex (three) + "\r", three, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.toStdString());
        const auto result = Run (c.text);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (rig.bootLoader->GetImage(), c.image);
        EXPECT_TRUE (rig.bootLoader->IsComplete());
        EXPECT_EQ (rig.bootLoader->GetMalformedCount(), 0);
        const auto received = rig.Received();
        ASSERT_EQ (received.size(), 1 + c.chunks);
        EXPECT_EQ (MessageBytes (received[0]), (ByteVector { 0xf0, 0, 58, 126, 2, 81, 0xf7 }));
    }
}

TEST_F (SimMidiPlusBurn, RefusesBadFilesBeforeTheHello)
{
    const auto record = Hex (MidiPlusRecord (PatternBytes (10)));
    struct Case { juce::String text; const char* error; };
    // The record of 10 data bytes is 28 characters. A G at offset 6 is character 7, and 00 in
    // place of its first data byte (0x0B) breaks the check word. A length of 0001 is below 2, 7FFF
    // runs past the end, and text after a line end is refused.
    const std::vector<Case> cases {
        { "", "Firmware file empty" },
        { "0", "Firmware file corrupted" },
        { "00", "Firmware file corrupted" },
        { record.replaceSection (6, 1, "G"), "Firmware file corrupted: character 7 is no hexadecimal digit" },
        { "0042ZZ" + juce::String::repeatedString ("G", 200), "Firmware file corrupted: character 5 is no hexadecimal digit" },
        { record.replaceSection (4, 2, "00"), "CRC check error" },
        { "0001" + record, "Firmware file corrupted" },
        { "7FFF" + record, "Firmware file corrupted" },
        { record + "\r\n" + record, "Firmware file corrupted" },
        { record + "\n" + record, "Firmware file corrupted" },
        { juce::String::repeatedString ("0", MIDIPlusFWUpdater::kMaxFileCharacters + 1), "Firmware file too large" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 40).toStdString());
        const auto result = Run (c.text);
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.error)) << result.getErrorMessage();
        // Every bad file fails before the hello, so nothing reaches the boot loader.
        EXPECT_TRUE (rig.Received().empty());
    }
}

TEST_F (SimMidiPlusBurn, AnswerLadder)
{
    const auto text = Hex (threeRecords());
    struct Case { Script script; const char* error; int recordsStored; };
    // A record may go unanswered or be refused 19 times and still be stored; the 20th ends the
    // burn. Other answer values end the burn at once, each with its own message.
    const std::vector<Case> cases {
        { { Fault::silence, 0, 1, 19 }, "", 3 },
        { { Fault::silence, 0, 1, 20 }, "Target not responding", 0 },
        { { Fault::refuse, 0, 1, 19 }, "", 3 },
        { { Fault::refuse, 0, 1, 20 }, "Error in updating", 0 },
        { { Fault::answer, 32, 1, 1 }, "Firmware file CRC error", 0 },
        { { Fault::answer, 33, 2, 1 }, "Firmware file corrupted", 1 },
        { { Fault::answer, 34, 1, 1 }, "Firmware file corrupted", 0 },
        { { Fault::answer, 36, 1, 1 }, "Firmware file verify error", 0 },
        { { Fault::answer, 37, 1, 1 }, "MCU erase error", 0 },
        { { Fault::answer, 119, 2, 1 }, "", 1 },
        { { Fault::answer, 21, 0, 1 }, "Please reset the product and retry again", 0 },
        { { Fault::silence, 0, 0, 1 }, "Failed to communicate with the device.", 0 },
        { { Fault::answer, 26, 3, 1 }, "Should not occur", 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.error);
        const auto result = Run (text, c.script);
        EXPECT_EQ (result.wasOk() ? juce::String() : result.getErrorMessage(), juce::String (c.error));
        // GetUnitCount is the number of records the boot loader stored before the burn ended.
        EXPECT_EQ (rig.bootLoader->GetUnitCount(), c.recordsStored);
    }

    // Nineteen silent waits on the first record, then the rest: the count starts again.
    const auto start = rig.pacing->ElapsedMs();
    ASSERT_TRUE (Run (text, { Fault::silence, 0, 1, 19 }).wasOk());
    // 19 unanswered waits of 31 polls and 63 chunks 1 ms apart (the first record sent 20 times).
    EXPECT_EQ (rig.pacing->ElapsedMs() - start, 19 * 3100 + (20 * 3 + 2 + 1));
}

TEST_F (SimMidiPlusBurn, ProgressMovesInWholePercentOfTheImage)
{
    const auto records = Concat ({ MidiPlusRecord (PatternBytes (28)), MidiPlusRecord (PatternBytes (66)), MidiPlusRecord ({}) });
    // 32 / 106 is 0.302 and 102 / 106 is 0.962, which are reported as 0.30 and 0.96.
    ASSERT_TRUE (Run (Hex (records)).wasOk());
    // 0, then 32 of 106 bytes, then 102 of 106, in whole percent.
    EXPECT_EQ (rig.Progress(), (std::vector<double> { 0.0, 0.0, 0.30, 0.96 }));
}

//==============================================================================
class SimVexorBurn : public ::testing::Test
{
protected:
    juce::Result Run (const ByteVector& body, const Script& script = {}, const juce::String& firstLine = "VEXOR-GRID-FW 1.0\n")
    {
        rig.bootLoader->SetScript (script);
        rig.Enter();
        // The first line carries the name the updater was made with, optionally followed by more
        // text; the body follows byte for byte.
        ByteVector bytes (firstLine.toRawUTF8(), firstLine.toRawUTF8() + firstLine.getNumBytesAsUTF8());
        bytes.insert (bytes.end(), body.begin(), body.end());
        const auto file = WriteBytes (temp.folder.getChildFile ("VexorGrid_1.vxf"), bytes);
        VexorFWUpdater updater ("VEXOR-GRID-FW");
        return rig.Burn (updater, file, kVid, { 769 });
    }

    // A dynamic_cast to a reference throws std::bad_cast unless the rig built a SimVexorBootLoader
    // from VexorGrid.json.
    std::vector<int> counters() const { return dynamic_cast<sim::SimVexorBootLoader&> (*rig.bootLoader).GetCounters(); }
    std::vector<int> commands() const { return dynamic_cast<sim::SimVexorBootLoader&> (*rig.bootLoader).GetCommands(); }

    SimBurnRig rig { "VexorGrid.json" };
    TempFolder temp;
};

TEST_F (SimVexorBurn, RebuildsTheFileAtChunkBoundariesAndAcrossTheCounterWrap)
{
    struct Case { size_t size; int chunks; };
    // A chunk holds 28 bytes of the body, so 29 bytes need 2 chunks and 130 * 28 need exactly 130.
    for (const auto& c : std::vector<Case> { { 1, 1 }, { 28, 1 }, { 29, 2 }, { 56, 2 }, { 57, 3 }, { 130 * 28, 130 } })
    {
        SCOPED_TRACE (c.size);
        const auto body = PatternBytes (c.size, 3);
        const auto result = Run (body);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (rig.bootLoader->GetImage(), body);
        EXPECT_TRUE (rig.bootLoader->IsComplete());

        // The frames are the start, one per chunk and the end, with commands 1, then 3 for each
        // chunk, then 2. Their counters run 0, 1, 2 and so on and wrap at 128, so 130 chunks make
        // 132 frames whose last four counters are 0 to 3.
        std::vector<int> expectedCounters, expectedCommands { 1 };
        for (int i = 0; i < c.chunks + 2; ++i)
            expectedCounters.push_back (i % 128);
        expectedCommands.insert (expectedCommands.end(), (size_t) c.chunks, 3);
        expectedCommands.push_back (2);
        EXPECT_EQ (counters(), expectedCounters);
        EXPECT_EQ (commands(), expectedCommands);

        const auto progress = rig.Progress();
        EXPECT_DOUBLE_EQ (progress.front(), 0.0);
        EXPECT_DOUBLE_EQ (progress.back(), 1.0);
    }
}

TEST_F (SimVexorBurn, FramesCarryTheDocumentedBytes)
{
    ASSERT_TRUE (Run ({ 0x01, 0x02, 0x03 }).wasOk());
    const auto received = rig.Received();
    // A three-byte body takes exactly three frames: start, one chunk and end.
    ASSERT_EQ (received.size(), 3u);
    EXPECT_EQ (MessageBytes (received[0]), (ByteVector { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x00, 0x00, 0x01, 0xf7 }));
    EXPECT_EQ (MessageBytes (received[1]), (ByteVector { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x01, 0x03, 0x03, 0x06, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0xf7 }));
    EXPECT_EQ (MessageBytes (received[2]), (ByteVector { 0xf0, 0x00, 0x3a, 0x7e, 0x03, 0x01, 0x02, 0x00, 0x02, 0xf7 }));
}

TEST_F (SimVexorBurn, FirstLineEndsAndBadFiles)
{
    const auto body = PatternBytes (40);
    // The first line may end in LF, CRLF or CR, and may stop right after the name.
    for (const char* line : { "VEXOR-GRID-FW x\n", "VEXOR-GRID-FW x\r\n", "VEXOR-GRID-FW x\r", "VEXOR-GRID-FW\n" })
    {
        SCOPED_TRACE (line);
        ASSERT_TRUE (Run (body, {}, line).wasOk());
        EXPECT_EQ (rig.bootLoader->GetImage(), body);
    }

    const juce::String corrupted ("The update file is corrupted, please try to download it again.");
    struct Case { ByteVector body; juce::String line; };
    // The name must match in full and in case. A first line with nothing after it is refused as
    // corrupt whether or not it ends in LF, and none of these cases sends a frame.
    for (const auto& c : std::vector<Case> { { body, "vexor-grid-fw\n" }, { body, "VEXOR\n" }, { {}, "VEXOR-GRID-FW\n" },
                                             { {}, "VEXOR-GRID-FW" } })
    {
        SCOPED_TRACE (c.line.toStdString());
        EXPECT_EQ (Run (c.body, {}, c.line).getErrorMessage(), corrupted);
        EXPECT_TRUE (rig.Received().empty());
    }

    // An empty file is no file at all here (writing nothing removes it).
    EXPECT_EQ (Run ({}, {}, "").getErrorMessage(), "File open error");
    EXPECT_TRUE (rig.Received().empty());

    // A file larger than any Vexor device holds is refused before the start frame; one at the
    // limit is taken.
    const auto limit = (size_t) VexorFWUpdater::kMaxFirmwareSize;
    EXPECT_TRUE (Run (PatternBytes (limit + 1)).getErrorMessage().startsWith ("Firmware file too large"));
    EXPECT_TRUE (rig.Received().empty());
    VexorFWUpdater updater ("VEXOR-GRID-FW");
    updater.SetFile (WriteBytes (temp.folder.getChildFile ("VexorGrid_2.vxf"), Concat ({ { 'V', 'E', 'X', 'O', 'R', '-', 'G', 'R', 'I', 'D', '-', 'F', 'W', '\n' },
                                                                                          PatternBytes (limit) })));
    // CheckFirmware alone, with no burn, judges the file that sits exactly at the limit.
    EXPECT_TRUE (updater.CheckFirmware().wasOk());
}

TEST_F (SimVexorBurn, AcknowledgementLadder)
{
    // Eight chunks of 28 bytes: counters run 0 for the start, 1 to 8 for the chunks and 9 for the
    // end.
    const auto body = PatternBytes (8 * 28);
    const juce::String timeout ("The device is not responding. Please reset your device and try again.");
    struct Case { Script script; juce::String error; std::vector<int> counters; };
    // Each time-out case ends on the counter of the frame that met the fault. A wrong counter, a
    // bad checksum, an oversize answer and silence are never retried.
    const std::vector<Case> cases {
        // FE after chunk 5 resends chunk 5 with its old counter.
        { { Fault::answer, 0xfe, 5, 1 }, "", { 0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9 } },
        { { Fault::answer, 0xff, 5, 2 }, "", { 0, 1, 2, 3, 4, 5, 5, 5, 6, 7, 8, 9 } },
        // FE to the start frame sends the start frame again.
        { { Fault::answer, 0xfe, 0, 1 }, "", { 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { { Fault::answer, 0x42, 3, 1 }, "The device reported an unknown status (42).", { 0, 1, 2, 3 } },
        { { Fault::wrongCounter, 0, 2, -1 }, timeout, { 0, 1, 2 } },
        { { Fault::badChecksum, 0, 2, 1 }, timeout, { 0, 1, 2 } },
        { { Fault::oversize, 0, 2, 1 }, timeout, { 0, 1, 2 } },
        { { Fault::silence, 0, 4, 1 }, timeout, { 0, 1, 2, 3, 4 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.error);
        const auto start = rig.pacing->ElapsedMs();
        const auto result = Run (body, c.script);
        EXPECT_EQ (result.wasOk() ? juce::String() : result.getErrorMessage(), c.error);
        EXPECT_EQ (counters(), c.counters);
        if (result.wasOk())
        {
            EXPECT_EQ (rig.bootLoader->GetImage(), body);
        }
        if (c.error == timeout)
        {
            // The time-out costs 3000 virtual ms, written as 30 * 100, whatever kept the answer
            // away.
            EXPECT_EQ (rig.pacing->ElapsedMs() - start, 30 * 100);
        }
    }
}

TEST_F (SimVexorBurn, StoppedBurnAndUnreadableFileFail)
{
    // With stop set, the burn ends before its start frame.
    rig.stop = true;
    EXPECT_EQ (Run (PatternBytes (100)).getErrorMessage(), "The firmware update was stopped before its end.");
    EXPECT_TRUE (rig.Received().empty());
    rig.stop = false;

    // A folder opens but reads nothing: no empty chunk goes out as firmware.
    rig.Enter();
    VexorFWUpdater updater ("");
    const auto result = rig.Burn (updater, temp.folder, kVid, { 769 });
    EXPECT_TRUE (result.failed());
    // The start frame has gone out only when the failure is a read error; either way no image byte
    // is stored.
    EXPECT_EQ (dynamic_cast<sim::SimVexorBootLoader&> (*rig.bootLoader).GetCommands().size(), result.getErrorMessage() == "File read error" ? 1u : 0u);
    EXPECT_TRUE (rig.bootLoader->GetImage().empty());
}

//==============================================================================
class SimWorldeBurn : public ::testing::Test
{
protected:
    juce::Result Run (const ByteVector& bytes, const Script& script = {})
    {
        rig.bootLoader->SetScript (script);
        rig.Enter();
        const auto file = WriteBytes (temp.folder.getChildFile ("Tessel16MkII_1.bin"), bytes);
        WorldeFWUpdater updater;
        return rig.Burn (updater, file, kVid, { 1299, 1300 });
    }

    int pageCount() const { return dynamic_cast<sim::SimWorldeBootLoader&> (*rig.bootLoader).GetPageCount(); }

    // Burns a file of the given size, then checks the padded image, the page count, the leading
    // messages and the final progress.
    void CheckPaddedBurn (size_t size)
    {
        SCOPED_TRACE (size);
        const auto bytes = PatternBytes (size, 5);
        const auto result = Run (bytes);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const int pages = WorldeFWUpdater::PageCount ((juce::int64) size);
        auto expected = bytes;
        // The image is padded with 0xFF to whole 512-byte pages: 1000 bytes become 2 pages, 24
        // bytes of them padding.
        expected.resize ((size_t) pages * 512, 0xff);
        EXPECT_EQ (rig.bootLoader->GetImage(), expected);
        EXPECT_EQ (pageCount(), pages);
        EXPECT_EQ (rig.bootLoader->GetMalformedCount(), 0);

        const auto received = rig.Received();
        // Three messages lead, then one note-on per byte of every page, padding included, so 1000
        // bytes send 3 + 1024.
        ASSERT_EQ (received.size(), 3 + (size_t) pages * 512);
        EXPECT_EQ (MessageBytes (received[0]), MessageBytes (juce::MidiMessage::noteOn (11, 1, (juce::uint8) 2)));
        EXPECT_EQ (MessageBytes (received[1]), MessageBytes (juce::MidiMessage::noteOn (11, 126, (juce::uint8) 125)));
        // The third message announces the page count, and the data starts with the file's first
        // byte.
        EXPECT_EQ (MessageBytes (received[2]), MessageBytes (WorldeFWUpdater::BuildPageCount (pages)));
        EXPECT_EQ (MessageBytes (received[3]), MessageBytes (WorldeFWUpdater::BuildDataByte (bytes[0])));
        EXPECT_DOUBLE_EQ (rig.Progress().back(), 1.0);
    }

    SimBurnRig rig { "Tessel16.json", mkIIOnly };
    TempFolder temp;
};

TEST_F (SimWorldeBurn, RebuildsTheFilePaddedToWholePages)
{
    for (const size_t size : { (size_t) 1, (size_t) 512, (size_t) 513, (size_t) 1000 })
        CheckPaddedBurn (size);
}

/** The largest file the page count can announce: 255 pages, 130,560 note-ons. Its threads are
    those of the shorter burns above, so it stays out of the thread-sanitizer run. */
using WorldeLongBurn = SimWorldeBurn;

TEST_F (WorldeLongBurn, BurnsTheLargestFile)
{
    // 130560 = 255 * 512 fills the 255 pages the count can announce, with no padding.
    CheckPaddedBurn (130560);
}

TEST_F (SimWorldeBurn, RefusesFilesThePageCountCannotAnnounce)
{
    // 130561 bytes need 256 pages, one more than the two 4-bit halves can carry, so the file is
    // refused before any message goes out.
    EXPECT_TRUE (Run (PatternBytes (130561)).getErrorMessage().startsWith ("Firmware file too large"));
    EXPECT_TRUE (rig.Received().empty());
    EXPECT_EQ (Run ({}).getErrorMessage(), "Firmware file empty");
    EXPECT_TRUE (rig.Received().empty());
}

TEST_F (SimWorldeBurn, AnswerLadder)
{
    const auto threePages = PatternBytes (1500);
    struct Case { ByteVector bytes; Script script; juce::String error; size_t hellos; int pagesStored; };
    // The hello goes out at most 10 times. Wrong answers or silence are retried, so 9 wrong
    // answers still lead to success and a tenth ends the burn. 1500 bytes make 3 pages.
    const std::vector<Case> cases {
        { threePages, { Fault::wrongNote, 0, 0, 3 }, "", 4, 3 },
        { threePages, { Fault::wrongChannel, 0, 0, 9 }, "", 10, 3 },
        { threePages, { Fault::wrongChannel, 0, 0, 10 }, "Failed to communicate with the device.", 10, 0 },
        { threePages, { Fault::silence, 0, 0, 10 }, "Failed to communicate with the device.", 10, 0 },
        { threePages, { Fault::answer, 3, 0, 1 }, "Failed to communicate with the device.", 1, 0 },
        { threePages, { Fault::answer, 2, 1, 1 }, "Page count acknowledge error", 1, 0 },
        { threePages, { Fault::wrongNote, 0, 1, 1 }, "Page count acknowledge error", 1, 0 },
        // Sixteen pages announce velocity 0: silence is no echo.
        { PatternBytes (16 * 512), { Fault::silence, 0, 1, 1 }, "Page count acknowledge error", 1, 0 },
        { threePages, { Fault::answer, 5, 2, 1 }, "", 1, 1 },
        { threePages, { Fault::answer, 3, 3, 1 }, "Block burn acknowledge error", 1, 2 },
        { threePages, { Fault::silence, 0, 3, 1 }, "Block burn acknowledge error", 1, 2 },
        { threePages, { Fault::answer, 4, 4, 1 }, "Full burn acknowledge error", 1, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.error);
        const auto result = Run (c.bytes, c.script);
        EXPECT_EQ (result.wasOk() ? juce::String() : result.getErrorMessage(), c.error);
        // GetUnitCount is the number of pages the boot loader stored.
        EXPECT_EQ (rig.bootLoader->GetUnitCount(), c.pagesStored);
        const auto received = rig.Received();
        // Hellos are counted as the note-ons on channel 11 with note 126.
        const auto hellos = (size_t) std::count_if (received.begin(), received.end(), [] (const juce::MidiMessage& m)
                                                    { return m.getChannel() == 11 && m.getNoteNumber() == 126; });
        EXPECT_EQ (hellos, c.hellos);
    }
}
} // namespace
