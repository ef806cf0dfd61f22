#include "model/Pacing.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace juce
{
// The framework's per-platform dispatcher of one pending message (false when none was pending).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tnv
{
namespace
{
    Pacing& realPacing()
    {
        static Pacing real;
        return real;
    }

    std::unique_ptr<Pacing>& installedPacing()
    {
        static std::unique_ptr<Pacing> installed;
        return installed;
    }

    std::atomic<Pacing*>& currentPacing()
    {
        static std::atomic<Pacing*> current { nullptr };
        return current;
    }
} // namespace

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

    // The framework's own dispatch loop counts whole milliseconds and sleeps a millisecond
    // whenever the queue is empty, which stretches every pump; here pending messages are
    // dispatched one by one and the idle time is slept in short steps up to the deadline.
    for (auto now = Clock::now(); now < deadline; now = Clock::now())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            SleepUntil (std::min (deadline, now + kIdleStep));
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

Pacing& Pacing::Get()
{
    if (auto* p = currentPacing().load (std::memory_order_acquire))
        return *p;
    return realPacing();
}

void Pacing::Install (std::unique_ptr<Pacing> pacing)
{
    currentPacing().store (pacing.get(), std::memory_order_release);
    installedPacing() = std::move (pacing);
}

} // namespace tnv
