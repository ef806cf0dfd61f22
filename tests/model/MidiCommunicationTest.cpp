/*
 * Tests MidiCommunication's singleton against simulated USB MIDI hardware: opening and verifying a
 * device, sending hex text and raw bytes, routing incoming messages, batching controller bursts,
 * burn mode, hot-plug races and reloads while a device keeps sending. Each test follows the same
 * order: describe a device in a SimDefinition, build a SimMidiRig, plug a SimulatedDevice, call
 * Start, and only then open through MidiCommunication::GetInstance. Behaviours attached to a
 * device script its replies and can hand messages on to the built-in responder. Results are read
 * from the device's received list, the rig's recorder of posted copies and the rig's protocol
 * stub, usually by pumping the message loop until a predicate holds.
 */
#include "support/TestMessages.h"
#include "support/QuickReplyPortBackend.h"
#include "support/SimMidiRig.h"

#include "model/Device.h"
#include "model/DevicesInfo.h"
#include "model/MidiCommunication.h"

#include "definition/Errors.h"
#include "sim/SimulatedUsbMidiDeviceManager.h"
#include "UsbMidiDeviceManager.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

TANDREL_THREADED_SUITE (MidiCommunication);
TANDREL_THREADED_SUITE (MidiCommunicationDeviceLoad);
TANDREL_THREADED_SUITE (MidiCommunicationHotPlug);
TANDREL_THREADED_SUITE (MidiCommunicationOpen);

using tnv::IProtocol;
using tnv::MidiCommunication;
using tnv::sim::SimulatedDevice;
using tnv::test::SimDefinition;
using tnv::test::SimMidiRig;

using tnv::test::Bytes;

namespace
{

// Converts each message with IProtocol::toHexString, keeping order, so whole message sequences
// compare as one StringArray; an empty vector gives an empty array.
juce::StringArray HexOf (const std::vector<juce::MidiMessage>& messages)
{
    juce::StringArray texts;
    for (const auto& m : messages)
        texts.add (IProtocol::toHexString (m));
    return texts;
}

/** Answers every message it is given with the same message (a boot loader's echo). */
struct EchoBehaviour : tnv::sim::SimulatedBehaviour
{
    // Sends the message back on the port pair it arrived on. Returning true, unlike
    // HookBehaviour's false, keeps the built-in responder from answering as well.
    bool HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) override
    {
        device.SendToHost (message, portPair);
        return true;
    }
};

/** Calls `action` for each message the host sends, then lets the built-in responder answer. */
struct HookBehaviour : tnv::sim::SimulatedBehaviour
{
    explicit HookBehaviour (std::function<void (SimulatedDevice&, const juce::MidiMessage&)> fn) : action (std::move (fn)) {}

    // The port pair is ignored, so the hook fires for traffic on every pair.
    bool HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int) override
    {
        action (device, message);
        // False hands the message on, so identity requests still get the device's normal reply
        // after the hook has run.
        return false;
    }

    std::function<void (SimulatedDevice&, const juce::MidiMessage&)> action;
};

// An exact match on the whole hex text, so a request with any extra or different byte is not
// counted.
bool IsIdentityRequest (const juce::MidiMessage& m)
{
    return IProtocol::toHexString (m) == tnv::DEVICE_INQUIRY;
}

//==============================================================================
struct OpenCase
{
    // The defaults describe the plain case: plugged, connected, definition with a protocol, strict
    // ids, verified open and an empty error meaning success. The cases below pass these values by
    // position in the order acceptUpdateOnly, unverified, error, plugged, connected, hasProtocol,
    // so a case that sets a later flag must also spell out every earlier one.
    OpenCase (const char* caseLabel,
              std::function<void (SimDefinition&)> definitionChange,
              std::function<void (SimulatedDevice&)> deviceChange,
              bool acceptUpdateOnly = false, bool unverified = false, juce::String error = {},
              bool isPlugged = true, bool isConnected = true, bool hasProtocol = true)
        : label (caseLabel), adjustDefinition (std::move (definitionChange)), adjustDevice (std::move (deviceChange)),
          acceptUpdateOnlyIds (acceptUpdateOnly), openUnverified (unverified), expectedError (std::move (error)),
          plugged (isPlugged), connected (isConnected), withProtocol (hasProtocol) {}

    // Used both for printing and, with spaces and hyphens replaced, as the test's name.
    const char* label;
    std::function<void (SimDefinition&)> adjustDefinition;
    std::function<void (SimulatedDevice&)> adjustDevice;
    bool acceptUpdateOnlyIds = false;
    bool openUnverified = false;
    juce::String expectedError; ///< empty: the open succeeds
    bool plugged = true;
    bool connected = true;
    bool withProtocol = true;
};

// Lets gtest print a failing case by its label instead of by its raw bytes.
void PrintTo (const OpenCase& c, std::ostream* os) { *os << c.label; }

// A generic lambda, so the same value converts to both std::function types in OpenCase.
const auto noChange = [] (auto&) {};

class MidiCommunicationOpen : public ::testing::TestWithParam<OpenCase> {};

// The definition change comes first because both Plug and Start take the changed definition;
// device changes are made before Start, so they are already in place when the rig starts.
TEST_P (MidiCommunicationOpen, OpensVerifiesOrFailsWithItsText)
{
    const auto& c = GetParam();
    SimDefinition definition;
    c.adjustDefinition (definition);

    SimMidiRig rig ({ definition });
    std::shared_ptr<SimulatedDevice> device;
    if (c.plugged)
    {
        device = rig.Plug (definition);
        c.adjustDevice (*device);
    }
    rig.useFakeProtocol = c.withProtocol;
    rig.Start (definition);
    // Sets the model's connection flag for this product id; with false, OpenDevice must fail with
    // kDeviceNotConnected even though the device is plugged.
    tnv::Device::GetInstance()->SetConnected (c.connected, definition.usbProductId);

    auto* midi = MidiCommunication::GetInstance();
    // The two flags are passed straight through: acceptUpdateOnlyIds admits the update-only member
    // code, openUnverified opens a device that never answers.
    const auto result = midi->OpenDevice (c.acceptUpdateOnlyIds, c.openUnverified);

    if (c.expectedError.isEmpty())
    {
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (midi->DeviceIsOpened());
    }
    else
    {
        EXPECT_EQ (result.getErrorMessage(), c.expectedError);
        EXPECT_FALSE (midi->DeviceIsOpened());
    }

    // With no protocol the open must fail before any byte goes out, not even an identity request.
    if (! c.withProtocol && device != nullptr)
    {
        EXPECT_TRUE (device->GetReceived().empty()) << "a device without protocol was talked to";
    }
}

// The paired cases mark the limits: with 3 ignored requests the open succeeds and with 4 it fails,
// so four identity requests are the most that are sent; a 70 ms reply still counts while a 3000 ms
// reply does not; firmware 2.0.9 against minimum 2.1 fails while a device exactly at 2.1 opens;
// member code 0x7f,0x05 opens only when acceptUpdateOnly is true.
INSTANTIATE_TEST_SUITE_P (
    MidiCommunication, MidiCommunicationOpen,
    ::testing::Values (
        OpenCase { "answering device", noChange, noChange },
        OpenCase { "one-byte manufacturer id", [] (SimDefinition& d) { d.manufacturerId = "47"; }, noChange },
        OpenCase { "firmware exactly at the minimum", [] (SimDefinition& d) { d.minFirmware = "2.1"; }, noChange },
        OpenCase { "answers only the fourth request", noChange, [] (SimulatedDevice& d) { d.SetIgnoredIdentityRequests (3); } },
        OpenCase { "reply later than its own 50 ms", noChange, [] (SimulatedDevice& d) { d.SetReplyDelayMs (70); } },
        OpenCase { "update-only member code when allowed", noChange,
                   [] (SimulatedDevice& d) { d.SetFamilyMember (0x7f, 0x05); }, true },
        OpenCase { "silent device opened unverified", noChange, [] (SimulatedDevice& d) { d.SetSilent (true); }, true, true },
        OpenCase { "silent device", noChange, [] (SimulatedDevice& d) { d.SetSilent (true); }, false, false, kBadConnection },
        OpenCase { "silent device with its own text", [] (SimDefinition& d) { d.badInquiryMessage = "Please update your pad."; },
                   [] (SimulatedDevice& d) { d.SetSilent (true); }, false, false, "Please update your pad." },
        OpenCase { "answers only the fifth request", noChange, [] (SimulatedDevice& d) { d.SetIgnoredIdentityRequests (4); },
                   false, false, kBadConnection },
        OpenCase { "reply far too late", noChange, [] (SimulatedDevice& d) { d.SetReplyDelayMs (3000); }, false, false, kBadConnection },
        OpenCase { "firmware below the minimum", [] (SimDefinition& d) { d.minFirmware = "2.1"; },
                   [] (SimulatedDevice& d) { d.SetFirmware (2, 0, 9, 0); }, true, false, kBadConnection },
        OpenCase { "unknown family member code", noChange, [] (SimulatedDevice& d) { d.SetFamilyMember (0x00, 0x09); },
                   true, false, kBadConnection },
        OpenCase { "other manufacturer", noChange,
                   [] (SimulatedDevice& d) { auto id = d.GetIdentity(); id.manufacturerId = { 0x00, 0x3a, 0x7f }; d.SetIdentity (id); },
                   false, false, kBadConnection },
        OpenCase { "update-only member code for a transfer", noChange,
                   [] (SimulatedDevice& d) { d.SetFamilyMember (0x7f, 0x05); }, false, false, kBadConnection },
        OpenCase { "ports in use", noChange, [] (SimulatedDevice& d) { d.SetPortsOpenable (false); }, true, true, kOpenDeviceFailed },
        OpenCase { "connected but without MIDI ports", noChange, noChange, false, false, kOpenDeviceFailed, false },
        OpenCase { "not connected", noChange, noChange, false, false, kDeviceNotConnected, true, false },
        OpenCase { "definition without protocol", noChange, noChange, true, true, kOpenDeviceFailed, true, true, false }),
    [] (const ::testing::TestParamInfo<OpenCase>& info) {
        // gtest names allow only letters, digits and underscores, so "one-byte manufacturer id"
        // becomes "one_byte_manufacturer_id"; two labels that differ only in those characters
        // would clash.
        return juce::String (info.param.label).replaceCharacters (" -", "__").toStdString();
    });

//==============================================================================
TEST (MidiCommunication, SecondPairVerifiesAndStaysOpenAlone)
{
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    // The device is plugged with two port pairs, and pair 0 is made silent so that only pair 1 can
    // pass the identity check.
    auto device = rig.Plug (definition, 2);
    // Records each arrival together with the index of the pair it came in on, which the counts and
    // the last-pair check below read.
    auto pairs = std::make_shared<tnv::test::SimPairRecorder>();
    device->AddBehaviour (pairs);
    device->SetPortPairSilent (0, true);
    rig.Start (definition);

    auto* midi = MidiCommunication::GetInstance();
    ASSERT_TRUE (midi->OpenDevice (false, false).wasOk());

    int requestsOnPair[2] = { 0, 0 };
    // The pair index is used directly as the array index; with two pairs plugged it can only be 0
    // or 1.
    for (const auto& [pair, message] : pairs->Arrivals())
        if (IsIdentityRequest (message))
            ++requestsOnPair[pair];
    // Exactly four requests on the silent pair show it was tried to the limit before the second
    // pair was used.
    EXPECT_EQ (requestsOnPair[0], 4);
    EXPECT_GE (requestsOnPair[1], 1);

    // Outgoing messages use the second pair only.
    const auto before = device->GetReceived().size();
    midi->SendMidiMessage (juce::String ("b00102"));
    // Waiting for one more received message than before makes sure the arrival read next is the
    // one just sent.
    ASSERT_TRUE (device->WaitForReceived (before + 1, 5000));
    EXPECT_EQ (pairs->Arrivals().back().first, 1);

    // The first pair's input was closed: what it sends never arrives, what the second sends does.
    device->SetPortPairSilent (0, false);
    // The arguments after the message are the port pair and a delay in milliseconds, as the burst
    // test's comment shows.
    device->SendToHost (juce::String ("f0003a7e01f7"), 0, 0);
    device->SendToHost (juce::String ("f0003a7e02f7"), 1, 0);
    ASSERT_TRUE (device->WaitUntilIdle (5000));
    EXPECT_EQ (HexOf (rig.protocol.GetResponses()), juce::StringArray ("f0003a7e02f7"));
}

TEST (MidiCommunication, ClosedPortsSendNothing)
{
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    auto device = rig.Plug (definition);
    rig.Start (definition);
    auto* midi = MidiCommunication::GetInstance();

    // The raw array is sent with length 3 before the open and with length 0 after it, so both the
    // closed-port and the empty-message rejections are covered.
    const juce::uint8 raw[] = { 0x90, 0x3c, 0x41 };
    // All three overloads are tried before OpenDevice, and each must report false.
    EXPECT_FALSE (midi->SendMidiMessage (juce::String ("b00102")));
    EXPECT_FALSE (midi->SendMidiMessage (Bytes ({ 0x90, 0x3c, 0x40 })));
    EXPECT_FALSE (midi->SendMidiMessage (raw, 3));
    ASSERT_TRUE (midi->OpenDevice (false, false).wasOk());
    EXPECT_FALSE (midi->SendMidiMessage (raw, 0)); // open ports, but no message
    midi->CloseDevice();
    // After CloseDevice sends fail again, so closing really drops the output port.
    EXPECT_FALSE (midi->SendMidiMessage (juce::String ("b00103")));

    // Only after the device is idle is its received list complete, so the loop below sees
    // everything that reached it.
    ASSERT_TRUE (device->WaitUntilIdle (5000));
    const auto received = HexOf (device->GetReceived());
    ASSERT_FALSE (received.isEmpty());
    for (const auto& text : received)
        EXPECT_EQ (text, tnv::DEVICE_INQUIRY); // only the identity check got through
    EXPECT_FALSE (midi->DeviceIsOpened());
}

//==============================================================================
struct HexCase
{
    const char* text;
    const char* sentAs; ///< null: nothing is sent
};

TEST (MidiCommunication, SendsHexTextAndPostsCopies)
{
    // The table covers upper case going out in lower case, an odd number of digits and empty text
    // being refused, and "x1" going out as the single byte 01.
    const HexCase cases[] = {
        { "f07e7f0601f7", "f07e7f0601f7" },
        { "B0017F", "b0017f" },
        { "f07", nullptr },
        { "", nullptr },
        { "x1", "01" },
    };

    SimDefinition definition;
    SimMidiRig rig ({ definition });
    auto device = rig.Plug (definition);
    rig.Start (definition);
    auto* midi = MidiCommunication::GetInstance();
    ASSERT_TRUE (midi->OpenDevice (false, false).wasOk());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Every round starts from an idle device and an empty recorder, so the identity traffic
        // and the earlier rounds are not counted.
        ASSERT_TRUE (device->WaitUntilIdle (5000));
        device->ClearReceived();
        rig.recorder.DrainAndClear();

        // The return value must say whether anything was sent: true exactly when the case has a
        // sentAs.
        EXPECT_EQ (midi->SendMidiMessage (juce::String (c.text)), c.sentAs != nullptr);
        ASSERT_TRUE (midi->SendMidiMessage (juce::String ("f8"))); // marker: everything before it has arrived

        juce::StringArray expected;
        if (c.sentAs != nullptr)
            expected.add (c.sentAs);
        expected.add ("f8");

        // Messages arrive in order, so once the count reaches the expected size the f8 marker is
        // in, and so is anything sent before it.
        ASSERT_TRUE (device->WaitForReceived ((size_t) expected.size(), 5000));
        EXPECT_EQ (HexOf (device->GetReceived()), expected);

        // The copies of outgoing messages (the device may answer the identity request too).
        std::vector<juce::MidiMessage> copies;
        // The copies are posted to the message thread, so the loop is pumped until enough outgoing
        // copies exist. The list is rebuilt from scratch on each call because the recorder keeps
        // growing, and incoming copies such as an answer to the identity request are skipped.
        ASSERT_TRUE (SimMidiRig::PumpUntil ([&] {
            copies.clear();
            for (const auto& copy : rig.recorder.copies)
                if (! copy.incoming)
                    copies.push_back (copy.message);
            return copies.size() >= (size_t) expected.size();
        }));
        EXPECT_EQ (HexOf (copies), expected);
    }
}

/** A device that answers before the send has returned: the copy of the request still comes
    first, so the console lists the lines in the order they happened. */
TEST (MidiCommunication, TheCopyOfASentMessageIsPostedBeforeAQuickAnswer)
{
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    rig.Plug (definition);
    rig.Start (definition);
    tnv::test::QuickReplyPortBackend::Scoped quick;
    auto* midi = MidiCommunication::GetInstance();
    ASSERT_TRUE (midi->OpenDevice (false, false).wasOk());
    // Copies from the open's identity check are dropped, so the order below holds only the three
    // sends and their answers.
    rig.recorder.DrainAndClear();

    // Only the three sends made while awaitReplies is set are checked, and it is cleared again
    // before the loop is pumped.
    quick.backend.awaitReplies = true;
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE (midi->SendMidiMessage (tnv::DEVICE_INQUIRY));
    quick.backend.awaitReplies = false;

    // Six copies means three outgoing requests and three incoming answers; the order must
    // alternate and begin with "out".
    ASSERT_TRUE (SimMidiRig::PumpUntil ([&] { return rig.recorder.copies.size() >= 6; }));
    juce::StringArray order;
    for (const auto& copy : rig.recorder.copies)
        order.add (copy.incoming ? "in" : "out");
    EXPECT_EQ (order.joinIntoString (" "), "out in out in out in");
}

TEST (MidiCommunication, BatchesABurstOfControllerMessages)
{
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    auto device = rig.Plug (definition);
    rig.Start (definition);
    ASSERT_TRUE (MidiCommunication::GetInstance()->OpenDevice (false, false).wasOk());
    // Clears what the open left behind, so the delivered count below counts only the burst.
    device->ClearReceived();

    // 30 controller messages, 5 ms apart. The batch timer fires on the message thread, which
    // does not run until the whole burst has arrived.
    for (int i = 0; i < 30; ++i)
        device->SendToHost (Bytes ({ 0xb0, 0x10, i }), 0, i * 5);
    ASSERT_TRUE (device->WaitUntilIdle (5000));
    // All 30 have reached the host before the message loop runs, so the batch timer cannot split
    // the burst.
    ASSERT_EQ (device->GetDeliveredCount(), 30);

    ASSERT_TRUE (SimMidiRig::PumpUntil ([&] { return ! rig.protocol.GetBatches().empty(); }));
    // Running on for twice the batch delay after the first batch gives any late second batch time
    // to show up, so the check for one batch means something.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2 * MidiCommunication::kBatchDelayMs);

    auto batches = rig.protocol.GetBatches();
    ASSERT_EQ (batches.size(), 1u);
    ASSERT_EQ (batches[0].size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (batches[0][(size_t) i].getControllerValue(), i);

    // The next burst makes a batch of its own.
    for (int i = 0; i < 3; ++i)
        device->SendToHost (Bytes ({ 0xb0, 0x11, i }), 0, 0);
    ASSERT_TRUE (device->WaitUntilIdle (5000));
    ASSERT_TRUE (SimMidiRig::PumpUntil ([&] { return rig.protocol.GetBatches().size() >= 2; }));
    batches = rig.protocol.GetBatches();
    EXPECT_EQ (batches[1].size(), 3u);
}

TEST (MidiCommunication, RoutesMachineControlIdentityAndReplies)
{
    // Batch goes to the protocol's batch list, Reply to its responses, and Identity to neither:
    // the identity reply only leaves an incoming copy.
    enum Route { Batch, Reply, Identity };
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    auto device = rig.Plug (definition);
    rig.Start (definition);
    ASSERT_TRUE (MidiCommunication::GetInstance()->OpenDevice (false, false).wasOk());

    // Built by the device itself, so it matches the identity the open has just checked.
    const auto identity = device->BuildIdentityReply();
    const struct
    {
        juce::MidiMessage message;
        Route route;
    } cases[] = {
        { Bytes ({ 0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7 }), Batch },  // MIDI Machine Control
        { Bytes ({ 0xb0, 0x07, 0x64 }), Batch },
        { Bytes ({ 0x90, 0x3c, 0x40 }), Batch },
        { identity, Identity },
        { Bytes ({ 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x3a, 0x7e, 0x08, 0x02, 0x00, 0x09, 0x01, 0x00, 0x00, 0x00, 0xf7 }), Reply },
        { Bytes ({ 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x3a, 0x7e, 0x08, 0x02, 0x00, 0x01, 0x01, 0xf7 }), Reply }, // 14 bytes
        { Bytes ({ 0xf0, 0x7f, 0x06, 0xf7 }), Reply },             // too short for Machine Control
        { Bytes ({ 0xf0, 0x7f, 0x7f, 0x06, 0xf7 }), Reply },       // 5 bytes: still too short
        { Bytes ({ 0xf0, 0x00, 0x3a, 0x7e, 0x01, 0x02, 0xf7 }), Reply },
    };

    // The device is waited for and the recorder cleared, so the open's identity traffic is not
    // among the copies counted below.
    ASSERT_TRUE (device->WaitUntilIdle (5000));
    rig.recorder.DrainAndClear();
    juce::StringArray batch, replies;
    for (const auto& c : cases)
    {
        device->SendToHost (c.message, 0, 0);
        if (c.route == Batch)
            batch.add (IProtocol::toHexString (c.message));
        else if (c.route == Reply)
            replies.add (IProtocol::toHexString (c.message));
    }
    ASSERT_TRUE (device->WaitUntilIdle (5000));
    // Waits for both the batch and one copy per case, since the two are posted separately.
    ASSERT_TRUE (SimMidiRig::PumpUntil ([&] { return ! rig.protocol.GetBatches().empty()
                                                     && rig.recorder.copies.size() >= std::size (cases); }));

    // The two f0 7f messages of 4 and 5 bytes land among the replies while the 6-byte one is
    // batched, so routing depends on the length as well as on the leading bytes.
    EXPECT_EQ (HexOf (rig.protocol.GetResponses()), replies);
    EXPECT_EQ (HexOf (rig.protocol.GetBatches().front()), batch);
    // Each message, including the identity reply, gets exactly one copy, and every copy is marked
    // incoming.
    for (const auto& copy : rig.recorder.copies)
        EXPECT_TRUE (copy.incoming);
    EXPECT_EQ (rig.recorder.copies.size(), std::size (cases));
}

TEST (MidiCommunication, BurnModeUsesTheRunnerAndPostsNoCopies)
{
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    auto device = rig.Plug (definition);
    rig.Start (definition);
    auto* midi = MidiCommunication::GetInstance();

    // No boot loader present yet.
    tnv::test::SimCallbackRecorder runner;
    // Before the replug no device has the updater product id, so the open for burning fails with
    // kOpenDeviceFailed.
    EXPECT_EQ (midi->OpenDeviceForBurn (definition.usbVendorId, { definition.updaterProductId }, &runner).getErrorMessage(),
               juce::String (kOpenDeviceFailed));

    // Re-enumerates the same simulated device under the updater product id; the wait lets the USB
    // events reach the model before the second try.
    rig.service->Replug (device, (std::uint16_t) definition.updaterProductId);
    ASSERT_TRUE (rig.service->WaitForUsbEvents (5000));
    device->AddBehaviour (std::make_shared<EchoBehaviour>());

    // With a list of two product ids the burn open still finds the device plugged under the
    // updater id.
    ASSERT_TRUE (midi->OpenDeviceForBurn (definition.usbVendorId, { 0x0999, definition.updaterProductId }, &runner).wasOk());
    EXPECT_TRUE (midi->IsInBurnMode());

    rig.recorder.DrainAndClear();
    midi->SendMidiMessage (juce::String ("f0000102f7"));
    // Polls with 1 ms sleeps instead of pumping the message loop, with a 5 s deadline; the echo
    // must reach the runner exactly once.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (runner.Count() < 1 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
    ASSERT_EQ (runner.Count(), 1u);

    // Runs the loop briefly, so a copy or a protocol response posted to the message thread would
    // show up; in burn mode none may.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (rig.recorder.copies.empty());
    EXPECT_TRUE (rig.protocol.GetResponses().empty());

    // Closing leaves burn mode and the open state together.
    midi->CloseDevice();
    EXPECT_FALSE (midi->IsInBurnMode());
    EXPECT_FALSE (midi->DeviceIsOpened());
}

TEST (MidiCommunication, UnpluggedDeviceCannotBeOpenedAgain)
{
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    auto device = rig.Plug (definition);
    rig.Start (definition);
    auto* midi = MidiCommunication::GetInstance();
    ASSERT_TRUE (midi->OpenDevice (false, false).wasOk());

    rig.service->Unplug (device);
    ASSERT_TRUE (rig.service->WaitForUsbEvents (5000));
    auto* catalogue = tnv::DevicesInfo::GetInstance();
    // The catalogue now shows the device as disconnected.
    EXPECT_FALSE (catalogue->GetConnectionState (*catalogue->GetInfo (definition.name)).connected);

    midi->SendMidiMessage (juce::String ("b00102")); // goes nowhere, harmlessly
    // Opening again fails with kOpenDeviceFailed, not with success on the stale ports.
    EXPECT_EQ (midi->OpenDevice (false, false).getErrorMessage(), juce::String (kOpenDeviceFailed));
}

//==============================================================================
TEST (MidiCommunication, ProtocolReplyDuringIdentityCheckDoesNotEndIt)
{
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    auto device = rig.Plug (definition);
    // The first identity request gets only a stray protocol reply; the second is answered.
    device->SetIgnoredIdentityRequests (1);
    device->AddBehaviour (std::make_shared<HookBehaviour> ([] (SimulatedDevice& d, const juce::MidiMessage& m) {
        // The hook runs before the built-in responder; only on the request counted as the first
        // does it send the stray reply.
        if (IsIdentityRequest (m) && d.GetIdentityRequestCount() == 1)
            d.SendToHost (juce::String ("f0003a7e1105f7"));
    }));
    rig.Start (definition);

    EXPECT_TRUE (MidiCommunication::GetInstance()->OpenDevice (false, false).wasOk());
    EXPECT_GE (device->GetIdentityRequestCount(), 2);
    // The stray reply is not lost either: it is passed on to the protocol as a response.
    EXPECT_EQ (HexOf (rig.protocol.GetResponses()), juce::StringArray ("f0003a7e1105f7"));
}

TEST (MidiCommunication, IdentityReplyDuringRequestDoesNotEndIt)
{
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    auto device = rig.Plug (definition);
    device->AddBehaviour (std::make_shared<HookBehaviour> ([] (SimulatedDevice& d, const juce::MidiMessage& m) {
        if (IProtocol::toHexString (m) == "f0003a7e10f7")
        {
            // The identity reply goes out at once and the real answer 10 ms later, so an early
            // wake must not end RequestValue's wait.
            d.SendToHost (d.BuildIdentityReply(), 0, 0);
            d.SendToHost (juce::String ("f0003a7e112af7"), 0, 10);
        }
    }));
    rig.Start (definition);
    ASSERT_TRUE (MidiCommunication::GetInstance()->OpenDevice (false, false).wasOk());

    // A generous window: what matters is that the identity reply's wake does not end the wait.
    EXPECT_EQ (rig.protocol.RequestValue ("f0003a7e10f7", "f0003a7e11", 5000), 0x2a);
}

TEST (MidiCommunication, UnansweredRequestReportsNoValue)
{
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    auto device = rig.Plug (definition);
    device->AddBehaviour (std::make_shared<HookBehaviour> ([] (SimulatedDevice& d, const juce::MidiMessage& m) {
        if (IProtocol::toHexString (m) == "f0003a7e10f7")
            d.SendToHost (d.BuildIdentityReply(), 0, 0);
    }));
    rig.Start (definition);
    ASSERT_TRUE (MidiCommunication::GetInstance()->OpenDevice (false, false).wasOk());

    // Only an identity reply comes back, so with its default timeout RequestValue gives -1.
    EXPECT_EQ (rig.protocol.RequestValue ("f0003a7e10f7", "f0003a7e11"), -1);
}

//==============================================================================
/** The simulated USB manager with a hook that runs once, right after it has reported a
    device's port pairs: a hot-plug between the report and the opening of the ports. It can
    also report indexes only, as a manager that does not know the ports' identifiers. */
class HotPlugAfterReport : public UsbMidiDeviceManager
{
public:
    // Forwards every call to a SimulatedUsbMidiDeviceManager over the same service, so device
    // support and listeners behave as in the plain rig.
    HotPlugAfterReport (std::shared_ptr<tnv::sim::SimulatedMidiService> service, std::function<void()> hook,
                        bool indexesOnly = false)
        : inner (std::move (service)), afterReport (std::move (hook)), withoutIdentifiers (indexesOnly) {}

    void AddDeviceSupport (unsigned short vid, unsigned short pid) override    { inner.AddDeviceSupport (vid, pid); }
    void RemoveDeviceSupport (unsigned short vid, unsigned short pid) override { inner.RemoveDeviceSupport (vid, pid); }
    void AddListener (Listener* listener) override                            { inner.AddListener (listener); }
    void RemoveListener (Listener* listener) override                         { inner.RemoveListener (listener); }

    // The pairs are gathered before the hook runs, so the caller receives a list that the hook may
    // already have made stale. That is the window the hot-plug tests probe.
    std::vector<midiInstancePorts> GetDevicePortsIndex (unsigned short vid, unsigned short pid) override
    {
        auto pairs = inner.GetDevicePortsIndex (vid, pid);
        // With identifiers blanked the caller has only the indexes to go by.
        if (withoutIdentifiers)
            for (auto& pair : pairs)
                pair.inputIdentifier = pair.outputIdentifier = {};
        // std::exchange empties the hook, so it fires on the first report only; an empty function,
        // as in the indexes-only test, is never called.
        if (auto hook = std::exchange (afterReport, nullptr))
            hook();
        return pairs;
    }

private:
    tnv::sim::SimulatedUsbMidiDeviceManager inner;
    std::function<void()> afterReport;
    const bool withoutIdentifiers;
};

struct HotPlugCase
{
    const char* name;
    bool forBurn;
    bool targetLeaves; ///< the reported device itself is unplugged, else one listed before it
};

void PrintTo (const HotPlugCase& c, std::ostream* os) { *os << c.name; }

class MidiCommunicationHotPlug : public ::testing::TestWithParam<HotPlugCase> {};

/** Another unit that answers the identity request exactly as the target does, under another
    USB product id (so it is never among the target's reported pairs). */
std::unique_ptr<SimulatedDevice> Lookalike (const SimulatedDevice& target, const juce::String& name)
{
    // Adding 1 to the product id keeps the lookalike out of the target's reported pairs, while the
    // copied identity means the identity check cannot tell the two apart.
    return std::make_unique<SimulatedDevice> (name, target.GetVendorId(), (std::uint16_t) (target.GetProductId() + 1),
                                              target.GetIdentity());
}

TEST_P (MidiCommunicationHotPlug, OpensTheReportedPortsOrNothing)
{
    const auto& c = GetParam();
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    auto& service = *rig.service;

    // Port lists: [before, target] or [target, after]. After the report, `before` leaves and
    // `after` arrives, or the target leaves: either way the target's reported index now names
    // a lookalike.
    std::shared_ptr<SimulatedDevice> before, target, after;
    // The lookalikes are built from the same definition file, so their identity matches the
    // target's.
    const auto templateDevice = SimulatedDevice::FromDefinitionFile (rig.ResourceFolder().getChildFile (definition.FileName()));
    if (! c.targetLeaves)
        before = service.PlugIn (Lookalike (*templateDevice, "Before"));
    target = rig.Plug (definition);
    if (c.targetLeaves)
        after = service.PlugIn (Lookalike (*templateDevice, "After"));
    rig.Start (definition);

    // The manager is swapped after Start, so the first report of the target's pairs during the
    // open below runs the hook. The hook captures locals by reference, which stay alive until the
    // test ends.
    UsbMidiDeviceManager::SetInstance (std::make_unique<HotPlugAfterReport> (rig.service, [&] {
        if (c.targetLeaves)
        {
            service.Unplug (target);
        }
        else
        {
            service.Unplug (before);
            after = service.PlugIn (Lookalike (*templateDevice, "After"));
        }
    }));

    auto* midi = MidiCommunication::GetInstance();
    tnv::test::SimCallbackRecorder runner;
    const auto result = c.forBurn ? midi->OpenDeviceForBurn (definition.usbVendorId, { definition.usbProductId }, &runner)
                                  : midi->OpenDevice (false, false);

    // In the shifting cases `after` exists only if the hook ran, so this also proves the report
    // happened.
    ASSERT_NE (after, nullptr);
    ASSERT_TRUE (after->WaitUntilIdle (5000));
    // A device that was never reported must not receive even an identity request.
    EXPECT_TRUE (after->GetReceived().empty()) << "a device that was never reported was talked to";

    if (c.targetLeaves)
    {
        // When the target has left, the open must fail with kOpenDeviceFailed instead of opening
        // the lookalike now at its reported index.
        EXPECT_EQ (result.getErrorMessage(), juce::String (kOpenDeviceFailed));
        EXPECT_FALSE (midi->DeviceIsOpened());
        return;
    }

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // When the list has only shifted, the open still reaches the target, and output goes only
    // there.
    target->ClearReceived();
    ASSERT_TRUE (midi->SendMidiMessage (juce::String ("b00102")));
    ASSERT_TRUE (target->WaitForReceived (1, 5000));
    EXPECT_EQ (HexOf (target->GetReceived()), juce::StringArray ("b00102"));
    ASSERT_TRUE (after->WaitUntilIdle (5000));
    EXPECT_TRUE (after->GetReceived().empty());
}

TEST (MidiCommunication, ManagerReportingIndexesOnlyOpensThePortsAtThoseIndexes)
{
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    const auto templateDevice = SimulatedDevice::FromDefinitionFile (rig.ResourceFolder().getChildFile (definition.FileName()));
    // Plugged before the target, so the lookalike sits at an earlier index in the port list.
    auto other = rig.service->PlugIn (Lookalike (*templateDevice, "Other"));
    auto target = rig.Plug (definition);
    rig.Start (definition);
    // Blanks the identifiers and installs no hook, so only the reported indexes can pick the
    // ports.
    UsbMidiDeviceManager::SetInstance (std::make_unique<HotPlugAfterReport> (rig.service, nullptr, true));

    auto* midi = MidiCommunication::GetInstance();
    ASSERT_TRUE (midi->OpenDevice (false, false).wasOk());
    target->ClearReceived();
    ASSERT_TRUE (midi->SendMidiMessage (juce::String ("b00102")));
    ASSERT_TRUE (target->WaitForReceived (1, 5000));
    ASSERT_TRUE (other->WaitUntilIdle (5000));
    EXPECT_TRUE (other->GetReceived().empty());
}

INSTANTIATE_TEST_SUITE_P (
    MidiCommunication, MidiCommunicationHotPlug,
    ::testing::Values (HotPlugCase { "list_shifts_before_opening", false, false },
                       HotPlugCase { "reported_device_leaves_before_opening", false, true },
                       HotPlugCase { "burn_list_shifts_before_opening", true, false },
                       HotPlugCase { "burn_reported_device_leaves_before_opening", true, true }),
    [] (const ::testing::TestParamInfo<HotPlugCase>& info) { return std::string (info.param.name); });

//==============================================================================
/** A simulated device that sends System Exclusive messages to the host without pause, from a
    thread of the test, until it is destroyed: identity replies (the identity check reads the
    device model's ids) and protocol replies (the protocol object reads its own state). */
class ChattyDevice
{
public:
    // Members start in declaration order, so `device` and `stop` are ready before `sender` starts
    // and calls run(); moving `sender` above them would let the thread read them uninitialized.
    explicit ChattyDevice (std::shared_ptr<SimulatedDevice> d)
        : device (std::move (d)), sender ([this] { run(); }) {}

    // Setting stop and joining before the members are destroyed keeps the thread from using the
    // device after it is gone.
    ~ChattyDevice()
    {
        stop = true;
        sender.join();
    }

private:
    void run()
    {
        while (! stop)
        {
            device->SendToHost (device->BuildIdentityReply(), 0, 0);
            device->SendToHost (juce::String ("f0003a7e1105f7"), 0, 0);
            // Each round waits for the device to drain, up to 1 s, which limits how far the queue
            // can grow.
            device->WaitUntilIdle (1000);
        }
    }

    std::shared_ptr<SimulatedDevice> device;
    std::atomic<bool> stop { false };
    std::thread sender;
};

TEST (MidiCommunicationDeviceLoad, LoadClosesThePortsOfADeviceThatKeepsSending)
{
    SimDefinition definition;
    definition.protocol = "orvalen_v2";
    SimMidiRig rig ({ definition });
    auto device = rig.Plug (definition);
    rig.useFakeProtocol = false; // the input thread reads the device model's own protocol object
    rig.Start (definition);

    auto* midi = MidiCommunication::GetInstance();
    auto* model = tnv::Device::GetInstance();
    auto* catalogue = tnv::DevicesInfo::GetInstance();
    const ChattyDevice chatty (device);

    // Twenty rounds repeat the race between incoming messages and a reload.
    for (int load = 0; load < 20; ++load)
    {
        ASSERT_TRUE (midi->OpenDevice (false, false).wasOk());
        ASSERT_NE (model->GetProtocol(), nullptr);

        // Messages are arriving on the input thread while the load replaces the protocol.
        const int before = device->GetDeliveredCount();
        // At least three new deliveries prove messages are in flight on the input thread just
        // before the reload.
        ASSERT_TRUE (SimMidiRig::PumpUntil ([&] { return device->GetDeliveredCount() > before + 2; }));
        // Loading the definition again replaces the protocol object and must leave the ports
        // closed.
        ASSERT_TRUE (model->SetDevice (definition.FileName()).wasOk());
        EXPECT_FALSE (midi->DeviceIsOpened()) << "load " << load;

        const auto state = catalogue->GetConnectionState (*catalogue->GetInfo (definition.name));
        // Copies the catalogue's connection state back to the model, so the next round's
        // OpenDevice sees a connected device.
        model->SetConnected (state.connected, state.productId);
    }
}

} // namespace

TEST (MidiCommunication, EachMessageOfABurstRestartsTheBatchDelay)
{
    // A burst arrives on another thread while the message thread runs its loop, so the batch
    // timer could fire in the middle of it. Every batch must be handed over no earlier than the
    // delay after the last message it holds (a timer started once at the first message hands
    // over while the burst still flows), and the batches together hold the burst in order.
    SimDefinition definition;
    SimMidiRig rig ({ definition });
    rig.Plug (definition);
    rig.Start (definition);
    auto* midi = MidiCommunication::GetInstance();
    ASSERT_TRUE (midi->OpenDevice (false, false).wasOk());

    // The input thread spaces the messages of the burst, well inside the batch delay.
    constexpr int kMessages = 30;
    constexpr int kGapMs = 2;
    // Each slot is stamped just after its append returns, so it is an upper bound on when that
    // message was appended. The input thread writes the slots, and they are read only after join.
    std::vector<double> appendedBy (kMessages, 0.0); // upper bounds of each append's time
    std::atomic<int> sent { 0 };
    std::thread input ([&]
    {
        for (int i = 0; i < kMessages; ++i)
        {
            // Calls the input callback directly with a null source, as the port's input thread
            // would.
            midi->handleIncomingMidiMessage (nullptr, Bytes ({ 0xb0, 0x12, i }));
            appendedBy[(size_t) i] = juce::Time::getMillisecondCounterHiRes();
            // The atomic count lets the pump's predicate on the main thread see the progress.
            sent = i + 1;
            std::this_thread::sleep_for (std::chrono::milliseconds (kGapMs));
        }
    });

    // Sums the messages over all batches so far, however the burst was split.
    const auto batchedCount = [&]
    {
        size_t n = 0;
        for (const auto& b : rig.protocol.GetBatches())
            n += b.size();
        return n;
    };
    // Waits for both the end of sending and the last batch, so a batch that comes after the final
    // send is still seen.
    const bool allBatched = SimMidiRig::PumpUntil ([&] { return sent == kMessages && batchedCount() == (size_t) kMessages; });
    // Joined before any ASSERT can return, so the thread never outlives the locals it captures and
    // is never destroyed while still joinable.
    input.join();
    ASSERT_TRUE (allBatched);

    const auto batches = rig.protocol.GetBatches();
    const auto times = rig.protocol.GetBatchTimesMs();
    // One hand-over time per batch, in the same order as the batches.
    ASSERT_EQ (batches.size(), times.size());
    int next = 0;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        for (const auto& m : batches[b])
            EXPECT_EQ (m.getControllerValue(), next++);
        // The last message's append happened before appendedBy was taken; allow the input
        // thread a few milliseconds between the two.
        const double sinceLast = times[b] - appendedBy[(size_t) next - 1];
        // A hand-over must come at least the batch delay after that batch's last append, less 8
        // ms. The slack covers the time between the append and its stamp, since the stamp can be
        // later than the real append.
        EXPECT_GE (sinceLast, MidiCommunication::kBatchDelayMs - 8.0) << "batch " << b << " of " << batches.size();
    }
    EXPECT_EQ (next, kMessages);
}
