#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace tnv::test
{
/** Runs the message loop (on the message thread) until `condition` holds or `timeoutMs` pass.
    Returns whether the condition held. The condition is tested before each short dispatch round,
    so a condition that already holds returns at once without dispatching anything. */
inline bool PumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

/** Runs the message loop for `durationMs`: for checking that something does NOT happen within
    a window, where no condition can end the wait early. */
inline void PumpFor (int durationMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + durationMs;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}
} // namespace tnv::test
