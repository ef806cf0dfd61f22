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

#include <algorithm>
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
    void startWith (const char* device, std::vector<std::pair<std::string, std::string>> environment = {})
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
        environment.push_back (control->Environment());
        ASSERT_TRUE (run->start (device, "description info\nmidi notice\n", environment));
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

    /** The global panel's dial of that field (any, when empty), once shown. */
    std::optional<Widget> globalDial (const juce::String& field = {})
    {
        return widget ([&] (const WindowLayout& w, const Widget& widget)
        {
            return widget.className == "tnv::FieldSlider" && (field.isEmpty() || widget.field == field)
                   && w.IsInside ((int) (&widget - w.widgets.data()), "tnv::GlobalPanel");
        });
    }

    /** Notches of the wheel over the dial, one up every 7 ms, as a mouse gives them. */
    void turnWheel (const Widget& dial, int notches)
    {
        auto* d = display.get();
        XTestFakeMotionEvent (d, DefaultScreen (d), dial.Centre().x, dial.Centre().y, CurrentTime);
        for (int i = 0; i < notches; ++i)
        {
            XTestFakeButtonEvent (d, 4, True, i == 0 ? CurrentTime : 7);
            XTestFakeButtonEvent (d, 4, False, CurrentTime);
        }
        XFlush (d);
    }

    /** Turns the dial a notch until the edit lands (the pointer may come before the dial takes
        the wheel): the window's title then says that the template is modified. */
    ::testing::AssertionResult editWith (const Widget& dial)
    {
        const auto modified = [&]
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);
            for (; std::chrono::steady_clock::now() < end; std::this_thread::sleep_for (kPollInterval))
                if (const auto window = findWindow (display.get(), run->program.pid, {}); window != None)
                    if (const auto title = windowName (display.get(), run->window = window); ! title.empty() && title.back() == '*')
                        return true;
            return false;
        };
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            turnWheel (dial, 1);
            if (modified())
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the wheel never changed the dial";
    }

    /** How many windows with that title the layout shows. */
    static int windowsTitled (const Layout& layout, const juce::String& title)
    {
        return (int) std::count_if (layout.windows.begin(), layout.windows.end(),
                                    [&] (const WindowLayout& w) { return w.title == title; });
    }

    /** The button with that text in the window with that title, or null. */
    static const Widget* buttonIn (const Layout& layout, const juce::String& title, const juce::String& text)
    {
        const auto* window = layout.FindWindowTitled (title);
        if (window == nullptr)
            return nullptr;
        for (const auto& w : window->widgets)
            if (w.className.endsWith ("Button") && w.Label() == text)
                return &w;
        return nullptr;
    }

    /** Clicks the button of that window until the layout shows what the click does. */
    ::testing::AssertionResult clickButtonUntil (const juce::String& title, const juce::String& text,
                                                 const std::function<bool (const Layout&)>& done)
    {
        return clickUntil ([&] (const WindowLayout& w, const Widget& widget)
                           { return w.title == title && widget.className.endsWith ("Button") && widget.Label() == text; },
                           done);
    }

    /** After a close request: until the program says that the request waits, shows the close's
        own question, or has gone. */
    void waitForTheCloseRequest()
    {
        const auto end = std::chrono::steady_clock::now() + kStartTimeout;
        while (std::chrono::steady_clock::now() < end && run->program.isRunning())
        {
            if (run->logFile().loadFileAsString().contains ("Quit request waits"))
                return;
            if (const auto layout = control->GetLayout(); layout && layout->Find ([] (const WindowLayout& w, int i)
                                                                                 { return w.widgets[(size_t) i].Label() == "Close without saving"; }))
                return;
            std::this_thread::sleep_for (kPollInterval);
        }
    }

    /** Clicks the button of that window until the program has ended; its exit code, or -1. */
    int clickUntilExit (const juce::String& title, const juce::String& text)
    {
        for (int attempt = 0; attempt < 5 && run->program.isRunning(); ++attempt)
        {
            const auto layout = control->WaitForLayout ([&] (const Layout& l) { return buttonIn (l, title, text) != nullptr; },
                                                        kStartTimeout);
            if (! layout)
                break;
            if (! clickAt (buttonIn (*layout, title, text)->Centre()))
                break;
            int exitCode = -1;
            if (run->program.waitForExit (kCloseRepeat, exitCode))
                return exitCode;
        }
        return waitForExit();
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
    const auto dial = globalDial ("Pad Threshold");
    ASSERT_TRUE (dial) << "the global panel shows no \"Pad Threshold\" dial";
    ASSERT_TRUE (editWith (*dial));
    turnWheel (*dial, 20);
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

/** Tessel 16 with unsaved edits, another device chosen in the device list, and a close request
    once the choice's question about the edits shows: the close waits for the answer. One
    question at a time, each closed by its own answer: after Cancel (GetParam()) Tessel 16 stays
    with its edits and the close asks its own question; after "Continue without saving" the
    other device loads and the close ends the program without a question. */
class CloseDuringADeviceChoiceProgramTest : public ConfirmedQuitProgramTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (CloseDuringADeviceChoiceProgramTest, TheCloseWaitsForTheChoicesQuestion)
{
    const juce::String answer (GetParam());
    startWith ("Tessel 16");
    if (HasFatalFailure() || IsSkipped())
        return;
    const auto dial = globalDial();
    ASSERT_TRUE (dial) << "the global panel shows no dial";
    ASSERT_TRUE (editWith (*dial));

    // The device list opens as a menu; the pointer highlights the next device, Return chooses it.
    const auto selector = [] (const WindowLayout& w, const Widget& widget)
    {
        return widget.className == "juce::ComboBox" && w.IsInside ((int) (&widget - w.widgets.data()), "tnv::DevicePanel");
    };
    ASSERT_TRUE (clickUntil (selector, [] (const Layout& l) { return l.FindWindow ("PopupMenu") != nullptr; }));
    const auto entry = [] (const Layout& l) -> const Widget*
    {
        const auto* menu = l.FindWindow ("PopupMenu");
        if (menu != nullptr)
            for (const auto& w : menu->widgets)
                if (w.className.endsWith ("::ItemComponent") && w.title == "Quarry 8")
                    return &w;
        return nullptr;
    };
    const auto menu = control->WaitForLayout ([&] (const Layout& l) { return entry (l) != nullptr; }, kStartTimeout);
    ASSERT_TRUE (menu) << "the device list offers no Quarry 8";
    const auto at = entry (*menu)->Centre();
    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y) }));
    ASSERT_TRUE (control->WaitForLayout ([&] (const Layout& l) { const auto* e = entry (l); return e != nullptr && e->selected; },
                                         kStartTimeout));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));

    // The choice's question, then the close request.
    const auto question = juce::String ("Unsaved Modifications");
    ASSERT_TRUE (control->WaitForLayout ([&] (const Layout& l) { return buttonIn (l, question, "Continue without saving") != nullptr; },
                                         kStartTimeout)) << run->logFile().loadFileAsString();
    requestClose (display.get(), run->window);
    waitForTheCloseRequest();

    auto layout = control->GetLayout();
    ASSERT_TRUE (layout);
    EXPECT_EQ (windowsTitled (*layout, question), 1) << layout->Describe();
    EXPECT_EQ (buttonIn (*layout, question, "Close without saving"), nullptr) << "the close asked inside the choice's question";

    // The choice's question closes by its own answer only. (The close's question has the same
    // title and place: a click is repeated on the choice's question only, until it has gone.)
    const auto choiceAnswer = [&] (const Layout& l) -> const Widget*
    {
        return buttonIn (l, question, "Continue without saving") != nullptr ? buttonIn (l, question, answer) : nullptr;
    };
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto shown = control->GetLayout();
        const auto* button = shown ? choiceAnswer (*shown) : nullptr;
        if (button == nullptr)
            break;
        ASSERT_TRUE (clickAt (button->Centre()));
        control->WaitForLayout ([&] (const Layout& l) { return choiceAnswer (l) == nullptr; }, kCloseRepeat);
    }

    if (answer == "Cancel")
    {
        // The edits are still there: the close asks, alone.
        layout = control->WaitForLayout ([&] (const Layout& l) { return buttonIn (l, question, "Close without saving") != nullptr; },
                                         kStartTimeout);
        ASSERT_TRUE (layout) << "the close request was lost\n" << run->logFile().loadFileAsString();
        EXPECT_EQ (windowsTitled (*layout, question), 1) << layout->Describe();
        const auto* list = layout->FindOfClass ("juce::ComboBox", "tnv::DevicePanel");
        ASSERT_NE (list, nullptr);
        EXPECT_EQ (list->text, "Tessel 16");
        expectEndedInOrder (clickUntilExit (question, "Close without saving"));
    }
    else
    {
        expectEndedInOrder (waitForExit());
        const auto log = run->logFile().loadFileAsString();
        EXPECT_TRUE (log.contains ("loaded: Quarry 8")) << log;
        EXPECT_LT (log.indexOf ("loaded: Quarry 8"), log.indexOf ("Tandrel closed."));
    }
}

INSTANTIATE_TEST_SUITE_P (ChoiceAnswers, CloseDuringADeviceChoiceProgramTest, ::testing::Values ("Cancel", "Continue without saving"),
                          [] (const auto& info) { return juce::String (info.param).removeCharacters (" ").toStdString(); });

/** Tessel 16 (GetParam(): with unsaved edits), the "Export a template" chooser with its "New
    Folder" box open, and a close request for the main window: the close waits for the box's
    answer. Without edits the program then ends in order; with edits the close's question comes
    on top of the chooser and takes the click that ends the program. */
class CloseOverAChoosersBoxProgramTest : public ConfirmedQuitProgramTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (CloseOverAChoosersBoxProgramTest, TheCloseWaitsForTheBoxAndTheProgramEndsInOrder)
{
    const bool edited = GetParam();
    // The chooser offers a new folder in an existing folder only: the documents folder, where
    // the chooser starts, is one of the test's own.
    const auto home = temp.folder.getChildFile ("home");
    ASSERT_TRUE (home.getChildFile ("Documents").createDirectory());
    startWith ("Tessel 16", { { "HOME", home.getFullPathName().toStdString() } });
    if (HasFatalFailure() || IsSkipped())
        return;
    if (edited)
    {
        const auto dial = globalDial();
        ASSERT_TRUE (dial) << "the global panel shows no dial";
        ASSERT_TRUE (editWith (*dial));
    }

    const auto chooser = juce::String ("Export a template"), box = juce::String ("New Folder");
    bool opened = false;
    for (int attempt = 0; attempt < 5 && ! opened; ++attempt)
    {
        ASSERT_TRUE (typeKey (run->window, "ctrl+e"));
        opened = control->WaitForLayout ([&] (const Layout& l) { return l.FindWindowTitled (chooser) != nullptr; }, kCloseRepeat)
                     .has_value();
    }
    ASSERT_TRUE (opened) << "Ctrl+E opened no chooser";
    ASSERT_TRUE (clickButtonUntil (chooser, box, [&] (const Layout& l) { return buttonIn (l, box, "Cancel") != nullptr; }));

    requestClose (display.get(), run->window);
    waitForTheCloseRequest();
    ASSERT_TRUE (run->program.isRunning()) << "the close request over the box ended the program\n"
                                           << run->output().loadFileAsString();
    const auto layout = control->GetLayout();
    ASSERT_TRUE (layout);
    EXPECT_NE (buttonIn (*layout, box, "Cancel"), nullptr) << "the box went without an answer\n" << layout->Describe();
    EXPECT_EQ (windowsTitled (*layout, "Unsaved Modifications"), 0) << layout->Describe();

    if (! edited)
    {
        expectEndedInOrder (clickUntilExit (box, "Cancel"));
        return;
    }

    ASSERT_TRUE (clickButtonUntil (box, "Cancel", [&] (const Layout& l) { return l.FindWindowTitled (box) == nullptr; }));
    // The close's question, over the chooser: a click on its button ends the program.
    ASSERT_TRUE (control->WaitForLayout ([] (const Layout& l) { return buttonIn (l, "Unsaved Modifications", "Close without saving") != nullptr; },
                                         kStartTimeout)) << run->logFile().loadFileAsString();
    expectEndedInOrder (clickUntilExit ("Unsaved Modifications", "Close without saving"));
}

INSTANTIATE_TEST_SUITE_P (Edits, CloseOverAChoosersBoxProgramTest, ::testing::Values (false, true),
                          [] (const auto& info) { return std::string (info.param ? "Edited" : "Unedited"); });

/** Quarry 8 with the user templates "Mine" and "Other"; "Mine" loaded and edited. A click on
    its row starts the wait for its rename editor; 30 ms later a click on "Other" asks about
    the edits, inside that press. The user takes a second over the question, past the rename
    delay: nothing but the question is modal, and a close request then waits for its answer.
    "Continue without saving" loads Other, and the close ends the program. */
TEST_F (ConfirmedQuitProgramTest, ACloseRequestAfterASecondClickAndAnotherTemplatesQuestionEndsTheProgram)
{
    // The user templates are copies of two factory templates, in the program's data beforehand.
    const auto source = juce::File (TANDREL_SOURCE_DIR).getChildFile ("data/Templates/Quarry 8");
    const auto user = data().getChildFile ("Templates/Quarry 8");
    ASSERT_TRUE (user.createDirectory());
    ASSERT_TRUE (source.getChildFile ("Factory/Default.qry").copyFileTo (user.getChildFile ("Mine.qry")));
    ASSERT_TRUE (source.getChildFile ("Factory/Studio.qry").copyFileTo (user.getChildFile ("Other.qry")));
    startWith ("Quarry 8");
    if (HasFatalFailure() || IsSkipped())
        return;

    const auto templateRow = [] (const juce::String& text)
    {
        return [text] (const WindowLayout& w, const Widget& widget)
        {
            return widget.className == "tnv::ILibraryListBox::RenameLabel" && widget.text == text
                   && w.IsInside ((int) (&widget - w.widgets.data()), "tnv::TemplateListBox");
        };
    };
    ASSERT_TRUE (clickUntil (templateRow ("Mine"), [] (const Layout& l)
                             { return l.MainWindow() != nullptr && l.MainWindow()->title.endsWith (" - Mine"); }));
    const auto dial = globalDial();
    ASSERT_TRUE (dial) << "the global panel shows no dial";
    ASSERT_TRUE (editWith (*dial));
    const auto mine = widget (templateRow ("Mine*"));
    const auto other = widget (templateRow ("Other"));
    ASSERT_TRUE (mine && other) << "the template list shows no \"Mine*\" and \"Other\"";

    // Both clicks in one run of xdotool: the second one follows the first after 30 ms. The
    // first one lands beside the point of the click that loaded Mine, which may have come less
    // than a double click's time before: it is a click of its own.
    const auto onMine = mine->Centre() + juce::Point<int> (mine->visible.getWidth() / 4, 0);
    const auto firstClick = std::chrono::steady_clock::now();
    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (onMine.x), juce::String (onMine.y), "click", "1",
                            "sleep", "0.03",
                            "mousemove", "--sync", juce::String (other->Centre().x), juce::String (other->Centre().y), "click", "1" }));
    const auto question = juce::String ("Unsaved Modifications");
    ASSERT_TRUE (control->WaitForLayout ([&] (const Layout& l) { return buttonIn (l, question, "Continue without saving") != nullptr; },
                                         kStartTimeout)) << run->logFile().loadFileAsString();

    // The user's own pace: a second over the question, twice the rename delay after the clicks.
    std::this_thread::sleep_until (firstClick + std::chrono::seconds (1));
    const auto layout = control->GetLayout();
    ASSERT_TRUE (layout);
    EXPECT_EQ (layout->modal.joinIntoString (", "), "tnv::ModificationAlertWindow") << layout->Describe();

    requestClose (display.get(), run->window);
    waitForTheCloseRequest();
    ASSERT_TRUE (run->program.isRunning()) << "the close request ended the program without the question's answer";
    expectEndedInOrder (clickUntilExit (question, "Continue without saving"));
    EXPECT_TRUE (run->logFile().loadFileAsString().contains ("Quit request waits")) << "the close did not wait for the question";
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
