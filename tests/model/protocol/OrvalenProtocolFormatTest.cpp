/*
 * Checks the two Orvalen protocol versions against device definitions loaded by a SimProtocolRig.
 * It covers the texts they build for set, request, bulk, store and recall messages, the reply
 * handler that turns matching replies into item and value pairs, and the tables that map incoming
 * MIDI messages to items. Values are first written through the Editor singleton, which the format
 * and signature methods then read. Incoming messages can select an item only after
 * UpdateMidiMessage or UpdateAllMidiMessages has built the tables. A reply is only collected
 * against the expectation last passed to SetResponse.
 */
#include "support/SimProtocolRig.h"

#include "model/Item.h"
#include "model/protocol/OrvalenProtocolv1.h"
#include "model/protocol/OrvalenProtocolv2.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TANDREL_THREADED_SUITE (OrvalenProtocolReplies);
TANDREL_THREADED_SUITE (OrvalenProtocolv1Format);
TANDREL_THREADED_SUITE (OrvalenProtocolv1Signatures);
TANDREL_THREADED_SUITE (OrvalenProtocolv2Format);
TANDREL_THREADED_SUITE (OrvalenProtocolv2Signatures);

namespace
{
using tnv::test::SimProtocolRig;
using tnv::OrvalenProtocol;
using tnv::OrvalenProtocolv1;
using tnv::OrvalenProtocolv2;
using Pairs = std::vector<std::pair<int, int>>;

/** Tessel 16 ("orvalen_v1", product 05) with an extra item of id 0. */
SimProtocolRig::DefinitionEdit withItemZero()
{
    // Adds an item with id 0 of type knob to the first control's items, so the tests can see how
    // id 0 is written.
    return [] (juce::DynamicObject& d)
    {
        auto* controls = d.getProperty ("controls").getArray();
        auto* item = new juce::DynamicObject();
        item->setProperty ("id", 0);
        item->setProperty ("name", "Zero");
        item->setProperty ("type", "knob");
        (*controls)[0]["items"].getArray()->add (juce::var (item));
    };
}

juce::MidiMessage bytes (std::vector<juce::uint8> data)
{
    return juce::MidiMessage (data.data(), (int) data.size());
}

TEST (OrvalenProtocolv1Format, MessagesMatchTheDocumentedBytes)
{
    SimProtocolRig rig ("Tessel16.json", withItemZero());
    ASSERT_TRUE (rig.loadResult.wasOk()) << rig.loadResult.getErrorMessage();
    auto* v1 = rig.ProtocolAs<OrvalenProtocolv1>();
    ASSERT_NE (v1, nullptr);

    auto* editor = tnv::Editor::GetInstance();
    editor->SetValue (12, 1, false, 64);
    editor->SetValue (0, 1, false, 64);
    editor->SetValue (0, 2, true, 9);

    // Item 12 and value 64 appear as "0c" and "40" after the parameter. For item 0 the item byte
    // is left out, giving "...0340f7", and "...0309f7" for parameter 2.
    EXPECT_EQ (v1->GetSetCommandFormat (12, 1), "f0003a7e0501030c40f7");
    EXPECT_EQ (v1->GetSetCommandFormat (0, 1), "f0003a7e05010340f7");
    EXPECT_EQ (v1->GetSetCommandFormat (0, 2), "f0003a7e05020309f7");
    EXPECT_EQ (v1->GetSetCommandFormat (99, 1).length() % 2, 1) << "an absent value makes the text odd, so it is not sent";

    struct Case { int id; int paramId; const char* request; const char* pattern; int itemIdPos; int valuePos; };
    const std::vector<Case> cases {
        { 0, 2, "f0003a7e050201f7", "f0003a7e050202??f7", 0, 7 },
        { 12, 1, "f0003a7e0501010cf7", "f0003a7e0501020c??f7", 7, 8 },
    };
    for (const auto& c : cases)
    {
        OrvalenProtocol::Response r;
        EXPECT_EQ (v1->GetRequestCommandFormat (c.id, c.paramId, r), c.request);
        EXPECT_EQ (r.pattern, c.pattern);
        EXPECT_EQ (r.itemIdPos, c.itemIdPos);
        EXPECT_EQ (r.valuePos, c.valuePos);
    }

    OrvalenProtocol::Response bulk;
    // The bulk request puts 7f in the item place, and its reply pattern ends in "*", with pairs
    // read from index 7 on.
    EXPECT_EQ (v1->GetBulkRequestCommandFormat (1, bulk), "f0003a7e0501017ff7");
    EXPECT_EQ (bulk.pattern, "f0003a7e050102*f7");
    EXPECT_EQ (bulk.itemIdPos, 7);
    EXPECT_EQ (bulk.valuePos, 8);

    // Version 1 builds no store or recall message, so both texts are empty.
    EXPECT_TRUE (v1->GetStoreCommandFormat (1).isEmpty());
    EXPECT_TRUE (v1->GetRecallCommandFormat (1).isEmpty());

    // In version 1, parameter 1 belongs to the item, while 0, 2 and 64 count as global.
    for (const auto& [paramId, global] : std::vector<std::pair<int, bool>> { { 0, true }, { 1, false }, { 2, true }, { 64, true } })
        EXPECT_EQ (v1->IsGlobal (paramId), global) << paramId;
}

TEST (OrvalenProtocolv2Format, MessagesMatchTheDocumentedBytes)
{
    // The edit writes the manufacturer id with spaces and capitals, yet every text below has
    // "003a7e".
    SimProtocolRig rig ("Quarry8.json", [] (juce::DynamicObject& d) { d.setProperty ("manufacturerId", "00 3A 7E"); });
    ASSERT_TRUE (rig.loadResult.wasOk()) << rig.loadResult.getErrorMessage();
    auto* v2 = rig.ProtocolAs<OrvalenProtocolv2>();
    ASSERT_NE (v2, nullptr);

    auto* editor = tnv::Editor::GetInstance();
    editor->SetValue (2, 3, false, 5);
    editor->SetValue (5, 64, true, 3);

    // Version 2 puts the parameter before the item: item 2, parameter 3, value 5 becomes 00 03 02
    // 05, and parameter 64 of item 5 with value 3 becomes 00 40 05 03.
    EXPECT_EQ (v2->GetSetCommandFormat (2, 3), "f0003a7e7f020200030205f7");
    EXPECT_EQ (v2->GetSetCommandFormat (5, 64), "f0003a7e7f020200400503f7");
    EXPECT_EQ (v2->GetStoreCommandFormat (4), "f0003a7e7f020604f7");
    EXPECT_EQ (v2->GetRecallCommandFormat (4), "f0003a7e7f020504f7") << "memory texts are normalised like the others";

    OrvalenProtocol::Response r;
    EXPECT_EQ (v2->GetRequestCommandFormat (2, 3, r), "f0003a7e7f0201000302f7");
    EXPECT_EQ (r.pattern, "f0003a7e??0202000302??f7");
    EXPECT_EQ (r.itemIdPos, 9);
    EXPECT_EQ (r.valuePos, 10);

    OrvalenProtocol::Response bulk;
    EXPECT_EQ (v2->GetBulkRequestCommandFormat (1, bulk), "f0003a7e7f020100017ff7");
    // The bulk pattern keeps the open byte at index 4 and takes any number of pairs through "*".
    EXPECT_EQ (bulk.pattern, "f0003a7e??02020001*f7");

    // In version 2, parameters from 64 up are global.
    for (const auto& [paramId, global] : std::vector<std::pair<int, bool>> { { 1, false }, { 63, false }, { 64, true }, { 70, true } })
        EXPECT_EQ (v2->IsGlobal (paramId), global) << paramId;
}

TEST (OrvalenProtocolReplies, HandlerCollectsThePairsOfMatchingReplies)
{
    SimProtocolRig rig ("Quarry8.json");
    ASSERT_TRUE (rig.loadResult.wasOk());
    auto* protocol = rig.ProtocolAs<OrvalenProtocol>();

    struct Case
    {
        const char* name;
        const char* pattern;
        int itemIdPos;
        int valuePos;
        std::vector<juce::uint8> reply;
        bool answered;
        Pairs pairs;
    };
    // In a bulk reply the bytes from itemIdPos on are read as alternating id and value up to the
    // final byte, so a trailing id without a value is dropped and no bytes give no pairs. With
    // itemIdPos 0 the item is reported as -1. A valuePos of 0, or one on the final byte, gives an
    // answered reply with no pair. The case of the pattern does not matter.
    const std::vector<Case> cases {
        { "single value", "f0003a7e??0202000302??f7", 9, 10,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x01, 0x02, 0x02, 0x00, 0x03, 0x02, 0x05, 0xf7 }, true, { { 2, 5 } } },
        { "pattern in capitals", "F0003A7E??0202000302??F7", 9, 10,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x7f, 0x02, 0x02, 0x00, 0x03, 0x02, 0x06, 0xf7 }, true, { { 2, 6 } } },
        { "bulk of five", "f0003a7e??02020001*f7", 9, 10,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x00, 0x02, 0x02, 0x00, 0x01, 1, 10, 2, 20, 3, 30, 4, 40, 5, 50, 0xf7 }, true,
          { { 1, 10 }, { 2, 20 }, { 3, 30 }, { 4, 40 }, { 5, 50 } } },
        { "bulk with a dangling id", "f0003a7e??02020001*f7", 9, 10,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x00, 0x02, 0x02, 0x00, 0x01, 1, 10, 2, 0xf7 }, true, { { 1, 10 } } },
        { "empty bulk", "f0003a7e??02020001*f7", 9, 10,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x00, 0x02, 0x02, 0x00, 0x01, 0xf7 }, true, {} },
        { "no item id", "f0003a7e050202??f7", 0, 7,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x05, 0x02, 0x02, 0x11, 0xf7 }, true, { { -1, 0x11 } } },
        { "no value position", "f0003a7e050202??f7", 0, 0,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x05, 0x02, 0x02, 0x11, 0xf7 }, true, {} },
        { "value position on the final byte", "f0003a7e050202??f7", 0, 8,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x05, 0x02, 0x02, 0x11, 0xf7 }, true, {} },
        { "other parameter", "f0003a7e??0202000302??f7", 9, 10,
          { 0xf0, 0x00, 0x3a, 0x7e, 0x01, 0x02, 0x02, 0x00, 0x04, 0x02, 0x05, 0xf7 }, false, {} },
    };

    for (const auto& c : cases)
    {
        OrvalenProtocol::Response expected;
        expected.pattern = c.pattern;
        expected.itemIdPos = c.itemIdPos;
        expected.valuePos = c.valuePos;
        expected.replyValues = { { 99, 99 } }; // replaced: a new expectation starts empty
        protocol->SetResponse (expected);

        protocol->ProcessResponse (bytes (c.reply));
        const auto got = protocol->GetResponse();
        EXPECT_EQ (got.answered, c.answered) << c.name;
        EXPECT_EQ (got.replyValues, c.pairs) << c.name;
    }
}

TEST (OrvalenProtocolReplies, ExpectationsChangeSafelyWhileRepliesArrive)
{
    SimProtocolRig rig ("Quarry8.json");
    ASSERT_TRUE (rig.loadResult.wasOk());
    auto* protocol = rig.ProtocolAs<OrvalenProtocol>();

    // Replies for parameter 3 keep arriving on another thread while the expectation switches
    // between parameter 3 and parameter 4: a snapshot may only hold pairs of parameter 3, and
    // only while parameter 3 is expected.
    const auto reply = bytes ({ 0xf0, 0x00, 0x3a, 0x7e, 0x01, 0x02, 0x02, 0x00, 0x03, 0x02, 0x05, 0xf7 });
    std::atomic<bool> stop { false };
    // Feeds the same parameter 3 reply over and over until stop is set.
    std::thread input ([&] { while (! stop) protocol->ProcessResponse (reply); });

    for (int i = 0; i < 2000; ++i)
    {
        OrvalenProtocol::Response expected;
        const bool three = i % 2 == 0;
        expected.pattern = three ? "f0003a7e??0202000302??f7" : "f0003a7e??0202000402??f7";
        expected.itemIdPos = 9;
        expected.valuePos = 10;
        protocol->SetResponse (expected);

        // got is a copy, so the checks below see one state even while the input thread keeps
        // writing.
        const auto got = protocol->GetResponse();
        // What SetResponse set must be what GetResponse returns next on this thread.
        ASSERT_EQ (got.pattern, expected.pattern);
        if (! three)
        {
            ASSERT_TRUE (got.replyValues.empty());
        }
        for (const auto& pair : got.replyValues)
            ASSERT_EQ (pair, (std::pair<int, int> (2, 5)));
        ASSERT_LE (got.replyValues.size(), 1u) << "one pair per reply: positions start afresh with each expectation";
    }

    // stop must be set before join, as the input loop only ends once it reads true.
    stop = true;
    input.join();
}

//==============================================================================
struct SignatureCase
{
    // Values for parameters 1 to 5 of item 1, and the signatures expected once they are built.
    int p1, p2, p3, p4, p5;
    std::vector<juce::String> signatures;
};

TEST (OrvalenProtocolv2Signatures, FollowTheItemsMessageTypeAndChannels)
{
    SimProtocolRig rig ("Quarry8.json");
    ASSERT_TRUE (rig.loadResult.wasOk());
    auto* v2 = rig.ProtocolAs<OrvalenProtocolv2>();
    auto* editor = tnv::Editor::GetInstance();
    editor->SetValue (5, 64, true, 2); // first global channel
    editor->SetValue (6, 64, true, 9); // second global channel

    auto* item = rig.model->GetItem (1); // an encoder: parameters 1 to 5
    ASSERT_NE (item, nullptr);

    // Parameter 1 picks the message kind: 1 cc, 3 rpn, 4 nrpn, 5 two controllers, 7 mmc, 9 and 10
    // notes, 11 program change plus pitch bend, 12 pitch bend, 13 pressure; 0, 6 and 14 give none.
    // Parameter 2 is the channel: small values as they are, 64 and 65 the global channels set
    // above (2 and 9), and 126 and 127 both. With both, keys go per channel and kind by kind, and
    // mmc, carrying no channel, stays single.
    const std::vector<SignatureCase> cases {
        { 1, 3, 7, 0, 0, { "cc0307" } },
        { 2, 64, 7, 0, 0, { "cc0207" } },
        { 8, 65, 7, 0, 0, { "cc0907" } },
        { 1, 126, 7, 0, 0, { "cc0207", "cc0907" } },
        { 1, 127, 7, 0, 0, { "cc0207", "cc0907" } },
        { 3, 0, 6, 1, 2, { "rpn00020106" } },
        { 3, 127, 6, 1, 2, { "rpn02020106", "rpn09020106" } },
        { 4, 15, 6, 1, 2, { "nrpn0f020106" } },
        { 5, 1, 0, 20, 21, { "cc0114", "cc0115" } },
        { 5, 127, 0, 20, 21, { "cc0214", "cc0215", "cc0914", "cc0915" } },
        { 6, 1, 7, 0, 0, {} },
        { 7, 127, 2, 0, 0, { "mmc02" } },
        { 9, 4, 60, 0, 0, { "nt043c" } },
        { 10, 126, 60, 0, 0, { "nt023c", "nt093c" } },
        { 11, 0, 5, 1, 2, { "pc00020105", "pb00" } },
        { 11, 127, 5, 1, 2, { "pc02020105", "pc09020105", "pb02", "pb09" } },
        { 12, 15, 0, 0, 0, { "pb0f" } },
        { 13, 2, 0, 0, 0, { "at02" } },
        { 0, 1, 7, 0, 0, {} },
        { 14, 1, 7, 0, 0, {} },
    };

    for (const auto& c : cases)
    {
        const int values[] = { c.p1, c.p2, c.p3, c.p4, c.p5 };
        for (int p = 1; p <= 5; ++p)
            editor->SetValue (1, p, false, values[p - 1]);

        // Runs after each change so the signatures follow the values just set.
        v2->UpdateMidiMessage (item);
        EXPECT_EQ (v2->GetItemSignatures (item->GetUUId()), c.signatures)
            << "p1 " << c.p1 << " p2 " << c.p2;
    }
}

struct KeyCase
{
    const char* name;
    std::vector<juce::MidiMessage> batch;
    std::vector<juce::String> keys;
};

TEST (OrvalenProtocolv2Signatures, IncomingMessagesGiveTheirKeys)
{
    using M = juce::MidiMessage;
    const juce::uint8 clock = 0xf8;
    const M tick (&clock, 1);
    const M mmc = bytes ({ 0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7 });

    // RPN (101, 100, 6), NRPN (99, 98, 6) and bank select with program (0, 32, program change)
    // give one key from three messages. If the run is broken or ends early, each message gets its
    // own key. Channels are zero-based and controller numbers are hex, so 101 is "65". A clock, or
    // a program change without a bank, gives an empty key. The data entry value 64 is not part of
    // the rpn key.
    const std::vector<KeyCase> cases {
        { "rpn", { M::controllerEvent (1, 101, 2), M::controllerEvent (1, 100, 1), M::controllerEvent (1, 6, 64) }, { "rpn00020106" } },
        { "nrpn", { M::controllerEvent (3, 99, 2), M::controllerEvent (3, 98, 1), M::controllerEvent (3, 6, 64) }, { "nrpn02020106" } },
        { "bank and program", { M::controllerEvent (1, 0, 2), M::controllerEvent (1, 32, 1), M::programChange (1, 5) }, { "pc00020105" } },
        { "101 and 100 at the end", { M::controllerEvent (1, 101, 2), M::controllerEvent (1, 100, 1) }, { "cc0065", "cc0064" } },
        { "clock between", { M::controllerEvent (1, 101, 2), tick, M::controllerEvent (1, 6, 64) }, { "cc0065", "", "cc0006" } },
        { "two-byte follower", { M::controllerEvent (1, 101, 2), M::channelPressureChange (1, 100), M::controllerEvent (1, 6, 64) },
          { "cc0065", "at00", "cc0006" } },
        { "clock as third", { M::controllerEvent (1, 101, 2), M::controllerEvent (1, 100, 1), tick }, { "cc0065", "cc0064", "" } },
        { "notes", { M::noteOn (3, 60, (juce::uint8) 100), M::noteOff (3, 60) }, { "nt023c", "nt023c" } },
        { "machine control", { mmc }, { "mmc02" } },
        { "pitch wheel and pressure", { M::pitchWheel (1, 8192), M::channelPressureChange (16, 5) }, { "pb00", "at0f" } },
        { "plain program change", { M::programChange (1, 5) }, { "" } },
        { "controller 7 on channel 10", { M::controllerEvent (10, 7, 1) }, { "cc0907" } },
    };

    for (const auto& c : cases)
    {
        std::vector<juce::String> keys;
        // The loop advances by consumed, and the check that consumed is at least 1 stops an
        // endless loop.
        for (size_t i = 0; i < c.batch.size();)
        {
            size_t consumed = 0;
            keys.push_back (OrvalenProtocolv2::KeyOf (c.batch, i, consumed));
            ASSERT_GE (consumed, 1u) << c.name;
            i += consumed;
        }
        EXPECT_EQ (keys, c.keys) << c.name;
    }
}

TEST (OrvalenProtocolv2Signatures, BatchSelectsTheFirstRecognisedItem)
{
    SimProtocolRig rig ("Quarry8.json");
    ASSERT_TRUE (rig.loadResult.wasOk());
    auto* v2 = rig.ProtocolAs<OrvalenProtocolv2>();
    auto* editor = tnv::Editor::GetInstance();

    // A first parameter of 0 gives no signature, so only items 2, 3 and 4 can be selected.
    for (auto* item : rig.model->GetItems())
        editor->SetValue (item->GetId(), 1, false, 0);
    const auto setItem = [editor] (int id, int p1, int channel, int p3)
    {
        editor->SetValue (id, 1, false, p1);
        editor->SetValue (id, 2, false, channel);
        editor->SetValue (id, 3, false, p3);
    };
    setItem (2, 1, 0, 20);  // cc0014
    setItem (3, 1, 0, 20);  // the same controller, later in id order
    setItem (4, 1, 0, 21);  // cc0015
    v2->UpdateAllMidiMessages();

    using M = juce::MidiMessage;
    struct Case { const char* name; std::vector<M> batch; int item; };
    // The first message of a batch that any item knows decides, even when a later message belongs
    // to an item with a lower id. Among items sharing a key, the lowest id wins. Unknown messages
    // are passed over, and a batch of only those leaves the used item as it was. The controller on
    // channel 2 misses because the items use channel 0.
    const std::vector<Case> cases {
        { "first in id order", { M::controllerEvent (1, 20, 1) }, 2 },
        { "first recognised message wins", { M::controllerEvent (1, 21, 1), M::controllerEvent (1, 20, 1) }, 4 },
        { "unknown messages first", { M::controllerEvent (1, 99, 1), M::programChange (1, 3), M::controllerEvent (1, 21, 1) }, 4 },
        { "nothing known", { M::programChange (1, 20), M::controllerEvent (2, 20, 1) }, -1 },
    };

    for (const auto& c : cases)
    {
        v2->UpdateAllMidiMessages(); // keeps the tables; the used item is what matters
        auto* before = v2->GetItemUsed();
        v2->ProcessMidiMessages (c.batch);
        auto* used = v2->GetItemUsed();
        if (c.item < 0)
            EXPECT_EQ (used, before) << c.name;
        else
            EXPECT_EQ (used, rig.model->GetItem (c.item)) << c.name;
    }
}

TEST (OrvalenProtocolv1Signatures, ControllerNumberSelectsOnAnyChannel)
{
    SimProtocolRig rig ("Tessel16.json");
    ASSERT_TRUE (rig.loadResult.wasOk());
    auto* v1 = rig.ProtocolAs<OrvalenProtocolv1>();
    auto* editor = tnv::Editor::GetInstance();

    // Every item gets controller 100, then items 5 and 9 share 7 and item 11 has 8.
    for (auto* item : rig.model->GetItems())
        editor->SetValue (item->GetId(), 1, false, 100);
    editor->SetValue (5, 1, false, 7);
    editor->SetValue (9, 1, false, 7);
    editor->SetValue (11, 1, false, 8);

    EXPECT_EQ (v1->GetItemUsed(), nullptr);
    v1->ProcessMidiMessages ({ juce::MidiMessage::controllerEvent (1, 7, 1) });
    EXPECT_EQ (v1->GetItemUsed(), nullptr) << "no keys before the messages are built";

    v1->UpdateAllMidiMessages();
    // The controller number is kept as two hex digits.
    EXPECT_EQ (v1->GetItemController (rig.model->GetItem (5)->GetUUId()), "07");

    using M = juce::MidiMessage;
    struct Case { const char* name; std::vector<M> batch; int item; };
    // The channel plays no part: controller 7 on channel 10 still selects item 5, the lower of the
    // two ids sharing 7. A note with number 8 is passed over, and the controller after it selects
    // item 11.
    const std::vector<Case> cases {
        { "channel 1", { M::controllerEvent (1, 7, 1) }, 5 },
        { "channel 10", { M::controllerEvent (10, 8, 1) }, 11 },
        { "channel 10, shared number", { M::controllerEvent (10, 7, 1) }, 5 },
        { "notes are skipped", { M::noteOn (1, 8, (juce::uint8) 1), M::controllerEvent (1, 8, 1) }, 11 },
    };
    for (const auto& c : cases)
    {
        v1->ProcessMidiMessages (c.batch);
        EXPECT_EQ (v1->GetItemUsed(), rig.model->GetItem (c.item)) << c.name;
    }
}
} // namespace
