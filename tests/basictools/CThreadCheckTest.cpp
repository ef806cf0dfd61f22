#include "CThreadCheck.h"

#include "support/ThreadRuleRecorder.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <atomic>

TANDREL_THREADED_SUITE (CThreadCheck);

namespace
{
using tnv::test::RunOnOtherThread;
using tnv::test::ThreadRuleRecorder;

void MessageThreadOnly()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
}

TEST (CThreadCheck, TheTestsMainThreadIsTheMessageThreadAndNoOtherIs)
{
    ThreadRuleRecorder recorder;
    EXPECT_TRUE (CThreadCheck::IsMessageThread());
    MessageThreadOnly();
    EXPECT_TRUE (recorder.Messages().empty());

    bool workerIsMessageThread = true;
    RunOnOtherThread ([&] { workerIsMessageThread = CThreadCheck::IsMessageThread(); });
    EXPECT_FALSE (workerIsMessageThread);
}

TEST (CThreadCheck, ACallFromAnotherThreadIsReportedWithItsFunctionAndPosition)
{
    ThreadRuleRecorder recorder;
    RunOnOtherThread (MessageThreadOnly);

    const auto messages = recorder.Messages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_NE (messages[0].find ("thread rule broken (message thread only): MessageThreadOnly at CThreadCheckTest.cpp:"),
               std::string::npos) << messages[0];
}

TEST (CThreadCheck, OneThreadRuleKeepsTheThreadOfTheFirstCall)
{
    ThreadRuleRecorder recorder;
    std::atomic<std::thread::id> owner {};
    const auto check = [&] { CThreadCheck::CheckOneThread (owner, "one thread", "Check", "Here.cpp", 7); };

    RunOnOtherThread (check); // the first call: the worker becomes the owner
    EXPECT_TRUE (recorder.Messages().empty());
    check();                  // the main thread
    EXPECT_EQ (recorder.Messages(), (std::vector<std::string> { "thread rule broken (one thread): Check at Here.cpp:7" }));
}

#if GTEST_HAS_DEATH_TEST && ! defined (_WIN32)
// Without a reporter a broken rule ends the process with its message (not on Windows, where the
// test binary runs under Wine and a death test would start it again there).
TEST (CThreadCheckDeathTest, ABrokenRuleAbortsWithItsMessage)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (RunOnOtherThread (MessageThreadOnly),
                  "thread rule broken \\(message thread only\\): MessageThreadOnly at CThreadCheckTest\\.cpp:");
}
#endif
} // namespace
