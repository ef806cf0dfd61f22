// Starts the real program on a copy of the sample data under the X server of the test run,
// finds its window, checks that it shows, asks it to close the way a window manager does and
// checks that it stops in order.
#include "support/ProgramRun.h"
#include "support/ProgramWindows.h"
#include "support/SpecialFiles.h"
#include "model/TextFile.h"

#include <gtest/gtest.h>

namespace
{
using namespace tnv::test;

/** The devices plugged in for the run: none, or one simulated device of every sample definition. */
class ProgramTest : public ::testing::TestWithParam<const char*>, protected ProgramTestBase
{
};

TEST_P (ProgramTest, StartsOnTheSampleDataShowsItsWindowAndQuitsOnCloseRequest)
{
    display = openDisplay();
    REQUIRE_DISPLAY (display.get());
    ASSERT_TRUE (prepare());

    ProgramRun run (temp.folder.getChildFile ("log"), data());
    ASSERT_TRUE (run.start (GetParam()));
    ASSERT_TRUE (run.waitForWindow (display.get()));
    EXPECT_EQ (run.closeAndWait (display.get()), 0) << run.output().loadFileAsString();
    expectStartAndStopLogged (run);
}

INSTANTIATE_TEST_SUITE_P (Devices, ProgramTest, ::testing::Values ("", "*"),
                          [] (const auto& info) { return std::string (*info.param == 0 ? "NoDevice" : "EverySampleDevicePluggedIn"); });

class ProgramDataTest : public ::testing::Test, protected ProgramTestBase
{
};

/** Definitions that cannot be read leave the device list, each with its reason in the log file;
    named pipes and links to /dev/zero among the definitions and templates hold nothing up (the
    window shows). */
TEST_F (ProgramDataTest, StartsPastUnreadableDefinitionsAndLogsWhy)
{
    display = openDisplay();
    REQUIRE_DISPLAY (display.get());
    ASSERT_TRUE (prepare());

    const auto resources = data().getChildFile ("Resources");
    ASSERT_TRUE (resources.getChildFile ("Broken.json").replaceWithText ("{\"name\": \"Broken\","));
    ASSERT_TRUE (resources.getChildFile ("Large.json").replaceWithText (JsonOfSize (tnv::TextFile::kDefinitionLimit + 1)));
    ASSERT_TRUE (MakeNamedPipe (resources.getChildFile ("Pipe.json")));
    ASSERT_TRUE (MakeLinkToZeros (resources.getChildFile ("Zeros.json")));
    for (const auto& folder : data().getChildFile ("Templates").findChildFiles (juce::File::findDirectories, false))
    {
        ASSERT_TRUE (MakeNamedPipe (folder.getChildFile ("Factory/Pipe.tsl")));
        for (const auto* extension : { ".tsl", ".qry", ".vxg" })
            ASSERT_TRUE (MakeNamedPipe (folder.getChildFile (juce::String ("Pipe") + extension)));
    }

    ProgramRun run (temp.folder.getChildFile ("log"), data());
    ASSERT_TRUE (run.start ("", "description error\n"));
    ASSERT_TRUE (run.waitForWindow (display.get()));
    EXPECT_EQ (run.closeAndWait (display.get()), 0) << run.output().loadFileAsString();

    const auto log = run.logFile().loadFileAsString();
    for (const auto* record : { "| error  | Broken.json: 1:", "| error  | Large.json: Large.json is larger than 2 MB" })
        EXPECT_TRUE (log.contains (record)) << record << "\n" << log;
    expectStartAndStopLogged (run);
}

class ProgramWithoutDefinitionsTest : public ::testing::Test, protected ProgramTestBase
{
};

/** A first start on a machine without device definitions (a data folder that does not exist):
    the user is told where the program looked and how to point it elsewhere, the log says the
    same, and the program goes on. */
TEST_F (ProgramWithoutDefinitionsTest, SaysWhereItLookedAndGoesOn)
{
    display = openDisplay();
    REQUIRE_DISPLAY (display.get());
    ASSERT_TRUE (prepare());

    const auto missing = temp.folder.getChildFile ("no data");
    ProgramRun run (temp.folder.getChildFile ("log"), missing);
    ASSERT_TRUE (run.start ("*"));
    Window alert = None;
    ASSERT_TRUE (waitForWindowTitled (display.get(), run, "Error", true, &alert)) << run.logFile().loadFileAsString();
    const auto text = "No device definition was found in " + missing.getChildFile ("Resources").getFullPathName() + ".";
    ASSERT_TRUE (waitForLog (run, text));
    const auto log = run.logFile().loadFileAsString();
    EXPECT_TRUE (log.fromFirstOccurrenceOf (text, false, false).contains ("TANDREL_DATA_DIR")) << log;
    EXPECT_TRUE (log.substring (0, log.indexOf (text)).fromLastOccurrenceOf ("\n", false, false).containsIgnoreCase ("error")) << log;
    EXPECT_TRUE (saveScreenshot (display.get(), alert, "start_without_definitions"));

    // A key may come before the alert takes the focus: it is pressed again until the alert has
    // gone. (A close request waits for the alert's answer, so the alert must be answered.)
    bool answered = false;
    for (int attempt = 0; attempt < 5 && ! answered; ++attempt)
    {
        // (The alert may go between the check and the key: the key then finds no window.)
        const auto typed = typeKey (alert, "Return");
        answered = waitForWindowTitled (display.get(), run, "Error", false, nullptr, kCloseRepeat);
        ASSERT_TRUE (typed || answered) << typed.message();
    }
    EXPECT_TRUE (answered) << "the alert never took Return";
    EXPECT_TRUE (run.program.isRunning());
    EXPECT_EQ (run.closeAndWait (display.get()), 0) << run.output().loadFileAsString();
    expectStartAndStopLogged (run);
}

class ProgramTwiceTest : public ::testing::Test, protected ProgramTestBase
{
};

TEST_F (ProgramTwiceTest, TwoStartsAreTwoIndependentProcesses)
{
    display = openDisplay();
    REQUIRE_DISPLAY (display.get());
    ASSERT_TRUE (prepare());

    ProgramRun first (temp.folder.getChildFile ("log1"), data());
    ProgramRun second (temp.folder.getChildFile ("log2"), data());
    ASSERT_TRUE (first.start (""));
    ASSERT_TRUE (first.waitForWindow (display.get()));
    ASSERT_TRUE (second.start (""));
    ASSERT_TRUE (second.waitForWindow (display.get()));
    EXPECT_NE (first.window, second.window);

    // Closing the second leaves the first running.
    EXPECT_EQ (second.closeAndWait (display.get()), 0) << second.output().loadFileAsString();
    EXPECT_TRUE (first.program.isRunning());
    EXPECT_EQ (first.closeAndWait (display.get()), 0) << first.output().loadFileAsString();
    expectStartAndStopLogged (first);
    expectStartAndStopLogged (second);
}
class ProgramWithoutDisplayTest : public ::testing::TestWithParam<bool>, protected ProgramTestBase
{
};

/** Started on a machine without an X server, with DISPLAY unset (GetParam() false) or naming a
    display where no server runs, the program says on standard error that it found no display
    and that DISPLAY names it, logs the same, and exits with 1 rather than crash or run unseen. */
TEST_P (ProgramWithoutDisplayTest, SaysWhyOnStandardErrorAndInTheLogAndExits)
{
    const bool displaySet = GetParam();
    ProgramRun run (temp.folder.getChildFile ("log"), data());
    run.separateErrors = true;
    std::string expected;
    if (displaySet)
    {
        // A display number with no server (nor its socket).
        for (int number = 4711; run.displayName.empty() && number < 4800; ++number)
        {
            const auto name = ":" + std::to_string (number);
            if (! juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists() && ! displayAnswers (name.c_str()))
                run.displayName = name;
        }
        ASSERT_FALSE (run.displayName.empty());
        expected = "Tandrel found no display to open its window on: no X server answers on \"" + run.displayName
                   + "\", the display that DISPLAY names.";
    }
    else
    {
        // Without DISPLAY the framework opens the default display.
        if (displayAnswers (":0.0"))
            GTEST_SKIP() << "an X server answers on :0.0, the display used without DISPLAY";
        run.withoutDisplay = true;
        expected = "Tandrel found no display to open its window on: DISPLAY, which names it, is not set, and no X "
                   "server answers on the default display \":0.0\".";
    }

    ASSERT_TRUE (run.start (""));
    int exitCode = -1;
    ASSERT_TRUE (run.program.waitForExit (kStopTimeout, exitCode)) << "still running without a display";
    EXPECT_EQ (exitCode, 1) << run.errors().loadFileAsString();
    EXPECT_EQ (run.errors().loadFileAsString(), juce::String (expected) + "\n");
    const auto log = run.logFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("| error  | " + expected + "\n")) << log;
    expectStartAndStopLogged (run);
}

INSTANTIATE_TEST_SUITE_P (Display, ProgramWithoutDisplayTest, ::testing::Values (false, true),
                          [] (const auto& info) { return std::string (info.param ? "NamedButAbsent" : "Unset"); });
} // namespace
