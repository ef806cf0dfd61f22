#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace tnv
{
/** The last acknowledgement of a boot loader that the update worker polls every 100 ms: set
    on the MIDI input thread, reset and read on the worker, under a read/write lock. */
class PolledAck
{
public:
    static constexpr int kPollMs = 100;

    /** Forgets any answer (before each exchange). */
    void Reset();

    /** Records an answer (MIDI input thread). */
    void Record (int value);

    /** Up to n + 1 polls 100 ms apart: the answer recorded since the last reset, or nothing when
        none came or shouldStop held at a poll. Logs "wait for ack stop" when it ends. */
    std::optional<int> Wait (int n, const std::function<bool()>& shouldStop) const;

    /** The same with no answer given as 0. */
    int WaitForValue (int n, const std::function<bool()>& shouldStop) const { return Wait (n, shouldStop).value_or (0); }

private:
    int ackValue = 0;
    bool ackReceived = false;
    mutable juce::ReadWriteLock ackLock;
};
} // namespace tnv
