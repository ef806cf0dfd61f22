/*
 * Hands one boot-loader answer from the MIDI input thread to the update worker, which polls for
 * it. Every access goes through the read/write lock.
 */
#include "model/updater/PolledAck.h"

#include "model/Pacing.h"

#include "CLog.h"

namespace tnv
{
void PolledAck::Reset()
{
    const juce::ScopedWriteLock sl (ackLock);
    // Clearing both fields under the write lock keeps an answer to an earlier packet from ending
    // the next wait.
    ackValue = 0;
    ackReceived = false;
}

void PolledAck::Record (int value)
{
    const juce::ScopedWriteLock sl (ackLock);
    ackValue = value;
    ackReceived = true;
}

std::optional<int> PolledAck::Wait (int n, const std::function<bool()>& shouldStop) const
{
    std::optional<int> answer;
    // The loop makes n + 1 checks, with a 100 ms sleep after each one that finds nothing. For
    // example, n = 3 waits up to about 400 ms.
    for (int poll = 0; poll <= n; ++poll)
    {
        // The stop request is checked before each poll, so a closing progress window ends the wait
        // within one poll interval.
        if (shouldStop != nullptr && shouldStop())
            break;

        {
            const juce::ScopedReadLock sl (ackLock);
            if (ackReceived)
            {
                answer = ackValue;
                break;
            }
        }
        Pacing::Get().Sleep (kPollMs);
    }

    TNV_LOG ("midi", LogDebug, "wait for ack stop");
    return answer;
}
} // namespace tnv
