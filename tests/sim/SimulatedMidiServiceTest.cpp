/*
 * Tests a simulated MIDI service that plays the part of USB MIDI hardware. Devices are built in
 * code or from JSON definitions and plugged into an installed service, then checked through the
 * same port backend, USB device manager and device catalogue that the program uses. Two recorder
 * types keep every USB notification and every incoming message with the thread that delivered it,
 * so tests can check which thread reports what. ServiceScope ties an installed service to one
 * test's lifetime. The later tests load the sample definitions from the source tree, run the
 * program's own identity and firmware check, and drive the boot loader hand.
 */
#include "support/SimMidiRig.h"
#include "support/TempFolder.h"

#include "sim/SimulatedMidiService.h"
#include "sim/SimulatedUsbMidiDeviceManager.h"
#include "sim/bootloaders/SimBootLoader.h"
#include "sim/bootloaders/SimBootLoaderHand.h"
#include "model/Device.h"
#include "model/DevicesInfo.h"
#include "model/protocol/IProtocol.h"
#include "model/MidiCommunication.h"
#include "model/MidiPortBackend.h"

#include "definition/Config.h"

#include "UsbMidiDeviceManager.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

TANDREL_THREADED_SUITE (SimulatedDevice);
TANDREL_THREADED_SUITE (SimulatedMidiService);

using tnv::IProtocol;
using tnv::sim::SimulatedDevice;
using tnv::sim::SimulatedMidiService;

namespace
{
// All devices share vendor id 0x3a7e, the id the tests pass to GetDevicePortsIndex and
// AddDeviceSupport; pairs is the number of input/output port pairs, so 2 yields ports named
// "Second 1" and "Second 2".
std::unique_ptr<SimulatedDevice> MakeDevice (const juce::String& name, std::uint16_t pid, int pairs = 1)
{
    return std::make_unique<SimulatedDevice> (name, (std::uint16_t) 0x3a7e, pid, tnv::sim::SimulatedIdentity(), pairs);
}

/** Records USB events with the thread they were reported on. */
struct UsbRecorder : UsbMidiDeviceManager::Listener
{
    // arrived is true for ConnectedDevice and false for RemovedDevice; thread lets a test tell
    // events reported on the test thread from those reported on the service's thread.
    struct Event
    {
        bool arrived;
        unsigned short pid;
        std::thread::id thread;
    };

    void ConnectedDevice (unsigned short, unsigned short pid) override { add ({ true, pid, std::this_thread::get_id() }); }
    void RemovedDevice (unsigned short, unsigned short pid) override { add ({ false, pid, std::this_thread::get_id() }); }

    // The lock is needed because the USB manager may call the listener on another thread while the
    // test thread reads the events.
    void add (Event e)
    {
        const std::lock_guard<std::mutex> sl (lock);
        events.push_back (e);
    }

    // Returns a copy taken under the lock, so the caller can index it while later events are still
    // being added.
    std::vector<Event> Events()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return events;
    }

    std::mutex lock;
    std::vector<Event> events;
};

/** Records incoming messages with the thread they arrived on. */
struct InputRecorder : juce::MidiInputCallback
{
    // Messages are kept as hex strings, so they compare directly with IProtocol::toHexString of
    // expected replies; the notify comes after the lock is released, so a woken waiter can take
    // the lock at once.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            messages.add (IProtocol::toHexString (m));
            threads.push_back (std::this_thread::get_id());
        }
        arrived.notify_all();
    }

    // Waits at most 5 seconds for at least count messages and returns false on timeout; because
    // the predicate is checked under the lock, messages that arrived before the call still count.
    bool WaitFor (size_t count)
    {
        std::unique_lock<std::mutex> sl (lock);
        return arrived.wait_for (sl, std::chrono::seconds (5), [&] { return (size_t) messages.size() >= count; });
    }

    // Tests lock this mutex themselves before reading messages or threads, because the device
    // thread may still be writing to them.
    std::mutex lock;
    std::condition_variable arrived;
    juce::StringArray messages;
    std::vector<std::thread::id> threads;
};

/** Installs the simulated service for one test and removes it afterwards. */
struct ServiceScope
{
    // The destructor uninstalls the service even when an assertion ends the test early, so the
    // service does not outlive the test; the shared_ptr keeps this object reachable for the test's
    // own calls.
    ServiceScope() : service (SimulatedMidiService::Install()) {}
    ~ServiceScope() { SimulatedMidiService::Uninstall(); }
    std::shared_ptr<SimulatedMidiService> service;
};

//==============================================================================
TEST (SimulatedDevice, ResolvesFamilyMemberPatterns)
{
    const struct
    {
        const char* pattern;
        const char* code;
        bool fits; ///< the code matches the pattern (impossible for some)
    } cases[] = {
        { "0001", "0001", true },  { "00??", "0000", true }, { "7f??", "7f00", true },   { "0[12]0?", "0100", true },
        { "01*", "0100", true },   { "ABCD", "abcd", true }, { "", "0000", false },      { "0[]1", "0010", false },
        { "012345", "0123", false },
    };
    for (const auto& c : cases)
    {
        const auto code = SimulatedDevice::ResolveFamilyMemberPattern (c.pattern);
        EXPECT_EQ (code, juce::String (c.code)) << c.pattern;
        EXPECT_EQ (IProtocol::Match (code, c.pattern, true), c.fits) << c.pattern;
    }
}

// The definition has two alternatives, and the 1 passed to FromDefinition picks the second:
// product id 545 and member pattern "00[2]?", which resolves to 0020.
TEST (SimulatedDevice, IsBuiltFromADefinition)
{
    const auto definition = juce::JSON::parse (R"({
        "name": "Quarry", "usbVendorId": 14974, "manufacturerId": "003a7e", "familyId": "0802",
        "firmwareFormat": "$0.$1$n3", "minFirmware": "2.1",
        "alternatives": [ { "usbProductId": 544, "familyMemberId": "0001" },
                          { "usbProductId": 545, "familyMemberId": "00[2]?" } ] })");

    auto device = SimulatedDevice::FromDefinition (definition, 1);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->GetName(), juce::String ("Quarry"));
    EXPECT_EQ (device->GetVendorId(), 14974);
    EXPECT_EQ (device->GetProductId(), 545);
    // The reply is a universal identity reply carrying manufacturer 003a7e, family 0802, the
    // resolved member 0020 and the firmware bytes 02 01 00 00.
    EXPECT_EQ (IProtocol::toHexString (device->BuildIdentityReply()), juce::String ("f07e000602003a7e08020020020100 00f7").removeCharacters (" "));

    const auto id = device->GetIdentity();
    // Formatting those firmware bytes with the definition's firmwareFormat gives back its
    // minFirmware, "2.1", so the built device passes the minimum firmware check.
    EXPECT_EQ (IProtocol::BuildFirmwareRevision ("$0.$1$n3", id.firmware.data()), juce::String ("2.1"));

    // A value that is not a JSON object yields no device rather than a device with empty fields.
    EXPECT_EQ (SimulatedDevice::FromDefinition (juce::var ("not an object")), nullptr);
}

//==============================================================================
TEST (SimulatedMidiService, ListsPortsInPlugOrderAndForgetsUnpluggedOnes)
{
    ServiceScope scope;
    auto& service = *scope.service;
    // Ports are listed in plug order, so First holds pair 0 and Second holds pairs 1 and 2.
    auto first = service.PlugIn (MakeDevice ("First", 0x0101));
    auto second = service.PlugIn (MakeDevice ("Second", 0x0202, 2));

    // A device with one pair lends its name to its port unchanged; one with several pairs gets a
    // 1-based number per port.
    EXPECT_EQ (service.GetPortNames(), juce::StringArray ({ "First", "Second 1", "Second 2" }));
    EXPECT_EQ (tnv::MidiPortBackend::Get().GetOutputNames(), service.GetPortNames());

    auto* usb = UsbMidiDeviceManager::GetInstance();
    // Indices count across all devices' ports: Second's pairs sit at 1 and 2 because First takes
    // 0, and an unknown product id yields an empty list.
    const auto pairs = usb->GetDevicePortsIndex (0x3a7e, 0x0202);
    ASSERT_EQ (pairs.size(), 2u);
    EXPECT_EQ (pairs[0].inputIndex, 1);
    EXPECT_EQ (pairs[1].outputIndex, 2);
    EXPECT_TRUE (usb->GetDevicePortsIndex (0x3a7e, 0x0303).empty());

    // Identifiers: one per pair, the same in both lists, and they stay with their ports.
    auto& backend = tnv::MidiPortBackend::Get();
    // There is one identifier per pair, and the input and output lists hold the same identifiers;
    // pair 1 of Second is the third entry, index 2.
    const auto identifiers = backend.GetInputIdentifiers();
    ASSERT_EQ (identifiers.size(), 3);
    EXPECT_EQ (backend.GetOutputIdentifiers(), identifiers);
    EXPECT_EQ (juce::String (pairs[1].inputIdentifier), identifiers[2]);
    EXPECT_EQ (pairs[1].outputIdentifier, pairs[1].inputIdentifier);
    const auto firstIdentifier = identifiers[0];

    // Unplugging First moves Second's indices down by one (1 becomes 0), while its identifiers
    // stay the same; First's old identifier, and an empty one, no longer open anything.
    service.Unplug (first);
    const auto shifted = usb->GetDevicePortsIndex (0x3a7e, 0x0202);
    ASSERT_EQ (shifted.size(), 2u);
    EXPECT_EQ (shifted[0].inputIndex, 0);
    EXPECT_EQ (shifted[1].inputIdentifier, pairs[1].inputIdentifier);
    EXPECT_EQ (backend.OpenInput (firstIdentifier, nullptr), nullptr);
    EXPECT_EQ (backend.OpenOutput (firstIdentifier), nullptr);
    EXPECT_EQ (backend.OpenOutput (juce::String()), nullptr);
    auto output = backend.OpenOutput (juce::String (pairs[1].outputIdentifier));
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->GetName(), juce::String ("Second 2"));

    // Entering its boot loader, a device enumerates anew: its ports get new identifiers.
    service.Replug (second, 0x0203);
    // After the replug the ports are listed under the new product id, and the identifiers they had
    // before open nothing.
    const auto replugged = usb->GetDevicePortsIndex (0x3a7e, 0x0203);
    ASSERT_EQ (replugged.size(), 2u);
    EXPECT_NE (replugged[1].inputIdentifier, pairs[1].inputIdentifier);
    EXPECT_EQ (backend.OpenOutput (juce::String (pairs[1].outputIdentifier)), nullptr);
}

TEST (SimulatedMidiService, ReportsWatchedUsbEventsOnItsOwnThread)
{
    ServiceScope scope;
    auto& service = *scope.service;
    service.PlugIn (MakeDevice ("Present", 0x0101));
    // The arrival from this PlugIn is drained here, so it cannot reach the recorder added below.
    ASSERT_TRUE (service.WaitForUsbEvents (5000)); // nobody watched it then

    UsbRecorder recorder;
    auto* usb = UsbMidiDeviceManager::GetInstance();
    usb->AddListener (&recorder);
    usb->AddDeviceSupport (0x3a7e, 0x0101); // present: reported at once, on this thread
    usb->AddDeviceSupport (0x3a7e, 0x0202);
    usb->AddDeviceSupport (0x3a7e, 0x0203);
    // Only 0x0101 was present when support was added, so it is the one event so far; 0x0202 and
    // 0x0203 were not plugged in yet.
    ASSERT_EQ (recorder.Events().size(), 1u);
    EXPECT_EQ (recorder.Events()[0].thread, std::this_thread::get_id());

    // From here on the expected events are: Later arrives as 0x0202, Unwatched (0x0909) reports
    // nothing because no support was added for it, the replug removes 0x0202 and adds 0x0203, and
    // the unplug removes 0x0203, five in all with the first.
    auto later = service.PlugIn (MakeDevice ("Later", 0x0202));
    service.PlugIn (MakeDevice ("Unwatched", 0x0909));
    service.Replug (later, 0x0203);
    service.Unplug (later);
    ASSERT_TRUE (service.WaitForUsbEvents (5000));

    const auto events = recorder.Events();
    ASSERT_EQ (events.size(), 5u);
    const std::pair<bool, unsigned short> expected[] = { { true, 0x0101 }, { true, 0x0202 }, { false, 0x0202 },
                                                         { true, 0x0203 }, { false, 0x0203 } };
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ (events[i].arrived, expected[i].first) << i;
        EXPECT_EQ (events[i].pid, expected[i].second) << i;
        // Only the first event was reported on the test thread; every later one must come from the
        // service.
        if (i > 0)
        {
            EXPECT_NE (events[i].thread, std::this_thread::get_id()) << i;
        }
    }
    // The recorder lives on the stack, so it is removed before it goes out of scope.
    usb->RemoveListener (&recorder);
}

TEST (SimulatedMidiService, RepliesReachTheInputOnTheDeviceThread)
{
    ServiceScope scope;
    auto device = scope.service->PlugIn (MakeDevice ("Pad", 0x0101));
    // The first identity request the device receives goes unanswered; only the second gets a
    // reply.
    device->SetIgnoredIdentityRequests (1);

    auto& backend = tnv::MidiPortBackend::Get();
    InputRecorder recorder;
    auto input = backend.OpenInput (backend.GetInputIdentifiers()[0], &recorder);
    auto output = backend.OpenOutput (backend.GetOutputIdentifiers()[0]);
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (input->GetName(), juce::String ("Pad"));

    // An empty sysex is sent first to show that only real identity requests count against the
    // ignore setting.
    const juce::uint8 emptySysex[] = { 0xf0, 0xf7 };
    const juce::MidiMessage request (emptySysex, 2); // not an identity request
    output->SendNow (request);
    device->SendToHost (juce::String ("f0000102f7"), 0, 0); // not started: dropped
    // Waiting until the device is idle makes sure the dropped message has been handled before the
    // input starts, so it cannot arrive late.
    ASSERT_TRUE (device->WaitUntilIdle (5000));
    input->Start();

    const juce::uint8 inquiry[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
    // This is the universal identity inquiry; with one request to ignore, the first copy is
    // counted but not answered.
    output->SendNow (juce::MidiMessage (inquiry, 6)); // ignored (the first)
    output->SendNow (juce::MidiMessage (inquiry, 6)); // answered
    ASSERT_TRUE (recorder.WaitFor (1));
    ASSERT_TRUE (device->WaitUntilIdle (5000));

    // The recorder's lock is held for both checks, because the device thread writes to these
    // fields.
    const std::lock_guard<std::mutex> sl (recorder.lock);
    EXPECT_EQ (recorder.messages, juce::StringArray (IProtocol::toHexString (device->BuildIdentityReply())));
    EXPECT_NE (recorder.threads[0], std::this_thread::get_id());
    // Both inquiries are counted, the ignored one too, and the device received three messages: the
    // empty sysex and the two inquiries.
    EXPECT_EQ (device->GetIdentityRequestCount(), 2);
    EXPECT_EQ (device->GetReceived().size(), 3u);
}

TEST (SimulatedMidiService, StoppedOrDeletedInputGetsNothingMore)
{
    ServiceScope scope;
    auto device = scope.service->PlugIn (MakeDevice ("Pad", 0x0101));
    auto& backend = tnv::MidiPortBackend::Get();

    InputRecorder recorder;
    auto input = backend.OpenInput (backend.GetInputIdentifiers()[0], &recorder);
    input->Start();
    device->SendToHost (juce::String ("f001f7"), 0, 0);
    ASSERT_TRUE (recorder.WaitFor (1));

    // Messages sent after Stop, and after the input is deleted, must not reach the recorder;
    // waiting until the device is idle gives each one the chance to arrive if it were delivered.
    input->Stop();
    device->SendToHost (juce::String ("f002f7"), 0, 0);
    ASSERT_TRUE (device->WaitUntilIdle (5000));
    input.reset();
    device->SendToHost (juce::String ("f003f7"), 0, 0);
    ASSERT_TRUE (device->WaitUntilIdle (5000));

    const std::lock_guard<std::mutex> sl (recorder.lock);
    EXPECT_EQ (recorder.messages, juce::StringArray ("f001f7"));
}

//==============================================================================
TEST (SimulatedMidiService, PlugsInTheDevicesNamedInTheList)
{
    // Two valid definitions and one file that is not JSON; the broken file must not keep the valid
    // ones from being found.
    tnv::test::TempFolder temp;
    tnv::test::SimDefinition a, b;
    a.name = "Alpha Pad";
    a.usbProductId = 0x0101;
    b.name = "Beta Pad";
    b.usbProductId = 0x0202;
    for (const auto& d : { a, b })
        temp.folder.getChildFile (d.FileName()).replaceWithText (d.ToJson());
    temp.folder.getChildFile ("Broken.json").replaceWithText ("{ not json");

    // The list is split on commas and trimmed: an empty list or one of separators only installs
    // nothing and returns false, unknown names are skipped, and "*" plugs in every readable
    // definition.
    const struct
    {
        const char* list;
        bool installed;
        juce::StringArray plugged;
    } cases[] = {
        { "", false, {} },
        { " , ", false, {} },
        { "Beta Pad", true, { "Beta Pad" } },
        { "Alpha Pad, Nobody", true, { "Alpha Pad" } },
        { "*", true, { "Alpha Pad", "Beta Pad" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.list);
        EXPECT_EQ (tnv::sim::InstallSimulatedDevices (c.list, temp.folder), c.installed);
        auto service = SimulatedMidiService::Current();
        ASSERT_EQ (service != nullptr, c.installed);
        if (service == nullptr)
            continue;

        juce::StringArray names;
        for (const auto& device : service->GetDevices())
            names.add (device->GetName());
        // The order of GetDevices is not part of the contract, so the names are sorted before the
        // comparison.
        names.sort (false);
        EXPECT_EQ (names, c.plugged);
        // The service is uninstalled inside the loop, so Current() in the next case shows only
        // that case's install.
        SimulatedMidiService::Uninstall();
    }
}

//==============================================================================
/** The sample definitions, each plugged in as a simulated device, pass the program's own
    identity and firmware check with their real protocol objects. */
TEST (SimulatedMidiService, SampleDevicesPassTheirIdentityCheck)
{
    tnv::test::TempFolder temp;
    // The sample json and ui files are copied into a temporary Resources folder, and the data
    // directory points at its parent for this test.
    const auto resources = temp.folder.getChildFile ("Resources");
    resources.createDirectory();
    const juce::File samples (juce::String (TANDREL_SOURCE_DIR) + "/data/Resources");
    for (const auto& entry : juce::RangedDirectoryIterator (samples, false, "*.json;*.ui", juce::File::findFiles))
        ASSERT_TRUE (entry.getFile().copyFileTo (resources.getChildFile (entry.getFile().getFileName())));

    const auto previousDataDir = tnv::kTNVDataDir();
    tnv::SetTNVDataDir (temp.folder);
    // The destructor also runs when an assertion returns early: it closes the open device first,
    // then deletes the singletons and the service, and finally restores the previous data
    // directory.
    struct Cleanup
    {
        juce::File dataDir;
        ~Cleanup()
        {
            if (tnv::MidiCommunication::HasInstance())
                tnv::MidiCommunication::GetInstance()->CloseDevice();
            UsbMidiDeviceManager::DeleteInstance();
            tnv::MidiCommunication::DeleteInstance();
            tnv::DevicesInfo::DeleteInstance();
            SimulatedMidiService::Uninstall();
            tnv::Device::DeleteInstance();
            tnv::SetTNVDataDir (dataDir);
        }
    } cleanup { previousDataDir };

    ASSERT_TRUE (tnv::sim::InstallSimulatedDevices ("*", resources));
    auto* midi = tnv::MidiCommunication::GetInstance();
    auto* catalogue = tnv::DevicesInfo::GetInstance();
    ASSERT_FALSE (catalogue->GetSupportedDevices().empty());

    // For each device in the catalogue, its definition is selected, the catalogue must see its
    // simulated device connected, and the port is opened so the protocol can read the identity and
    // firmware that IsCompatible then checks.
    for (const auto& info : catalogue->GetSupportedDevices())
    {
        SCOPED_TRACE (info.name);
        auto* device = tnv::Device::GetInstance();
        ASSERT_TRUE (device->SetDevice (info.fileName).wasOk());
        ASSERT_NE (device->GetProtocol(), nullptr);
        const auto state = catalogue->GetConnectionState (info);
        ASSERT_TRUE (state.connected);
        device->SetConnected (state.connected, state.productId);

        const auto opened = midi->OpenDevice (false, false);
        EXPECT_TRUE (opened.wasOk()) << opened.getErrorMessage();
        EXPECT_TRUE (device->IsCompatible (device->GetProtocol()->GetFirmwareRevision()));
        // The device is closed before the next definition is selected, so each iteration opens its
        // own port.
        midi->CloseDevice();
    }
}

} // namespace

namespace
{
/** A variant's own name plugs in that variant, and the user's hand starts the boot loaders of
    the plugged devices once: each moves to its boot loader's product id. */
TEST (SimulatedMidiService, PlugsInANamedVariantAndTheHandStartsTheBootLoaders)
{
    const juce::File samples (juce::String (TANDREL_SOURCE_DIR) + "/data/Resources");
    // A variant's name picks that alternative: "Tessel 16 MkII" plugs in as "Tessel 16" with
    // product id 1298, while Quarry 8 gets 544.
    ASSERT_TRUE (tnv::sim::InstallSimulatedDevices ("Tessel 16 MkII, Quarry 8", samples));
    auto service = SimulatedMidiService::Current();
    ASSERT_NE (service, nullptr);

    const auto productIds = [&]
    {
        juce::StringArray ids;
        for (const auto& device : service->GetDevices())
            ids.add (device->GetName() + " " + juce::String (device->GetProductId()));
        ids.sort (false);
        return ids;
    };
    // Each entry is name plus product id, sorted, so the comparison ignores the order in which the
    // service lists devices.
    EXPECT_EQ (productIds(), juce::StringArray ("Quarry 8 544", "Tessel 16 1298"));

    // Only the boot loader that starts by hand starts: the Quarry 8's starts on the program's
    // enter-update message.
    tnv::sim::SimBootLoaderHand::HoldButtonsAndReplug();
    EXPECT_EQ (productIds(), juce::StringArray ("Quarry 8 544", "Tessel 16 1299"));
    // Boot loaders already running stay where they are.
    tnv::sim::SimBootLoaderHand::HoldButtonsAndReplug();
    EXPECT_EQ (productIds(), juce::StringArray ("Quarry 8 544", "Tessel 16 1299"));

    // A pulled cable plugged in again ends the boot loader ("sim" commands do the same).
    EXPECT_EQ (service->RunCommand ("unplug Tessel 16"), "ok");
    EXPECT_EQ (service->RunCommand ("plug Tessel 16"), "ok");
    EXPECT_EQ (productIds(), juce::StringArray ("Quarry 8 544", "Tessel 16 1298"));
    // The hand plugs an unplugged device in, in its boot loader.
    EXPECT_EQ (service->RunCommand ("unplug Tessel 16"), "ok");
    // The hand also plugs in a device whose cable was pulled, and it comes in with its boot
    // loader's product id, 1299.
    tnv::sim::SimBootLoaderHand::HoldButtonsAndReplug();
    EXPECT_EQ (productIds(), juce::StringArray ("Quarry 8 544", "Tessel 16 1299"));

    // Their boot loaders restart the devices by themselves where the definitions say so.
    for (const auto& device : service->GetDevices())
    {
        for (const auto& behaviour : device->GetBehaviours())
        {
            // Each device's behaviours are searched for a boot loader; only the Quarry 8's
            // restarts the device by itself.
            if (auto bootLoader = std::dynamic_pointer_cast<tnv::sim::SimBootLoader> (behaviour))
            {
                EXPECT_EQ (bootLoader->RestartsByItself(), device->GetName() == "Quarry 8") << device->GetName();
            }
        }
    }

    // The hand's call after Uninstall has no assertion: it only has to return without touching the
    // devices that left with the service.
    SimulatedMidiService::Uninstall();
    // Devices gone with their service are left alone.
    tnv::sim::SimBootLoaderHand::HoldButtonsAndReplug();
}
} // namespace
