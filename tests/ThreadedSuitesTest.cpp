// The mark of the suites that start threads, and the count behind the check that every such
// suite carries it.
#include "support/ThreadedSuites.h"

#if TANDREL_COUNT_THREAD_STARTS
 #include "support/ThreadStarts.h"
#endif

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

TANDREL_THREADED_SUITE (ThreadedSuites);

namespace
{
TEST (ThreadedSuites, ASuiteIsKnownByItsBareName)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { "Suite", "Suite" },
        { "Cases/Suite", "Suite" },         // a parameterised suite's instantiation
        { "Suite/0", "Suite" },             // a typed suite's type
        { "DISABLED_Suite", "Suite" },      // run only on request
    };
    for (const auto& [name, bare] : cases)
        EXPECT_EQ (tnv::test::BareSuiteName (name), bare) << name;

    EXPECT_TRUE (tnv::test::IsThreadedSuite ("ThreadedSuites"));
    EXPECT_TRUE (tnv::test::IsThreadedSuite ("Cases/ThreadedSuites"));
    EXPECT_FALSE (tnv::test::IsThreadedSuite ("NoSuchSuite"));
}

TEST (ThreadedSuites, TheFilterSelectsEveryFormOfAMarkedSuite)
{
    const auto filter = ":" + tnv::test::ThreadedSuitesFilter() + ":";
    for (const char* pattern : { ":ThreadedSuites.*:", ":*/ThreadedSuites.*:", ":ThreadedSuites/*:" })
        EXPECT_NE (filter.find (pattern), std::string::npos) << pattern;
}

#if TANDREL_COUNT_THREAD_STARTS
TEST (ThreadedSuites, AThreadThatEndsWithinTheTestIsCounted)
{
    const auto before = tandrel_thread_starts_finished_in_test();
    std::thread ([] {}).join();
    std::thread ([] {}).join();
    EXPECT_EQ (tandrel_thread_starts_finished_in_test(), before + 2);

    tandrel_thread_starts_begin_test(); // as the next test starts: earlier threads no longer count
    EXPECT_EQ (tandrel_thread_starts_finished_in_test(), 0u);
}
#endif
} // namespace
