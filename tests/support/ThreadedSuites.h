#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tnv::test
{
/** The test suites marked with TANDREL_THREADED_SUITE. */
inline std::set<std::string>& ThreadedSuites()
{
    static std::set<std::string> suites;
    return suites;
}

inline bool MarkThreadedSuite (const char* suite)
{
    ThreadedSuites().insert (suite);
    return true;
}

/** The suite a test belongs to, without the prefix of a parameterised instantiation
    ("Cases/Suite"), the index of a typed suite ("Suite/0") or the prefix of a disabled one. */
inline std::string BareSuiteName (std::string suite)
{
    const std::string disabled = "DISABLED_";
    if (suite.compare (0, disabled.size(), disabled) == 0)
        suite.erase (0, disabled.size());
    const auto slash = suite.find ('/');
    if (slash == std::string::npos)
        return suite;
    const auto first = suite.substr (0, slash);
    const auto rest = suite.substr (slash + 1);
    return rest.find_first_not_of ("0123456789") == std::string::npos ? first : rest;
}

inline bool IsThreadedSuite (const std::string& suite)
{
    return ThreadedSuites().count (BareSuiteName (suite)) != 0;
}

/** The filter that selects every test of the marked suites. */
inline std::string ThreadedSuitesFilter()
{
    std::string filter;
    for (const auto& suite : ThreadedSuites())
        filter += (filter.empty() ? "" : ":") + suite + ".*:*/" + suite + ".*:" + suite + "/*";
    return filter;
}
} // namespace tnv::test

/** Marks a test suite whose tests start real threads (directly, or through the program's MIDI,
    USB, logger or worker threads). The ThreadSanitizer stage builds the files that carry the
    mark and runs the marked suites (tandrel_tests --threaded-only); the normal run fails a test
    that starts threads in a suite without the mark, so that no threaded suite misses that stage.
    Write it at file scope of the test file, once per suite. */
#define TANDREL_THREADED_SUITE(suite) \
    [[maybe_unused]] static const bool tandrelThreadedSuite_##suite = ::tnv::test::MarkThreadedSuite (#suite)
