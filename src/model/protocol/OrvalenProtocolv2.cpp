/*
 * Builds the hex command texts of the orvalen_v2 protocol and works out which item's control
 * produced a batch of incoming MIDI messages. The constructor fixes the send and reply headers
 * from the device ids and sizes one signature list per item run-time id. UpdateMidiMessage must
 * run for an item before it can be recognised: it fills that item's list from its parameters 1 to
 * 5, resolving global channel choices through the editor's global values. ProcessMidiMessages
 * turns each message, or three-message group, into a key with KeyOf and compares it with the
 * lists. On the first match it stores the item in itemUsed and broadcasts a change message.
 */
#include "model/protocol/OrvalenProtocolv2.h"

#include "model/Device.h"
#include "model/Editor.h"
#include "model/Item.h"
#include "model/MidiCommunication.h"

namespace tnv
{
namespace
{
    // Parameter id under which global records 5 and 6 hold the channels that items choosing 64,
    // 65, 126 or 127 resolve to.
    constexpr int kGlobalChannelParam = 64;
    constexpr int kFirstGlobalChannel = 5;
    constexpr int kSecondGlobalChannel = 6;

    /** Parameter ids from this one up address global values. */
    constexpr int kFirstGlobalParamId = 64;

    /** Channel choices of an item (parameter 2) beyond the MIDI channels 0 to 15. */
    constexpr int kChannelFirstGlobal = 64;   ///< the first global channel
    constexpr int kChannelSecondGlobal = 65;  ///< the second global channel
    constexpr int kChannelBothGlobal = 126;   ///< both global channels (126 and 127 alike)
    constexpr int kChannelBothGlobalToo = 127;

    /** Message types of an item's control (parameter 1). */
    enum MessageType
    {
        // Types 1, 2 and 8 all give a plain cc signature, and 9 and 10 a note signature. Type 6
        // has no case in UpdateMidiMessage, so such an item keeps an empty list.
        kTypeFirst = 1,
        kTypeController = 1,
        kTypeControllerToo = 2,
        kTypeRpn = 3,
        kTypeNrpn = 4,
        kTypeTwoControllers = 5,
        kTypeMachineControl = 7,
        kTypeControllerThree = 8,
        kTypeNote = 9,
        kTypeNoteToo = 10,
        kTypeProgramChange = 11,
        kTypePitchBend = 12,
        kTypeChannelPressure = 13,
        // kTypeFirst and kTypeLast bound the types UpdateMidiMessage accepts; any other type
        // leaves the item with no signatures.
        kTypeLast = 13
    };

    /** Controller numbers that open a three-message group in a batch: the number of the first
        message, the second byte of the next one, and the signature keyword. */
    struct ControllerGroup
    {
        int first;
        int second;
        const char* keyword;
    };
    // KeyOf tries these groups in order. The key lists the first message's value, the next
    // message's third byte and the third message's second byte, which is the order p5, p4, p3 that
    // UpdateMidiMessage writes. For example, bank select 2, then 32 with value 5, then program 10
    // on MIDI channel 1 give pc with 0, 2, 5, 10.
    constexpr ControllerGroup kControllerGroups[] = {
        { 101, 100, "rpn" },  // RPN MSB, RPN LSB
        { 99, 98, "nrpn" },   // NRPN MSB, NRPN LSB
        { 0, 32, "pc" }       // bank select MSB, LSB (then the program change)
    };

    juce::String hex (int value)
    {
        return IProtocol::toHexString (value);
    }

    /** Second byte of a message, or -1 when it has none. */
    int secondByte (const juce::MidiMessage& m)
    {
        // The -1 lets KeyOf reject a follower too short to carry the byte instead of reading past
        // its data.
        return m.getRawDataSize() >= 2 ? (int) m.getRawData()[1] : -1;
    }

    /** Third byte of a message, or -1 when it has none. */
    int thirdByte (const juce::MidiMessage& m)
    {
        return m.getRawDataSize() >= 3 ? (int) m.getRawData()[2] : -1;
    }
} // namespace

OrvalenProtocolv2::OrvalenProtocolv2()
{
    auto* device = Device::GetInstance();
    // The signature table is indexed by item run-time id, so it gets one empty slot per entry of
    // the device's item table. Ids outside that range are skipped everywhere below.
    header = "f0" + device->GetManufacturerId() + "7f" + device->GetProductId();
    replyHeader = "f0" + device->GetManufacturerId() + "??" + device->GetProductId();
    itemSignatures.resize (device->GetItemTable().size());
}

OrvalenProtocolv2::~OrvalenProtocolv2() = default;

juce::String OrvalenProtocolv2::GetSetCommandFormat (int id, int paramId)
{
    // Parameter ids of 64 or more read the global store, so global fields are set through this
    // same format.
    const int value = Editor::GetInstance()->GetValue (id, paramId, IsGlobal (paramId));
    return Normalise (header + "02 00" + hex (paramId) + hex (id) + hex (value) + footer);
}

juce::String OrvalenProtocolv2::GetRequestCommandFormat (int id, int paramId, Response& expected)
{
    // The expected reply repeats the parameter and item ids but leaves the value as a wildcard.
    // itemIdPos 9 and valuePos 10 tell the caller where the item id and value sit in the reply.
    expected.pattern = Normalise (replyHeader + "02 00" + hex (paramId) + hex (id) + "??" + footer);
    expected.itemIdPos = 9;
    expected.valuePos = 10;
    return Normalise (header + "01 00" + hex (paramId) + hex (id) + footer);
}

juce::String OrvalenProtocolv2::GetStoreCommandFormat (int memory)
{
    return Normalise (header + "06" + hex (memory) + footer);
}

juce::String OrvalenProtocolv2::GetRecallCommandFormat (int memory)
{
    return Normalise (header + "05" + hex (memory) + footer);
}

juce::String OrvalenProtocolv2::GetBulkRequestCommandFormat (int paramId, Response& expected)
{
    const int bulkItem = Device::GetInstance()->GetBulk().itemId;
    // The bulk reply pattern fixes only the parameter id and ends in a * wildcard, so one pattern
    // accepts the reply for any item. The request itself names the definition's bulk item.
    expected.pattern = Normalise (replyHeader + "02 00" + hex (paramId) + "*" + footer);
    expected.itemIdPos = 9;
    expected.valuePos = 10;
    return Normalise (header + "01 00" + hex (paramId) + hex (bulkItem) + footer);
}

bool OrvalenProtocolv2::IsGlobal (int paramId)
{
    return paramId >= kFirstGlobalParamId;
}

std::vector<juce::String> OrvalenProtocolv2::GetItemSignatures (int uuid) const
{
    if (uuid < 0 || uuid >= (int) itemSignatures.size())
        return {};
    return itemSignatures[(size_t) uuid];
}

//==============================================================================
void OrvalenProtocolv2::UpdateMidiMessage (Item* item)
{
    if (item == nullptr)
        return;

    const int uuid = item->GetUUId();
    if (uuid < 0 || uuid >= (int) itemSignatures.size())
        return;

    auto& list = itemSignatures[(size_t) uuid];
    // The list is cleared before anything else, so each early return below leaves the item with no
    // signatures rather than stale ones.
    list.clear();

    const auto* editor = Editor::GetInstance();
    const int id = item->GetId();
    int values[6];
    // Slot 1 holds the type, slot 2 the channel choice and slots 3 to 5 the numbers; slot 0 is not
    // used here.
    editor->GetItemValues (id, values, 6);
    const int p1 = values[1];
    const int p2 = values[2];
    const int p3 = values[3];
    const int p4 = values[4];
    const int p5 = values[5];

    const auto G = [editor] (int globalId) { return editor->GetValue (globalId, kGlobalChannelParam, true); };

    // A choice of 0 to 15, or any other unlisted value, is used as it stands. 64 and 65 take the
    // channel stored in global 5 or 6, and 126 or 127 take both. For example, 126 with globals
    // holding 3 and 9 gives signatures on channels 3 and 9; c2 stays -1 for every other choice.
    int c = p2;
    int c2 = -1;
    if (p2 == kChannelFirstGlobal)
        c = G (kFirstGlobalChannel);
    else if (p2 == kChannelSecondGlobal)
        c = G (kSecondGlobalChannel);
    else if (p2 == kChannelBothGlobal || p2 == kChannelBothGlobalToo)
    {
        c = G (kFirstGlobalChannel);
        c2 = G (kSecondGlobalChannel);
    }

    if (p1 < kTypeFirst || p1 > kTypeLast)
        return;

    // Appends one type's signatures for a single channel. The two-controller type adds two cc
    // signatures, one for p4 and one for p5.
    const auto addFor = [&] (int type, int channel)
    {
        switch (type)
        {
            case kTypeController: case kTypeControllerToo: case kTypeControllerThree:
                list.push_back (KeywordAndHex ("cc", { channel, p3 })); break;
            case kTypeRpn:  list.push_back (KeywordAndHex ("rpn", { channel, p5, p4, p3 })); break;
            case kTypeNrpn: list.push_back (KeywordAndHex ("nrpn", { channel, p5, p4, p3 })); break;
            case kTypeTwoControllers:
                list.push_back (KeywordAndHex ("cc", { channel, p4 }));
                list.push_back (KeywordAndHex ("cc", { channel, p5 }));
                break;
            case kTypeNote: case kTypeNoteToo: list.push_back (KeywordAndHex ("nt", { channel, p3 })); break;
            case kTypeProgramChange: list.push_back (KeywordAndHex ("pc", { channel, p5, p4, p3 })); break;
            case kTypePitchBend: list.push_back (KeywordAndHex ("pb", { channel })); break;
            // Channel pressure carries no number: the control is known by its channel.
            case kTypeChannelPressure: list.push_back (KeywordAndHex ("at", { channel })); break;
            default: break;
        }
    };

    // Machine control carries no channel, so it gets a single signature from p3 even when two
    // global channels were chosen.
    if (p1 == kTypeMachineControl)
    {
        list.push_back (KeywordAndHex ("mmc", { p3 }));
        return;
    }

    addFor (p1, c);
    if (c2 != -1)
        addFor (p1, c2);

    // A program-change item also answers to pitch bend on its channel or channels, so an incoming
    // pitch-bend key selects it too.
    if (p1 == kTypeProgramChange)
    {
        addFor (kTypePitchBend, c);
        if (c2 != -1)
            addFor (kTypePitchBend, c2);
    }
}

//==============================================================================
juce::String OrvalenProtocolv2::KeyOf (const std::vector<juce::MidiMessage>& messages, size_t index, size_t& consumed)
{
    // consumed is set before any return, so the caller always advances by at least one message,
    // even on an empty key.
    consumed = 1;
    if (index >= messages.size())
        return {};

    const auto& m = messages[index];
    // getChannel counts from 1; the key uses 0 to 15, like an item's parameter 2.
    const int channel = m.getChannel() - 1;

    if (m.isController() && m.getRawDataSize() >= 3)
    {
        const int number = m.getControllerNumber();
        for (const auto& g : kControllerGroups)
        {
            // A group needs two more messages in the batch. A group controller near the batch's
            // end falls back to a plain cc key.
            if (number != g.first || index + 2 >= messages.size())
                continue;

            const auto& next = messages[index + 1];
            const auto& third = messages[index + 2];
            // The follower's type and channel are not examined, only its bytes; both followers
            // must be long enough to carry the bytes that are read.
            if (secondByte (next) != g.second || thirdByte (next) < 0 || secondByte (third) < 0)
                continue;

            consumed = 3;
            // For example, controller 101 with value 0, then a message with bytes 100 and 5, then
            // one whose second byte is 6, all on MIDI channel 1, give rpn with 0, 0, 5, 6.
            return KeywordAndHex (g.keyword, { channel, m.getControllerValue(), thirdByte (next), secondByte (third) });
        }

        // The cc key holds the controller number but not its value, so every movement of one
        // control gives the same key.
        return KeywordAndHex ("cc", { channel, number });
    }

    // With the true arguments a velocity-0 note-on also passes, so both presses and releases give
    // the nt key.
    if ((m.isNoteOn (true) || m.isNoteOff (true)) && m.getRawDataSize() >= 2)
        return KeywordAndHex ("nt", { channel, m.getNoteNumber() });

    // Raw byte 4 is compared with p3 of a machine-control item.
    if (MidiCommunication::IsMachineControl (m) && m.getRawDataSize() > 4)
        return KeywordAndHex ("mmc", { (int) m.getRawData()[4] });

    if (m.isPitchWheel())
        return KeywordAndHex ("pb", { channel });

    if (m.isChannelPressure())
        return KeywordAndHex ("at", { channel });

    // A program change on its own gives no key; it is recognised only as the end of a bank-select
    // group.
    return {};
}

void OrvalenProtocolv2::ProcessMidiMessages (const std::vector<juce::MidiMessage>& messages)
{
    // lastKey skips a repeat of the key just searched, so a run of messages from one control costs
    // one search.
    juce::String lastKey;
    std::vector<Item*> items;
    bool itemsLoaded = false;

    for (size_t index = 0; index < messages.size();)
    {
        size_t consumed = 1;
        const auto key = KeyOf (messages, index, consumed);
        index += consumed;

        if (key.isEmpty() || key == lastKey)
            continue;

        // The device's items are fetched lazily, at most once per batch, and only when a new
        // non-empty key appears.
        if (! itemsLoaded)
        {
            items = Device::GetInstance()->GetItems();
            itemsLoaded = true;
        }

        for (auto* item : items)
        {
            const int uuid = item->GetUUId();
            if (uuid < 0 || uuid >= (int) itemSignatures.size())
                continue;

            for (const auto& signature : itemSignatures[(size_t) uuid])
            {
                if (signature == key)
                {
                    // Only the first matching item in the device's item order is reported, and the
                    // rest of the batch is dropped.
                    itemUsed = item;
                    sendChangeMessage();
                    return;
                }
            }
        }

        lastKey = key;
    }
}
} // namespace tnv
