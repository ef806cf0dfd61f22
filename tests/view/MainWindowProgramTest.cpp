// The real program on the simulated MIDI service: its main window loads the first device,
// switches sync on from the command's key, and is captured for a look at the whole window.
#include "support/ProgramControl.h"
#include "support/ProgramRun.h"
#include "support/ProgramWindows.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <functional>

namespace tnv::test
{
namespace
{
/** Gives the window the focus and presses a key, with a modifier held when one is given, as a
    keyboard does. */
void pressKey (Display* d, Window w, KeySym key, KeySym modifier = NoSymbol)
{
    XRaiseWindow (d, w);
    XSetInputFocus (d, w, RevertToParent, CurrentTime);
    const auto held = modifier != NoSymbol ? XKeysymToKeycode (d, modifier) : 0;
    const auto code = XKeysymToKeycode (d, key);
    if (held != 0)
        XTestFakeKeyEvent (d, held, True, CurrentTime);
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    if (held != 0)
        XTestFakeKeyEvent (d, held, False, CurrentTime);
    XFlush (d);
}

void pressControlKey (Display* d, Window w, KeySym key) { pressKey (d, w, key, XK_Control_L); }

/** An X server of the test's own, so that program tests running at the same time neither cover
    its windows nor take its keyboard focus; the test's connection closes before the server stops. */
struct OwnDisplay
{
    explicit OwnDisplay (DisplayPtr& d) : display (d) { display = server.open(); }
    ~OwnDisplay() { display.reset(); }

    PrivateDisplay server;
    DisplayPtr& display;
};

/** Turns the mouse wheel one notch up over a point of the screen, as a mouse does. */
void turnWheelAt (Display* d, juce::Point<int> at)
{
    XTestFakeMotionEvent (d, DefaultScreen (d), at.x, at.y, CurrentTime);
    XTestFakeButtonEvent (d, 4, True, CurrentTime);
    XTestFakeButtonEvent (d, 4, False, CurrentTime);
    XFlush (d);
}

/** Waits until the main window's title satisfies the test. */
::testing::AssertionResult waitForTitle (Display* d, ProgramRun& run, const std::function<bool (const std::string&)>& test,
                                         std::chrono::milliseconds timeout = kStartTimeout)
{
    std::string last;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        if (const auto window = findWindow (d, run.program.pid, {}); window != None)
        {
            run.window = window;
            if (test (last = windowName (d, window)))
                return ::testing::AssertionSuccess();
        }
        std::this_thread::sleep_for (kPollInterval);
    }
    return ::testing::AssertionFailure() << "the main window's title stayed \"" << last << "\"";
}

class MainWindowProgramTest : public ::testing::Test, protected ProgramTestBase {};
} // namespace

TEST_F (MainWindowProgramTest, LoadsTheFirstDeviceSyncsFromTheKeyAndQuits)
{
    OwnDisplay own (display);
    REQUIRE_DISPLAY (display.get());
    ASSERT_TRUE (prepare());

    ProgramRun run (temp.folder.getChildFile ("log"), data());
    run.displayName = own.server.name;
    ASSERT_TRUE (run.start ("*", "description info\nmidi notice\n"));
    ASSERT_TRUE (run.waitForWindow (display.get()));
    EXPECT_TRUE (isMainWindowTitle (windowName (display.get(), run.window)));

    // The first connected device loads by itself once the program runs.
    ASSERT_TRUE (waitForLog (run, "loaded: Quarry 8"));

    // Sync's key, the command modifier being Control here. Other test programs on the same
    // display may take the keyboard focus for a moment: the key is pressed again until it lands.
    bool synchronised = false;
    for (int attempt = 0; attempt < 5 && ! synchronised; ++attempt)
    {
        pressControlKey (display.get(), run.window, XK_y);
        synchronised = waitForLog (run, "Quarry 8 synchronised.", std::chrono::milliseconds (3000));
    }
    EXPECT_TRUE (synchronised) << run.logFile().loadFileAsString();
    // The working memory arrives as a new template, which the title then names.
    EXPECT_TRUE (waitForTitle (display.get(), run, [] (const std::string& title) {
        return title.rfind ("Tandrel - Memory 0 ", 0) == 0 && title.back() != '*';
    }));
    EXPECT_TRUE (saveScreenshot (display.get(), run.window, "main_window_in_sync"));

    EXPECT_EQ (run.closeAndWait (display.get()), 0) << run.output().loadFileAsString();
    expectStartAndStopLogged (run);
}

/** A close request with unsaved changes asks first: Cancel keeps the program running, and a
    close request while the question is open asks nothing more; Close without saving quits. */
TEST_F (MainWindowProgramTest, CloseWithUnsavedChangesAsksAndCancelKeepsTheProgramRunning)
{
    OwnDisplay own (display);
    REQUIRE_DISPLAY (display.get());
    ASSERT_TRUE (prepare());
    const auto factoryTemplate = data().getChildFile ("Templates/Quarry 8/Factory/Default.qry");
    const auto factoryText = factoryTemplate.loadFileAsString();
    ASSERT_TRUE (factoryText.isNotEmpty());

    // The program's control channel tells where its components are on the screen.
    ProgramRun run (temp.folder.getChildFile ("log"), data());
    ControlChannel control (temp.folder.getChildFile ("control"), [&run] { return run.program.isRunning(); }, kStartTimeout);
    ASSERT_TRUE (control.Create());
    run.displayName = own.server.name;
    ASSERT_TRUE (run.start ("Quarry 8", "description info\n", { control.Environment() }));
    ASSERT_TRUE (run.waitForWindow (display.get()));
    ASSERT_TRUE (control.Connect (kStartTimeout)) << run.output().loadFileAsString();
    ASSERT_TRUE (waitForLog (run, "loaded: Quarry 8"));
    ASSERT_TRUE (waitForTitle (display.get(), run, [] (const std::string& t) { return t == "Tandrel - Default"; }));

    // One notch of the wheel over the "Pad Threshold" dial of the global panel. Repeated until
    // the edit lands (the pointer may come before the dial takes the wheel).
    const auto dial = control.WaitForWidget ([] (const WindowLayout& w, int i)
    {
        const auto& widget = w.widgets[(size_t) i];
        return widget.className == "tnv::FieldSlider" && widget.field == "Pad Threshold" && w.IsInside (i, "tnv::GlobalPanel");
    }, kStartTimeout);
    ASSERT_TRUE (dial) << "the global panel shows no \"Pad Threshold\" dial";
    bool modified = false;
    for (int attempt = 0; attempt < 5 && ! modified; ++attempt)
    {
        turnWheelAt (display.get(), dial->Centre());
        modified = waitForTitle (display.get(), run, [] (const std::string& t) { return t == "Tandrel - Default*"; },
                                 std::chrono::milliseconds (3000));
    }
    ASSERT_TRUE (modified);

    // The question's button that has the keyboard focus, or empty while there is none.
    const auto focusedAnswer = [] (const Layout& layout) { return layout.FocusedButtonIn ("Unsaved Modifications"); };
    // The question comes up; the close request is repeated until it does (see closeAndWait).
    // Keys are only pressed once one of its buttons has the focus: a key that comes before
    // goes nowhere.
    const auto askToClose = [&]
    {
        Window shown = None;
        const auto end = std::chrono::steady_clock::now() + kStopTimeout;
        while (shown == None && std::chrono::steady_clock::now() < end && run.program.isRunning())
        {
            requestClose (display.get(), run.window);
            if (control.WaitForLayout ([&] (const Layout& l) { return focusedAnswer (l).isNotEmpty(); }, kCloseRepeat))
                waitForWindowTitled (display.get(), run, "Unsaved Modifications", true, &shown).operator bool();
        }
        return shown;
    };
    Window question = askToClose();
    ASSERT_NE (question, None);
    EXPECT_TRUE (saveScreenshot (display.get(), question, "unsaved_modifications_on_close"));

    // Another close request while the question is open, then Escape answers Cancel: no
    // question is left, the program runs on with its window and its edits.
    requestClose (display.get(), run.window);
    pressKey (display.get(), question, XK_Escape);
    EXPECT_TRUE (waitForWindowTitled (display.get(), run, "Unsaved Modifications", false));
    EXPECT_TRUE (run.program.isRunning());
    EXPECT_TRUE (waitForTitle (display.get(), run, [] (const std::string& t) { return t == "Tandrel - Default*"; }));

    // Asked again: Close without saving, the button before Cancel, which holds the focus. Each
    // Shift+Tab is waited for (the focus moves on) before the next; Return once it is there.
    question = askToClose();
    ASSERT_NE (question, None);
    juce::String focused;
    const auto focusEnd = std::chrono::steady_clock::now() + kStopTimeout;
    while (std::chrono::steady_clock::now() < focusEnd)
    {
        const auto layout = control.GetLayout();
        ASSERT_TRUE (layout) << "no layout from the program";
        if ((focused = focusedAnswer (*layout)) == "Close without saving")
            break;
        pressKey (display.get(), question, XK_Tab, XK_Shift_L);
        control.WaitForLayout ([&] (const Layout& l) { return focusedAnswer (l) != focused; }, kCloseRepeat);
    }
    ASSERT_EQ (focused, "Close without saving");
    // Return is pressed again while the program runs on with the question still up and that
    // button focused: a key can go missing on a loaded machine.
    int exitCode = -1;
    bool exited = false;
    const auto exitEnd = std::chrono::steady_clock::now() + kStopTimeout;
    while (! exited && std::chrono::steady_clock::now() < exitEnd)
    {
        const auto layout = control.GetLayout();
        if (layout && focusedAnswer (*layout) == "Close without saving")
            pressKey (display.get(), question, XK_Return);
        exited = run.program.waitForExit (std::chrono::duration_cast<std::chrono::seconds> (kCloseRepeat), exitCode);
    }
    ASSERT_TRUE (exited) << run.logFile().loadFileAsString();
    EXPECT_EQ (exitCode, 0) << run.output().loadFileAsString();
    // "Tandrel closed." is the last entry; only the logger's own closing lines follow it.
    const auto log = run.logFile().loadFileAsString();
    juce::StringArray entries;
    for (const auto& line : juce::StringArray::fromLines (log))
        if (line.startsWith ("[LOG]"))
            entries.add (line);
    ASSERT_FALSE (entries.isEmpty()) << log;
    EXPECT_TRUE (entries[entries.size() - 1].endsWith ("Tandrel closed.")) << log;
    EXPECT_EQ (factoryTemplate.loadFileAsString(), factoryText) << "nothing was saved";
}
} // namespace tnv::test

namespace tnv::test
{
/** One run per sample device, plugged in alone so that it loads first; the whole window is
    written to the build folder's "screenshots" for a look. */
class MainWindowScreenshot : public ::testing::TestWithParam<const char*>, protected ProgramTestBase {};

TEST_P (MainWindowScreenshot, ShowsTheDevice)
{
    OwnDisplay own (display);
    REQUIRE_DISPLAY (display.get());
    ASSERT_TRUE (prepare());

    ProgramRun run (temp.folder.getChildFile ("log"), data());
    run.displayName = own.server.name;
    ASSERT_TRUE (run.start (GetParam(), "description info\n"));
    ASSERT_TRUE (run.waitForWindow (display.get()));
    ASSERT_TRUE (waitForLog (run, juce::String ("loaded: ") + GetParam()));
    EXPECT_TRUE (saveScreenshot (display.get(), run.window, juce::String ("main_window_") + GetParam()));
    EXPECT_EQ (run.closeAndWait (display.get()), 0) << run.output().loadFileAsString();
}

INSTANTIATE_TEST_SUITE_P (SampleDevices, MainWindowScreenshot, ::testing::Values ("Quarry 8", "Tessel 16", "Vexor Grid"),
                          [] (const auto& info) { return juce::String (info.param).removeCharacters (" ").toStdString(); });
} // namespace tnv::test
