#include "model/Pacing.h"

#include <algorithm>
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

#if TANDREL_DISPATCH_ONE_MESSAGE
    // The framework's own dispatch loop counts whole milliseconds and sleeps a millisecond
    // whenever the queue is empty, which stretches every pump; here pending messages are
    // dispatched one by one and the idle time is slept in short steps. Only the last step, the
    // one that ends at the deadline, spins its final moments to meet it.
    for (auto now = Clock::now(); now < deadline; now = Clock::now())
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
            continue;
        if (deadline - now <= kIdleStep + kSpinMargin)
            SleepUntil (deadline);
        else
            std::this_thread::sleep_for (kIdleStep);
    }
#else
    // Whole milliseconds through the framework's loop, the remainder slept.
    for (auto remaining = deadline - Clock::now(); remaining >= std::chrono::milliseconds (1);
         remaining = deadline - Clock::now())
        mm->runDispatchLoopUntil ((int) std::chrono::duration_cast<std::chrono::milliseconds> (remaining).count());
    SleepUntil (deadline);
#endif
}

void Pacing::SleepUntil (Clock::time_point deadline)
{
    // Sleeping overshoots by tens of microseconds or more on a busy machine: sleep until just
    // before the deadline, then yield the rest.
    const auto now = Clock::now();
    if (deadline - now > kSpinMargin)
        std::this_thread::sleep_for (deadline - now - kSpinMargin);

    while (Clock::now() < deadline)
        std::this_thread::yield();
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
