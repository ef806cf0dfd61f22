/*
 * Tests the modal dialogs of WindowDialogs as a user meets them. Each call that opens a dialog
 * runs under a ModalProbe, whose callback gets the shown AlertWindow and closes it with a button
 * click or a key press. RunAndClose copies what was shown into a Seen before closing it: the
 * title, message, buttons and window style flags. It then returns the call's result, so the cases
 * check both the answer and the dialog's contents. Further tests cover progress tasks run on a
 * worker thread behind a modal window and how they are cancelled. OpenDocument is also tested; on
 * Linux the test checks that it hands each file name to the desktop opener as a single argument.
 */
#include "view/Look.h"
#include "view/ViewUtilitaries.h"
#include "view/dialogs/ErrorWindow.h"
#include "view/dialogs/ModificationAlertWindow.h"
#include "view/dialogs/OverwriteWindow.h"
#include "view/dialogs/WindowDialogs.h"

#include "support/ModalProbe.h"
#include "support/TempFolder.h"
#include "support/ScopedLook.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <thread>

TANDREL_THREADED_SUITE (DialogsTest);

namespace
{
using tnv::Dialogs;
using tnv::WindowDialogs;
using tnv::test::ButtonsOf;
using tnv::test::ClickButton;
using tnv::test::MessageOf;
using tnv::test::ModalProbe;
using tnv::test::PressKey;
using tnv::test::ShownButton;
using tnv::test::StyleFlagsOf;

// Shared by all the cases; each test sends them to the dialog's window through PressKey.
const juce::KeyPress escape (juce::KeyPress::escapeKey);
const juce::KeyPress returnKey (juce::KeyPress::returnKey);

/** What the user saw of a dialog. */
struct Seen
{
    juce::String title;
    juce::String message;
    std::vector<ShownButton> buttons;
    // The peer style flags of the dialog's window; the close-button test treats -1 as a window not
    // on the desktop.
    int styleFlags = 0;
};

class DialogsTest : public ::testing::Test
{
protected:
    /** Runs modal, looks at the dialog it shows, then closes it with close; returns the result. */
    template <typename Call>
    int RunAndClose (Call&& modal, std::function<void (juce::AlertWindow&)> close, Seen& seen)
    {
        // Reads the dialog into seen before close acts on it, so the contents are the ones shown
        // before any button was taken.
        ModalProbe probe ([&] (juce::AlertWindow& alert) {
            seen.title = alert.getName();
            seen.message = MessageOf (alert);
            seen.buttons = ButtonsOf (alert);
            seen.styleFlags = StyleFlagsOf (alert);
            close (alert);
        });

        const int result = probe.Run (modal);
        // Acted shows the callback really found a dialog, and TimedOutWaiting shows it did not
        // give up waiting for one. Without these checks, a call that returned without any dialog
        // could still match an expected 0.
        EXPECT_TRUE (probe.Acted());
        EXPECT_FALSE (probe.TimedOutWaiting());
        return result;
    }

    static std::function<void (juce::AlertWindow&)> Click (const juce::String& text)
    {
        // The text is captured by value because the returned function is stored in case tables and
        // runs later; an unknown button text fails the test.
        return [text] (juce::AlertWindow& alert) { EXPECT_TRUE (ClickButton (alert, text)) << text; };
    }

    static std::function<void (juce::AlertWindow&)> Press (const juce::KeyPress& key)
    {
        return [key] (juce::AlertWindow& alert) { PressKey (alert, key); };
    }

    /** Return first, then Escape: a stray Return must answer Cancel, never save or discard. */
    static std::function<void (juce::AlertWindow&)> ReturnThenEscape()
    {
        // If Return took a button, the dialog would close with that button's result instead of the
        // 0 that Escape gives, and every case using this expects 0.
        return [] (juce::AlertWindow& alert) {
            PressKey (alert, returnKey);
            PressKey (alert, escape);
        };
    }

    tnv::test::ScopedLook look;
    WindowDialogs dialogs;
};

std::vector<juce::String> textsOf (const std::vector<ShownButton>& buttons)
{
    std::vector<juce::String> texts;
    for (auto& b : buttons)
        texts.push_back (b.text);
    return texts;
}

//==============================================================================
TEST_F (DialogsTest, UnsavedModificationsOffersSaveContinueAndCancel)
{
    struct Case
    {
        bool canSave, closing;
        std::function<void (juce::AlertWindow&)> close;
        int expected;
        const char* name;
    };

    // Results by button: Save gives 1, Continue or Close without saving gives 3, and Cancel or
    // Escape gives 0. The middle button's text depends only on closing.
    const Case cases[] = {
        { true,  false, Click ("Save"),                    1, "save" },
        { true,  false, Click ("Continue without saving"), 3, "continue" },
        { true,  true,  Click ("Close without saving"),    3, "close" },
        { false, true,  Click ("Cancel"),                  0, "cancel" },
        { false, false, Press (escape),                    0, "escape" },
        { false, true,  ReturnThenEscape(),                0, "return, save disabled" },
        { true,  false, ReturnThenEscape(),                0, "return, save enabled" },
    };

    for (const auto& c : cases)
    {
        Seen seen;
        const int result = RunAndClose ([&] { return dialogs.AskUnsavedModifications (c.canSave, c.closing); },
                                        c.close, seen);

        EXPECT_EQ (result, c.expected) << c.name;
        EXPECT_EQ (seen.title, tnv::ALERT_WINDOW_TITLE);
        EXPECT_EQ (seen.message, "The current template has been modified. Do you want to save it ?");

        // When closing is true the rows read Save, Close without saving, Cancel, whether or not
        // saving is possible.
        const std::vector<juce::String> expectedTexts { "Save", c.closing ? "Close without saving" : "Continue without saving", "Cancel" };
        EXPECT_EQ (textsOf (seen.buttons), expectedTexts) << c.name;
        ASSERT_EQ (seen.buttons.size(), 3u);
        // Only Save follows canSave; the other two buttons stay enabled in every case.
        EXPECT_EQ (seen.buttons[0].enabled, c.canSave) << c.name;
        EXPECT_TRUE (seen.buttons[1].enabled);
        EXPECT_TRUE (seen.buttons[2].enabled);
        EXPECT_EQ (seen.buttons[0].result, 1);
        EXPECT_EQ (seen.buttons[1].result, 3);
        EXPECT_EQ (seen.buttons[2].result, 0);
    }
}

TEST_F (DialogsTest, DisabledSaveCannotBeClicked)
{
    Seen seen;
    const int result = RunAndClose ([&] { return dialogs.AskUnsavedModifications (false, false); },
                                    [] (juce::AlertWindow& alert) {
                                        // A click on the disabled Save must do nothing, so the
                                        // dialog is still open for Cancel; if Save had acted, the
                                        // result would be 1.
                                        ClickButton (alert, "Save");
                                        ClickButton (alert, "Cancel");
                                    },
                                    seen);
    EXPECT_EQ (result, 0);
}

TEST_F (DialogsTest, OverwriteNamesTheFileOnTwoLines)
{
    struct Case { std::function<void (juce::AlertWindow&)> close; int expected; const char* name; };
    // Overwrite answers 4; Cancel, Escape and a stray Return all answer 0.
    const Case cases[] = {
        { Click ("Overwrite"), 4, "overwrite" },
        { Click ("Cancel"),    0, "cancel" },
        { Press (escape),      0, "escape" },
        { ReturnThenEscape(),  0, "return" },
    };

    for (const auto& c : cases)
    {
        Seen seen;
        const int result = RunAndClose ([&] { return dialogs.AskOverwrite ("a.abc"); }, c.close, seen);

        EXPECT_EQ (result, c.expected) << c.name;
        EXPECT_EQ (seen.title, "Confirm Overwrite");
        EXPECT_EQ (seen.message, "a.abc already exists.\nDo you want to replace it ?");
        EXPECT_EQ (textsOf (seen.buttons), (std::vector<juce::String> { "Overwrite", "Cancel" }));
    }
}

TEST_F (DialogsTest, ShowErrorBlocksUntilClosed)
{
    struct Case { std::function<void (juce::AlertWindow&)> close; const char* name; };
    const Case cases[] = { { Click ("Ok"), "ok" }, { Press (returnKey), "return" }, { Press (escape), "escape" } };

    for (const auto& c : cases)
    {
        bool returned = false;
        bool openWhileBlocked = false;
        Seen seen;

        ModalProbe probe ([&] (juce::AlertWindow& alert) {
            // This is true only if the dialog was on screen before ShowError returned, which shows
            // the call blocks until the dialog closes. Each of Ok, Return and Escape must close
            // it.
            openWhileBlocked = ! returned;
            seen.title = alert.getName();
            seen.message = MessageOf (alert);
            seen.buttons = ButtonsOf (alert);
            c.close (alert);
        });

        probe.Run ([&] {
            dialogs.ShowError ("Template save failed.", "The disk is full.");
            returned = true;
        });

        EXPECT_TRUE (returned);
        EXPECT_TRUE (openWhileBlocked) << c.name;
        EXPECT_FALSE (probe.TimedOutWaiting()) << c.name;
        EXPECT_EQ (seen.title, "Template save failed.");
        EXPECT_EQ (seen.message, "The disk is full.");
        EXPECT_EQ (textsOf (seen.buttons), (std::vector<juce::String> { "Ok" }));
        // After closing, no modal component may be left that would keep blocking the rest of the
        // interface.
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }
}

TEST_F (DialogsTest, AlertWindowsHaveACloseButtonOnlyWhileTheLookSaysSo)
{
    for (bool closeButton : { true, false })
    {
        // The windows are built after the look changes, so each one reads the current setting; the
        // title bar flag must be set in both rounds.
        look->SetAlertWindowCloseButton (closeButton);

        tnv::ErrorWindow error ("t", "m");
        tnv::OverwriteWindow overwrite ("f");
        tnv::ModificationAlertWindow modification (true, false);

        // Cast to their common AlertWindow base so one loop checks all three kinds.
        for (juce::AlertWindow* alert : { (juce::AlertWindow*) &error, (juce::AlertWindow*) &overwrite,
                                          (juce::AlertWindow*) &modification })
        {
            const int flags = StyleFlagsOf (*alert);
            ASSERT_NE (flags, -1) << "alert windows are on the desktop from their construction";
            EXPECT_EQ ((flags & juce::ComponentPeer::windowHasCloseButton) != 0, closeButton);
            EXPECT_NE (flags & juce::ComponentPeer::windowHasTitleBar, 0);
        }
    }

    look->SetAlertWindowCloseButton (true);
}

TEST_F (DialogsTest, AskShowsTheGivenButtons)
{
    // Each button is its text, its result and whether it is enabled: No is shown but cannot be
    // chosen. A fourth value, used in the default-button test, marks the button that Return takes.
    const std::vector<Dialogs::Button> buttons { { "Yes", 1, true }, { "No", 2, false }, { "Cancel", 0, true } };

    struct Case { std::function<void (juce::AlertWindow&)> close; int expected; const char* name; };
    // Clicking the disabled No must leave the dialog open, so the following Cancel gives 0 rather
    // than 2.
    const Case cases[] = {
        { Click ("Yes"),   1, "yes" },
        { [] (juce::AlertWindow& alert) { ClickButton (alert, "No"); ClickButton (alert, "Cancel"); }, 0, "disabled no" },
        { Press (escape),  0, "escape" },
    };

    for (const auto& c : cases)
    {
        Seen seen;
        const int result = RunAndClose ([&] { return dialogs.Ask (Dialogs::Icon::question, "Which one", "Choose", buttons); },
                                        c.close, seen);
        EXPECT_EQ (result, c.expected) << c.name;
        EXPECT_EQ (seen.title, "Which one");
        EXPECT_EQ (textsOf (seen.buttons), (std::vector<juce::String> { "Yes", "No", "Cancel" }));
        ASSERT_EQ (seen.buttons.size(), 3u);
        EXPECT_TRUE (seen.buttons[0].enabled);
        EXPECT_FALSE (seen.buttons[1].enabled);
        EXPECT_TRUE (seen.buttons[2].enabled);
    }
}

TEST_F (DialogsTest, ReturnPressesTheDefaultButtonOfAQuestion)
{
    struct Case { std::vector<Dialogs::Button> buttons; int expected; const char* name; };
    // Return takes the button whose fourth value is true; when none is marked it takes the first
    // button, so the last case answers 3.
    const Case cases[] = {
        { { { "Yes", 3, true }, { "No", 0, true, true } },                      0, "no is the default" },
        { { { "A", 1, true }, { "C", 3, true }, { "Cancel", 0, true, true } },  0, "cancel is the default" },
        { { { "Yes", 3, true }, { "No", 0, true } },                            3, "no default: the first button" },
    };

    for (const auto& c : cases)
    {
        Seen seen;
        const int result = RunAndClose ([&] { return dialogs.Ask (Dialogs::Icon::warning, "Question", "Sure ?", c.buttons); },
                                        Press (returnKey), seen);
        EXPECT_EQ (result, c.expected) << c.name;
        EXPECT_EQ (seen.buttons.size(), c.buttons.size()) << c.name;
    }
}

//==============================================================================
TEST_F (DialogsTest, ProgressTaskRunsOnAWorkerBehindAModalWindow)
{
    std::thread::id taskThread;
    bool sawWindow = false;

    // This callback only records the title and closes nothing; the progress window goes away when
    // the task ends.
    ModalProbe probe ([&] (juce::AlertWindow& alert) { sawWindow = alert.getName() == "Updating"; });

    const bool finished = probe.Run ([&] {
        return dialogs.RunWithProgress ("Updating", false, [&] (Dialogs::Progress& progress) {
            // Recorded to prove the task ran on a thread other than the one that called
            // RunWithProgress.
            taskThread = std::this_thread::get_id();
            progress.SetStatus ("Step");

            // Keep running until the window has been seen, so the probe finds it open.
            const auto deadline = juce::Time::getMillisecondCounter() + 5000;
            while (! probe.Acted() && juce::Time::getMillisecondCounter() < deadline)
                std::this_thread::yield();

            // The task then returns normally, and RunWithProgress must answer true.
            progress.SetProgress (1.0);
        });
    });

    EXPECT_TRUE (finished);
    EXPECT_TRUE (sawWindow);
    EXPECT_NE (taskThread, std::this_thread::get_id());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (DialogsTest, CancellingAProgressTaskAsksItToExitAndWaitsForIt)
{
    bool sawExit = false;
    bool taskReturned = false;

    // The Cancel click is what has to make ShouldExit turn true for the task.
    ModalProbe probe (Click ("Cancel"));

    const bool finished = probe.Run ([&] {
        const bool result = dialogs.RunWithProgress ("Updating", true, [&] (Dialogs::Progress& progress) {
            const auto deadline = juce::Time::getMillisecondCounter() + 5000;
            // Waits up to 5 s for the exit request, yielding the CPU; the deadline only ends a
            // failing run.
            while (! progress.ShouldExit() && juce::Time::getMillisecondCounter() < deadline)
                std::this_thread::yield();

            sawExit = progress.ShouldExit();
            taskReturned = true;
        });
        // Checked inside the probed call, right after RunWithProgress returns, to show it waited
        // for the task rather than returning at the click.
        EXPECT_TRUE (taskReturned) << "returns only after the task";
        return result;
    });

    // A cancelled run answers false even though the task itself returned normally.
    EXPECT_FALSE (finished);
    EXPECT_TRUE (sawExit);
    EXPECT_TRUE (probe.Acted());
}

TEST_F (DialogsTest, OpenDocumentRefusesAMissingFile)
{
    // Answers false for a file that does not exist in the temporary folder.
    EXPECT_FALSE (dialogs.OpenDocument (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                            .getChildFile ("no such guide.pdf")));
}

#if JUCE_LINUX // the desktop opener found through PATH
TEST_F (DialogsTest, OpeningADocumentNeverLetsAShellReadItsName)
{
    tnv::test::TempFolder temp;
    const auto bin = temp.folder.getChildFile ("bin");
    const auto docs = temp.folder.getChildFile ("docs");
    ASSERT_TRUE (bin.createDirectory() && docs.createDirectory());

    // A stand-in for the desktop's opener that records its arguments, one file per run; the
    // record appears under its name only once written, so a waiting test never reads it half done.
    const auto opener = bin.getChildFile ("xdg-open");
    // $$ is the opener shell's process id, so each of the four runs writes its own record file.
    const auto record = bin.getFullPathName() + "/opened.$$";
    // Each record holds the argument count and the first argument, for example
    // "1|<docs>/guide.sh". The record is written as writing.$$ and renamed once complete.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + bin.getFullPathName() + "/writing.$$\" && mv \""
                                             + bin.getFullPathName() + "/writing.$$\" \"" + record + "\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    const auto previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    // bin goes first in PATH, so this xdg-open is found before any other.
    setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    // Relative touch commands would create their markers in docs, which is where the end of the
    // test looks for them.
    docs.setAsCurrentWorkingDirectory();

    // Names a shell would act on, and an executable file that must be opened, not run.
    juce::StringArray paths;
    // Each name holds a command substitution, backquotes, or quotes and semicolons, and would
    // create its marker if run through a shell.
    for (const juce::String name : { "guide$(touch marker1).pdf", "guide`touch marker2`.pdf", "guide\";touch marker3;\".pdf" })
    {
        const auto document = docs.getChildFile (name);
        ASSERT_TRUE (document.replaceWithText ("%PDF-1.4"));
        paths.add (document.getFullPathName());
    }

    const auto script = docs.getChildFile ("guide.sh");
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\ntouch marker4\n", false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    paths.add (script.getFullPathName());

    for (const auto& path : paths)
        EXPECT_TRUE (dialogs.OpenDocument (juce::File (path))) << path;

    // Each opener run leaves its record; wait for all four (the deadline only guards a failure).
    auto records = [&] { return bin.findChildFiles (juce::File::findFiles, false, "opened.*"); };
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Polls until one record per path exists, for at most 5 s.
    while (records().size() < paths.size() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();

    juce::StringArray opened;
    for (const auto& record : records())
        opened.add (record.loadFileAsString());

    // PATH and the working folder are restored before the first ASSERT, so a failed assertion
    // cannot leave them changed for later tests.
    setenv ("PATH", previousPath.toRawUTF8(), 1);
    previousFolder.setAsCurrentWorkingDirectory();

    ASSERT_EQ (opened.size(), paths.size());
    // "1|" plus the full path means the opener got exactly one argument, equal to the whole path.
    for (const auto& path : paths)
        EXPECT_TRUE (opened.contains ("1|" + path)) << "opened as one argument: " << path;

    // No marker file means no name was read by a shell and the script was opened rather than run.
    EXPECT_TRUE (docs.findChildFiles (juce::File::findFiles, false, "marker*").isEmpty());
}
#endif

} // namespace
