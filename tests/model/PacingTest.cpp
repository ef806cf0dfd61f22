/*
 * Checks that the Pacing singleton's waits (the pause after a send, sleeping, pumping the message
 * loop and waiting for an event) never return before their time, both on and off the message
 * thread. It also checks that a pump dispatches messages posted before and during it, and that a
 * signalled event ends a wait. Waits of zero or less must return, and an event wait of that length
 * reports no signal.
 */
#include "model/Pacing.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

TANDREL_THREADED_SUITE (PacingTest);

namespace
{
using Clock = std::chrono::steady_clock;
using tnv::Pacing;

/** The real pacing, whatever another test left installed. */
class PacingTest : public ::testing::Test
{
protected:
    Pacing::ScopedInstall realPacing { nullptr };

    /** Runs the wait `runs` times; fails for every run that ended before `ms` had passed. */
    static void ExpectNeverEarly (const char* what, int ms, const std::function<void()>& wait, int runs = 15)
    {
        // Several runs are needed because an early return may show up in only some of them; each
        // failing run reports how long it actually took, in microseconds.
        for (int run = 0; run < runs; ++run)
        {
            const auto start = Clock::now();
            wait();
            const auto took = Clock::now() - start;
            EXPECT_GE (took, std::chrono::milliseconds (ms))
                << what << " ended early in run " << run << ": "
                << std::chrono::duration_cast<std::chrono::microseconds> (took).count() << " us";
        }
    }
};
} // namespace

TEST_F (PacingTest, WaitsNeverEndBeforeTheirTime)
{
    auto& pacing = Pacing::Get();
    ExpectNeverEarly ("pause after send", Pacing::kPauseAfterSendMs, [&] { pacing.PauseAfterSend(); });
    for (const int ms : { 1, 2, 5 })
    {
        ExpectNeverEarly ("sleep", ms, [&] { pacing.Sleep (ms); });
        ExpectNeverEarly ("pump on the message thread", ms, [&] { pacing.PumpMessageLoop (ms); });
        juce::WaitableEvent never;
        // The event is never signalled, so each run waits its full time and must report a timeout;
        // five runs keep this slow case short.
        ExpectNeverEarly ("unanswered wait", ms, [&] { EXPECT_FALSE (pacing.WaitForEvent (never, ms)); }, 5);
    }
}

TEST_F (PacingTest, WaitsOffTheMessageThreadNeverEndBeforeTheirTime)
{
    // A plain thread, so every wait here runs off the message thread.
    std::thread worker ([] {
        auto& pacing = Pacing::Get();
        ExpectNeverEarly ("pause after send off the message thread", Pacing::kPauseAfterSendMs, [&] { pacing.PauseAfterSend(); });
        ExpectNeverEarly ("pump off the message thread", 2, [&] { pacing.PumpMessageLoop (2); });
        ExpectNeverEarly ("sleep off the message thread", 3, [&] { pacing.Sleep (3); });
    });
    worker.join();
}

TEST_F (PacingTest, PumpDispatchesMessagesPostedBeforeAndDuringIt)
{
    int delivered = 0;
    juce::MessageManager::callAsync ([&] {
        ++delivered;
        // This is posted while the first message is being dispatched, so delivered reaches 2 only
        // if pumping also handles messages posted during it.
        juce::MessageManager::callAsync ([&] { ++delivered; });
    });
    // One pump may not be enough on a loaded machine: pump until both arrived, or give up.
    const auto giveUp = Clock::now() + std::chrono::seconds (5);
    while (delivered < 2 && Clock::now() < giveUp)
        Pacing::Get().PumpMessageLoop (2);
    EXPECT_EQ (delivered, 2);
}

TEST_F (PacingTest, SignalledEventEndsTheWaitAndNothingWaitsForZeroOrLess)
{
    auto& pacing = Pacing::Get();
    juce::WaitableEvent event;
    std::thread signaller ([&] { event.signal(); });
    // The signal may come before or after the wait begins, and either way the wait must return
    // true; the long timeout only keeps a failure from hanging.
    EXPECT_TRUE (pacing.WaitForEvent (event, 10000));
    signaller.join();

    juce::WaitableEvent never;
    EXPECT_FALSE (pacing.WaitForEvent (never, 0));
    EXPECT_FALSE (pacing.WaitForEvent (never, -5));
    pacing.Sleep (0);
    pacing.Sleep (-1);
    pacing.PumpMessageLoop (0);
    pacing.PumpMessageLoop (-3);
}
