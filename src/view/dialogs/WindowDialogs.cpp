#include "view/dialogs/WindowDialogs.h"

#include "view/dialogs/CancelFocus.h"
#include "view/dialogs/ErrorWindow.h"
#include "view/dialogs/ModificationAlertWindow.h"
#include "view/dialogs/OverwriteWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <thread>

#if JUCE_LINUX
 #include <unistd.h>
#endif

namespace tnv
{
namespace
{
    juce::MessageBoxIconType toIconType (Dialogs::Icon icon)
    {
        switch (icon)
        {
            case Dialogs::Icon::info:     return juce::MessageBoxIconType::InfoIcon;
            case Dialogs::Icon::warning:  return juce::MessageBoxIconType::WarningIcon;
            case Dialogs::Icon::question: return juce::MessageBoxIconType::QuestionIcon;
            case Dialogs::Icon::none:
            default:                      return juce::MessageBoxIconType::NoIcon;
        }
    }

   #if JUCE_LINUX
    /** The executable of that name in a folder of PATH, or a missing file. */
    juce::File findOnPath (const juce::String& name)
    {
        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        {
            if (! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile (name);

            if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }

        return {};
    }
   #endif

    /** Runs a task behind the framework's progress window. The task is never killed: cancelling
        (or a quit request) asks it to exit and waits until it has returned. */
    class ProgressTask : public juce::ThreadWithProgressWindow,
                         private Dialogs::Progress
    {
    public:
        ProgressTask (const juce::String& title, bool cancellable, std::function<void (Dialogs::Progress&)> t)
            : juce::ThreadWithProgressWindow (title, true, cancellable, -1),
              task (std::move (t))
        {
        }

        ~ProgressTask() override
        {
            stopThread (-1);
        }

        /** True when the task ran to its end without being asked to exit. */
        bool Run()
        {
            launchThread();
            auto* window = getAlertWindow();

            // The window's own timer ends the modal state once the task has returned, or stops
            // the task once the user cancelled.
            while (window->isCurrentlyModal (false))
            {
                setProgress (sharedProgress.load());
                if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (5))
                {
                    // The application is quitting and the loop dispatches nothing more: stop the
                    // task and close the window here.
                    stopThread (-1);
                    cancelled = true;
                    window->exitModalState (0);
                    window->setVisible (false);
                    break;
                }
            }

            stopThread (-1);
            return ! cancelled && ! exitRequested.load();
        }

        void run() override
        {
            task (*this);
            exitRequested = threadShouldExit();
        }

        void threadComplete (bool userPressedCancel) override
        {
            cancelled = cancelled || userPressedCancel;
        }

    private:
        bool ShouldExit() const override { return threadShouldExit(); }
        // The framework's progress is a plain double that its progress bar reads on the message
        // thread: the task's value crosses through an atomic and Run() hands it on there.
        void SetProgress (double proportion) override { sharedProgress.store (proportion); }
        void SetStatus (const juce::String& text) override { setStatusMessage (text); }

        std::function<void (Dialogs::Progress&)> task;
        std::atomic<bool> exitRequested { false };
        std::atomic<double> sharedProgress { 0.0 };
        bool cancelled = false;
    };
} // namespace

WindowDialogs::WindowDialogs() = default;
WindowDialogs::~WindowDialogs() = default;

void WindowDialogs::ShowError (const juce::String& title, const juce::String& message)
{
    const ModalScope modal (ModalScope::Loop::question);
    ErrorWindow::ShowError (title, message);
}

int WindowDialogs::AskOverwrite (const juce::String& fileName)
{
    const ModalScope modal (ModalScope::Loop::question);
    OverwriteWindow window (fileName);
    return window.runModalLoop();
}

int WindowDialogs::AskUnsavedModifications (bool canSave, bool closing)
{
    const ModalScope modal (ModalScope::Loop::question);
    ModificationAlertWindow window (canSave, closing);
    return window.runModalLoop();
}

int WindowDialogs::Ask (Icon icon, const juce::String& title, const juce::String& message,
                        const std::vector<Button>& buttons)
{
    const ModalScope modal (ModalScope::Loop::question);
    juce::AlertWindow window (title, message, toIconType (icon), nullptr);

    for (const auto& button : buttons)
        window.addButton (button.text, button.result);

    for (auto* child : window.getChildren())
    {
        if (auto* shown = dynamic_cast<juce::TextButton*> (child))
        {
            for (const auto& button : buttons)
                if (! button.enabled && shown->getButtonText() == button.text && shown->getCommandID() == button.result)
                    shown->setEnabled (false);
        }
    }

    for (const auto& button : buttons)
    {
        if (button.isDefault)
        {
            FocusButtonFirst (window, button.result);
            break;
        }
    }

    return window.runModalLoop();
}

juce::Array<juce::File> WindowDialogs::ChooseFilesToOpen (const juce::String& title, const juce::File& start,
                                                          const juce::String& patterns, bool multiple)
{
    const ModalScope modal;
    juce::FileChooser chooser (title, start, patterns);

    if (multiple ? ! chooser.browseForMultipleFilesToOpen() : ! chooser.browseForFileToOpen())
        return {};

    return chooser.getResults();
}

juce::File WindowDialogs::ChooseFileToSave (const juce::String& title, const juce::File& start,
                                            const juce::String& patterns)
{
    const ModalScope modal;
    juce::FileChooser chooser (title, start, patterns);
    return chooser.browseForFileToSave (false) ? chooser.getResult() : juce::File();
}

juce::File WindowDialogs::ChooseFolder (const juce::String& title, const juce::File& start)
{
    const ModalScope modal;
    juce::FileChooser chooser (title, start);
    return chooser.browseForDirectory() ? chooser.getResult() : juce::File();
}

void WindowDialogs::CopyToClipboard (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
}

juce::String WindowDialogs::GetClipboardText()
{
    return juce::SystemClipboard::getTextFromClipboard();
}

bool WindowDialogs::OpenDocument (const juce::File& document)
{
    if (! document.existsAsFile())
        return false;

   #if JUCE_LINUX
    // The framework would hand the path to a shell (which expands $(...) and quotes in it) and
    // would run an executable file itself. The desktop's opener gets the path as one argument
    // instead: no shell sees it, and every file is opened by the application for its type.
    const auto opener = findOnPath ("xdg-open");

    if (! opener.existsAsFile())
        return false;

    auto process = std::make_shared<juce::ChildProcess>();

    if (! process->start (juce::StringArray { opener.getFullPathName(), document.getFullPathName() }, 0))
        return false;

    // The opener returns once the document's application is started; reap it off this thread.
    std::thread ([process] { process->waitForProcessToFinish (-1); }).detach();
    return true;
   #else
    return document.startAsProcess();
   #endif
}

bool WindowDialogs::RunWithProgress (const juce::String& title, bool cancellable,
                                     std::function<void (Progress&)> task)
{
    const ModalScope modal (ModalScope::Loop::question);
    ProgressTask progress (title, cancellable, std::move (task));
    return progress.Run();
}
} // namespace tnv
