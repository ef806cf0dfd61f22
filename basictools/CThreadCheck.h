#pragma once

#include "CSeam.h"

#include <atomic>
#include <string>
#include <thread>

// The thread checks are on unless the build turns them off (-DTANDREL_THREAD_CHECKS=0): each is
// a thread id comparison, cheap enough for every build, and unlike jassert it also runs in the
// builds with NDEBUG (the tests, the sanitizer runs, the fuzz targets).
#ifndef TANDREL_THREAD_CHECKS
 #define TANDREL_THREAD_CHECKS 1
#endif

/** Run-time checks of the program's thread rules: "message thread only" for the model's
    process-wide objects, the controllers and the views, and "first use on one thread" for the
    process instances (CProcessInstance).

    The message thread is the thread of the framework's message manager; while there is none
    (a test or a tool that works without one), the thread that started the process stands in
    for it, which is the thread that creates the message manager in the program.

    A broken rule is reported to the installed reporter (tests install one that records it).
    Without one, what happens depends on the build: where faults are looked for (the tests, the
    sanitizer and fuzz builds) the rule is printed on standard error with the function and the
    source position and the process aborts, so that a thread fault cannot go on unseen into a
    data race; the program as shipped logs the rule at level error instead, once per place in
    the source, and goes on, so that a fault which slipped through does not end the user's
    session and lose unsaved work. */
class CThreadCheck
{
public:
    CThreadCheck() = delete;

    /** True on the message thread (see above). */
    static bool IsMessageThread();

    /** What a broken thread rule is handed to instead of the abort (tests). */
    class Reporter
    {
    public:
        virtual ~Reporter() = default;
        /** `message` names the rule, the function and its source position. */
        virtual void Broken (const std::string& message) = 0;
    };

    /** Installs a reporter for its own lifetime. */
    using ScopedReporter = CSeam<Reporter>::Scoped;

    /** Reports that `function` (at file:line) broke `rule`. Returns unless broken rules abort
        and no reporter is installed. */
    static void Broken (const char* rule, const char* function, const char* file, int line);

    /** Whether a broken rule without a reporter aborts the process (see above). The build
        decides the default; a test program turns it on at start. */
    static void SetAbortOnBrokenRule (bool shouldAbort);
    static bool AbortsOnBrokenRule();

    /** Checks that every call comes from one thread, the one of the first call: `owner` keeps
        that thread (default-constructed: none yet). */
    static void CheckOneThread (std::atomic<std::thread::id>& owner, const char* rule, const char* function,
                                const char* file, int line)
    {
        const auto self = std::this_thread::get_id();
        auto expected = std::thread::id();
        if (! owner.compare_exchange_strong (expected, self) && expected != self)
            Broken (rule, function, file, line);
    }
};

#if TANDREL_THREAD_CHECKS
 /** First line of a function that may only run on the message thread. */
 #define TANDREL_ASSERT_MESSAGE_THREAD() \
     (CThreadCheck::IsMessageThread() ? (void) 0 : CThreadCheck::Broken ("message thread only", __func__, __FILE__, __LINE__))
#else
 #define TANDREL_ASSERT_MESSAGE_THREAD() ((void) 0)
#endif
