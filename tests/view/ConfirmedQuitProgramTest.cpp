// A quit that the user has confirmed ends the real program, whichever message loop the close
// request came in through: a transfer's pumped loop or a modal window's. After the one close
// request (and the answer to its question) the test sends the program nothing more and only
// waits for its exit: a quit that a nested loop took must not wait for some later input.
// X11, xdotool and POSIX processes: not part of the Windows test build.
#if ! defined (_WIN32)

#include "support/ProgramControl.h"
#include "support/ProgramRun.h"
#include "support/ProgramWindows.h"

#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace tnv::test
{
namespace
{
/** How long a confirmed quit may take here: far more than the second it takes, for a loaded
    machine; a program that waits for input never gets there. */
constexpr auto kQuitDeadline = std::chrono::seconds (20);

class ConfirmedQuitProgramTest : public ::testing::Test, protected ProgramTestBase
{
protected:
    /** Starts the program with one device on an X server of the test's own (the test moves the
        mouse and the keyboard focus) and waits until its first device has loaded. */
    void startWith (const char* device)
    {
        server = std::make_unique<PrivateDisplay>();
        display = server->open();
        REQUIRE_DISPLAY (display.get());
        xdotoolDisplay() = server->name;
        ASSERT_TRUE (prepare());
        run = std::make_unique<ProgramRun> (temp.folder.getChildFile ("log"), data());
        control = std::make_unique<ControlChannel> (temp.folder.getChildFile ("control"),
                                                    [this] { return run->program.isRunning(); }, kStartTimeout);
        ASSERT_TRUE (control->Create());
        run->displayName = server->name;
        ASSERT_TRUE (run->start (device, "description info\nmidi notice\n", { control->Environment() }));
        ASSERT_TRUE (run->waitForWindow (display.get()));
        ASSERT_TRUE (control->Connect (kStartTimeout)) << run->output().loadFileAsString();
        ASSERT_TRUE (waitForLog (*run, juce::String ("loaded: ") + device));
    }

    void TearDown() override
    {
        if (run != nullptr && run->program.isRunning())
            run->closeAndWait (display.get());
        control.reset();
        display.reset();
        xdotoolDisplay().clear();
        server.reset();
    }

    /** A showing widget, once the program shows one that the predicate accepts. */
    std::optional<Widget> widget (const std::function<bool (const WindowLayout&, const Widget&)>& accepts)
    {
        return control->WaitForWidget ([&] (const WindowLayout& w, int i) { return accepts (w, w.widgets[(size_t) i]); },
                                       kStartTimeout);
    }

    /** Clicks the widget until the layout shows what the click does. */
    ::testing::AssertionResult clickUntil (const std::function<bool (const WindowLayout&, const Widget&)>& target,
                                           const std::function<bool (const Layout&)>& done)
    {
        const auto end = std::chrono::steady_clock::now() + kStartTimeout;
        while (std::chrono::steady_clock::now() < end)
        {
            const auto found = widget (target);
            if (! found)
                return ::testing::AssertionFailure() << "no such widget";
            if (auto clicked = clickAt (found->Centre()); ! clicked)
                return clicked;
            if (control->WaitForLayout (done, kCloseRepeat))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the click did nothing";
    }

    /** Waits for the program to end by itself; its exit code, or -1 when it still runs. */
    int waitForExit()
    {
        int exitCode = -1;
        if (! run->program.waitForExit (kQuitDeadline, exitCode))
            return -1;
        return exitCode;
    }

    /** The process ended in order, with its closing record last. */
    void expectEndedInOrder (int exitCode)
    {
        EXPECT_EQ (exitCode, 0) << "the program still runs " << kQuitDeadline.count() << " s after the confirmed quit\n"
                                << run->logFile().loadFileAsString();
        if (exitCode == 0)
            expectStartAndStopLogged (*run);
    }

    std::unique_ptr<PrivateDisplay> server;
    std::unique_ptr<ProgramRun> run;
    std::unique_ptr<ControlChannel> control;
};
} // namespace

/** The memory's Store button with nothing modified and sync off, and a close request 0.1 to
    0.5 s later (GetParam(), in milliseconds): the close waits for the store if it still runs,
    then quits without a question. */
class ConfirmedQuitAfterStoreProgramTest : public ConfirmedQuitProgramTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (ConfirmedQuitAfterStoreProgramTest, ACloseRequestDuringAStoreToAMemoryEndsTheProgram)
{
    startWith ("Quarry 8");
    if (HasFatalFailure() || IsSkipped())
        return;

    const auto memoryRow = [] (const WindowLayout& w, const Widget& widget)
    {
        // The list's first row is the working memory.
        return widget.className == "juce::ListBox::RowComponent" && widget.title == "Row 3"
               && w.IsInside ((int) (&widget - w.widgets.data()), "tnv::MemoryListBox");
    };
    ASSERT_TRUE (clickUntil (memoryRow, [&] (const Layout& l) {
        const auto* row = l.Find ([&] (const WindowLayout& w, int i) { return memoryRow (w, w.widgets[(size_t) i]); });
        return row != nullptr && row->selected;
    }));
    const auto store = widget ([] (const WindowLayout&, const Widget& w) { return w.name == "Store" && w.enabled; });
    ASSERT_TRUE (store) << "no Store button";
    ASSERT_TRUE (clickAt (store->Centre()));
    // The step's own timing: the request follows the click after that delay.
    std::this_thread::sleep_for (std::chrono::milliseconds (GetParam()));
    requestClose (display.get(), run->window);

    expectEndedInOrder (waitForExit());
    EXPECT_TRUE (run->logFile().loadFileAsString().contains ("Store Memory #2 in Quarry 8")) << "the store never ran";
}

INSTANTIATE_TEST_SUITE_P (CloseRequestDelays, ConfirmedQuitAfterStoreProgramTest, ::testing::Values (100, 200, 300, 400, 500),
                          [] (const auto& info) { return std::to_string (info.param) + "ms"; });

/** In sync, values streaming out from a dial turned with the wheel, and a close request during
    that live send: the question about the unsaved changes comes once the send is over, and its
    "Close without saving" quits. */
TEST_F (ConfirmedQuitProgramTest, CloseWithoutSavingAfterACloseRequestDuringALiveSendEndsTheProgram)
{
    startWith ("Quarry 8");
    if (HasFatalFailure() || IsSkipped())
        return;

    // Sync's key, the command modifier being Control here.
    bool synchronised = false;
    for (int attempt = 0; attempt < 5 && ! synchronised; ++attempt)
    {
        ASSERT_TRUE (typeKey (run->window, "ctrl+y"));
        synchronised = waitForLog (*run, "Quarry 8 synchronised.", std::chrono::milliseconds (3000));
    }
    ASSERT_TRUE (synchronised) << run->logFile().loadFileAsString();
    // The working memory arrives as a new template whose name is offered for editing: Return
    // keeps it.
    ASSERT_TRUE (control->WaitForLayout ([] (const Layout& l) { return l.modal.contains ("tnv::ILibraryListBox::RenameLabel"); },
                                         kStartTimeout));
    bool renamed = false;
    for (int attempt = 0; attempt < 5 && ! renamed; ++attempt)
    {
        ASSERT_TRUE (typeKey (run->window, "Return"));
        renamed = control->WaitForLayout ([] (const Layout& l) { return l.modal.isEmpty(); }, kCloseRepeat).has_value();
    }
    ASSERT_TRUE (renamed);

    // The wheel over the "Pad Threshold" dial of the global panel, a notch every 7 ms, then the
    // close request at once.
    const auto dial = widget ([] (const WindowLayout& w, const Widget& widget)
    {
        return widget.className == "tnv::FieldSlider" && widget.field == "Pad Threshold"
               && w.IsInside ((int) (&widget - w.widgets.data()), "tnv::GlobalPanel");
    });
    ASSERT_TRUE (dial) << "the global panel shows no \"Pad Threshold\" dial";
    // Notches of the wheel, one up every 7 ms, as a mouse gives them.
    const auto turnWheel = [&] (int notches)
    {
        auto* d = display.get();
        XTestFakeMotionEvent (d, DefaultScreen (d), dial->Centre().x, dial->Centre().y, CurrentTime);
        for (int i = 0; i < notches; ++i)
        {
            XTestFakeButtonEvent (d, 4, True, i == 0 ? CurrentTime : 7);
            XTestFakeButtonEvent (d, 4, False, CurrentTime);
        }
        XFlush (d);
    };
    // A first notch until the edit lands (the pointer may come before the dial takes the wheel):
    // the title then says that the template is modified.
    const auto modified = [&]
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);
        for (; std::chrono::steady_clock::now() < end; std::this_thread::sleep_for (kPollInterval))
            if (const auto window = findWindow (display.get(), run->program.pid, {}); window != None)
                if (const auto title = windowName (display.get(), run->window = window); ! title.empty() && title.back() == '*')
                    return true;
        return false;
    };
    bool edited = false;
    for (int attempt = 0; attempt < 5 && ! edited; ++attempt)
    {
        turnWheel (1);
        edited = modified();
    }
    ASSERT_TRUE (edited) << "the wheel never changed the dial";
    turnWheel (20);
    requestClose (display.get(), run->window);

    // The question, once the send is over; its answers are reached with the keys.
    const auto focusedAnswer = [] (const Layout& layout) { return layout.FocusedButtonIn ("Unsaved Modifications"); };
    ASSERT_TRUE (control->WaitForLayout ([&] (const Layout& l) { return focusedAnswer (l).isNotEmpty(); }, kStartTimeout))
        << run->logFile().loadFileAsString();
    Window question = None;
    ASSERT_TRUE (waitForWindowTitled (display.get(), *run, "Unsaved Modifications", true, &question));
    juce::String focused;
    const auto focusEnd = std::chrono::steady_clock::now() + kStopTimeout;
    while ((focused = focusedAnswer (control->GetLayout().value_or (Layout {}))) != "Close without saving"
           && std::chrono::steady_clock::now() < focusEnd)
    {
        ASSERT_TRUE (typeKey (question, "shift+Tab"));
        control->WaitForLayout ([&] (const Layout& l) { return focusedAnswer (l) != focused; }, kCloseRepeat);
    }
    ASSERT_EQ (focused, "Close without saving");

    // Return answers; it is given again only while the question still shows (a key can go
    // missing on a loaded machine). Once it has gone the program gets nothing more.
    bool answered = false;
    for (int attempt = 0; attempt < 5 && ! answered; ++attempt)
    {
        ASSERT_TRUE (typeKey (question, "Return"));
        answered = waitForWindowTitled (display.get(), *run, "Unsaved Modifications", false);
    }
    ASSERT_TRUE (answered);
    expectEndedInOrder (waitForExit());
}

/** The Firmware Upgrade window open, no transfer running, and a close request for the main
    window. */
TEST_F (ConfirmedQuitProgramTest, ACloseRequestWhileTheFirmwareUpgradeWindowIsOpenEndsTheProgram)
{
    startWith ("Quarry 8");
    if (HasFatalFailure() || IsSkipped())
        return;

    // The firmware revision button of the device panel opens the window once the device's
    // revision has been read.
    const auto firmwareButton = [] (const WindowLayout& w, const Widget& widget)
    {
        return widget.className == "juce::TextButton" && w.IsInside ((int) (&widget - w.widgets.data()), "tnv::DevicePanel");
    };
    ASSERT_TRUE (clickUntil (firmwareButton, [] (const Layout& l) { return l.FindWindowTitled ("Firmware Upgrade") != nullptr; }));
    Window upgrade = None;
    ASSERT_TRUE (waitForWindowTitled (display.get(), *run, "Firmware Upgrade", true, &upgrade));
    requestClose (display.get(), run->window);

    expectEndedInOrder (waitForExit());
}
} // namespace tnv::test

#endif
