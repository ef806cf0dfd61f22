#include "support/ThreadedSuites.h"

#include "CThreadCheck.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>

#if TANDREL_COUNT_THREAD_STARTS
 #include "support/ThreadStarts.h"
#endif

#if JUCE_LINUX
 #include <X11/Xlib.h>
#endif

namespace
{
#if JUCE_LINUX
/** A bare X server lacks the window manager's atoms; JUCE installs its own forgiving error
    handler only inside a running application, so the test binary installs one of its own. */
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
#endif

#if TANDREL_COUNT_THREAD_STARTS
/** Fails a test that starts a thread that also ends within it while its suite lacks the
    TANDREL_THREADED_SUITE mark. Threads that outlive their test (the framework's timer thread,
    started by whichever test first needs it) are not counted. */
class UnmarkedThreadsCheck : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { tandrel_thread_starts_begin_test(); }

    void OnTestEnd (const ::testing::TestInfo& test) override
    {
        const auto threads = tandrel_thread_starts_finished_in_test();
        if (threads > 0 && ! tnv::test::IsThreadedSuite (test.test_suite_name()))
            ADD_FAILURE() << "This test started " << threads << " thread(s), but its suite "
                          << tnv::test::BareSuiteName (test.test_suite_name())
                          << " lacks TANDREL_THREADED_SUITE (support/ThreadedSuites.h): the "
                             "ThreadSanitizer stage would not run it.";
    }
};
#endif

void setEnvironmentVariable (const char* name, const juce::String& value)
{
   #if JUCE_WINDOWS
    _putenv_s (name, value.toRawUTF8());
   #else
    setenv (name, value.toRawUTF8(), 1);
   #endif
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // A broken thread rule is a fault the tests must not pass over: it aborts here, as in the
    // sanitizer and fuzz builds, whatever the program as shipped does.
    CThreadCheck::SetAbortOnBrokenRule (true);
    // --threaded-only: the tests of the suites marked as starting threads (the ThreadSanitizer
    // stage); the negative patterns of --gtest_filter still apply.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--threaded-only") == 0)
        {
            const std::string filter = ::testing::GTEST_FLAG (filter);
            const auto negative = filter.find ('-');
            ::testing::GTEST_FLAG (filter) = tnv::test::ThreadedSuitesFilter()
                                             + (negative == std::string::npos ? std::string() : filter.substr (negative));
        }
    }
   #if TANDREL_COUNT_THREAD_STARTS
    // In front of the result printer, so that the failure it may add is printed with the test.
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    auto* printer = listeners.Release (listeners.default_result_printer());
    listeners.Append (new UnmarkedThreadsCheck());
    listeners.Append (printer);
   #endif

    // Tests never touch the user's own folders.
    auto scratch = juce::File::createTempFile ("tandrel-tests");
    scratch.createDirectory();
    setEnvironmentVariable ("TANDREL_DATA_DIR", scratch.getChildFile ("data").getFullPathName());
    setEnvironmentVariable ("TANDREL_LOG_DIR", scratch.getChildFile ("log").getFullPathName());

   #if JUCE_LINUX
    XSetErrorHandler (ignoreXErrors);
   #endif
    juce::ScopedJuceInitialiser_GUI gui;

    const int result = RUN_ALL_TESTS();
    scratch.deleteRecursively();
    return result;
}
