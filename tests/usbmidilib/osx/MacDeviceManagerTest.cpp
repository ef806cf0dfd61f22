/*
 * Tests the macOS USB MIDI device manager against a fake USB backend and a fake MIDI system whose
 * state the tests edit. Reporting follows the same rules as on Linux. In addition, the
 * manufacturer and product strings of declared devices are read once, before listeners hear of an
 * arrival, and cached. MIDI endpoints are then matched to a device by those strings without
 * opening it again. A device that could not be opened matches by default names, translated through
 * the driver bundle when it loads. Every fake object handed out must be released, and every load
 * of the bundle's executable must be undone.
 */
#include "osx/MacDeviceManager.h"

#include "support/FakeMacMidiSystem.h"
#include "support/FakeUsbBackend.h"
#include "support/RecordingUsbListener.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

TANDREL_THREADED_SUITE (MacDeviceManager);

using tnv::test::FakeMacMidiSystem;
using tnv::test::FakeUsbBackend;
using tnv::test::RecordingListener;
using Pair = UsbMidiDeviceManager::midiInstancePorts;
using Pairs = std::vector<Pair>;

namespace
{
// The ids of the declared device used throughout; 0x0011 and 0x0099 below are a second declared
// product and an undeclared one.
constexpr unsigned short kMacVid = 0x1234;
constexpr unsigned short kMacPid = 0x0010;
// The fake's French table. The localization test expects the manager to ask for
// "<localization>.lproj/USBMIDILocalizable", as the "de" case shows.
const std::string kTable = "fr.lproj/USBMIDILocalizable";

struct MacRig
{
    std::shared_ptr<FakeUsbBackend::State> usb = std::make_shared<FakeUsbBackend::State>();
    std::shared_ptr<FakeMacMidiSystem::State> midi = std::make_shared<FakeMacMidiSystem::State>();
    std::unique_ptr<MacDeviceManager> manager;

    // The fake is pointed at the manager's own driver bundle path and offers a single "en"
    // localization. The tests that do not set translations match the untranslated "Generic" and
    // "USB MIDI Device".
    MacRig()
    {
        midi->bundlePath = MacDeviceManager::kDriverBundlePath;
        midi->localizations = { "en" };
    }

    void start()
    {
        manager = std::make_unique<MacDeviceManager> (std::make_unique<FakeUsbBackend> (usb), std::make_unique<FakeMacMidiSystem> (midi));
    }

    /** A device with these strings, present before start. */
    void present (unsigned short vid, unsigned short pid, const std::string& manufacturer, const std::string& product)
    {
        // Both the listing and the strings are set, so the device is found at start and its
        // strings can be read when it is opened.
        usb->present.push_back ({ vid, pid });
        usb->strings[{ vid, pid }] = { manufacturer, product };
    }

    void endpoints (std::vector<FakeMacMidiSystem::Endpoint> sources, std::vector<FakeMacMidiSystem::Endpoint> destinations)
    {
        // Replaced under the fake's mutex because listener callbacks on the event thread may read
        // the endpoints at the same time.
        std::lock_guard<std::mutex> lock (midi->mutex);
        midi->sources = std::move (sources);
        midi->destinations = std::move (destinations);
    }

    /** Every object handed out by the system was given back once, every loaded executable unloaded. */
    void expectEverythingReleased (const std::string& what)
    {
        std::lock_guard<std::mutex> lock (midi->mutex);
        const auto live = midi->liveObjects();
        // The first object still held is printed to name the leak. badReleases must stay at zero,
        // and every load of the executable must be matched by an unload.
        EXPECT_TRUE (live.empty()) << what << ": " << (live.empty() ? "" : live.front());
        EXPECT_EQ (midi->badReleases, 0) << what;
        EXPECT_EQ (midi->loads, midi->unloads) << what;
    }

    std::vector<UsbDeviceIds> stringReads()
    {
        // The list is copied under the backend's mutex because the event thread adds to it.
        std::lock_guard<std::mutex> lock (usb->mutex);
        return usb->stringReads;
    }
};

MacDeviceManager::deviceIdf seen (MacDeviceManager& manager, unsigned short vid, unsigned short pid)
{
    MacDeviceManager::deviceIdf strings { "<none>", "<none>" };
    manager.GetSeenDevice (vid, pid, strings);
    return strings;
}
} // namespace

TEST (MacDeviceManager, PresentDeviceIsReportedOnTheCallingThreadWithItsStringsCached)
{
    MacRig rig;
    rig.present (kMacVid, kMacPid, "Orvalen", "Pad 8");
    // A second product of the same vendor, present but never declared, so it must be neither
    // reported nor opened.
    rig.present (kMacVid, 0x0099, "Orvalen", "Other");
    rig.start();
    ASSERT_TRUE (rig.manager->IsWatching());

    // ListenerPair, from the support headers, provides two listeners on the manager and records
    // the order in which they are called.
    tnv::test::ListenerPair listeners (*rig.manager);
    auto& first = listeners.first;
    auto& second = listeners.second;
    auto& order = listeners.order;

    // Declaring the present pair reports it at once on this thread: one report per listener, first
    // before second.
    rig.manager->AddDeviceSupport (kMacVid, kMacPid);

    const auto reports = first.snapshot();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_TRUE (reports[0].connected);
    EXPECT_EQ (reports[0].pid, kMacPid);
    EXPECT_EQ (reports[0].thread, std::this_thread::get_id());
    ASSERT_EQ (order.size(), 2u);
    EXPECT_EQ (order[0], &first);
    EXPECT_EQ (order[1], &second);

    EXPECT_EQ (seen (*rig.manager, kMacVid, kMacPid).manufacturer, "Orvalen");
    EXPECT_EQ (seen (*rig.manager, kMacVid, kMacPid).product, "Pad 8");
    EXPECT_EQ (seen (*rig.manager, kMacVid, 0x0099).product, "<none>") << "an undeclared device is never opened";

    // The lookup compares the cached strings and opens no USB device.
    const auto readsBefore = rig.stringReads().size();
    rig.endpoints ({ FakeMacMidiSystem::Owned ("Orvalen", "Pad 8") }, { FakeMacMidiSystem::Owned ("Orvalen", "Pad 8") });
    // The single source and the single destination both carry the cached Orvalen / Pad 8, so they
    // pair as (0, 0) with empty identifiers.
    EXPECT_EQ (rig.manager->GetDevicePortsIndex (kMacVid, kMacPid), (Pairs { { 0, 0, {}, {} } }));
    EXPECT_EQ (rig.stringReads().size(), readsBefore);
    EXPECT_EQ (rig.midi->bundlesCreated, 0) << "a device with both strings needs no default names";
    rig.manager.reset();
}

TEST (MacDeviceManager, ArrivalsAndRemovalsOfDeclaredPairsComeOnTheEventThreadAfterTheStringsAreRead)
{
    MacRig rig;
    // Strings are known to the backend but no device is present at start, so every report here
    // comes from a plug on the event thread.
    rig.usb->strings[{ kMacVid, kMacPid }] = { "Orvalen", "Pad 8" };
    rig.usb->strings[{ kMacVid, 0x0011 }] = { "Orvalen", "Pad 16" };
    rig.start();
    rig.endpoints ({ FakeMacMidiSystem::Owned ("Orvalen", "Pad 8") }, {});

    RecordingListener listener;
    std::vector<std::string> productsSeenInCallback;
    std::vector<size_t> portsSeenInCallback;
    listener.onReport = [&] (const RecordingListener::Report& r)
    {
        // The strings are cached before the listeners hear of the arrival, on the same thread.
        productsSeenInCallback.push_back (seen (*rig.manager, r.vid, r.pid).product);
        portsSeenInCallback.push_back (rig.manager->GetDevicePortsIndex (r.vid, r.pid).size());
    };
    rig.manager->AddListener (&listener);
    rig.manager->AddDeviceSupport (kMacVid, kMacPid);
    rig.manager->AddDeviceSupport (kMacVid, 0x0011);

    // Undeclared first: events are handled in order, so had it been reported it would stand first.
    rig.usb->Plug (kMacVid, 0x0099);
    rig.usb->Plug (kMacVid, kMacPid);
    rig.usb->Plug (kMacVid, 0x0011);
    rig.usb->Unplug (kMacVid, 0x0099);
    // Both declared arrivals, 0010 and 0011, must be reported before 0010 is unplugged.
    ASSERT_EQ (listener.waitFor (2).size(), 2u);
    rig.usb->Unplug (kMacVid, kMacPid); // once its strings are read: a device gone meanwhile cannot be opened

    const auto reports = listener.waitFor (3);
    ASSERT_EQ (reports.size(), 3u);
    EXPECT_TRUE (reports[0].connected);
    EXPECT_EQ (reports[0].pid, kMacPid);
    EXPECT_TRUE (reports[1].connected);
    EXPECT_EQ (reports[1].pid, 0x0011);
    EXPECT_FALSE (reports[2].connected);
    EXPECT_EQ (reports[2].pid, kMacPid);
    for (const auto& r : reports)
    {
        EXPECT_EQ (r.thread, rig.manager->GetEventThreadId());
        EXPECT_NE (r.thread, std::this_thread::get_id());
    }
    // Each callback found the strings already cached, including at the removal, which reuses the
    // cache.
    EXPECT_EQ (productsSeenInCallback, (std::vector<std::string> { "Pad 8", "Pad 16", "Pad 8" }));
    // The one source, Orvalen / Pad 8, matches 0010 on its arrival and its removal. It does not
    // match Pad 16, so the count is 0 for 0011.
    EXPECT_EQ (portsSeenInCallback, (std::vector<size_t> { 1, 0, 1 }));

    // The cache stays after the removal; the undeclared device was never opened, and nothing was
    // read while the USB library was handling events.
    EXPECT_EQ (seen (*rig.manager, kMacVid, kMacPid).product, "Pad 8");
    const auto reads = rig.stringReads();
    // No string read was made for the undeclared 0099.
    EXPECT_EQ (std::count (reads.begin(), reads.end(), UsbDeviceIds { kMacVid, 0x0099 }), 0);
    EXPECT_EQ (rig.usb->readsDuringEventHandling, 0);

    // After RemoveDeviceSupport the pair is no longer reported; a declared arrival after it shows
    // that the event was handled.
    rig.manager->RemoveDeviceSupport (kMacVid, 0x0011);
    rig.usb->Unplug (kMacVid, 0x0011);
    // The unplug of 0011, no longer declared, reports nothing, so the fourth report must be this
    // arrival of 0010.
    rig.usb->Plug (kMacVid, kMacPid);
    const auto later = listener.waitFor (4);
    ASSERT_EQ (later.size(), 4u);
    EXPECT_EQ (later[3].pid, kMacPid);
    EXPECT_TRUE (later[3].connected);
    rig.manager.reset();
}

TEST (MacDeviceManager, UnopenableDeviceMatchesByTheDefaultNamesAndIsOpenedOnItsNextArrival)
{
    MacRig rig;
    rig.present (kMacVid, kMacPid, "Orvalen", "Pad 8");
    // The present device cannot be opened, so its strings are not read when it is declared.
    rig.usb->unopenable = { { kMacVid, kMacPid } };
    rig.start();
    // Source 0 carries the device's real strings, which the manager has not read. Source 1 and the
    // only destination carry the default names, so the match must be source 1 with destination 0.
    rig.endpoints ({ FakeMacMidiSystem::Owned ("Orvalen", "Pad 8"), FakeMacMidiSystem::Owned ("Generic", "USB MIDI Device") },
                   { FakeMacMidiSystem::Owned ("Generic", "USB MIDI Device") });

    RecordingListener listener;
    rig.manager->AddListener (&listener);
    rig.manager->AddDeviceSupport (kMacVid, kMacPid);
    ASSERT_EQ (listener.snapshot().size(), 1u) << "reported although it did not open";
    // The strings were never read, so nothing is cached.
    EXPECT_EQ (seen (*rig.manager, kMacVid, kMacPid).product, "<none>");
    EXPECT_EQ (rig.manager->GetDevicePortsIndex (kMacVid, kMacPid), (Pairs { { 1, 0, {}, {} } }));
    rig.expectEverythingReleased ("default names");

    {
        // Cleared under the fake's mutex because the event thread opens devices.
        std::lock_guard<std::mutex> lock (rig.usb->mutex);
        rig.usb->unopenable.clear();
    }
    // The unplug and plug give reports 2 and 3. On this arrival the device opens and its strings
    // are cached.
    rig.usb->Unplug (kMacVid, kMacPid);
    rig.usb->Plug (kMacVid, kMacPid);
    ASSERT_EQ (listener.waitFor (3).size(), 3u);
    EXPECT_EQ (seen (*rig.manager, kMacVid, kMacPid).product, "Pad 8");
    // With the real strings cached, the match moves to source 0. No destination carries them, so
    // the output side is -1.
    EXPECT_EQ (rig.manager->GetDevicePortsIndex (kMacVid, kMacPid), (Pairs { { 0, -1, {}, {} } }));

    // Cached now: a further arrival reads nothing again.
    const auto reads = rig.stringReads().size();
    rig.usb->Plug (kMacVid, kMacPid);
    ASSERT_EQ (listener.waitFor (4).size(), 4u);
    EXPECT_EQ (rig.stringReads().size(), reads);
    rig.manager.reset();
}

TEST (MacDeviceManager, PortMatching)
{
    using F = FakeMacMidiSystem;
    const auto pad = F::Owned ("Orvalen", "Pad 8");
    struct Case
    {
        const char* what;
        std::vector<F::Endpoint> sources, destinations;
        Pairs expected;
    };
    // The rules are these. The manufacturer and the model must both be equal, case included.
    // Pairing is by order, as on Linux. Endpoints without an entity or a device are skipped but
    // keep their index. An endpoint whose model cannot be read never matches.
    const std::vector<Case> cases {
        { "absent device", { F::Owned ("Orvalen", "Pad 16") }, { F::Owned ("Orvalen", "Pad 16") }, {} },
        { "one device", { F::Owned ("X", "Y"), pad }, { pad }, { { 1, 0, {}, {} } } },
        { "two units: first source with first destination", { pad, pad }, { pad, pad }, { { 0, 0, {}, {} }, { 1, 1, {}, {} } } },
        { "two units among others", { pad, F::Owned ("X", "Y"), pad }, { F::Owned ("X", "Y"), pad, pad }, { { 0, 1, {}, {} }, { 2, 2, {}, {} } } },
        { "same model of another manufacturer excluded", { F::Owned ("Other", "Pad 8") }, { F::Owned ("Other", "Pad 8") }, {} },
        { "manufacturer differing only in case excluded", { F::Owned ("orvalen", "Pad 8") }, {}, {} },
        { "owner-less endpoints skipped but counted", { F::WithoutEntity(), F::WithoutDevice(), pad }, { F::WithoutDevice(), pad },
          { { 2, 1, {}, {} } } },
        { "surplus outputs ignored", { pad }, { pad, pad }, { { 0, 0, {}, {} } } },
        { "input without output", { pad }, {}, { { 0, -1, {}, {} } } },
        { "outputs only", {}, { pad }, {} },
        { "unreadable model", { F::Endpoint { true, true, std::string ("Orvalen"), std::nullopt } }, {}, {} },
    };

    // One rig serves all cases. The declaration caches the present device's strings, and only the
    // endpoints change between cases.
    MacRig rig;
    rig.present (kMacVid, kMacPid, "Orvalen", "Pad 8");
    rig.start();
    rig.manager->AddDeviceSupport (kMacVid, kMacPid);

    for (const auto& c : cases)
    {
        rig.endpoints (c.sources, c.destinations);
        EXPECT_EQ (rig.manager->GetDevicePortsIndex (kMacVid, kMacPid), c.expected) << c.what;
        // Checked after every case, so a leak is reported against the case that caused it.
        rig.expectEverythingReleased (c.what);
    }
    rig.manager.reset();
}

TEST (MacDeviceManager, DefaultNamesComeLocalizedFromTheDriverBundle)
{
    // Translations keyed by table and key; only the French table has entries.
    const std::map<std::pair<std::string, std::string>, std::string> french {
        { { kTable, "USB MIDI Device" }, "Périphérique MIDI USB" },
        { { kTable, "Generic" }, "Générique" },
    };
    struct Case
    {
        const char* what;
        bool bundleExists, executableLoads;
        std::vector<std::string> localizations;
        std::optional<std::pair<std::string, std::string>> usbStrings; ///< the device's, when it was seen
        std::string manufacturer, model;                              ///< the names the lookup must look for
        std::vector<std::string> tables;                              ///< the tables asked
    };
    // With "fr" first, both defaults are looked up in the French table and translated. If the
    // bundle is missing, its executable does not load, no localization is offered or the name is
    // too long, then no table is asked and the English defaults stay. A table without the keys
    // gives back the keys themselves. If one USB string is known, only the other is looked up, and
    // with both known no table is asked.
    const std::vector<Case> cases {
        { "first preferred localization", true, true, { "fr", "en" }, std::nullopt, "Générique", "Périphérique MIDI USB", { kTable, kTable } },
        { "missing bundle", false, true, { "fr" }, std::nullopt, "Generic", "USB MIDI Device", {} },
        { "executable does not load", true, false, { "fr" }, std::nullopt, "Generic", "USB MIDI Device", {} },
        { "no localizations", true, true, {}, std::nullopt, "Generic", "USB MIDI Device", {} },
        { "localization name too long", true, true, { std::string (50, 'x') }, std::nullopt, "Generic", "USB MIDI Device", {} },
        { "table without the keys: the keys", true, true, { "de" }, std::nullopt, "Generic", "USB MIDI Device",
          { "de.lproj/USBMIDILocalizable", "de.lproj/USBMIDILocalizable" } },
        { "only the manufacturer is missing", true, true, { "fr" }, std::make_pair (std::string(), std::string ("Pad 8")),
          "Générique", "Pad 8", { kTable } },
        { "only the model is missing", true, true, { "fr" }, std::make_pair (std::string ("Orvalen"), std::string()),
          "Orvalen", "Périphérique MIDI USB", { kTable } },
        { "both strings present: no bundle", true, true, { "fr" }, std::make_pair (std::string ("Orvalen"), std::string ("Pad 8")),
          "Orvalen", "Pad 8", {} },
    };

    for (const auto& c : cases)
    {
        MacRig rig;
        rig.midi->bundleExists = c.bundleExists;
        rig.midi->executableLoads = c.executableLoads;
        rig.midi->localizations = c.localizations;
        rig.midi->localized = french;
        // Only the cases with USB strings have a present device. In the others nothing is read, so
        // both names are defaults.
        if (c.usbStrings)
            rig.present (kMacVid, kMacPid, c.usbStrings->first, c.usbStrings->second);
        rig.start();
        rig.manager->AddDeviceSupport (kMacVid, kMacPid);

        // Decoys: each name alone does not match.
        rig.endpoints ({ FakeMacMidiSystem::Owned (c.manufacturer, "decoy"), FakeMacMidiSystem::Owned ("decoy", c.model),
                         FakeMacMidiSystem::Owned (c.manufacturer, c.model) },
                       {});
        // Only endpoint 2 carries both expected names, so the single pair is (2, -1); the decoys
        // at 0 and 1 each carry only one of them.
        EXPECT_EQ (rig.manager->GetDevicePortsIndex (kMacVid, kMacPid), (Pairs { { 2, -1, {}, {} } })) << c.what;
        EXPECT_EQ (rig.midi->tablesAsked, c.tables) << c.what;
        rig.expectEverythingReleased (c.what);
        rig.manager.reset();
    }
}

TEST (MacDeviceManager, ListenerMayCallBackIntoTheManager)
{
    MacRig rig;
    rig.present (kMacVid, kMacPid, "Orvalen", "Pad 8");
    rig.start();
    rig.endpoints ({ FakeMacMidiSystem::Owned ("Orvalen", "Pad 8") }, {});

    RecordingListener reentrant, added;
    std::vector<size_t> portCounts;
    // The same helper as in the Linux suite, given product 0x0002.
    tnv::test::CallBackIntoManager (reentrant, *rig.manager, added, portCounts, 0x0002);
    rig.manager->AddListener (&reentrant);

    rig.manager->AddDeviceSupport (kMacVid, kMacPid); // on this thread
    rig.usb->Plug (kMacVid, kMacPid);                 // on the event thread

    const auto reports = reentrant.waitFor (2);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[1].thread, rig.manager->GetEventThreadId());
    // Both reports, the one on this thread and the one on the event thread, saw one matching port
    // from within the callback.
    EXPECT_EQ (portCounts, (std::vector<size_t> { 1, 1 }));
    EXPECT_TRUE (added.snapshot().empty());
    rig.manager.reset();
}

TEST (MacDeviceManager, FailedUsbStartReportsNothingAndStillFindsPorts)
{
    MacRig rig;
    rig.usb->failInit = true;
    rig.present (kMacVid, kMacPid, "Orvalen", "Pad 8");
    rig.start();
    EXPECT_FALSE (rig.manager->IsWatching());

    RecordingListener listener;
    rig.manager->AddListener (&listener);
    rig.manager->AddDeviceSupport (kMacVid, kMacPid);
    rig.usb->Plug (kMacVid, kMacPid);
    EXPECT_TRUE (listener.snapshot().empty());
    EXPECT_EQ (rig.usb->handleCalls, 0);
    EXPECT_TRUE (rig.stringReads().empty()) << "no device may be opened without the library";

    rig.endpoints ({ FakeMacMidiSystem::Owned ("Generic", "USB MIDI Device") }, {});
    // Port lookup still works without the USB library. With no strings read, the default names
    // match source 0, and there is no destination.
    EXPECT_EQ (rig.manager->GetDevicePortsIndex (kMacVid, kMacPid), (Pairs { { 0, -1, {}, {} } }));
    rig.manager.reset();
}

TEST (MacDeviceManager, ShutdownEndsTheIdleEventLoop)
{
    // A quiet wait in the fake ends only by the interrupt (or a 20 s safety limit that counts as
    // a failure): the idle event thread must be stopped, not waited out.
    for (int i = 0; i < 3; ++i)
    {
        MacRig rig;
        rig.usb->waitForInterrupt = true;
        rig.start();
        // Only the first round plugs a device, so in the later rounds the manager is shut down
        // before its event thread has seen any plug.
        if (i == 0)
        {
            RecordingListener listener;
            rig.manager->AddListener (&listener);
            rig.manager->AddDeviceSupport (kMacVid, kMacPid);
            rig.usb->Plug (kMacVid, kMacPid);
            ASSERT_EQ (listener.waitFor (1).size(), 1u);
        }
        rig.manager.reset();
        EXPECT_FALSE (rig.usb->safetyLimitHit);
        // Each round must init and exit once, whether or not an event was handled.
        EXPECT_EQ (rig.usb->initCalls, 1);
        EXPECT_EQ (rig.usb->exitCalls, 1);
    }
}
