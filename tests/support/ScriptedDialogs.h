#pragma once

#include "model/Dialogs.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace tnv::test
{
/** Dialogs that record every call and answer from a script.

    Each kind of question has a queue of answers; an unscripted question answers 0 (or no file,
    or an empty text), as a cancelled dialog does, and is recorded like any other call. Progress
    tasks run on a real thread, joined before RunWithProgress returns. Thread-safe. */
class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind
    {
        error, overwrite, unsavedModifications, question,
        openFiles, saveFile, folder,
        copyToClipboard, getClipboard, openDocument, progress
    };

    /** One recorded call; the fields a kind does not use stay empty. */
    struct Call
    {
        Kind kind = Kind::error;
        juce::String title;
        juce::String message;           // the file name of an overwrite question, the copied text
        std::vector<Button> buttons;
        Icon icon = Icon::none;
        juce::String patterns;
        juce::File file;                // the start of a chooser, the document to open
        bool canSave = false;           // unsaved modifications
        bool closing = false;           // unsaved modifications
        bool multiple = false;          // open files
        bool cancellable = false;       // progress
    };

    //==============================================================================
    /** Queues the result of the next overwrite, unsaved-modifications or other question. */
    void AnswerNext (Kind kind, int result);
    /** Queues the files of the next open-files chooser (empty: cancelled). */
    void AnswerNextFiles (juce::Array<juce::File> files);
    /** Queues the file of the next save chooser or folder chooser (juce::File(): cancelled). */
    void AnswerNextFile (Kind kind, juce::File file);
    /** Queues whether the next document opens. Unscripted, documents do not open. */
    void AnswerNextOpenDocument (bool opens);
    /** The next progress task sees ShouldExit() true from its start, as if cancelled at once. */
    void CancelNextProgress();

    void SetClipboardText (const juce::String& text);

    /** An action run whenever a question (Ask) is asked, after it is recorded and before its
        answer is taken from the script: what a user does while the question is shown (plug a
        device in again, look at what it received so far); it may still queue the answer. Runs on
        the asking thread, without the dialogs' lock. Null removes it. */
    void OnQuestion (std::function<void (const Call&)> action);

    /** An action run whenever the unsaved-modifications question is asked, as OnQuestion's is:
        what the window shows while it is open. Null removes it. */
    void OnUnsavedModifications (std::function<void (const Call&)> action);

    /** An action run whenever an error is shown, after it is recorded and before the error
        returns, as OnQuestion's is: what a user does while the error is shown. Null removes it. */
    void OnError (std::function<void (const Call&)> action);

    //==============================================================================
    std::vector<Call> GetCalls() const;
    std::vector<Call> GetCalls (Kind kind) const;
    int Count (Kind kind) const;
    /** Every progress value and status text reported by tasks, in order. */
    std::vector<double> GetProgressValues() const;
    juce::StringArray GetStatusTexts() const;
    juce::String GetClipboardTextCopy() const;

    //==============================================================================
    void ShowError (const juce::String& title, const juce::String& message) override;
    int AskOverwrite (const juce::String& fileName) override;
    int AskUnsavedModifications (bool canSave, bool closing) override;
    int Ask (Icon icon, const juce::String& title, const juce::String& message,
             const std::vector<Button>& buttons) override;
    juce::Array<juce::File> ChooseFilesToOpen (const juce::String& title, const juce::File& start,
                                               const juce::String& patterns, bool multiple) override;
    juce::File ChooseFileToSave (const juce::String& title, const juce::File& start,
                                 const juce::String& patterns) override;
    juce::File ChooseFolder (const juce::String& title, const juce::File& start) override;
    void CopyToClipboard (const juce::String& text) override;
    juce::String GetClipboardText() override;
    bool OpenDocument (const juce::File& document) override;
    bool RunWithProgress (const juce::String& title, bool cancellable,
                          std::function<void (Progress&)> task) override;

private:
    using Action = std::function<void (const Call&)>;

    void record (Call call);
    /** Runs the action that one of the On... calls set, when there is one. */
    void runAction (Action ScriptedDialogs::*which, const Call& call);
    int nextResult (Kind kind);
    juce::File nextFile (Kind kind);

    mutable std::mutex lock;
    std::vector<Call> calls;
    std::map<Kind, std::deque<int>> results;
    std::deque<juce::Array<juce::File>> fileLists;
    std::map<Kind, std::deque<juce::File>> files;
    std::deque<bool> openResults;
    int progressCancels = 0;
    std::vector<double> progressValues;
    juce::StringArray statusTexts;
    juce::String clipboard;
    std::function<void (const Call&)> questionAction;
    std::function<void (const Call&)> unsavedAction;
    std::function<void (const Call&)> errorAction;
};

/** Installs a ScriptedDialogs for as long as the object lives, then restores the default. */
class ScopedScriptedDialogs
{
public:
    ScopedScriptedDialogs();
    ~ScopedScriptedDialogs();

    ScopedScriptedDialogs (const ScopedScriptedDialogs&) = delete;
    ScopedScriptedDialogs& operator= (const ScopedScriptedDialogs&) = delete;

    ScriptedDialogs& operator*() const { return *dialogs; }
    ScriptedDialogs* operator->() const { return dialogs; }

private:
    ScriptedDialogs* dialogs;
};
} // namespace tnv::test
