/*
 * Tests the device catalogue, which scans a folder of JSON definitions into numbered entries and
 * tracks which models are connected from USB vendor and product callbacks. Most tests fill a
 * temporary folder through Resources and build a catalogue over it. They then read
 * GetSupportedDevices, the (name, id) pairs of GetConnected and GetDisconnected, and
 * GetConnectionState. ConnectedDevice and RemovedDevice are called directly, from other threads,
 * or through the Linux device manager on fake USB and port backends. ChangeCounter counts the
 * change broadcasts and notes whether each one arrived on the message thread.
 */
#include "model/DevicesInfo.h"

#include "definition/Config.h"
#if JUCE_LINUX
 #include "linux/LinuxDeviceManager.h"
#endif
#include "support/FakePortDirectory.h"
#include "support/FakeUsbBackend.h"
#include "support/PumpUntil.h"
#include "model/TextFile.h"
#include "support/SpecialFiles.h"
#include "support/TempFolder.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

TANDREL_THREADED_SUITE (DevicesInfo);

using tnv::DevicesInfo;
using Ids = std::vector<std::uint16_t>;
using Entries = std::vector<std::pair<juce::String, int>>;

namespace
{
/** Runs the message loop until the condition holds or a generous limit passes. */
bool runMessagesUntil (const std::function<bool()>& condition)
{
    // The limit of 20000 is handed to PumpUntil. A false result means the condition never held
    // within that limit, so callers wrap this in EXPECT or ASSERT.
    return tnv::test::PumpUntil (condition, 20000);
}

/** Counts change broadcasts and the thread they arrive on. */
struct ChangeCounter : juce::ChangeListener
{
    // Broadcasts may be delivered while the test thread reads count, which is why count is atomic.
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        ++count;
        // The && latches the flag: once any callback runs off the message thread, it stays false
        // for good.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    std::atomic<int> count { 0 };
    bool onMessageThread = true;
};

/** A catalogue that notes the thread of every USB callback. */
struct ThreadNotingCatalogue : DevicesInfo
{
    using DevicesInfo::DevicesInfo;

    // Each override records the calling thread and then forwards to the base class, so the
    // catalogue behaves exactly as an unmodified DevicesInfo.
    void ConnectedDevice (unsigned short vid, unsigned short pid) override { note(); DevicesInfo::ConnectedDevice (vid, pid); }
    void RemovedDevice (unsigned short vid, unsigned short pid) override { note(); DevicesInfo::RemovedDevice (vid, pid); }

    // Returns a copy taken under the lock, because the USB event thread may still be appending
    // while the test inspects the result.
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return seen;
    }

private:
    void note()
    {
        std::lock_guard<std::mutex> lock (mutex);
        seen.push_back (std::this_thread::get_id());
    }
    // It is mutable so that the const threads() can lock it.
    mutable std::mutex mutex;
    std::vector<std::thread::id> seen;
};

// The alternatives text is pasted in as raw JSON, so callers pass an array literal. For example,
// definition ("A", 7) yields { "name": "A", "usbVendorId": 7, "alternatives": [] }.
juce::String definition (const juce::String& name, int vendor, const juce::String& alternatives = "[]")
{
    return "{ \"name\": \"" + name + "\", \"usbVendorId\": " + juce::String (vendor) + ", \"alternatives\": " + alternatives + " }";
}

/** A resource folder with the given (file name, content) pairs. */
struct Resources
{
    // Each (name, text) pair becomes one file directly inside the temporary folder.
    explicit Resources (std::initializer_list<std::pair<const char*, juce::String>> files)
    {
        for (const auto& [name, text] : files)
            temp.folder.getChildFile (name).replaceWithText (text);
    }
    tnv::test::TempFolder temp;
};
} // namespace

TEST (DevicesInfo, ScanReadsEachDefinition)
{
    struct Case
    {
        const char* what;
        juce::String json;
        juce::String name;
        std::uint16_t vendor;
        Ids productIds, updaterIds;
    };
    // Product ids are deduplicated but keep their first-seen order: 5, 7, 5 reads as 5, 7. Updater
    // ids from the integer form (9) and the array form (9, 10) merge into 9, 10. A string "9" is
    // ignored. A vendor of 0x12345 keeps only its low 16 bits, giving 0x2345.
    const Case cases[] = {
        { "product ids once each, in order", definition ("A", 7, "[{\"usbProductId\":5},{\"usbProductId\":7},{\"usbProductId\":5}]"), "A", 7, { 5, 7 }, {} },
        { "updater id as integer and as array",
          definition ("B", 7, "[{\"usbProductId\":1,\"firmwareUpdater\":{\"updaterUsbProductId\":9}},"
                              "{\"usbProductId\":2,\"firmwareUpdater\":{\"updaterUsbProductId\":[9,10]}}]"),
          "B", 7, { 1, 2 }, { 9, 10 } },
        { "updater id of another form adds nothing",
          definition ("C", 7, "[{\"usbProductId\":1,\"firmwareUpdater\":{\"updaterUsbProductId\":\"9\"}}]"), "C", 7, { 1 }, {} },
        { "missing keys give empty and 0", "{}", "", 0, {}, {} },
        { "alternative without product id gives 0", definition ("D", 1, "[{}]"), "D", 1, { 0 }, {} },
        { "vendor id keeps its low 16 bits", definition ("E", 0x12345), "E", 0x2345, {}, {} },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own folder holding a single file, so the entry's id is always 1.
        Resources res { { "dev.json", c.json } };
        DevicesInfo catalogue (res.temp.folder);
        ASSERT_EQ (catalogue.GetSupportedDevices().size(), 1u) << c.what;
        const auto& info = catalogue.GetSupportedDevices()[0];
        EXPECT_EQ (info.name, c.name) << c.what;
        EXPECT_EQ (info.id, 1) << c.what;
        EXPECT_EQ (info.fileName, "dev.json") << c.what;
        EXPECT_EQ (info.usbVendorId, c.vendor) << c.what;
        EXPECT_EQ (info.usbProductIds, c.productIds) << c.what;
        EXPECT_EQ (info.updaterUsbProductIds, c.updaterIds) << c.what;
        EXPECT_FALSE (info.connected) << c.what;
        EXPECT_EQ (info.connectedProductId, 0xFFFF) << c.what;
    }
}

TEST (DevicesInfo, IdsKeepGapsOfDefinitionsThatDoNotParse)
{
    // Ids count the .json files directly inside the folder. The broken b.json uses up id 2, so
    // Third gets 3. Neither c.ui nor sub/d.json is read.
    Resources res { { "a.json", definition ("First", 1) },
                    { "b.json", "{ \"name\": \"Broken\", " },
                    { "c.json", definition ("Third", 1) },
                    { "c.ui", definition ("Not a definition", 1) } };
    res.temp.folder.getChildFile ("sub").createDirectory();
    res.temp.folder.getChildFile ("sub/d.json").replaceWithText (definition ("Nested", 1));

    DevicesInfo catalogue (res.temp.folder);
    EXPECT_EQ (catalogue.GetDisconnected(), (Entries { { "First", 1 }, { "Third", 3 } }));
    EXPECT_TRUE (catalogue.GetConnected().empty());
}

/** Named pipes and devices are not listed (reading one would block the start or never end);
    a definition over its size limit is skipped like one that does not parse; a link to a
    definition is read. */
TEST (DevicesInfo, ScanReadsRegularFilesWithinTheLimitOnly)
{
    // c.json is one byte over kDefinitionLimit and is skipped, but it still uses up id 2. d.json
    // sits exactly at the limit and is listed with id 3. "target" has no .json name, so it is only
    // reached through the link.
    Resources res { { "a.json", definition ("First", 1) },
                    { "c.json", tnv::test::JsonOfSize (tnv::TextFile::kDefinitionLimit + 1, "Large") },
                    { "d.json", tnv::test::JsonOfSize (tnv::TextFile::kDefinitionLimit, "At the limit") },
                    { "target", definition ("Linked", 1) } };
    Entries listed { { "First", 1 }, { "At the limit", 3 } };
    // The expected list gains only the link's entry, with id 4. The pipe and the link at b.json
    // and b2.json are not listed, do not shift the ids, and must not stall the scan.
    if (tnv::test::kHasSpecialFiles)
    {
        ASSERT_TRUE (tnv::test::MakeLink (res.temp.folder.getChildFile ("e.json"), res.temp.folder.getChildFile ("target")));
        listed.push_back ({ "Linked", 4 });
        ASSERT_TRUE (tnv::test::MakeNamedPipe (res.temp.folder.getChildFile ("b.json")));
        ASSERT_TRUE (tnv::test::MakeLinkToZeros (res.temp.folder.getChildFile ("b2.json")));
    }

    DevicesInfo catalogue (res.temp.folder);
    EXPECT_EQ (catalogue.GetDisconnected(), listed);
}

/** A definition whose memory count the device model refuses is left out of the catalogue with
    its reason, and the scan goes on (the program starts without it). */
TEST (DevicesInfo, DefinitionsWithAMemoryCountTheModelRefusesAreLeftOut)
{
    // The cases put the accepted numeric bounds at 0 and 99. A quoted value such as "8" is
    // accepted. Values out of range and the int extremes are refused.
    const struct { const char* memories; bool listed; } cases[] = {
        { "0", true }, { "99", true }, { "\"8\"", true },
        { "-1", false }, { "100", false }, { "1000000", false }, { "2147483647", false }, { "-2147483648", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.memories);
        const auto text = "{ \"name\": \"Big\", \"memories\": " + juce::String (c.memories) + " }";
        DevicesInfo::Info entry;
        // ReadEntry parses one definition text into entry. When it refuses the text, the returned
        // Result carries an error message that names "memories".
        const auto read = DevicesInfo::ReadEntry (text, 2, "big.json", entry);
        EXPECT_EQ (read.wasOk(), c.listed);
        EXPECT_EQ (read.getErrorMessage().contains ("memories"), ! c.listed) << read.getErrorMessage();

        // The same text is then scanned from a folder, to check that a refused file is dropped
        // while First is still listed.
        Resources res { { "a.json", definition ("First", 1) }, { "big.json", text } };
        DevicesInfo catalogue (res.temp.folder);
        const Entries expected = c.listed ? Entries { { "First", 1 }, { "Big", 2 } } : Entries { { "First", 1 } };
        EXPECT_EQ (catalogue.GetDisconnected(), expected);
    }
}

TEST (DevicesInfo, EmptyOrMissingFolderGivesAnEmptyCatalogue)
{
    tnv::test::TempFolder temp;
    EXPECT_TRUE (DevicesInfo (temp.folder).GetSupportedDevices().empty());
    // Both an empty folder and a folder that does not exist give an empty list, with no failure.
    EXPECT_TRUE (DevicesInfo (temp.folder.getChildFile ("missing")).GetSupportedDevices().empty());
}

TEST (DevicesInfo, ScansTheSampleData)
{
    // The sample definitions are copied into a temporary data folder. The default constructor
    // scans kResourceDir() under the data dir, so the data dir is redirected there and restored
    // right after construction.
    const auto resources = juce::File (TANDREL_SOURCE_DIR).getChildFile ("data/Resources");
    auto files = resources.findChildFiles (juce::File::findFiles, false, "*.json");
    ASSERT_FALSE (files.isEmpty()) << "no sample definitions in " << resources.getFullPathName();

    tnv::test::TempFolder temp;
    const auto previous = tnv::kTNVDataDir();
    ASSERT_TRUE (resources.copyDirectoryTo (temp.folder.getChildFile ("Resources")));
    tnv::SetTNVDataDir (temp.folder);
    DevicesInfo catalogue; // scans kResourceDir()
    tnv::SetTNVDataDir (previous);

    const auto& devices = catalogue.GetSupportedDevices();
    // One entry per sample file proves that every sample parsed.
    ASSERT_EQ (devices.size(), static_cast<size_t> (files.size())); // every sample parses
    for (size_t i = 0; i < devices.size(); ++i)
    {
        EXPECT_EQ (devices[i].id, static_cast<int> (i) + 1);
        EXPECT_TRUE (devices[i].name.isNotEmpty()) << devices[i].fileName;
        EXPECT_NE (devices[i].usbVendorId, 0) << devices[i].fileName;
        EXPECT_FALSE (devices[i].usbProductIds.empty()) << devices[i].fileName;
        if (i > 0)
        {
            // Strictly rising file names show that ids are handed out in file-name order.
            EXPECT_LT (devices[i - 1].fileName, devices[i].fileName);
        }
    }

    // These values are only checked when the samples contain this entry; otherwise the block is
    // skipped.
    if (auto* quarry = catalogue.GetInfo ("Quarry 8"))
    {
        EXPECT_EQ (quarry->fileName, "Quarry8.json");
        EXPECT_EQ (quarry->usbVendorId, 14974);
        EXPECT_EQ (quarry->usbProductIds, (Ids { 544, 545 }));
        EXPECT_EQ (quarry->updaterUsbProductIds, (Ids { 546 }));
    }
}

TEST (DevicesInfo, ConnectionFollowsTheCallbacks)
{
    // Alpha and Beta share vendor 100 and product id 2. Gamma reuses product id 1 under vendor
    // 200. Product id 9 appears only as Alpha's updater id.
    Resources res { { "1.json", definition ("Alpha", 100, "[{\"usbProductId\":1,\"firmwareUpdater\":{\"updaterUsbProductId\":9}},{\"usbProductId\":2}]") },
                    { "2.json", definition ("Beta", 100, "[{\"usbProductId\":2},{\"usbProductId\":3}]") },
                    { "3.json", definition ("Gamma", 200, "[{\"usbProductId\":1}]") } };
    DevicesInfo catalogue (res.temp.folder);
    ASSERT_EQ (catalogue.GetSupportedDevices().size(), 3u);

    struct Step
    {
        const char* what;
        bool connect;
        unsigned short vid, pid;
        Entries connected;
        std::uint16_t alphaProductId;
    };
    // Trace of the steps: (100, 2) matches Alpha first, so Beta stays disconnected. (100, 9) is
    // only an updater id and changes nothing. (100, 3) is Beta's own id. Removing (100, 1)
    // disconnects Alpha as a whole, even though (100, 2) had also arrived. The connected list
    // stays ordered by id.
    const Step steps[] = {
        { "arrival", true, 100, 1, { { "Alpha", 1 } }, 1 },
        { "second arrival replaces the product id", true, 100, 2, { { "Alpha", 1 } }, 2 },
        { "overlapping id goes to the first entry only", true, 100, 2, { { "Alpha", 1 } }, 2 },
        { "boot-loader id matches nothing", true, 100, 9, { { "Alpha", 1 } }, 2 },
        { "unknown vendor", true, 300, 1, { { "Alpha", 1 } }, 2 },
        { "other vendor, same product id", true, 200, 1, { { "Alpha", 1 }, { "Gamma", 3 } }, 2 },
        { "Beta by its own id", true, 100, 3, { { "Alpha", 1 }, { "Beta", 2 }, { "Gamma", 3 } }, 2 },
        { "removal of one of two units disconnects the model", false, 100, 1, { { "Beta", 2 }, { "Gamma", 3 } }, 0xFFFF },
        { "removal of a boot loader changes nothing", false, 100, 9, { { "Beta", 2 }, { "Gamma", 3 } }, 0xFFFF },
    };

    auto* alpha = catalogue.GetInfo ("Alpha");
    ASSERT_NE (alpha, nullptr);
    for (const auto& s : steps)
    {
        if (s.connect)
            catalogue.ConnectedDevice (s.vid, s.pid);
        else
            catalogue.RemovedDevice (s.vid, s.pid);
        EXPECT_EQ (catalogue.GetConnected(), s.connected) << s.what;
        EXPECT_EQ (catalogue.GetConnectionState (*alpha).productId, s.alphaProductId) << s.what;
        // The connected flag and the product id move together.
        EXPECT_EQ (catalogue.GetConnectionState (*alpha).connected, s.alphaProductId != 0xFFFF) << s.what;
    }
    EXPECT_EQ (catalogue.GetDisconnected(), (Entries { { "Alpha", 1 } }));
}

TEST (DevicesInfo, GetInfoComparesNamesExactly)
{
    // Both entries share a name. GetInfo returns the first one by id, compares case-sensitively
    // and never matches a prefix.
    Resources res { { "1.json", definition ("Quarry 8", 1) }, { "2.json", definition ("Quarry 8", 2) } };
    DevicesInfo catalogue (res.temp.folder);
    ASSERT_NE (catalogue.GetInfo ("Quarry 8"), nullptr);
    EXPECT_EQ (catalogue.GetInfo ("Quarry 8")->id, 1);
    EXPECT_EQ (catalogue.GetInfo ("quarry 8"), nullptr);
    EXPECT_EQ (catalogue.GetInfo ("Quarry"), nullptr);
}

TEST (DevicesInfo, ChangesAreBroadcastAsynchronouslyOnTheMessageThread)
{
    Resources res { { "1.json", definition ("Alpha", 100, "[{\"usbProductId\":1,\"firmwareUpdater\":{\"updaterUsbProductId\":9}}]") } };
    DevicesInfo catalogue (res.temp.folder);
    ChangeCounter counter;
    catalogue.addChangeListener (&counter);

    // A boot-loader arrival sends nothing.
    std::thread ([&] { catalogue.ConnectedDevice (100, 9); }).join();
    // The loop runs briefly so that anything queued would be delivered. Nothing is, because an
    // updater id changes no state.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (counter.count, 0);

    std::thread ([&] { catalogue.ConnectedDevice (100, 1); }).join();
    EXPECT_EQ (counter.count, 0); // not before the message loop runs
    // Only once the message loop runs is the broadcast from the worker thread delivered, and
    // counter.onMessageThread then confirms it arrived on the message thread.
    EXPECT_TRUE (runMessagesUntil ([&] { return counter.count >= 1; }));
    EXPECT_TRUE (counter.onMessageThread);
    catalogue.removeChangeListener (&counter);
}

#if JUCE_LINUX // the Linux manager, on fake USB and ports
// On the fake backends, the unit already present is reported on the thread that declares support.
// Later plugs and unplugs are reported on the manager's event thread.
TEST (DevicesInfo, ConnectionStateFromAUsbManager)
{
    using tnv::test::FakePortDirectory;
    using tnv::test::FakeUsbBackend;

    Resources res { { "1.json", definition ("Alpha", 100, "[{\"usbProductId\":1},{\"usbProductId\":2}]") },
                    { "2.json", definition ("Beta", 100, "[{\"usbProductId\":5,\"firmwareUpdater\":{\"updaterUsbProductId\":6}}]") } };
    ThreadNotingCatalogue catalogue (res.temp.folder);
    ChangeCounter counter;
    catalogue.addChangeListener (&counter);

    // The shared state lets the test plug and unplug devices after the backend has been handed to
    // the manager.
    auto usb = std::make_shared<FakeUsbBackend::State>();
    usb->present = { { 100, 2 } };
    auto manager = std::make_unique<LinuxDeviceManager> (std::make_unique<FakeUsbBackend> (usb),
                                                         std::make_unique<FakePortDirectory> (std::make_shared<FakePortDirectory::State>()));
    // The listener is attached before any support is declared, because the present unit is
    // reported during AddDeviceSupport and would otherwise be missed.
    manager->AddListener (&catalogue);
    // Every id of every device is declared, boot loaders included, as the program does.
    for (const auto& info : catalogue.GetSupportedDevices())
    {
        for (auto pid : info.usbProductIds)
            manager->AddDeviceSupport (info.usbVendorId, pid);
        for (auto pid : info.updaterUsbProductIds)
            manager->AddDeviceSupport (info.usbVendorId, pid);
    }

    // The device already present is connected at once, during the declaration.
    EXPECT_EQ (catalogue.GetConnected(), (Entries { { "Alpha", 1 } }));
    EXPECT_EQ (catalogue.GetConnectionState (*catalogue.GetInfo ("Alpha")).productId, 2);

    // Plugging 6, Beta's updater id, connects nothing. Plugging 5 connects Beta, which raises the
    // connected count to 2.
    usb->Plug (100, 6); // Beta's boot loader: nothing changes
    usb->Plug (100, 5);
    // These events come from the USB thread, so the test pumps messages until the catalogue
    // reflects them.
    ASSERT_TRUE (runMessagesUntil ([&] { return catalogue.GetConnected().size() == 2; }));
    usb->Unplug (100, 2);
    ASSERT_TRUE (runMessagesUntil ([&] { return catalogue.GetConnected().size() == 1; }));
    EXPECT_EQ (catalogue.GetConnected(), (Entries { { "Beta", 2 } }));
    EXPECT_EQ (catalogue.GetConnectionState (*catalogue.GetInfo ("Beta")).productId, 5);
    EXPECT_TRUE (runMessagesUntil ([&] { return counter.count >= 1; }));
    EXPECT_TRUE (counter.onMessageThread);

    // The present device came on this (the declaring) thread, the later events on the USB thread.
    const auto threads = catalogue.threads();
    // There are at least four callbacks: the present unit, the updater, Beta's arrival, and the
    // removal of (100, 2).
    ASSERT_GE (threads.size(), 4u); // present unit, boot loader, arrival, removal
    EXPECT_EQ (threads[0], std::this_thread::get_id());
    for (size_t i = 1; i < threads.size(); ++i)
        EXPECT_EQ (threads[i], manager->GetEventThreadId()) << "callback " << i;

    manager.reset(); // the USB manager goes before the catalogue
    catalogue.removeChangeListener (&counter);
}
#endif

TEST (DevicesInfo, SingletonIsBuiltOnceAndDeleted)
{
    // The instance is deleted first, so the test starts with none, whatever earlier tests did.
    // GetInstance builds the instance once, later calls return the same pointer, and
    // DeleteInstance clears it again.
    DevicesInfo::DeleteInstance();
    EXPECT_FALSE (DevicesInfo::HasInstance());
    auto* first = DevicesInfo::GetInstance();
    EXPECT_EQ (DevicesInfo::GetInstance(), first);
    DevicesInfo::DeleteInstance();
    EXPECT_FALSE (DevicesInfo::HasInstance());
}
