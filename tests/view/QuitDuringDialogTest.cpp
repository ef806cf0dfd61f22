/*
 * Checks that an open modal question or a progress dialog ends as cancelled when the message loop
 * is told to stop. QuitWhenModal polls every 5 ms for a modal component and, on finding one, stops
 * the dispatch loop and records that it did. A stop request is final for the process, so the two
 * real cases sit in the disabled suite DISABLED_QuitInChild. The enabled test relaunches the test
 * executable once per case, filtered to that case alone and writing an XML report. It then checks
 * the child's exit code and that the report holds one test with no failures.
 */
#include "view/dialogs/WindowDialogs.h"

#include "support/NoShardingForChildren.h"
#include "support/ScopedLook.h"
#include "support/TempFolder.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <thread>
#include <vector>

TANDREL_THREADED_SUITE (QuitDuringDialog);
TANDREL_THREADED_SUITE (QuitInChild);

namespace
{
/** Asks the message loop to quit as soon as a dialog is open. A quit request ends every message
    loop of the process for good, so each of these cases runs in a child process of its own (see
    QuitDuringDialog below). */
class QuitWhenModal : private juce::Timer
{
public:
    QuitWhenModal() { startTimer (5); }
    ~QuitWhenModal() override { stopTimer(); }
    bool Quit() const noexcept { return quit; }

private:
    void timerCallback() override
    {
        // Polling until a modal component exists makes the stop land while the dialog's own loop
        // runs, not before the dialog has opened.
        if (juce::Component::getCurrentlyModalComponent() != nullptr)
        {
            stopTimer();
            quit = true;
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    bool quit = false;
};

TEST (DISABLED_QuitInChild, ModalQuestionAnswersCancel)
{
    tnv::test::ScopedLook look;
    tnv::WindowDialogs dialogs;
    QuitWhenModal quitter;

    EXPECT_EQ (dialogs.AskUnsavedModifications (true, true), 0);
    EXPECT_TRUE (quitter.Quit());
}

TEST (DISABLED_QuitInChild, ProgressTaskIsStoppedAndReportsNotFinished)
{
    tnv::test::ScopedLook look;
    tnv::WindowDialogs dialogs;
    QuitWhenModal quitter;
    bool sawExit = false;

    // The task spins until asked to exit or until a 5 second deadline passes; sawExit tells a real
    // exit request apart from the deadline running out.
    const bool finished = dialogs.RunWithProgress ("Working", false, [&] (tnv::Dialogs::Progress& progress) {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (! progress.ShouldExit() && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        sawExit = progress.ShouldExit();
    });

    EXPECT_FALSE (finished);
    EXPECT_TRUE (sawExit);
    EXPECT_TRUE (quitter.Quit());
}

TEST (QuitDuringDialog, DialogsEndAsCancelledWhenTheProgramQuits)
{
    tnv::test::NoShardingForChildren noSharding;
    // One child per case: after the first quit request no message loop runs again.
    for (const char* name : { "ModalQuestionAnswersCancel", "ProgressTaskIsStoppedAndReportsNotFinished" })
    {
        tnv::test::TempFolder temp;
        const auto report = temp.folder.getChildFile ("report.xml");
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

        juce::ChildProcess child;
        // Stream flags of 0 read none of the child's output; the XML report is the only channel
        // back.
        ASSERT_TRUE (child.start (juce::StringArray { self.getFullPathName(), "--gtest_also_run_disabled_tests",
                                                      juce::String ("--gtest_filter=DISABLED_QuitInChild.") + name,
                                                      "--gtest_output=xml:" + report.getFullPathName() },
                                  0));

        // The 20 second bound keeps a child that never quits from blocking the suite, and the kill
        // leaves no process behind.
        if (! child.waitForProcessToFinish (20000))
        {
            child.kill();
            FAIL() << name << ": the child hung";
        }

        EXPECT_EQ (child.getExitCode(), 0u) << name;

        const auto xml = juce::parseXML (report);
        ASSERT_NE (xml, nullptr) << name << ": no test report";
        // A count of exactly one shows the filter matched its case, so a renamed case cannot pass
        // by running nothing.
        EXPECT_EQ (xml->getIntAttribute ("tests"), 1) << name;
        // The default of -1 makes a report without the attribute fail as well.
        EXPECT_EQ (xml->getIntAttribute ("failures", -1), 0) << name;
    }
}
} // namespace
