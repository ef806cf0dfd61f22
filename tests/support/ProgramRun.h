#pragma once

// The real program under the X server of a test run: one run with its own log folder, and a
// test base with a private copy of the sample data.
// GoogleTest goes before the X headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include "support/ProgramProcess.h"
#include "support/TempFolder.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace tnv::test
{
/** Without an X server the test cannot run: in CI that is a failure, elsewhere a skip. */
#define REQUIRE_DISPLAY(display)                                                             \
    if ((display) == nullptr)                                                                \
    {                                                                                        \
        if (std::getenv ("CI") != nullptr)                                                   \
            FAIL() << "No X display (DISPLAY is not set or unusable); run under xvfb-run -a"; \
        GTEST_SKIP() << "No X display; run under xvfb-run -a to start the program";          \
    }

/** One run of the program: its own log folder and output file, on a shared copy of the data. */
struct ProgramRun
{
    ProgramRun (const juce::File& folder, const juce::File& dataFolder) : logFolder (folder), data (dataFolder) {}

    /** Starts the program with a logger configuration that records "common"; `moreEnvironment`
        adds or replaces variables of the program's environment. */
    ::testing::AssertionResult start (const std::string& simulatedDevices, const juce::String& moreLogCategories = {},
                                      const std::vector<std::pair<std::string, std::string>>& moreEnvironment = {})
    {
        auto overrides = moreEnvironment;
        overrides.push_back ({ "TANDREL_DATA_DIR", data.getFullPathName().toStdString() });
        overrides.push_back ({ "TANDREL_LOG_DIR", logFolder.getFullPathName().toStdString() });
        overrides.push_back ({ "TANDREL_SIMULATED_DEVICES", simulatedDevices });
        if (! logFolder.createDirectory()
            || ! logFolder.getChildFile ("log.conf").replaceWithText ("Tandrel program test\n" + logFile().getFullPathName()
                                                                      + "\n0\ncommon notice\n" + moreLogCategories))
            return ::testing::AssertionFailure() << "cannot write the logger configuration";
        if (! displayName.empty())
            overrides.push_back ({ "DISPLAY", displayName });
        auto environment = environmentWith (overrides);
        if (withoutDisplay)
            environment.erase (std::remove_if (environment.begin(), environment.end(),
                                               [] (const std::string& e) { return e.rfind ("DISPLAY=", 0) == 0; }),
                               environment.end());
        if (! program.start (TANDREL_PROGRAM_PATH, environment, output().getFullPathName().toStdString(),
                             separateErrors ? errors().getFullPathName().toStdString() : std::string()))
            return ::testing::AssertionFailure() << "cannot start " << TANDREL_PROGRAM_PATH;
        return ::testing::AssertionSuccess();
    }

    /** Waits for the program's mapped window and for its first painting. */
    ::testing::AssertionResult waitForWindow (Display* display)
    {
        size_t colours = 0;
        const auto end = std::chrono::steady_clock::now() + kStartTimeout;
        while (std::chrono::steady_clock::now() < end && program.isRunning())
        {
            // Looked up each time: a window the framework re-creates gets a new id.
            if (const auto found = findWindow (display, program.pid, {}); found != None && found != window)
            {
                window = found;
                ++windowsSeen;
            }
            if (window != None && (colours = distinctColours (display, window)) > 1)
                return ::testing::AssertionSuccess();
            std::this_thread::sleep_for (kPollInterval);
        }
        if (! program.isRunning())
            return ::testing::AssertionFailure() << "the program stopped by itself:\n" << output().loadFileAsString();
        if (window == None)
            return ::testing::AssertionFailure() << "no window titled Tandrel";
        return ::testing::AssertionFailure() << "the window shows nothing (" << colours << " colours, "
                                             << windowsSeen << " window ids seen)";
    }

    /** Asks the window to close and waits for the program's exit; the exit code, -1 on time-out.

        The framework reads X events when the connection becomes readable; an event that an
        earlier round trip of the program already queued inside Xlib waits for the next one. On a
        desktop the next mouse move delivers it; here the request is simply repeated until the
        program has gone (a second quit request while quitting changes nothing). */
    int closeAndWait (Display* display)
    {
        int exitCode = -1;
        const auto end = std::chrono::steady_clock::now() + kStopTimeout;
        while (std::chrono::steady_clock::now() < end)
        {
            if (const auto found = findWindow (display, program.pid, {}); found != None)
                window = found;
            requestClose (display, window);
            if (program.waitForExit (kCloseRepeat, exitCode))
                return exitCode;
        }
        return -1;
    }

    juce::File logFile() const { return logFolder.getChildFile ("tandrel.log"); }
    juce::File output() const { return logFolder.getChildFile ("output.txt"); }
    /** Standard error, with `separateErrors`; else it goes to output(). */
    juce::File errors() const { return logFolder.getChildFile ("errors.txt"); }

    juce::File logFolder, data;
    std::string displayName; ///< the X display to start on; empty: the test's own DISPLAY
    bool withoutDisplay = false; ///< started with DISPLAY unset
    bool separateErrors = false;
    Program program;
    Window window = None;
    int windowsSeen = 0;
};

/** An X display with the window manager's atoms, and a private copy of the sample data. */
class ProgramTestBase
{
protected:
    /** Needs the display opened first. One connection is kept for the whole test: a bare X
        server resets itself whenever its last client goes, and refuses connections meanwhile. */
    ::testing::AssertionResult prepare()
    {
        // A bare X server only has these atoms once some client created them, and the program
        // looks them up without creating them.
        XInternAtom (display.get(), "WM_PROTOCOLS", False);
        XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
        XSync (display.get(), False);

        if (! juce::File (TANDREL_SOURCE_DIR).getChildFile ("data").copyDirectoryTo (data()))
            return ::testing::AssertionFailure() << "cannot copy the sample data";
        return ::testing::AssertionSuccess();
    }

    juce::File data() const { return temp.folder.getChildFile ("data"); }

    static void expectStartAndStopLogged (const ProgramRun& run)
    {
        const auto log = run.logFile().loadFileAsString();
        EXPECT_TRUE (log.contains ("Tandrel started.")) << log;
        EXPECT_TRUE (log.contains ("Tandrel closed.")) << log;
        EXPECT_LT (log.indexOf ("Tandrel started."), log.indexOf ("Tandrel closed."));
    }

    tnv::test::TempFolder temp;
    DisplayPtr display;
};

} // namespace tnv::test
