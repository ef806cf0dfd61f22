#pragma once

/** Counts the threads that the test binary starts and that end again within one test, so that
    the binary can tell the suites that start real threads (tests/support/ThreadedSuites.h).
    Built on Linux without sanitizers only (TANDREL_COUNT_THREAD_STARTS): it stands in front
    of the C library's pthread_create, which the sanitizers intercept themselves. */
#ifdef __cplusplus
extern "C" {
#endif

/** Starts a new test: threads started before it no longer count. */
void tandrel_thread_starts_begin_test (void);

/** The threads started since the last begin that have run to their end. */
unsigned tandrel_thread_starts_finished_in_test (void);

#ifdef __cplusplus
}
#endif
