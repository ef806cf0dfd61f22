#pragma once

#include "model/protocol/IProtocol.h"

#include <juce_events/juce_events.h>

#include <mutex>
#include <vector>

namespace tnv::test
{
/** A protocol that records what the MIDI communication hands it: System Exclusive messages
    that were no identity reply, and the batches of other messages. It can also run a request
    that waits for a reply carrying a value, through the shared response event. */
class FakeMidiProtocol : public IProtocol
{
public:
    juce::Result Set (Item*, Field*) override { return juce::Result::ok(); }
    juce::Result SetItem (const Item*) override { return juce::Result::ok(); }
    juce::Result SetAll() override { return juce::Result::ok(); }
    juce::Result Request (Item*, Field*) override { return juce::Result::ok(); }
    juce::Result RequestAll() override { return juce::Result::ok(); }
    juce::Result Store (int) override { return juce::Result::ok(); }
    juce::Result Recall (int) override { return juce::Result::ok(); }
    double* GetProgress() override { return &progress; }

    /** Any System Exclusive reply starting with `replyPrefix` carries a value in its byte 5. */
    void ProcessResponse (const juce::MidiMessage& message) override
    {
        {
            const std::lock_guard<std::mutex> sl (recordLock);
            responses.push_back (message);
        }
        const auto text = toHexString (message);
        {
            const juce::ScopedLock sl (protocolLock);
            if (replyPrefix.isNotEmpty() && text.startsWith (replyPrefix) && message.getRawDataSize() > 6)
                replyValues.push_back (message.getRawData()[5]);
        }
        responseEvent.signal();
    }

    void ProcessMidiMessages (const std::vector<juce::MidiMessage>& messages) override
    {
        const std::lock_guard<std::mutex> sl (recordLock);
        batches.push_back (messages);
        batchTimesMs.push_back (juce::Time::getMillisecondCounterHiRes());
    }

    /** Sends `requestHex` and waits at most 50 ms for a reply carrying a value (the shared
        response event may be signalled by other replies). -1 when none came. */
    int RequestValue (const juce::String& requestHex, const juce::String& expectedPrefix, int timeoutMs = kReplyTimeoutMs);

    std::vector<juce::MidiMessage> GetResponses() const
    {
        const std::lock_guard<std::mutex> sl (recordLock);
        return responses;
    }

    std::vector<std::vector<juce::MidiMessage>> GetBatches() const
    {
        const std::lock_guard<std::mutex> sl (recordLock);
        return batches;
    }

    /** When each batch was handed over (juce::Time::getMillisecondCounterHiRes). */
    std::vector<double> GetBatchTimesMs() const
    {
        const std::lock_guard<std::mutex> sl (recordLock);
        return batchTimesMs;
    }

private:
    double progress = 0.0;
    juce::String replyPrefix;
    std::vector<int> replyValues;
    mutable std::mutex recordLock;
    std::vector<juce::MidiMessage> responses;
    std::vector<std::vector<juce::MidiMessage>> batches;
    std::vector<double> batchTimesMs;
};

} // namespace tnv::test
