#pragma once

#include "model/protocol/OrvalenProtocol.h"

#include <vector>

namespace tnv
{
/** The "orvalen_v2" per-value protocol with numbered memories and moved-control detection.

    Messages: F0, manufacturer id, 7F (any device byte in replies), product id, then
    02 00 p i v (set), 01 00 p i (request), 02 00 p i v (reply), 06 n (store into memory n),
    05 n (recall memory n), F7. Parameter ids above 63 are global.

    For every item it keeps the signatures of the MIDI messages its control sends with its
    current settings ("cc", "rpn", "nrpn", "pc", "pb", "nt", "mmc", "at" followed by hex
    numbers) and compares incoming messages with them. */
class OrvalenProtocolv2 : public OrvalenProtocol
{
public:
    /** Reads the loaded definition's ids and sizes the signature table to its items. */
    OrvalenProtocolv2();
    ~OrvalenProtocolv2() override;

    juce::String GetSetCommandFormat (int id, int paramId) override;
    juce::String GetRequestCommandFormat (int id, int paramId, Response& expected) override;
    juce::String GetStoreCommandFormat (int memory) override;
    juce::String GetRecallCommandFormat (int memory) override;
    juce::String GetBulkRequestCommandFormat (int paramId, Response& expected) override;
    /** Parameter ids above 63 are global. */
    bool IsGlobal (int paramId) override;

    /** Rebuilds the item's signature list from its parameters 1 to 5. */
    void UpdateMidiMessage (Item* item) override;
    /** Recognises a moved control in one batch of incoming messages. */
    void ProcessMidiMessages (const std::vector<juce::MidiMessage>& messages) override;
    Item* GetItemUsed() override { return itemUsed; }

    /** The signatures of an item by run-time id (empty when never built or out of range). */
    std::vector<juce::String> GetItemSignatures (int uuid) const;

    /** The key of the message at `index` of a batch; `consumed` receives how many messages
        (1 or 3) the key stands for. Empty for messages that identify no control. */
    static juce::String KeyOf (const std::vector<juce::MidiMessage>& messages, size_t index, size_t& consumed);

private:
    juce::String header;
    juce::String replyHeader;
    juce::String footer { "f7" };
    Item* itemUsed = nullptr;
    std::vector<std::vector<juce::String>> itemSignatures;
};
} // namespace tnv
