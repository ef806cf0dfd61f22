#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <vector>

namespace tnv
{
class Item;
class Field;

/** The MIDI Universal Non-Real-Time Identity Request addressed to all devices (device id 7F):
    F0 7E 7F 06 01 F7, as lower-case hexadecimal text, two digits per byte. */
static const juce::String DEVICE_INQUIRY = "f07e7f0601f7";

/** Abstract interface of a device protocol.

    The device model owns exactly one protocol object for the loaded definition. Every transfer
    goes through this interface. Besides the transfer operations it carries what all protocols
    share: the MIDI identity check, the entry point for System Exclusive replies arriving on the
    MIDI input thread, the hexadecimal text helpers and the wildcard matcher.

    A change message from the protocol means that a control was used on the hardware; the
    listener then reads GetItemUsed(). */
class IProtocol : public juce::ChangeBroadcaster
{
public:
    /** How long one try of a request waits for its reply, in milliseconds. */
    static constexpr int kReplyTimeoutMs = 50;

    /** How many tries a request makes before it gives up. */
    static constexpr int kRequestTries = 4;

    IProtocol();
    ~IProtocol() override;

    IProtocol (const IProtocol&) = delete;
    IProtocol& operator= (const IProtocol&) = delete;

    //==============================================================================
    /** Sends the editor's current value of one field of an item (null item: a global field).
        No reply is awaited. */
    virtual juce::Result Set (Item* item, Field* field) = 0;
    /** Sends every value of one item. */
    virtual juce::Result SetItem (const Item* item) = 0;
    /** Sends the whole template being edited. */
    virtual juce::Result SetAll() = 0;
    /** Reads one value back from the device into the editor. */
    virtual juce::Result Request (Item* item, Field* field) = 0;
    /** Reads every value of the template back into the editor. */
    virtual juce::Result RequestAll() = 0;
    /** Stores the device's working state into a numbered memory, where the protocol can. */
    virtual juce::Result Store (int memory) = 0;
    /** Recalls a numbered memory into the device's working state, where the protocol can. */
    virtual juce::Result Recall (int memory) = 0;
    /** After a send or store of the whole template: learns whether the device took part at all.
        Protocols whose set messages await no answer ask the device for one value and fail with
        kTransferInterrupted when it does not answer; those whose sends are acknowledged have
        nothing left to learn. */
    virtual juce::Result ConfirmTransfer() { return juce::Result::ok(); }
    /** Address of the progress value (0 to 1) that the running transfer advances. */
    virtual double* GetProgress() = 0;
    /** Handles a System Exclusive message that is not an identity reply (MIDI input thread). */
    virtual void ProcessResponse (const juce::MidiMessage& message) = 0;
    /** Rebuilds the moved-control detection data of every item. */
    virtual void UpdateAllMidiMessages() {}
    /** Rebuilds the moved-control detection data of one item after its values changed. */
    virtual void UpdateMidiMessage (Item* item) { juce::ignoreUnused (item); }
    /** The item whose control was last recognised as moved. */
    virtual Item* GetItemUsed() { return nullptr; }
    /** Examines one batch of incoming non-System-Exclusive messages (message thread) and sends
        a change message when a control is recognised. */
    virtual void ProcessMidiMessages (const std::vector<juce::MidiMessage>& messages) = 0;

    //==============================================================================
    /** The value in lower-case hexadecimal, with a leading "0" when it is 15 or less
        (so a byte always gives two digits; -1 gives "0ffffffff"). */
    static juce::String toHexString (int value);
    /** The concatenation of toHexString for each byte; empty for a length of 0 or less. */
    static juce::String toHexString (const juce::uint8* data, int length);
    /** The keyword followed by toHexString of each value, built with one allocation (the
        moved-control signatures and keys are spelled this way). */
    static juce::String KeywordAndHex (const char* keyword, std::initializer_list<int> values);
    /** toHexString of all bytes of a message. */
    static juce::String toHexString (const juce::MidiMessage& message);

    /** Wildcard match: "*" any run, "?" any one character, "[abc]" one character among those
        listed (no ranges). A text that ends where a set begins does not match. */
    static bool Match (const juce::String& text, const juce::String& pattern, bool ignoreCase);

    /** Builds the firmware revision text from the definition's format ("$d" the decimal value
        of revision byte d, "$nd" the same but nothing when the byte is 0) and four bytes. */
    static juce::String BuildFirmwareRevision (const juce::String& format, const juce::uint8* revisionBytes);

    //==============================================================================
    /** The identity check: sends the identity request up to four times and waits at most 50 ms
        each for a matching reply. Message thread. True when the device answered with a
        matching identity. */
    bool VerifyConnection (bool acceptUpdateOnlyIds);

    /** Firmware revision built from the last matching identity reply; empty until then. */
    juce::String GetFirmwareRevision() const;
    /** Family member code (four hex digits) of the last matching identity reply. */
    juce::String GetFamilyMemberId() const;
    /** Empties the recorded firmware revision and family member code. */
    void ForgetDevice();

    /** Entry point for every incoming System Exclusive message that is not MIDI Machine
        Control (MIDI input thread): tried as an identity reply first, else ProcessResponse. */
    void HandleResponse (const juce::MidiMessage& message);

    /** True (and records the code and revision) when the message is an identity reply of the
        loaded device with an accepted family member code. */
    bool MatchWithDeviceIdentity (const juce::MidiMessage& message);
    /** True when the code matches one of the device's family member id patterns. */
    bool MatchWithFamilyMemberId (const juce::String& code);

protected:
    /** Waits for responseEvent until `evidence` holds, at most timeoutMs in all.

        The one response event is signalled by every reply handler, so a wake alone proves
        nothing: after each wake the operation's own evidence is checked (under the protocol
        lock) and, without it, the rest of the time is waited out. Returns the evidence. */
    bool WaitForEvidence (int timeoutMs, const std::function<bool()>& evidence);

    /** Guards what the reply handlers write on the MIDI input thread (identity results and
        the subclasses' reply values). Held only while those are read or written. */
    juce::CriticalSection protocolLock;

    /** Signalled by the reply handlers, waited on by the operation that expects a reply.
        Automatic reset. */
    juce::WaitableEvent responseEvent { false };

private:
    juce::String firmwareRevision;
    juce::String familyMemberId;
    std::atomic<bool> awaitingIdentity { false };
    bool acceptUpdateOnlyIds = false;
    bool identityMatched = false;
};

} // namespace tnv
