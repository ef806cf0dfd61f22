/*
 * Drives the Orvalen v1 and v2 protocols against simulated devices built from the sample
 * definitions, through the real MIDI communication of a SimProtocolRig. Most tests work in four
 * steps: fill the singleton Editor's value map, send it with SetAll, pump until the simulated
 * behaviour has counted every set, then zero the editor and read everything back with RequestAll.
 * Equality after that round trip cannot come from leftover editor state. Definition edits passed
 * to the rig remove or replace the bulk operation, which forces single requests or a bulk message
 * that cannot be built. The behaviour's counters and the device's received list show which
 * messages went out and in what order.
 */
#include "support/SimProtocolRig.h"

#include "sim/SimOrvalenV1Behaviour.h"
#include "sim/SimOrvalenV2Behaviour.h"
#include "model/Item.h"
#include "model/protocol/OrvalenProtocolv1.h"
#include "model/protocol/OrvalenProtocolv2.h"
#include "definition/Errors.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

TANDREL_THREADED_SUITE (SimOrvalenEmptyTemplate);
TANDREL_THREADED_SUITE (SimOrvalenTransfer);
TANDREL_THREADED_SUITE (SimOrvalenV2Memories);
TANDREL_THREADED_SUITE (SimOrvalenV2Values);

namespace
{
using tnv::test::SimProtocolRig;
using tnv::Editor;
using Values = std::map<juce::String, int>;

/** The editor's values by key. */
Values editorValues()
{
    // Copies into a std::map so two snapshots compare with == entry by entry, and a snapshot stays
    // fixed when the editor changes later.
    Values values;
    for (const auto& [key, value] : Editor::GetInstance()->GetValueMap())
        values[key] = value;
    return values;
}

/** Gives every value of the editor a distinct data-byte value. */
Values fillEditor (int seed)
{
    // With seed 1 the first three values get 10, 17 and 24. The % 128 keeps each within a MIDI
    // data byte. Since 7 and 128 share no factor, up to 128 consecutive values never repeat.
    auto* editor = Editor::GetInstance();
    int k = seed;
    for (const auto& id : editor->GetValueIds())
        editor->SetValue (id.id, id.paramId, id.global, (k++ * 7 + 3) % 128);
    return editorValues();
}

// Zeroes every value, so values a read restores are told apart from the ones it leaves untouched.
void clearEditor()
{
    auto* editor = Editor::GetInstance();
    for (const auto& id : editor->GetValueIds())
        editor->SetValue (id.id, id.paramId, id.global, 0);
}

// Gives the number of single requests a full read should send. That is every value when bulk is
// off; otherwise only the values whose parameter id the bulk operation does not list.
int countNonBulk()
{
    const auto& bulk = tnv::Device::GetInstance()->GetBulk();
    int n = 0;
    for (const auto& id : Editor::GetInstance()->GetValueIds())
        if (! bulk.enabled || bulk.paramIds.count (id.paramId) == 0)
            ++n;
    return n;
}

// A sample definition file and the protocol name its model must report.
struct DeviceCase
{
    const char* file;
    const char* protocol;
};

void PrintTo (const DeviceCase& c, std::ostream* os) { *os << c.file << " (" << c.protocol << ")"; }

class SimOrvalenTransfer : public ::testing::TestWithParam<DeviceCase>
{
};

TEST_P (SimOrvalenTransfer, WritesEveryValueAndReadsThemBackEqual)
{
    SimProtocolRig rig (GetParam().file);
    ASSERT_TRUE (rig.loadResult.wasOk()) << rig.loadResult.getErrorMessage();
    ASSERT_EQ (rig.model->GetProtocolName(), GetParam().protocol);
    ASSERT_TRUE (rig.Open().wasOk());

    auto* protocol = rig.Protocol();
    auto* device = rig.BehaviourAs<tnv::sim::SimOrvalenBehaviour>();
    ASSERT_NE (protocol, nullptr);
    ASSERT_NE (device, nullptr);

    const auto written = fillEditor (1);
    const int count = (int) written.size();
    ASSERT_GT (count, 0);

    // The sets may still be in flight when SetAll returns. The test pumps until the behaviour's
    // set count reaches the value count, then checks that it did not overshoot.
    ASSERT_TRUE (protocol->SetAll().wasOk());
    EXPECT_DOUBLE_EQ (*protocol->GetProgress(), 1.0);
    ASSERT_TRUE (SimProtocolRig::PumpUntil ([&] { return device->GetSetCount() >= count; }));
    EXPECT_EQ (device->GetSetCount(), count);

    // Zeroed first, so equality below can only come from the device's answers.
    clearEditor();
    ASSERT_TRUE (protocol->RequestAll().wasOk());

    EXPECT_EQ (editorValues(), written);
    // One bulk request per bulk parameter id and one single request per remaining value, so no
    // value is read twice.
    EXPECT_EQ (device->GetBulkRequestCount(), (int) rig.model->GetBulk().paramIds.size());
    EXPECT_EQ (device->GetRequestCount(), countNonBulk());
    EXPECT_NEAR (*protocol->GetProgress(), 1.0, 1e-9);
}

TEST_P (SimOrvalenTransfer, WithoutBulkReadsEachValueOnceInKeyOrder)
{
    // With the bulk operation removed, every value is read by its own request.
    SimProtocolRig rig (GetParam().file, [] (juce::DynamicObject& d) { d.removeProperty ("bulkOperation"); });
    ASSERT_TRUE (rig.Open().wasOk());
    auto* device = rig.BehaviourAs<tnv::sim::SimOrvalenBehaviour>();

    const auto written = fillEditor (5);
    ASSERT_TRUE (rig.Protocol()->SetAll().wasOk());
    ASSERT_TRUE (SimProtocolRig::PumpUntil ([&] { return device->GetSetCount() >= (int) written.size(); }));
    // Cleared once the sets have arrived, so the received list below holds only the read's
    // requests.
    rig.device->ClearReceived();

    clearEditor();
    ASSERT_TRUE (rig.Protocol()->RequestAll().wasOk());
    EXPECT_EQ (editorValues(), written);
    EXPECT_EQ (device->GetBulkRequestCount(), 0);

    auto* orvalen = rig.ProtocolAs<tnv::OrvalenProtocol>();
    // The expected order is the editor's value id order, and each request is built by the protocol
    // itself. The response out-parameter is not needed.
    std::vector<juce::String> expected;
    for (const auto& id : Editor::GetInstance()->GetValueIds())
    {
        tnv::OrvalenProtocol::Response unused;
        expected.push_back (orvalen->GetRequestCommandFormat (id.id, id.paramId, unused));
    }
    std::vector<juce::String> sent;
    for (const auto& m : rig.device->GetReceived())
        sent.push_back (tnv::IProtocol::toHexString (m));
    EXPECT_EQ (sent, expected);
}

TEST_P (SimOrvalenTransfer, SkipsASilentValueWhileTheDeviceStillAnswers)
{
    SimProtocolRig rig (GetParam().file, [] (juce::DynamicObject& d) { d.removeProperty ("bulkOperation"); });
    ASSERT_TRUE (rig.Open().wasOk());
    auto* device = rig.BehaviourAs<tnv::sim::SimOrvalenBehaviour>();

    const auto written = fillEditor (9);
    ASSERT_TRUE (rig.Protocol()->SetAll().wasOk());
    ASSERT_TRUE (SimProtocolRig::PumpUntil ([&] { return device->GetSetCount() >= (int) written.size(); }));

    // The first value id is made silent on the device. jmax turns a negative id into 0 for the
    // device's call.
    const auto silent = Editor::GetInstance()->GetValueIds().front();
    const auto silentKey = Editor::BuildKey (silent.id, silent.paramId, silent.global);
    device->SetSilentValue (juce::jmax (0, silent.id), silent.paramId, true);

    clearEditor();
    // 121 is preset so the test can see that the silent value is left as it was, neither zeroed
    // nor overwritten.
    Editor::GetInstance()->SetValue (silent.id, silent.paramId, silent.global, 121);
    const int identityBefore = rig.device->GetIdentityRequestCount();

    ASSERT_TRUE (rig.Protocol()->RequestAll().wasOk());

    auto expected = written;
    expected[silentKey] = 121;
    EXPECT_EQ (editorValues(), expected);
    // RequestAll still succeeds despite the silent value. The rise in identity requests shows that
    // the protocol asked for the device's identity during the read.
    EXPECT_GE (rig.device->GetIdentityRequestCount(), identityBefore + 1);
}

TEST_P (SimOrvalenTransfer, ReportsAnInterruptedTransferWhenTheDeviceIsGone)
{
    SimProtocolRig rig (GetParam().file);
    ASSERT_TRUE (rig.Open().wasOk());

    // Unplugged after opening, so the read must fail with the interrupted-transfer message.
    rig.service->Unplug (rig.device);
    const auto result = rig.Protocol()->RequestAll();
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "The transfer has been interrupted. Please verify your device is connected.");
}

TEST_P (SimOrvalenTransfer, SendsNothingOnClosedPorts)
{
    SimProtocolRig rig (GetParam().file);
    ASSERT_TRUE (rig.Open().wasOk());
    // The ports close after opening, and the received list is cleared, so any message SetAll sent
    // would show. Waiting for idle lets a late message arrive before the check.
    rig.midi->CloseDevice();
    rig.device->ClearReceived();

    const auto result = rig.Protocol()->SetAll();
    EXPECT_EQ (result.getErrorMessage(), juce::String (kTransferInterrupted));
    ASSERT_TRUE (rig.device->WaitUntilIdle (1000));
    EXPECT_TRUE (rig.device->GetReceived().empty());
}

TEST_P (SimOrvalenTransfer, StoresAValueAnsweredOnTheFourthTry)
{
    SimProtocolRig rig (GetParam().file);
    ASSERT_TRUE (rig.Open().wasOk());
    auto* device = rig.BehaviourAs<tnv::sim::SimOrvalenBehaviour>();

    // The last value id holds 93 on the device, and the device ignores the first three requests.
    // The read must be retried: four counted requests means three retries, then success.
    const auto target = Editor::GetInstance()->GetValueIds().back();
    device->SetValue (juce::jmax (0, target.id), target.paramId, 93);
    device->SetIgnoredRequests (3);

    auto* orvalen = rig.ProtocolAs<tnv::OrvalenProtocol>();
    ASSERT_TRUE (orvalen->Request (target.id, target.paramId).wasOk());
    EXPECT_EQ (Editor::GetInstance()->GetValue (target.id, target.paramId, target.global), 93);
    EXPECT_EQ (device->GetRequestCount(), 4);
}

TEST_P (SimOrvalenTransfer, FailsWithAClearErrorWhenAMessageCannotBeBuilt)
{
    // Bulk is removed so SetAll sends each value in its own set message and can stop partway.
    SimProtocolRig rig (GetParam().file, [] (juce::DynamicObject& d) { d.removeProperty ("bulkOperation"); });
    ASSERT_TRUE (rig.Open().wasOk());
    auto* device = rig.BehaviourAs<tnv::sim::SimOrvalenBehaviour>();
    auto* orvalen = rig.ProtocolAs<tnv::OrvalenProtocol>();
    auto* editor = Editor::GetInstance();
    const auto ids = editor->GetValueIds();
    ASSERT_GE (ids.size(), 3u);
    // The third value id is broken in every case. The two before it are what SetAll sends before
    // it reaches the broken one, hence setsBefore of 2.
    const auto& broken = ids[2];
    const auto valueText = "The value of id " + juce::String (broken.id) + ", parameter " + juce::String (broken.paramId)
                         + " cannot be sent: its MIDI message is invalid.";

    // Values the message formats cannot carry give hex texts of odd length: -1 (nine digits),
    // 300 (three digits); so do ids above 255.
    struct Case
    {
        const char* name;
        int value;
        std::function<juce::Result()> run;
        juce::String error;
        int setsBefore; ///< set messages that went out before the failure
    };
    const std::vector<Case> cases {
        { "set of a value of -1", -1, [&] { return orvalen->Set (broken.id, broken.paramId); }, valueText, 0 },
        { "set of a value of 300", 300, [&] { return orvalen->Set (broken.id, broken.paramId); }, valueText, 0 },
        { "send all stops at the value", 300, [&] { return orvalen->SetAll(); }, valueText, 2 },
        { "request of item id 300", 0, [&] { return orvalen->Request (300, broken.paramId); },
          "The request of id 300, parameter " + juce::String (broken.paramId) + " cannot be sent: its MIDI message is invalid.", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Refilled with seed 3 each round, then only the broken value changes, so an earlier case
        // leaves no bad value behind.
        fillEditor (3);
        editor->SetValue (broken.id, broken.paramId, broken.global, c.value);
        // Waiting for idle before clearing lets the previous round's messages land first. The
        // received list and set count then start from this round.
        ASSERT_TRUE (rig.device->WaitUntilIdle (5000));
        rig.device->ClearReceived();
        const int setsAtStart = device->GetSetCount();

        const auto result = c.run();
        EXPECT_EQ (result.getErrorMessage(), c.error);

        // Nothing after the failure went out: no request, no identity check, no later value.
        ASSERT_TRUE (rig.device->WaitUntilIdle (5000));
        EXPECT_EQ (device->GetSetCount() - setsAtStart, c.setsBefore);
        EXPECT_EQ ((int) rig.device->GetReceived().size(), c.setsBefore);
    }
}

TEST_P (SimOrvalenTransfer, BulkReadFailsWithAClearErrorWhenItsRequestCannotBeBuilt)
{
    // The bulk operation is replaced by one that names parameter 300 and item 127. 300 does not
    // fit a MIDI data byte, so the bulk request cannot be built.
    SimProtocolRig rig (GetParam().file, [] (juce::DynamicObject& d) {
        auto* bulk = new juce::DynamicObject();
        bulk->setProperty ("bulkParamIds", juce::Array<juce::var> { 300 });
        bulk->setProperty ("bulkItemId", 127);
        d.setProperty ("bulkOperation", juce::var (bulk));
    });
    ASSERT_TRUE (rig.Open().wasOk());
    // Messages sent while opening are let through and cleared, so they are not counted as sent by
    // the read.
    ASSERT_TRUE (rig.device->WaitUntilIdle (5000));
    rig.device->ClearReceived();

    const auto result = rig.Protocol()->RequestAll();
    EXPECT_EQ (result.getErrorMessage(), "The bulk request of parameter 300 cannot be sent: its MIDI message is invalid.");
    ASSERT_TRUE (rig.device->WaitUntilIdle (5000));
    EXPECT_TRUE (rig.device->GetReceived().empty());
}

/** Counts the change messages of a protocol (message thread). */
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

TEST_P (SimOrvalenTransfer, RecognisesAControlMovedOnTheHardware)
{
    SimProtocolRig rig (GetParam().file);
    ASSERT_TRUE (rig.Open().wasOk());
    const bool v2 = juce::String (GetParam().protocol) == "orvalen_v2";

    // Only the target item sends anything: every other item's message type (v2) or
    // controller number (v1) is 0.
    auto* editor = Editor::GetInstance();
    auto items = rig.model->GetItems();
    ASSERT_GE (items.size(), 3u);
    auto* target = items[2];
    // Parameter 1 of every item is zeroed before the target alone gets its values.
    // UpdateAllMidiMessages rebuilds the protocol's messages from these editor values, so incoming
    // messages can be matched against them.
    for (auto* item : items)
        editor->SetValue (item->GetId(), 1, false, 0);
    if (v2)
    {
        editor->SetValue (target->GetId(), 1, false, 1);
        editor->SetValue (target->GetId(), 2, false, 3);
        editor->SetValue (target->GetId(), 3, false, 77);
    }
    else
    {
        editor->SetValue (target->GetId(), 1, false, 77);
    }
    rig.Protocol()->UpdateAllMidiMessages();

    ChangeCounter changes;
    rig.Protocol()->addChangeListener (&changes);

    // A clock tick and a controller nobody uses come first in the same burst.
    const juce::uint8 clock = 0xf8;
    rig.device->SendToHost (juce::MidiMessage (&clock, 1));
    rig.device->SendToHost (juce::MidiMessage::controllerEvent (4, 12, 1));
    // Only this last message, controller 77 on channel 4, matches what the target was given. The
    // clock tick and the unused controller before it must not be taken for a move.
    rig.device->SendToHost (juce::MidiMessage::controllerEvent (4, 77, 64));

    // The change arrives through the message thread, so the test pumps until it comes, then checks
    // which item the protocol reports as used.
    EXPECT_TRUE (SimProtocolRig::PumpUntil ([&] { return changes.count > 0; }));
    EXPECT_EQ (rig.Protocol()->GetItemUsed(), target);
    // Removed before the counter goes out of scope at the end of the test.
    rig.Protocol()->removeChangeListener (&changes);
}

// Each instance is named after its protocol, orvalen_v1 or orvalen_v2.
INSTANTIATE_TEST_SUITE_P (SampleDevices, SimOrvalenTransfer,
                          ::testing::Values (DeviceCase { "Tessel16.json", "orvalen_v1" },
                                             DeviceCase { "Quarry8.json", "orvalen_v2" }),
                          [] (const auto& info) { return juce::String (info.param.protocol).toStdString(); });

// Set with an item addresses the field through that item's id. With a null item the field's
// parameter is global. Each message sent is compared as hex, byte for byte.
TEST (SimOrvalenV2Values, FieldsAreAddressedByItemOrGlobalParameterId)
{
    SimProtocolRig rig ("Quarry8.json");
    ASSERT_TRUE (rig.Open().wasOk());
    auto* editor = Editor::GetInstance();
    // Item 2's parameter 3 and global parameter 64 get the values that the two expected messages
    // carry.
    editor->SetValue (2, 3, false, 17);
    editor->SetValue (5, 64, true, 4);

    struct Case { const char* name; tnv::Item* item; int fieldId; const char* sent; };
    const std::vector<Case> cases {
        { "item field", rig.model->GetItem (2), 103, "f0003a7e7f020200030211f7" },
        { "global field, null item", nullptr, 900, "f0003a7e7f020200400504f7" },
    };
    for (const auto& c : cases)
    {
        rig.device->ClearReceived();
        ASSERT_TRUE (rig.Protocol()->Set (c.item, rig.model->GetField (c.fieldId)).wasOk()) << c.name;
        ASSERT_TRUE (rig.device->WaitForReceived (1, 2000)) << c.name;
        EXPECT_EQ (tnv::IProtocol::toHexString (rig.device->GetReceived().front()), c.sent) << c.name;
    }
}

TEST (SimOrvalenV2Values, BulkParametersAreNeverRequestedSingly)
{
    SimProtocolRig rig ("Quarry8.json");
    ASSERT_TRUE (rig.Open().wasOk());
    auto* device = rig.BehaviourAs<tnv::sim::SimOrvalenBehaviour>();

    const auto written = fillEditor (2);
    ASSERT_TRUE (rig.Protocol()->SetAll().wasOk());
    ASSERT_TRUE (SimProtocolRig::PumpUntil ([&] { return device->GetSetCount() >= (int) written.size(); }));

    // Item 2's parameter 1 is left out of the bulk reply: it keeps its editor value.
    device->SetSilentValue (2, 1, true);
    clearEditor();
    Editor::GetInstance()->SetValue (2, 1, false, 77);
    ASSERT_TRUE (rig.Protocol()->RequestAll().wasOk());

    auto expected = written;
    // "2_1" is the editor's key for item 2, parameter 1.
    expected["2_1"] = 77;
    EXPECT_EQ (editorValues(), expected);
    // A request count equal to the non-bulk count shows that no single request was made for the
    // parameter the bulk reply left out.
    EXPECT_EQ (device->GetRequestCount(), countNonBulk());
}

TEST (SimOrvalenEmptyTemplate, TransfersWithoutValuesCompleteTheirProgress)
{
    SimProtocolRig rig ("Quarry8.json");
    ASSERT_TRUE (rig.Open().wasOk());
    // Replaces the value map with an empty one. Both transfers must still succeed and leave their
    // progress at 1.0.
    Editor::GetInstance()->CreateValueMap ({}, {});
    ASSERT_TRUE (Editor::GetInstance()->GetValueIds().empty());

    auto* protocol = rig.Protocol();
    ASSERT_TRUE (protocol->RequestAll().wasOk());
    EXPECT_DOUBLE_EQ (*protocol->GetProgress(), 1.0);
    ASSERT_TRUE (protocol->SetAll().wasOk());
    EXPECT_DOUBLE_EQ (*protocol->GetProgress(), 1.0);
}

TEST (SimOrvalenV2Memories, StoreThenRecallRestoresTheStoredValues)
{
    SimProtocolRig rig ("Quarry8.json");
    ASSERT_TRUE (rig.Open().wasOk());
    auto* device = rig.BehaviourAs<tnv::sim::SimOrvalenV2Behaviour>();
    ASSERT_NE (device, nullptr);
    auto* protocol = rig.Protocol();

    // Memory 3 stores the seed 3 values. The seed 40 values then overwrite the device's working
    // values, so only the recall can bring the seed 3 values back.
    const auto stored = fillEditor (3);
    ASSERT_TRUE (protocol->SetAll().wasOk());
    protocol->Store (3);

    // Change the working memory on the device, then bring memory 3 back.
    fillEditor (40);
    ASSERT_TRUE (protocol->SetAll().wasOk());
    protocol->Recall (3);
    // Store goes to the device as command 0x06 and recall as 0x05, both with memory 3, in that
    // order.
    ASSERT_TRUE (SimProtocolRig::PumpUntil ([&] { return device->GetMemoryCommands().size() >= 2; }));
    EXPECT_EQ (device->GetMemoryCommands(), (std::vector<std::pair<int, int>> { { 0x06, 3 }, { 0x05, 3 } }));

    clearEditor();
    ASSERT_TRUE (protocol->RequestAll().wasOk());
    EXPECT_EQ (editorValues(), stored);

    // The store message must also be among the messages the device received, with exactly these
    // bytes.
    bool storeSeen = false;
    for (const auto& m : rig.device->GetReceived())
        storeSeen = storeSeen || tnv::IProtocol::toHexString (m) == "f0003a7e7f020603f7";
    EXPECT_TRUE (storeSeen);
}

} // namespace
