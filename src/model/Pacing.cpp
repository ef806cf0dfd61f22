#include "model/Pacing.h"

#include <atomic>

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
    juce::Thread::sleep (kPauseAfterSendMs);
}

void Pacing::PumpMessageLoop (int milliseconds)
{
    if (milliseconds <= 0)
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
        mm->runDispatchLoopUntil (milliseconds);
    else
        juce::Thread::sleep (milliseconds);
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
