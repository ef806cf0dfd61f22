/*
 * Supplies the dialogs that answer every question as cancelled until real ones are installed, and
 * counts the program's nested modal loops. Get() returns whatever CSeam holds for Dialogs, falling
 * back to a function-local CancellingDialogs, and Install() swaps the held one on the message
 * thread. ModalScope objects raise the two counters when constructed and lower them when
 * destroyed, so both queries reflect every scope still alive.
 */
#include "model/Dialogs.h"
#include "CThreadCheck.h"

#include <thread>

namespace tnv
{
namespace
{
    /** Answers every question as if the user cancelled; tasks still run, without a window. */
    class CancellingDialogs : public Dialogs
    {
    public:
        void ShowError (const juce::String&, const juce::String&) override {}
        int AskOverwrite (const juce::String&) override { return 0; }
        int AskUnsavedModifications (bool, bool) override { return 0; }
        int Ask (Icon, const juce::String&, const juce::String&, const std::vector<Button>&) override { return 0; }
        juce::Array<juce::File> ChooseFilesToOpen (const juce::String&, const juce::File&, const juce::String&, bool) override { return {}; }
        juce::File ChooseFileToSave (const juce::String&, const juce::File&, const juce::String&) override { return {}; }
        juce::File ChooseFolder (const juce::String&, const juce::File&) override { return {}; }
        void CopyToClipboard (const juce::String&) override {}
        juce::String GetClipboardText() override { return {}; }
        bool OpenDocument (const juce::File&) override { return false; }

        bool RunWithProgress (const juce::String&, bool, std::function<void (Progress&)> task) override
        {
            struct NoWindow : Progress
            {
                bool ShouldExit() const override { return false; }
                void SetProgress (double) override {}
                void SetStatus (const juce::String&) override {}
            } progress;

            // The task still runs on its own thread, as it would behind the real window, but join
            // blocks the caller until it returns. The progress object never asks the task to exit,
            // so the result is always true.
            std::thread worker ([&] { task (progress); });
            worker.join();
            return true;
        }
    };

    /** Modal loops of the program running now, nested in each other (message thread only). */
    int modalLoops = 0;
    /** Those of them that questions run. */
    int questionLoops = 0;
} // namespace

Dialogs::ModalScope::ModalScope (Loop l) : loop (l)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // A question scope raises both counters, so IsModalLoopRunning() is true whenever
    // IsQuestionLoopRunning() is.
    ++modalLoops;
    if (loop == Loop::question)
        ++questionLoops;
}

Dialogs::ModalScope::~ModalScope()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    --modalLoops;
    if (loop == Loop::question)
        --questionLoops;
}

bool Dialogs::IsQuestionLoopRunning()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    return questionLoops > 0;
}

bool Dialogs::IsModalLoopRunning()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    return modalLoops > 0;
}

Dialogs& Dialogs::Get()
{
    // Built on first use and kept until the program exits, so a reference handed out while nothing
    // is installed stays valid.
    static CancellingDialogs cancelling;
    return CSeam<Dialogs>::GetOr (cancelling);
}

void Dialogs::Install (std::unique_ptr<Dialogs> dialogs)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    CSeam<Dialogs>::Install (std::move (dialogs));
}

} // namespace tnv
