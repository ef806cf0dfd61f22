#pragma once

#include <juce_core/juce_core.h>

#include "CSeam.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tnv
{
/** Everything the program asks of the user and of the desktop: modal alerts and questions, file
    and folder choosers, the clipboard, opening a document in its default application, and a long
    task run on a worker thread behind a modal progress window.

    The application installs the real implementation (the program's modal windows, src/view) at
    start; tests install a scripted one that records what was asked and answers from a script.
    Until one is installed, every question is answered as if cancelled (0, no file, empty text).

    Every modal call blocks the caller on the message thread and returns the result number of
    the pressed button; a dialog closed by its close button, by Escape or by a quit request
    returns 0, which every caller treats as Cancel. */
class Dialogs
{
public:
    /** One button of a question: its text, the result it returns, whether it is enabled, and
        whether it is the default one, which Return presses (it has the keyboard focus when the
        question opens; without a default button the first one has it). */
    struct Button
    {
        juce::String text;
        int result = 0;
        bool enabled = true;
        bool isDefault = false;
    };

    enum class Icon { none, info, warning, question };

    /** What a task running behind the progress window may ask of it (thread-safe). */
    class Progress
    {
    public:
        virtual ~Progress() = default;
        /** True once the user cancelled, or the window is being closed: the task should return. */
        virtual bool ShouldExit() const = 0;
        /** 0.0 to 1.0; a negative value shows an indeterminate bar. */
        virtual void SetProgress (double proportion) = 0;
        virtual void SetStatus (const juce::String& text) = 0;
    };

    virtual ~Dialogs() = default;

    /** An error with one "Ok" button (Return and Escape close it). Returns once it is closed. */
    virtual void ShowError (const juce::String& title, const juce::String& message) = 0;

    /** "Confirm Overwrite" for an existing file: 4 to overwrite, 0 otherwise. */
    virtual int AskOverwrite (const juce::String& fileName) = 0;

    /** "Unsaved Modifications": 1 save, 3 continue (or close) without saving, 0 cancel. Save is
        shown but disabled when canSave is false; closing picks the text of the continue button. */
    virtual int AskUnsavedModifications (bool canSave, bool closing) = 0;

    /** Any other modal question, with buttons in the given order; Escape gives 0. */
    virtual int Ask (Icon icon, const juce::String& title, const juce::String& message,
                     const std::vector<Button>& buttons) = 0;

    /** Files to open: empty when cancelled. patterns is a ";"-separated list such as "*.abc;*.def". */
    virtual juce::Array<juce::File> ChooseFilesToOpen (const juce::String& title, const juce::File& start,
                                                       const juce::String& patterns, bool multiple) = 0;

    /** A file to save to: juce::File() when cancelled. Asks nothing about existing files. */
    virtual juce::File ChooseFileToSave (const juce::String& title, const juce::File& start,
                                         const juce::String& patterns) = 0;

    /** A folder: juce::File() when cancelled. */
    virtual juce::File ChooseFolder (const juce::String& title, const juce::File& start) = 0;

    virtual void CopyToClipboard (const juce::String& text) = 0;
    virtual juce::String GetClipboardText() = 0;

    /** Opens the document with the desktop's default application; false when that failed. */
    virtual bool OpenDocument (const juce::File& document) = 0;

    /** Runs task on a worker thread while a modal progress window titled title is shown on the
        message thread (with a Cancel button when cancellable). Returns when the task returned:
        true when it ran to its end without being asked to exit. */
    virtual bool RunWithProgress (const juce::String& title, bool cancellable,
                                  std::function<void (Progress&)> task) = 0;

    /** Marks a modal loop of the program for its lifetime: the implementations run every
        dialog, chooser and progress window inside one, so that what must not happen inside a
        nested message loop can tell (a native file chooser shows no modal component). Scopes
        nest. Message thread only. */
    class ModalScope
    {
    public:
        /** What runs the loop: a window such as a chooser, or a question (an alert, an error,
            a progress window), which must be answered before the program may end. */
        enum class Loop { window, question };

        explicit ModalScope (Loop loop = Loop::window);
        ~ModalScope();

        ModalScope (const ModalScope&) = delete;
        ModalScope& operator= (const ModalScope&) = delete;

    private:
        const Loop loop;
    };

    /** True while a ModalScope lives. Message thread only. */
    static bool IsModalLoopRunning();

    /** True while a ModalScope of a question lives, until its caller has the answer (its
        window leaves the modal state a moment before). Message thread only. */
    static bool IsQuestionLoopRunning();

    /** The dialogs in use (the installed ones, else the cancelling default). */
    static Dialogs& Get();

    /** Replaces the dialogs in use; null restores the cancelling default. Message thread only. */
    static void Install (std::unique_ptr<Dialogs> dialogs);

    /** Installs dialogs for its own lifetime, then restores the previous ones (tests). */
    using ScopedInstall = CSeam<Dialogs>::Scoped;
};

} // namespace tnv
