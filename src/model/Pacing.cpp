#include "model/Pacing.h"

#include <algorithm>
#include <atomic>
#include <thread>

// Pumping one message at a time needs the framework's dispatcher of one pending message. It is
// internal, not public API, and only the framework's Linux/BSD and Windows message loops define
// it (its macOS loop does not), so it is declared here for those platforms alone; elsewhere the
// pump goes through the public MessageManager::runDispatchLoopUntil.
#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
 #define TANDREL_DISPATCH_ONE_MESSAGE 1
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // false when none was pending
} // namespace juce
#else
 #define TANDREL_DISPATCH_ONE_MESSAGE 0
#endif

namespace tnv
{
namespace
{
    /** How late, in nanoseconds, sleeps have woken lately (shared by every pacing thread). */
    std::atomic<long long>& wakeLateness()
    {
        static std::atomic<long long> lateness { 0 };
        return lateness;
    }

    /** Pumps of the message loop running now on the message thread, nested in each other. */
    int runningPumps = 0;
} // namespace

bool Pacing::IsPumping()
{
    return runningPumps > 0;
}

void Pacing::PauseAfterSend()
{
    SleepUntil (Clock::now() + std::chrono::milliseconds (kPauseAfterSendMs));
}

void Pacing::PumpMessageLoop (int milliseconds)
{
    if (milliseconds <= 0)
        return;

    const auto deadline = Clock::now() + std::chrono::milliseconds (milliseconds);

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || ! mm->isThisTheMessageThread())
    {
        SleepUntil (deadline);
        return;
    }

    const juce::ScopedValueSetter<int> pumping (runningPumps, runningPumps + 1);

#if TANDREL_DISPATCH_ONE_MESSAGE
    // The framework's own dispatch loop counts whole milliseconds and sleeps a millisecond
    // whenever the queue is empty, which stretches every pump; here pending messages are
    // dispatched one by one and the idle time is slept in short steps, none of which ends later
    // than the margin before the deadline. The last step ends at the deadline itself.
    for (auto now = Clock::now(); now < deadline; now = Clock::now())
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
            continue;
        const auto lastStepFrom = deadline - SpinMargin() - kIdleStep;
        if (now >= lastStepFrom)
            SleepUntil (deadline);
        else
            SleepAndLearn (now + kIdleStep);
    }
#else
    // Whole milliseconds through the framework's loop, the remainder slept.
    for (auto remaining = deadline - Clock::now(); remaining >= std::chrono::milliseconds (1);
         remaining = deadline - Clock::now())
        mm->runDispatchLoopUntil ((int) std::chrono::duration_cast<std::chrono::milliseconds> (remaining).count());
    SleepUntil (deadline);
#endif
}

Pacing::Clock::duration Pacing::SpinMargin()
{
    const auto margin = std::chrono::nanoseconds (wakeLateness().load (std::memory_order_relaxed)) + kMarginHeadroom;
    return std::clamp<Clock::duration> (margin, kMinSpinMargin, kMaxSpinMargin);
}

void Pacing::SleepAndLearn (Clock::time_point wakeAt)
{
    std::this_thread::sleep_until (wakeAt);

    // The estimate of how late a sleeper wakes: it moves halfway towards a later wake-up and
    // slowly towards an earlier one, so one quick wake-up in a slow spell hardly shrinks it.
    // Threads may update it at once; a lost update does no harm.
    const auto late = std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - wakeAt).count();
    auto& estimate = wakeLateness();
    const auto previous = estimate.load (std::memory_order_relaxed);
    estimate.store (previous + (late - previous) / (late > previous ? kLatenessRise : kLatenessFall),
                    std::memory_order_relaxed);
}

void Pacing::SleepUntil (Clock::time_point deadline)
{
    // A sleeper wakes late: by the timer's slack and the scheduler's latency, tens of
    // microseconds on a quiet machine, more on a busy one. Sleep until a margin before the
    // deadline that follows the lateness seen lately, then spin the rest. The spin does not
    // yield: on a busy core a yield can hand the processor to another program for a whole time
    // slice, milliseconds, far past the deadline.
    const auto wakeAt = deadline - SpinMargin();
    if (Clock::now() < wakeAt)
        SleepAndLearn (wakeAt);

    while (Clock::now() < deadline)
    {
    }
}

bool Pacing::WaitForEvent (juce::WaitableEvent& event, int milliseconds)
{
    return event.wait (juce::jmax (0, milliseconds));
}

void Pacing::Sleep (int milliseconds)
{
    if (milliseconds > 0)
        SleepUntil (Clock::now() + std::chrono::milliseconds (milliseconds));
}

Pacing& Pacing::Get()
{
    static Pacing real;
    return CSeam<Pacing>::GetOr (real);
}

void Pacing::Install (std::unique_ptr<Pacing> pacing)
{
    CSeam<Pacing>::Install (std::move (pacing));
}

} // namespace tnv
