/*
 * Runs one request-reply exchange for tests through the shared MIDI communication.
 */
#include "support/FakeMidiProtocol.h"

#include "model/MidiCommunication.h"

namespace tnv::test
{
int FakeMidiProtocol::RequestValue (const juce::String& requestHex, const juce::String& expectedPrefix, int timeoutMs)
{
    {
        const juce::ScopedLock sl (protocolLock);
        // Set under the lock before sending, so even a reply that arrives early is matched.
        replyPrefix = expectedPrefix;
        replyValues.clear();
    }
    responseEvent.reset();
    MidiCommunication::GetInstance()->SendMidiMessage (requestHex);

    const bool answered = WaitForEvidence (timeoutMs, [this] { return ! replyValues.empty(); });

    const juce::ScopedLock sl (protocolLock);
    // Cleared so that later replies are no longer taken as values.
    replyPrefix.clear();
    return answered && ! replyValues.empty() ? replyValues.front() : -1;
}
} // namespace tnv::test
