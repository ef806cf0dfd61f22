// The real program started on a sample device whose pictures are damaged or no files at all:
// it shows the device without them, logs each refusal and still answers its window.
#include "support/FixturePictures.h"
#include "support/ProgramRun.h"
#include "support/ProgramWindows.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

namespace tnv::test
{
namespace
{
struct DamagedDevice
{
    const char* device;                                   ///< plugged in alone, so it loads at start
    std::vector<std::pair<const char*, const char*>> files;  ///< resource file, its replacement
    const char* name = nullptr;                           ///< the case's name, when not the device's
};

juce::String CaseName (const DamagedDevice& c)
{
    return c.name != nullptr ? juce::String (c.name) : juce::String (c.device).removeCharacters (" ");
}

void PrintTo (const DamagedDevice& c, std::ostream* out) { *out << CaseName (c); }

/** The device's pictures as the cases have them: a file of tools/make_test_pictures.py or, for
    "pipe", a named pipe. */
::testing::AssertionResult Damage (const juce::File& resources, const DamagedDevice& c)
{
    for (const auto& [target, replacement] : c.files)
    {
        const auto file = resources.getChildFile (target);
        const bool done = juce::String (replacement) == "pipe" ? MakeNamedPipe (file) : PutFixturePicture (replacement, file);
        if (! done)
            return ::testing::AssertionFailure() << "cannot put " << replacement << " in place of " << target;
    }
    return ::testing::AssertionSuccess();
}

class DamagedPicturesProgramTest : public ::testing::TestWithParam<DamagedDevice>, protected ProgramTestBase {};
} // namespace

TEST_P (DamagedPicturesProgramTest, StartsShowsTheDeviceAndLogsTheRefusals)
{
    const auto& c = GetParam();
    display = openDisplay();
    REQUIRE_DISPLAY (display.get());
    ASSERT_TRUE (prepare());
    ASSERT_TRUE (Damage (data().getChildFile ("Resources"), c));

    ProgramRun run (temp.folder.getChildFile ("log"), data());
    ASSERT_TRUE (run.start (c.device, "description error\n"));
    ASSERT_TRUE (run.waitForWindow (display.get()));
    for (const auto& [target, replacement] : c.files)
        EXPECT_TRUE (waitForLog (run, juce::String ("Picture refused: ") + target + " is ")) << replacement;
    EXPECT_TRUE (saveScreenshot (display.get(), run.window, "damaged_pictures_" + CaseName (c)));
    EXPECT_EQ (run.closeAndWait (display.get()), 0) << run.output().loadFileAsString();
}

INSTANTIATE_TEST_SUITE_P (
    SampleDevices, DamagedPicturesProgramTest,
    ::testing::Values (DamagedDevice { "Quarry 8", { { "Quarry8.png", "random_after_signature.png" },
                                                     { "Quarry8_note.png", "half.png" },
                                                     { "Quarry8_threshold.png", "giant_12000.png" } } },
                       DamagedDevice { "Tessel 16", { { "Tessel16.png", "Tessel16_half.png" },
                                                      { "Tessel16_velocity.png", "giant_40000.png" } } },
                       DamagedDevice { "Vexor Grid", { { "VexorGrid.png", "pipe" } } },
                       // Valid 64 x 64 pictures whose image data runs on with 8 GB of zeros: the
                       // start took 70 s and showed them.
                       DamagedDevice { "Quarry 8", { { "Quarry8.png", "endless_image_data.png" },
                                                     { "Quarry8_note.png", "endless_image_data.png" },
                                                     { "Quarry8_threshold.png", "endless_image_data.png" } },
                                       "Quarry8ImageDataRunningOn" }),
    [] (const auto& info) { return CaseName (info.param).toStdString(); });
} // namespace tnv::test
