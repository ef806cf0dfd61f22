/*
 * Stands in for the program's dialogs in tests: each dialog call is recorded as a Call, and its
 * answer comes from queues that the test fills beforehand through the AnswerNext… and
 * CancelNextProgress methods. One mutex guards the recorded calls, the queues, the clipboard and
 * the progress records, and every method takes it on its own. Answers are taken first in, first
 * out, and a dialog whose queue is empty gets 0, an empty file or list, or false. After recording,
 * questions, unsaved-modification prompts and errors run an action the test may set; the action
 * can queue the answer to that same call. ScopedScriptedDialogs installs an instance through
 * Dialogs::Install for its lifetime.
 */
#include "support/ScriptedDialogs.h"

#include <atomic>
#include <thread>

namespace tnv::test
{
void ScriptedDialogs::AnswerNext (Kind kind, int result)
{
    std::lock_guard<std::mutex> guard (lock);
    // One queue per kind, read in order by nextResult; answers that no call takes stay queued.
    results[kind].push_back (result);
}

void ScriptedDialogs::AnswerNextFiles (juce::Array<juce::File> chosen)
{
    std::lock_guard<std::mutex> guard (lock);
    // A single queue serves every ChooseFilesToOpen call, whatever its title or patterns.
    fileLists.push_back (std::move (chosen));
}

void ScriptedDialogs::AnswerNextFile (Kind kind, juce::File file)
{
    std::lock_guard<std::mutex> guard (lock);
    files[kind].push_back (std::move (file));
}

void ScriptedDialogs::AnswerNextOpenDocument (bool opens)
{
    std::lock_guard<std::mutex> guard (lock);
    openResults.push_back (opens);
}

void ScriptedDialogs::CancelNextProgress()
{
    std::lock_guard<std::mutex> guard (lock);
    // A count, not a flag: with two cancels queued, the next two progress runs are both cancelled.
    ++progressCancels;
}

void ScriptedDialogs::OnQuestion (std::function<void (const Call&)> action)
{
    std::lock_guard<std::mutex> guard (lock);
    // Replaces any earlier question action; only one action per kind is kept.
    questionAction = std::move (action);
}

void ScriptedDialogs::OnUnsavedModifications (std::function<void (const Call&)> action)
{
    std::lock_guard<std::mutex> guard (lock);
    unsavedAction = std::move (action);
}

void ScriptedDialogs::OnError (std::function<void (const Call&)> action)
{
    std::lock_guard<std::mutex> guard (lock);
    errorAction = std::move (action);
}

// The member pointer picks one of the three action fields. The action is copied out, so an action
// that replaces itself while running does not destroy the function being called.
void ScriptedDialogs::runAction (Action ScriptedDialogs::*which, const Call& call)
{
    // Taken under the lock, run without it: the action may queue answers.
    Action action;
    {
        std::lock_guard<std::mutex> guard (lock);
        action = this->*which;
    }
    if (action)
        action (call);
}

void ScriptedDialogs::SetClipboardText (const juce::String& text)
{
    std::lock_guard<std::mutex> guard (lock);
    clipboard = text;
}

std::vector<ScriptedDialogs::Call> ScriptedDialogs::GetCalls() const
{
    std::lock_guard<std::mutex> guard (lock);
    return calls;
}

std::vector<ScriptedDialogs::Call> ScriptedDialogs::GetCalls (Kind kind) const
{
    // Filters a copy made under the lock, so the lock is not held during the loop.
    std::vector<Call> matching;

    for (auto& call : GetCalls())
        if (call.kind == kind)
            matching.push_back (call);

    return matching;
}

int ScriptedDialogs::Count (Kind kind) const
{
    return (int) GetCalls (kind).size();
}

std::vector<double> ScriptedDialogs::GetProgressValues() const
{
    std::lock_guard<std::mutex> guard (lock);
    return progressValues;
}

juce::StringArray ScriptedDialogs::GetStatusTexts() const
{
    std::lock_guard<std::mutex> guard (lock);
    return statusTexts;
}

juce::String ScriptedDialogs::GetClipboardTextCopy() const
{
    std::lock_guard<std::mutex> guard (lock);
    return clipboard;
}

void ScriptedDialogs::record (Call call)
{
    std::lock_guard<std::mutex> guard (lock);
    calls.push_back (std::move (call));
}

int ScriptedDialogs::nextResult (Kind kind)
{
    std::lock_guard<std::mutex> guard (lock);
    auto& queue = results[kind];

    // With nothing queued the answer is 0. For example, Ask called twice with one answer of 2
    // queued returns 2, then 0.
    if (queue.empty())
        return 0;

    const int result = queue.front();
    queue.pop_front();
    return result;
}

juce::File ScriptedDialogs::nextFile (Kind kind)
{
    std::lock_guard<std::mutex> guard (lock);
    auto& queue = files[kind];

    // Gives a default juce::File when no file was queued for this kind.
    if (queue.empty())
        return {};

    auto chosen = queue.front();
    queue.pop_front();
    return chosen;
}

//==============================================================================
void ScriptedDialogs::ShowError (const juce::String& title, const juce::String& message)
{
    Call call;
    call.kind = Kind::error;
    call.title = title;
    call.message = message;
    // The call is recorded before the action runs, so the action sees this error already counted
    // in GetCalls.
    call.buttons = { { "Ok", 0, true } };
    record (call);

    runAction (&ScriptedDialogs::errorAction, call);
}

int ScriptedDialogs::AskOverwrite (const juce::String& fileName)
{
    Call call;
    call.kind = Kind::overwrite;
    call.title = "Confirm Overwrite";
    call.message = fileName;
    record (std::move (call));
    // No action runs for overwrite, so its answer must be queued before the call.
    return nextResult (Kind::overwrite);
}

int ScriptedDialogs::AskUnsavedModifications (bool canSave, bool closing)
{
    Call call;
    call.kind = Kind::unsavedModifications;
    call.canSave = canSave;
    call.closing = closing;
    record (call);

    runAction (&ScriptedDialogs::unsavedAction, call);

    // The action runs first, so an action that calls AnswerNext (Kind::unsavedModifications, 1)
    // answers this very prompt with 1.
    return nextResult (Kind::unsavedModifications);
}

int ScriptedDialogs::Ask (Icon icon, const juce::String& title, const juce::String& message,
                          const std::vector<Button>& buttons)
{
    Call call;
    call.kind = Kind::question;
    call.icon = icon;
    call.title = title;
    call.message = message;
    call.buttons = buttons;
    record (call);

    runAction (&ScriptedDialogs::questionAction, call);

    return nextResult (Kind::question);
}

juce::Array<juce::File> ScriptedDialogs::ChooseFilesToOpen (const juce::String& title, const juce::File& start,
                                                            const juce::String& patterns, bool multiple)
{
    Call call;
    call.kind = Kind::openFiles;
    call.title = title;
    call.file = start;
    call.patterns = patterns;
    call.multiple = multiple;
    record (std::move (call));

    // The lock is taken only after record returns: record locks the same std::mutex, which is not
    // recursive.
    std::lock_guard<std::mutex> guard (lock);

    if (fileLists.empty())
        return {};

    auto chosen = fileLists.front();
    fileLists.pop_front();
    return chosen;
}

juce::File ScriptedDialogs::ChooseFileToSave (const juce::String& title, const juce::File& start,
                                              const juce::String& patterns)
{
    Call call;
    call.kind = Kind::saveFile;
    call.title = title;
    call.file = start;
    call.patterns = patterns;
    record (std::move (call));
    return nextFile (Kind::saveFile);
}

juce::File ScriptedDialogs::ChooseFolder (const juce::String& title, const juce::File& start)
{
    Call call;
    call.kind = Kind::folder;
    call.title = title;
    call.file = start;
    record (std::move (call));
    return nextFile (Kind::folder);
}

void ScriptedDialogs::CopyToClipboard (const juce::String& text)
{
    Call call;
    call.kind = Kind::copyToClipboard;
    call.message = text;
    record (std::move (call));

    std::lock_guard<std::mutex> guard (lock);
    clipboard = text;
}

juce::String ScriptedDialogs::GetClipboardText()
{
    Call call;
    call.kind = Kind::getClipboard;
    record (std::move (call));
    // Returns what SetClipboardText or the last CopyToClipboard stored.
    return GetClipboardTextCopy();
}

bool ScriptedDialogs::OpenDocument (const juce::File& document)
{
    Call call;
    call.kind = Kind::openDocument;
    call.file = document;
    record (std::move (call));

    std::lock_guard<std::mutex> guard (lock);

    if (openResults.empty())
        return false;

    const bool opens = openResults.front();
    openResults.pop_front();
    return opens;
}

bool ScriptedDialogs::RunWithProgress (const juce::String& title, bool cancellable,
                                       std::function<void (Progress&)> task)
{
    Call call;
    call.kind = Kind::progress;
    call.title = title;
    call.cancellable = cancellable;
    record (std::move (call));

    // Cancellation is settled before the task starts: ShouldExit is already true on its first
    // check, and the run reports false whatever the task does.
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> guard (lock);

        if (progressCancels > 0)
        {
            --progressCancels;
            cancelled = true;
        }
    }

    struct Reporter : Progress
    {
        Reporter (ScriptedDialogs& o, bool exit) : owner (o), shouldExit (exit) {}

        bool ShouldExit() const override { return shouldExit.load(); }

        void SetProgress (double proportion) override
        {
            // The task runs on another thread, so progress and status go under the owner's lock.
            std::lock_guard<std::mutex> guard (owner.lock);
            owner.progressValues.push_back (proportion);
        }

        void SetStatus (const juce::String& text) override
        {
            std::lock_guard<std::mutex> guard (owner.lock);
            owner.statusTexts.add (text);
        }

        ScriptedDialogs& owner;
        std::atomic<bool> shouldExit;
    } reporter (*this, cancelled);

    // The task runs on a thread of its own but is joined at once, so the call blocks until it ends
    // and the stack-held reporter outlives it.
    std::thread worker ([&] { task (reporter); });
    worker.join();
    return ! cancelled;
}

//==============================================================================
ScopedScriptedDialogs::ScopedScriptedDialogs()
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    // The raw pointer is kept for tests; ownership passes to Dialogs.
    dialogs = scripted.get();
    Dialogs::Install (std::move (scripted));
}

ScopedScriptedDialogs::~ScopedScriptedDialogs()
{
    // Installing null removes the scripted dialogs, so the kept pointer is no longer valid.
    Dialogs::Install (nullptr);
}
} // namespace tnv::test
