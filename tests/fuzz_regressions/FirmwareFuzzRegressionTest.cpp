// Runs the saved inputs of the firmware fuzz targets through the same functions as the fuzz
// programs: every input that once broke one (tests/fuzz_regressions/inputs/fuzz_fw_*/) and the
// committed seed corpora (fuzz/corpus/fuzz_fw_*/), each with the file on disk and as an image in
// memory (the *_mem programs). An input passes when it runs to its end.
#include "fuzz/FirmwareFuzzTargets.h"
#include "support/ThreadedSuites.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <map>

TANDREL_THREADED_SUITE (FirmwareFuzzRegressionTest);

namespace
{
using tnv::fuzz::Environment;
using Runner = std::function<int (Environment&, const std::uint8_t*, std::size_t)>;

const std::multimap<juce::String, Runner>& FirmwareRunners()
{
    using namespace tnv::fuzz;
    static const std::multimap<juce::String, Runner> runners {
        { "fuzz_fw_huaxin", RunHuaxinFirmware },
        { "fuzz_fw_huaxin", RunHuaxinFromMemory },
        { "fuzz_fw_midiplus", RunMidiPlusFirmware },
        { "fuzz_fw_midiplus", RunMidiPlusFromMemory },
        { "fuzz_fw_vexor", RunVexorFirmware },
        { "fuzz_fw_vexor", RunVexorFromMemory },
        { "fuzz_fw_worlde", RunWorldeFirmware },
        { "fuzz_fw_worlde", RunWorldeFromMemory },
    };
    return runners;
}

int RunFirmwareFolder (Environment& environment, const juce::File& folder)
{
    int count = 0;
    for (const auto& [target, run] : FirmwareRunners())
        for (const auto& file : folder.getChildFile (target).findChildFiles (juce::File::findFiles, false))
        {
            SCOPED_TRACE ((target + "/" + file.getFileName()).toStdString());
            juce::MemoryBlock bytes;
            EXPECT_TRUE (file.loadFileAsData (bytes));
            EXPECT_EQ (run (environment, static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), 0);
            ++count;
        }
    return count;
}

class FirmwareFuzzRegressionTest : public ::testing::Test
{
protected:
    void TearDown() override { tnv::Device::DeleteInstance(); }

    Environment environment;
};
} // namespace

TEST_F (FirmwareFuzzRegressionTest, FoundInputsAndSeedsRunClean)
{
    const juce::File source (TANDREL_SOURCE_DIR);
    RunFirmwareFolder (environment, source.getChildFile ("tests/fuzz_regressions/inputs"));
    EXPECT_GE (RunFirmwareFolder (environment, source.getChildFile ("fuzz/corpus")), 12);
}

/** Bad files found by reading: each is refused before the first byte, with a clear error, or
    burnt exactly (the fuzz bodies check both). */
TEST_F (FirmwareFuzzRegressionTest, HandMadeBadFilesRunClean)
{
    using namespace tnv::fuzz;
    const auto withFile = [] (const std::string& content, int answers)
    {
        Bytes input (2 + content.size());
        input[0] = (std::uint8_t) (content.size() & 0xff);
        input[1] = (std::uint8_t) (content.size() >> 8);
        std::copy (content.begin(), content.end(), input.begin() + 2);
        for (int i = 0; i < answers; ++i)
        {
            input.push_back (1);
            input.push_back (0);
        }
        return input;
    };
    const std::vector<std::pair<Runner, Bytes>> cases {
        { RunMidiPlusFirmware, withFile ("", 4) },
        { RunMidiPlusFirmware, withFile ("0", 4) },
        { RunMidiPlusFirmware, withFile ("0001", 4) },
        { RunMidiPlusFirmware, withFile ("00FF0102FDFF", 4) },
        { RunMidiPlusFirmware, withFile ("000401zzFDFF", 4) },
        { RunMidiPlusFirmware, withFile ("00040102FDFF\r00040102FDFF", 4) },
        { RunVexorFirmware, withFile ("", 4) },
        { RunVexorFirmware, withFile ("V", 4) },
        { RunVexorFirmware, withFile ("VEXOR\r\n", 4) },
        { RunVexorFirmware, withFile ("VEXOR\rx", 4) },
        { RunHuaxinFirmware, withFile ("", 4) },
        { RunHuaxinFirmware, withFile ("x", 4) },
    };
    for (const auto& [run, input] : cases)
        EXPECT_EQ (run (environment, input.data(), input.size()), 0);

    Bytes worldeEmpty { 0x00, 0x00, 0x00 };
    EXPECT_EQ (RunWorldeFirmware (environment, worldeEmpty.data(), worldeEmpty.size()), 0);
}
