#include "CThreadCheck.h"

#include "CLog.h"
#include "support/ThreadRuleRecorder.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <sstream>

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

void OtherMessageThreadOnly()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
}

/** The process-wide logger configured to write "common" records of level error and above on
    standard output, which it captures, while alive; the logger goes with it. */
class CapturedErrorLog
{
public:
    CapturedErrorLog() : conf (juce::File (juce::String (kDefault_Dir())).getChildFile ("log.conf"))
    {
        CSingleton<CLog>::deleteInstance();
        conf.getParentDirectory().createDirectory();
        conf.replaceWithText ("thread rule test\n\n0\ncommon error\n");
        previous = std::cout.rdbuf (captured.rdbuf());
        CSingleton<CLog>::getInstance();
    }

    ~CapturedErrorLog()
    {
        CSingleton<CLog>::deleteInstance();
        std::cout.rdbuf (previous);
        conf.deleteFile();
    }

    /** The records written so far ("[LOG] " lines). */
    std::vector<std::string> Records()
    {
        CSingleton<CLog>::getInstance()->StopWorkingThread();
        std::vector<std::string> records;
        std::istringstream lines (captured.str());
        for (std::string line; std::getline (lines, line);)
            if (line.rfind ("[LOG] ", 0) == 0)
                records.push_back (line);
        return records;
    }

private:
    juce::File conf;
    std::ostringstream captured;
    std::streambuf* previous = nullptr;
};

/** The program as shipped: with the abort off and no reporter, a broken rule is logged at level
    error with its function and place, once per place, and the call goes on. */
TEST (CThreadCheck, WithoutTheAbortABrokenRuleIsLoggedOncePerPlaceAndTheCallGoesOn)
{
    ASSERT_TRUE (CThreadCheck::AbortsOnBrokenRule()); // the test program's setting
    CThreadCheck::SetAbortOnBrokenRule (false);
    CapturedErrorLog log;

    int returned = 0;
    RunOnOtherThread ([&]
    {
        for (int i = 0; i < 3; ++i)
        {
            MessageThreadOnly();
            ++returned;
        }
        OtherMessageThreadOnly();
        ++returned;
    });
    const auto records = log.Records();
    CThreadCheck::SetAbortOnBrokenRule (true);

    EXPECT_EQ (returned, 4);
    ASSERT_EQ (records.size(), 2u) << ::testing::PrintToString (records);
    const char* const expected[] = { "thread rule broken (message thread only): MessageThreadOnly at CThreadCheckTest.cpp:",
                                     "thread rule broken (message thread only): OtherMessageThreadOnly at CThreadCheckTest.cpp:" };
    for (size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_NE (records[i].find ("| common          | error  | "), std::string::npos) << records[i];
        EXPECT_NE (records[i].find (expected[i]), std::string::npos) << records[i];
    }
}

#if GTEST_HAS_DEATH_TEST && ! defined (_WIN32)
// Without a reporter a broken rule ends the test program with its message, as it ends the
// sanitizer and fuzz builds (not on Windows, where the test binary runs under Wine and a death
// test would start it again there).
TEST (CThreadCheckDeathTest, ABrokenRuleAbortsWithItsMessage)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (RunOnOtherThread (MessageThreadOnly),
                  "thread rule broken \\(message thread only\\): MessageThreadOnly at CThreadCheckTest\\.cpp:");
}
#endif
} // namespace
