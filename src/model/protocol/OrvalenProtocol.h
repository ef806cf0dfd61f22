#pragma once

#include "model/Editor.h"
#include "model/protocol/IProtocol.h"

#include <utility>
#include <vector>

namespace tnv
{
/** Common base of the two per-value System Exclusive protocols.

    Every value of the template travels in a message of its own, written as lower-case hex
    text: a set message carries one value and awaits no answer; a request asks for one value
    and the device answers with a reply carrying it; a bulk request asks for one parameter of
    many items at once. This class runs the whole flow (order, tries, waits, pauses, reply
    recognition); the subclasses supply the message texts, the expected reply patterns and
    the rule which parameter ids are global.

    Transfers run on the message thread; ProcessResponse runs on the MIDI input thread. What it
    writes (the response) is guarded by the protocol lock. */
class OrvalenProtocol : public IProtocol
{
public:
    /** What the pending request expects and what its replies delivered. */
    struct Response
    {
        /** The expected reply as lower-case hex text ("?" any one character, "*" any run). */
        juce::String pattern;
        /** Byte index of the item id in the reply; 0 or less: the reply carries none. */
        int itemIdPos = 0;
        /** Byte index of the value in the reply; 0 or less: the reply carries none. */
        int valuePos = 0;
        /** (item id, value) pairs of matching replies, in arrival order (-1: no item id). */
        std::vector<std::pair<int, int>> replyValues;
        /** A matching reply arrived since the request was sent. */
        bool answered = false;
    };

    OrvalenProtocol();
    ~OrvalenProtocol() override;

    juce::Result Set (Item* item, Field* field) override;
    /** Sends the set message of (id, parameter id); kTransferInterrupted when the ports are
        closed, a failure naming the value when its message is invalid (nothing is sent). */
    juce::Result Set (int id, int paramId);
    juce::Result SetItem (const Item* item) override;
    juce::Result SetAll() override;
    juce::Result Request (Item* item, Field* field) override;
    /** Reads one value back into the editor (four tries, then the identity check). Fails at
        once, sending nothing, when the request's message is invalid. */
    juce::Result Request (int id, int paramId);
    /** Reads every value back into the editor: bulk requests, then single ones. A value the
        device leaves unanswered keeps its editor value, but a read of which no request at all
        was answered fails with kTransferInterrupted. The number of unanswered requests is
        logged. */
    juce::Result RequestAll() override;
    juce::Result Store (int memory) override;
    juce::Result Recall (int memory) override;
    /** Asks for values of the template until the device answers one, at most
        kConfirmingRequests of them (single requests of values not read in bulk, else bulk
        requests); nothing is written into the editor. Fails with kTransferInterrupted when
        none is answered. */
    juce::Result ConfirmTransfer() override;
    /** How many values ConfirmTransfer asks for at most. */
    static constexpr int kConfirmingRequests = 3;
    double* GetProgress() override { return &progress; }
    void ProcessResponse (const juce::MidiMessage& message) override;
    void UpdateAllMidiMessages() override;

    //==============================================================================
    /** Hex text of the set message carrying the editor's value of (id, parameter id). */
    virtual juce::String GetSetCommandFormat (int id, int paramId) = 0;
    /** Hex text of the request message; fills the response's pattern and positions. */
    virtual juce::String GetRequestCommandFormat (int id, int paramId, Response& expected) = 0;
    /** Hex text that stores the working state into a memory; empty when there is none. */
    virtual juce::String GetStoreCommandFormat (int memory) = 0;
    /** Hex text that recalls a memory; empty when there is none. */
    virtual juce::String GetRecallCommandFormat (int memory) = 0;
    /** Hex text asking for one parameter of all items at once; fills the response. */
    virtual juce::String GetBulkRequestCommandFormat (int paramId, Response& expected) = 0;
    /** True when values of that parameter id are global values. */
    virtual bool IsGlobal (int paramId) = 0;

    /** Lower-case text without any character other than "0123456789abcdef?*". */
    static juce::String Normalise (const juce::String& text);

    /** A copy of the response (taken under the protocol lock); for tests and diagnostics. */
    Response GetResponse() const;
    /** Replaces the response as a whole under the protocol lock, with no reply values and
        not answered yet. Every try of a request does this before it resets the event and
        sends. */
    void SetResponse (Response expected);

protected:
    /** The id a field of an item is addressed by: the item's id when the item exists and its
        id is 0 or more, else the field's global parameter id. */
    static int AddressOf (const Item* item, const Field* field);

private:
    /** How one request ended. */
    enum class Exchange
    {
        answered,   ///< a matching reply arrived
        unanswered, ///< four tries went unanswered
        notSent     ///< the request's text is no valid message; nothing went out
    };

    /** Requests asked and left unanswered during one transfer. */
    struct Tally
    {
        int asked = 0;
        int unanswered = 0;
        void Count (bool answered) { ++asked; unanswered += answered ? 0 : 1; }
    };

    juce::Result sendValues (const std::vector<Editor::ValueId>& values);
    /** Request (id, paramId), telling whether the device answered. */
    juce::Result requestValue (int id, int paramId, bool& answered);
    /** Logs how many of the transfer's requests went unanswered; a transfer of which no
        request was answered fails with kTransferInterrupted, else `result` stands. */
    static juce::Result concludeTransfer (const char* what, const Tally& tally, juce::Result result);
    /** Up to four tries of one request. The message is built by `build` into a local response
        that replaces the shared one under the lock. */
    Exchange exchange (const std::function<juce::String (Response&)>& build);
    /** Sends a memory command; fails when the protocol has none or it did not go out. */
    juce::Result sendMemoryCommand (const juce::String& text, const char* what, int memory);
    /** The identity check after an unanswered request; logs and returns the failure. */
    juce::Result checkStillConnected();

    double progress = 0.0;
    Response response;
};
} // namespace tnv
