#pragma once

#include "model/protocol/OrvalenProtocol.h"

#include <vector>

namespace tnv
{
/** The "orvalen_v1" per-value protocol.

    Messages: F0, manufacturer id, product id, parameter id, command (01 request, 02 reply,
    03 set), the item id when it is greater than 0, the value, F7. No numbered memories.
    A control moved on the hardware is recognised by its controller number alone: each item is
    known by the value of its parameter 1, on any channel. */
class OrvalenProtocolv1 : public OrvalenProtocol
{
public:
    /** Reads the loaded definition's ids and sizes the key table to its items. */
    OrvalenProtocolv1();
    ~OrvalenProtocolv1() override;

    juce::String GetSetCommandFormat (int id, int paramId) override;
    juce::String GetRequestCommandFormat (int id, int paramId, Response& expected) override;
    juce::String GetStoreCommandFormat (int memory) override;
    juce::String GetRecallCommandFormat (int memory) override;
    juce::String GetBulkRequestCommandFormat (int paramId, Response& expected) override;
    /** Every parameter id other than 1 is global. */
    bool IsGlobal (int paramId) override;

    /** The item's key becomes the hex text of its parameter 1 (its controller number). */
    void UpdateMidiMessage (Item* item) override;
    /** Recognises a moved control by the controller number of controller messages. */
    void ProcessMidiMessages (const std::vector<juce::MidiMessage>& messages) override;
    Item* GetItemUsed() override { return itemUsed; }

    /** The key of an item by run-time id (empty when never set or out of range). */
    juce::String GetItemController (int uuid) const;

private:
    juce::String header;
    juce::String footer { "f7" };
    std::vector<juce::String> itemControllers;
    Item* itemUsed = nullptr;
};
} // namespace tnv
