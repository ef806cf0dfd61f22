/*
 * Tests the seam through which the program asks the user things. Dialogs::Get() answers every call
 * with a cancelling default unless a ScopedScriptedDialogs is installed. The scripted dialogs
 * record each call with its arguments and answer from queued replies, per kind of dialog. An
 * unscripted call gets the cancelling answer. The tests cover the defaults, the recorded call
 * fields, an action that runs while a question is shown, and progress runs on a worker thread that
 * the script can cancel.
 */
#include "model/Dialogs.h"

#include "support/ScriptedDialogs.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <thread>

TANDREL_THREADED_SUITE (DialogsSeam);

namespace
{
using tnv::Dialogs;
using tnv::test::ScopedScriptedDialogs;
using Kind = tnv::test::ScriptedDialogs::Kind;

TEST (DialogsSeam, WithoutInstalledDialogsEveryQuestionIsCancelled)
{
    // With nothing installed, every question returns 0, every file chooser returns nothing and
    // OpenDocument fails. RunWithProgress still runs its task and returns true.
    auto& d = Dialogs::Get();
    EXPECT_EQ (d.AskOverwrite ("a.abc"), 0);
    EXPECT_EQ (d.AskUnsavedModifications (true, true), 0);
    EXPECT_EQ (d.Ask (Dialogs::Icon::warning, "t", "m", { { "Yes", 1, true } }), 0);
    EXPECT_TRUE (d.ChooseFilesToOpen ("t", {}, "*.abc", true).isEmpty());
    EXPECT_EQ (d.ChooseFileToSave ("t", {}, "*.abc"), juce::File());
    EXPECT_EQ (d.ChooseFolder ("t", {}), juce::File());
    EXPECT_FALSE (d.OpenDocument (juce::File::getSpecialLocation (juce::File::tempDirectory)));

    std::thread::id worker;
    EXPECT_TRUE (d.RunWithProgress ("t", true, [&] (Dialogs::Progress& p) {
        worker = std::this_thread::get_id();
        EXPECT_FALSE (p.ShouldExit());
    }));
    // worker is written inside the task and differs from the test thread, so the default runs the
    // task on a thread of its own.
    EXPECT_NE (worker, std::this_thread::get_id());
}

TEST (DialogsSeam, ScriptedDialogsRecordEveryCallAndAnswerFromTheScript)
{
    juce::File chosen ("/tmp/chosen.abc");
    {
        ScopedScriptedDialogs scripted;
        // Each queued answer serves one call of its kind. A second call of the same kind finds the
        // queue empty and gets the cancelling answer.
        scripted->AnswerNext (Kind::overwrite, 4);
        scripted->AnswerNext (Kind::unsavedModifications, 3);
        scripted->AnswerNext (Kind::question, 2);
        scripted->AnswerNextFiles ({ chosen });
        scripted->AnswerNextFile (Kind::saveFile, chosen);
        scripted->AnswerNextOpenDocument (true);

        auto& d = Dialogs::Get();
        d.ShowError ("Error", "Broken");
        EXPECT_EQ (d.AskOverwrite ("a.abc"), 4);
        EXPECT_EQ (d.AskOverwrite ("b.abc"), 0) << "unscripted: cancelled";
        EXPECT_EQ (d.AskUnsavedModifications (false, true), 3);
        EXPECT_EQ (d.Ask (Dialogs::Icon::question, "Pick", "One", { { "A", 1, true }, { "B", 2, false } }), 2);
        EXPECT_EQ (d.ChooseFilesToOpen ("Import", {}, "*.abc;*.def", true), juce::Array<juce::File> { chosen });
        EXPECT_EQ (d.ChooseFileToSave ("Export", chosen, "*.abc"), chosen);
        EXPECT_EQ (d.ChooseFolder ("Folder", {}), juce::File()) << "unscripted: cancelled";
        EXPECT_TRUE (d.OpenDocument (chosen));
        EXPECT_FALSE (d.OpenDocument (chosen)) << "unscripted: does not open";
        d.CopyToClipboard ("F0 7F F7");
        EXPECT_EQ (d.GetClipboardText(), "F0 7F F7");

        const auto calls = scripted->GetCalls();
        // There are twelve calls: one error, two overwrites, one unsaved-modifications question,
        // one question, open, save and folder choosers, two OpenDocument calls, one copy and one
        // clipboard read.
        ASSERT_EQ (calls.size(), 12u);
        EXPECT_EQ (calls[0].kind, Kind::error);
        EXPECT_EQ (calls[0].title, "Error");
        EXPECT_EQ (calls[0].message, "Broken");
        EXPECT_EQ (calls[2].message, "b.abc");
        // AskUnsavedModifications (false, true) is recorded as canSave false and closing true,
        // which fixes the meaning of its two arguments.
        EXPECT_FALSE (calls[3].canSave);
        EXPECT_TRUE (calls[3].closing);
        EXPECT_EQ (calls[4].icon, Dialogs::Icon::question);
        ASSERT_EQ (calls[4].buttons.size(), 2u);
        EXPECT_EQ (calls[4].buttons[1].text, "B");
        EXPECT_FALSE (calls[4].buttons[1].enabled);
        EXPECT_EQ (calls[5].patterns, "*.abc;*.def");
        EXPECT_TRUE (calls[5].multiple);
        EXPECT_EQ (calls[6].file, chosen);
        EXPECT_EQ (scripted->Count (Kind::overwrite), 2);
        EXPECT_EQ (scripted->Count (Kind::openDocument), 2);
        EXPECT_EQ (calls[10].kind, Kind::copyToClipboard);
        EXPECT_EQ (calls[10].message, "F0 7F F7");
        EXPECT_EQ (calls[11].kind, Kind::getClipboard);
    }

    // Uninstalled: the cancelling default answers again.
    EXPECT_EQ (Dialogs::Get().GetClipboardText(), juce::String());
}

/** What a user does while a question is shown runs after the question is recorded and before
    its answer is taken, and may still choose the answer. */
TEST (DialogsSeam, ScriptedQuestionsRunTheirActionWhileShown)
{
    // The recorded sizes of 1 and 2 show that each question is recorded before its action runs.
    // The answer queued inside the action is the one the same Ask returns.
    ScopedScriptedDialogs scripted;
    std::vector<size_t> recordedBefore;
    scripted->OnQuestion ([&] (const tnv::test::ScriptedDialogs::Call& call)
    {
        EXPECT_EQ (call.title, "Enter");
        recordedBefore.push_back (scripted->GetCalls().size());
        scripted->AnswerNext (Kind::question, 7);
    });
    const std::vector<tnv::Dialogs::Button> buttons { { "OK", 7 }, { "Cancel", 0 } };
    EXPECT_EQ (tnv::Dialogs::Get().Ask (tnv::Dialogs::Icon::none, "Enter", "now", buttons), 7);
    EXPECT_EQ (tnv::Dialogs::Get().Ask (tnv::Dialogs::Icon::none, "Enter", "again", buttons), 7);
    EXPECT_EQ (recordedBefore, (std::vector<size_t> { 1, 2 }));

    // Other kinds of dialog do not run it.
    tnv::Dialogs::Get().ShowError ("Error", "text");
    // The action is registered with OnQuestion and runs only for Ask. ShowError and AskOverwrite
    // do not trigger it, and with no queued answer AskOverwrite returns 0.
    EXPECT_EQ (tnv::Dialogs::Get().AskOverwrite ("file"), 0);
    EXPECT_EQ (recordedBefore.size(), 2u);

    // Clearing the action with nullptr leaves Ask unscripted again, so it returns 0.
    scripted->OnQuestion (nullptr);
    EXPECT_EQ (tnv::Dialogs::Get().Ask (tnv::Dialogs::Icon::none, "Enter", "unscripted", buttons), 0);
    EXPECT_EQ (recordedBefore.size(), 2u);
}

TEST (DialogsSeam, ScriptedProgressRunsTheTaskOnAThreadAndCanCancelIt)
{
    ScopedScriptedDialogs scripted;
    std::thread::id worker;

    EXPECT_TRUE (Dialogs::Get().RunWithProgress ("Updating", false, [&] (Dialogs::Progress& p) {
        worker = std::this_thread::get_id();
        p.SetStatus ("Erasing");
        p.SetProgress (0.5);
        p.SetProgress (1.0);
        EXPECT_FALSE (p.ShouldExit());
    }));
    EXPECT_NE (worker, std::this_thread::get_id());
    // Progress values and status texts are recorded in the order the task sets them.
    EXPECT_EQ (scripted->GetProgressValues(), (std::vector<double> { 0.5, 1.0 }));
    EXPECT_EQ (scripted->GetStatusTexts(), juce::StringArray ("Erasing"));

    // This affects only the next run: the task's ShouldExit returns true and RunWithProgress
    // returns false.
    scripted->CancelNextProgress();
    bool sawExit = false;
    EXPECT_FALSE (Dialogs::Get().RunWithProgress ("Updating", true, [&] (Dialogs::Progress& p) { sawExit = p.ShouldExit(); }));
    EXPECT_TRUE (sawExit);

    // GetCalls (Kind) returns only the calls of that kind. Both runs are recorded with their
    // cancellable flag and title.
    const auto calls = scripted->GetCalls (Kind::progress);
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_FALSE (calls[0].cancellable);
    EXPECT_TRUE (calls[1].cancellable);
    EXPECT_EQ (calls[1].title, "Updating");
}
} // namespace
