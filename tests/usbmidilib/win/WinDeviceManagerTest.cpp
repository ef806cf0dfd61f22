/*
 * Tests WinDeviceManager against a fake USB backend and a fake Windows system. The areas covered
 * are reading USB ids from device paths, routing device-change broadcasts to listeners on the
 * notification thread, reporting present devices on the calling thread, pairing MIDI ports, failed
 * window setup, and teardown. WinRig holds the fakes' state objects through shared pointers, so a
 * test can keep changing and inspecting them after the manager owns the fakes. A test first fills
 * that state, calls start() to build the manager, and ends with manager.reset() so the teardown
 * counters can be checked.
 */
#include "win/WinDeviceManager.h"
#include "win/WinDevicePath.h"

#include "support/FakeUsbBackend.h"
#include "support/FakeWinSystem.h"
#include "support/RecordingUsbListener.h"
#include "support/ThreadedSuites.h"
#include "support/UsbInterfacePath.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TANDREL_THREADED_SUITE (WinDeviceManager);

using tnv::test::FakeUsbBackend;
using tnv::test::FakeWinSystem;
using tnv::test::RecordingListener;
using Pair = UsbMidiDeviceManager::midiInstancePorts;
using Pairs = std::vector<Pair>;
using Query = FakeWinSystem::MidiDevice::Query;

namespace
{
using tnv::test::UsbInterfacePath;

// The ids declared in most tests; they match literal paths such as "VID_1234&PID_0010" used below.
constexpr unsigned short kWinVid = 0x1234;
constexpr unsigned short kWinPid = 0x0010;

// Builds a lowercase path with "&mi_00" and a class GUID after the pid, so the parser is tested on
// text other than '#' after the ids; interfacePath(0x0a1b, 0x00ff) yields
// "...usb#vid_0a1b&pid_00ff&mi_00#...".
std::string interfacePath (unsigned short vid, unsigned short pid)
{
    // If the text ever outgrew the buffer, snprintf would cut it short rather than write past the
    // end.
    char text[160];
    std::snprintf (text, sizeof (text), "\\\\?\\usb#vid_%04x&pid_%04x&mi_00#7&1e4b2c&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global", vid, pid);
    return text;
}

struct WinRig
{
    // Shared with the FakeUsbBackend that start() hands to the manager; tests set present devices
    // and failInit here and read exitCalls after destruction.
    std::shared_ptr<FakeUsbBackend::State> usb = std::make_shared<FakeUsbBackend::State>();
    // Shared with the FakeWinSystem; it holds failure switches, recorded window calls, MIDI lists
    // and the Broadcast entry point.
    std::shared_ptr<FakeWinSystem::State> win = std::make_shared<FakeWinSystem::State>();
    // Resetting it destroys the manager, after which the teardown counters in the state objects
    // are checked.
    std::unique_ptr<WinDeviceManager> manager;

    // Must run after the state is configured, because the manager may act on that state as soon as
    // it is constructed.
    void start()
    {
        manager = std::make_unique<WinDeviceManager> (std::make_unique<FakeUsbBackend> (usb), std::make_unique<FakeWinSystem> (win));
    }

    // Swaps both MIDI lists under the state's mutex so that no other holder of that mutex sees one
    // list changed and the other not.
    void midi (std::vector<FakeWinSystem::MidiDevice> inputs, std::vector<FakeWinSystem::MidiDevice> outputs)
    {
        std::lock_guard<std::mutex> lock (win->mutex);
        win->midiInputs = std::move (inputs);
        win->midiOutputs = std::move (outputs);
    }
};
} // namespace

TEST (WinDeviceManager, DevicePathsYieldTheUsbIds)
{
    struct Case
    {
        std::string path;
        bool matches;
        unsigned short vid, pid;
    };
    // The cases accept any letter case, one to four hex digits per id, nothing after the pid, and
    // short segments as in "U#V_FFFF&P_0". They reject a missing "\\?\" prefix, HID or SWD paths,
    // "USBB", five digits, no digits, non-hex digits, '#' between the ids, and an empty pid.
    const std::vector<Case> cases {
        { UsbInterfacePath (0x1234, 0x5678), true, 0x1234, 0x5678 },
        { interfacePath (0x0a1b, 0x00ff), true, 0x0A1B, 0x00FF },
        { "\\\\?\\UsB#ViD_abCD&pId_Ef01#x", true, 0xABCD, 0xEF01 },
        { "\\\\?\\USB#VID_1&PID_2#x", true, 1, 2 },
        { "\\\\?\\U#V_FFFF&P_0", true, 0xFFFF, 0 },
        { "\\\\?\\USB#VID_1234&PID_5678", true, 0x1234, 0x5678 },
        { "\\\\?\\HID#VID_1234&PID_5678&MI_00#x", false, 0, 0 },
        { "\\\\?\\SWD#MMDEVAPI#{0.0.1.00000000}", false, 0, 0 },
        { "USB#VID_1234&PID_5678#x", false, 0, 0 },
        { "\\\\?\\USB#VID_12345&PID_5678#x", false, 0, 0 },
        { "\\\\?\\USB#VID_&PID_5678#x", false, 0, 0 },
        { "\\\\?\\USB#VID_12G4&PID_5678#x", false, 0, 0 },
        { "\\\\?\\USBB#VID_1234&PID_5678#x", false, 0, 0 },
        { "\\\\?\\USB#VID_1234#PID_5678", false, 0, 0 },
        { "\\\\?\\USB#VID_1234&PID_", false, 0, 0 },
        { "", false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // The 0xEEEE sentinels show whether ReadIds writes its outputs. The wide check below must
        // leave them exactly as the narrow call did, even when parsing fails.
        unsigned short vid = 0xEEEE, pid = 0xEEEE;
        EXPECT_EQ (WinDevicePath::ReadIds (c.path.c_str(), c.path.size(), vid, pid), c.matches) << c.path;
        if (c.matches)
        {
            EXPECT_EQ (vid, c.vid) << c.path;
            EXPECT_EQ (pid, c.pid) << c.path;
        }

        // Every path here is ASCII, so widening each char to char16_t gives the same text in the
        // 16-bit form.
        const std::u16string wide (c.path.begin(), c.path.end());
        unsigned short wideVid = 0xEEEE, widePid = 0xEEEE;
        EXPECT_EQ (WinDevicePath::ReadIds (wide.c_str(), wide.size(), wideVid, widePid), c.matches) << "wide " << c.path;
        EXPECT_EQ (wideVid, vid) << "wide " << c.path;
        EXPECT_EQ (widePid, pid) << "wide " << c.path;
    }

    // The path ends at its length even without a terminator, and at a terminator before it.
    const std::string full = "\\\\?\\USB#VID_1234&PID_5678";
    unsigned short vid = 0, pid = 0;
    // Cutting two characters drops "78", so the pid is read from "56" alone, giving 0x56.
    ASSERT_TRUE (WinDevicePath::ReadIds (full.c_str(), full.size() - 2, vid, pid));
    EXPECT_EQ (pid, 0x56);
    // The NUL after "56" ends the path even though the given length covers "78".
    const char embedded[] = "\\\\?\\USB#VID_1234&PID_56\0" "78";
    ASSERT_TRUE (WinDevicePath::ReadIds (embedded, sizeof (embedded) - 1, vid, pid));
    EXPECT_EQ (pid, 0x56);
    // A null path with a nonzero length must be refused.
    EXPECT_FALSE (WinDevicePath::ReadIds (static_cast<const char*> (nullptr), 10, vid, pid));
}

TEST (WinDeviceManager, DeclaredArrivalsAndRemovalsComeOnTheNotificationThread)
{
    WinRig rig;
    rig.win->failingGets = 3; // the message loop skips failed gets
    rig.start();
    // Blocks until the notification thread has finished its setup; the checks below then see the
    // fake's recorded calls.
    ASSERT_TRUE (rig.manager->WaitForWindow());
    EXPECT_EQ (rig.win->classesRegistered, (std::vector<std::string> { "WinDeviceManagerMessageClass" }));
    EXPECT_EQ (rig.win->windowName, "WinDeviceManagerMessageWindow");
    // The window gets the manager itself as its creation parameter, and it is created on the
    // manager's notification thread.
    EXPECT_EQ (rig.win->createParameter, rig.manager.get());
    EXPECT_TRUE (rig.win->filterWellFormed);
    EXPECT_EQ (rig.win->windowThread, rig.manager->GetNotificationThreadId());

    RecordingListener listener;
    rig.manager->AddListener (&listener);
    rig.manager->AddDeviceSupport (kWinVid, kWinPid);
    // Declaring two products lets the unterminated step resolve to 0x0012.
    rig.manager->AddDeviceSupport (kWinVid, 0x0012);

    // Each broadcast is handled before it returns; only declared arrivals and removals of device
    // interfaces with readable ids are reported, and every device change is answered with 1.
    struct Step
    {
        const char* what;
        winsys::WParam event;
        std::string path;
        std::uint32_t deviceType;
        // False makes the broadcast's name end at its size with no terminator, so the parser must
        // stop at the size.
        bool terminated;
    };
    // Only three steps should report. The declared arrival reports connected 0x0010, and the
    // interface-path removal reports disconnected 0x0010. The unterminated path is read as
    // "PID_12" and reports connected 0x0012. Pid 0x0099 is undeclared, type 2 and event 0x8001 are
    // not handled, and HID has no readable ids.
    const std::vector<Step> steps {
        { "undeclared arrival", winsys::kDeviceArrival, UsbInterfacePath (kWinVid, 0x0099), winsys::kDeviceTypeInterface, true },
        { "declared arrival", winsys::kDeviceArrival, UsbInterfacePath (kWinVid, kWinPid), winsys::kDeviceTypeInterface, true },
        { "another device type", winsys::kDeviceArrival, UsbInterfacePath (kWinVid, kWinPid), 2, true },
        { "another event", 0x8001, UsbInterfacePath (kWinVid, kWinPid), winsys::kDeviceTypeInterface, true },
        { "a path without ids", winsys::kDeviceArrival, "\\\\?\\HID#VID_1234&PID_0010#x", winsys::kDeviceTypeInterface, true },
        { "interface path, removal", winsys::kDeviceRemoveComplete, interfacePath (kWinVid, kWinPid), winsys::kDeviceTypeInterface, true },
        // The broadcast ends right after "PID_12"; the bytes after it are other data ("4321").
        { "unterminated path", winsys::kDeviceArrival, "\\\\?\\USB#VID_1234&PID_12", winsys::kDeviceTypeInterface, false },
    };
    for (const auto& s : steps)
    {
        // The broadcast is sent synchronously, so any report has reached the listener before
        // Broadcast returns.
        EXPECT_EQ (rig.win->Broadcast (s.event, s.path, s.deviceType, s.terminated), 1) << s.what;
        EXPECT_EQ (rig.win->lastResult, 1) << s.what;
    }
    // A device-change message with no broadcast data is still answered with 1, and nothing is
    // reported.
    EXPECT_EQ (rig.win->SendDeviceChange (0x0007, 0), 1) << "devices changed, without a broadcast";
    EXPECT_EQ (rig.win->SendDeviceChange (winsys::kDeviceArrival, 0), 1) << "an arrival without a broadcast";

    const auto reports = listener.snapshot();
    ASSERT_EQ (reports.size(), 3u);
    EXPECT_TRUE (reports[0].connected);
    EXPECT_EQ (reports[0].pid, kWinPid);
    EXPECT_FALSE (reports[1].connected);
    EXPECT_EQ (reports[1].pid, kWinPid);
    EXPECT_TRUE (reports[2].connected);
    EXPECT_EQ (reports[2].pid, 0x0012);
    for (const auto& r : reports)
    {
        EXPECT_EQ (r.vid, kWinVid);
        EXPECT_EQ (r.thread, rig.manager->GetNotificationThreadId());
        EXPECT_NE (r.thread, std::this_thread::get_id());
    }

    rig.manager->RemoveDeviceSupport (kWinVid, kWinPid);
    // Once the pid is removed, an arrival for it adds no report.
    rig.win->Broadcast (winsys::kDeviceArrival, UsbInterfacePath (kWinVid, kWinPid));
    EXPECT_EQ (listener.snapshot().size(), 3u);

    rig.manager.reset();
    // Zero left means the message loop went past all three failed gets instead of stopping at the
    // first.
    EXPECT_EQ (rig.win->failingGets, 0);
    EXPECT_EQ (rig.win->unregistrations, 1);
    EXPECT_EQ (rig.win->destroyed, 1);
    EXPECT_EQ (rig.win->quits, 1);
    // Destruction unregisters, destroys and quits exactly once, and ends the USB library once.
    EXPECT_EQ (rig.usb->exitCalls, 1);
}

TEST (WinDeviceManager, PresentDevicesAreReportedOnTheCallingThread)
{
    // The loop covers a USB library that starts and one whose init fails.
    for (const bool usbStarts : { true, false })
    {
        WinRig rig;
        rig.usb->failInit = ! usbStarts;
        // The first and third entries are kWinPid, so two units should be reported; 0x0099 is
        // never declared.
        rig.usb->present = { { kWinVid, kWinPid }, { kWinVid, 0x0099 }, { kWinVid, kWinPid } };
        rig.start();

        tnv::test::ListenerPair listeners (*rig.manager);
        auto& first = listeners.first;
        auto& second = listeners.second;
        auto& order = listeners.order;
        rig.manager->AddDeviceSupport (kWinVid, kWinPid);

        const auto reports = first.snapshot();
        if (! usbStarts)
        {
            // Without the USB library nothing is listed, but notifications and ports still work.
            EXPECT_TRUE (reports.empty());
            EXPECT_EQ (rig.usb->exitCalls, 0);
            rig.midi ({ FakeWinSystem::Path (UsbInterfacePath (kWinVid, kWinPid)) }, {});
            // The single MIDI input at index 0 has no matching output, shown as -1.
            EXPECT_EQ (rig.manager->GetDevicePortsIndex (kWinVid, kWinPid), (Pairs { { 0, -1, {}, {} } }));
            ASSERT_TRUE (rig.manager->WaitForWindow());
            rig.win->Broadcast (winsys::kDeviceArrival, UsbInterfacePath (kWinVid, kWinPid));
            EXPECT_EQ (first.snapshot().size(), 1u);
            rig.manager.reset();
            EXPECT_EQ (rig.usb->exitCalls, 0) << "the library is not ended when it never started";
            continue;
        }

        ASSERT_EQ (reports.size(), 2u) << "both units";
        for (const auto& r : reports)
        {
            EXPECT_TRUE (r.connected);
            EXPECT_EQ (r.pid, kWinPid);
            // Present devices are reported synchronously inside AddDeviceSupport, on the thread
            // that called it.
            EXPECT_EQ (r.thread, std::this_thread::get_id());
        }
        // Each device goes to every listener in registration order before the next device is
        // reported.
        EXPECT_EQ (order, (std::vector<const RecordingListener*> { &first, &second, &first, &second }));
        rig.manager.reset();
        EXPECT_EQ (rig.usb->exitCalls, 1);
    }
}

TEST (WinDeviceManager, PortsComeFromTheMidiDeviceInterfacePaths)
{
    using F = FakeWinSystem;
    const auto pad = F::Path (UsbInterfacePath (kWinVid, kWinPid));
    const auto padInterface = F::Path (interfacePath (kWinVid, kWinPid));
    const auto other = F::Path (UsbInterfacePath (kWinVid, 0x0099));
    struct Case
    {
        const char* what;
        std::vector<F::MidiDevice> inputs, outputs;
        Pairs expected;
    };
    // The n-th matching input pairs with the n-th matching output, as in "two units": inputs 0 and
    // 2 with outputs 1 and 2. Pairs start from inputs, so spare outputs are dropped and outputs
    // alone give nothing. In "unreadable", input 3 and output 1 are the first readable matches.
    const std::vector<Case> cases {
        { "absent device", { other }, { other }, {} },
        { "one device, interface path", { other, padInterface }, { padInterface }, { { 1, 0, {}, {} } } },
        { "two units in id order", { pad, other, pad }, { other, pad, pad }, { { 0, 1, {}, {} }, { 2, 2, {}, {} } } },
        { "surplus outputs ignored", { pad }, { pad, pad }, { { 0, 0, {}, {} } } },
        { "outputs only", {}, { pad }, {} },
        { "unreadable paths skipped",
          { F::Path (UsbInterfacePath (kWinVid, kWinPid), Query::sizeFails), F::Path (UsbInterfacePath (kWinVid, kWinPid), Query::sizeZero),
            F::Path (UsbInterfacePath (kWinVid, kWinPid), Query::readFails), pad },
          { F::Path (UsbInterfacePath (kWinVid, kWinPid), Query::readFails), pad },
          { { 3, 1, {}, {} } } },
        { "unterminated paths read to their size", { F::Path ("\\\\?\\USB#VID_1234&PID_10", Query::unterminated) },
          { F::Path (interfacePath (kWinVid, kWinPid), Query::unterminated) }, { { 0, 0, {}, {} } } },
        { "another vendor", { F::Path (UsbInterfacePath (0x4321, kWinPid)) }, {}, {} },
        { "not a USB path", { F::Path ("\\\\?\\SWD#MMDEVAPI#MidiIn") }, {}, {} },
    };

    WinRig rig;
    rig.start(); // nothing declared: the lookup does not depend on it
    for (const auto& c : cases)
    {
        // One manager serves every case, so each lookup must read the current lists rather than
        // any earlier result.
        rig.midi (c.inputs, c.outputs);
        EXPECT_EQ (rig.manager->GetDevicePortsIndex (kWinVid, kWinPid), c.expected) << c.what;
    }
    rig.manager.reset();
}

TEST (WinDeviceManager, EachSetupFailureEndsTheThreadWhileListingAndLookupStillWork)
{
    struct Case
    {
        const char* what;
        bool failClass, failWindow, failNotification;
    };
    const std::vector<Case> cases {
        { "window class", true, false, false },
        { "window", false, true, false },
        { "device notifications", false, false, true },
    };

    for (const auto& c : cases)
    {
        WinRig rig;
        rig.win->failClassRegistration = c.failClass;
        rig.win->failWindowCreation = c.failWindow;
        rig.win->failNotificationRegistration = c.failNotification;
        rig.usb->present = { { kWinVid, kWinPid } };
        rig.start();

        // Every setup failure makes WaitForWindow return false, leaves thread result -1, and
        // leaves no window behind.
        EXPECT_FALSE (rig.manager->WaitForWindow()) << c.what;
        EXPECT_EQ (rig.manager->GetThreadResult(), -1) << c.what;
        EXPECT_TRUE (rig.win->windows.empty()) << c.what;

        RecordingListener listener;
        rig.manager->AddListener (&listener);
        rig.manager->AddDeviceSupport (kWinVid, kWinPid);
        // Listing present devices does not depend on the window, so the one present unit is still
        // reported.
        EXPECT_EQ (listener.snapshot().size(), 1u) << c.what;
        // With no window to receive it, the broadcast is answered with 0 and reports nothing.
        EXPECT_EQ (rig.win->Broadcast (winsys::kDeviceArrival, UsbInterfacePath (kWinVid, kWinPid)), 0) << c.what;

        rig.midi ({ FakeWinSystem::Path (UsbInterfacePath (kWinVid, kWinPid)) }, { FakeWinSystem::Path (UsbInterfacePath (kWinVid, kWinPid)) });
        // The port lookup does not depend on the window either.
        EXPECT_EQ (rig.manager->GetDevicePortsIndex (kWinVid, kWinPid), (Pairs { { 0, 0, {}, {} } })) << c.what;
        rig.manager.reset();
        EXPECT_EQ (rig.usb->exitCalls, 1) << c.what;
    }
}

TEST (WinDeviceManager, DeletingRightAfterCreatingEndsTheThread)
{
    // Repeating creation and immediate deletion exercises different timings between the destructor
    // and the thread's setup.
    for (int i = 0; i < 5; ++i)
    {
        WinRig rig;
        rig.start();
        rig.manager.reset();
        // Either the window was closed (unregistered, destroyed) or it never existed; no window
        // is left behind and the thread has ended (the manager joined it).
        EXPECT_TRUE (rig.win->windows.empty());
        // Unregistrations must equal registrations, so notification registration is never left
        // behind, whether it happened or not.
        EXPECT_EQ (rig.win->unregistrations, rig.win->registrations);
        EXPECT_EQ (rig.win->destroyed, 1);
    }
}

TEST (WinDeviceManager, ListenerMayCallBackIntoTheManager)
{
    WinRig rig;
    rig.usb->present = { { kWinVid, kWinPid } };
    rig.start();
    rig.midi ({ FakeWinSystem::Path (UsbInterfacePath (kWinVid, kWinPid)) }, {});
    ASSERT_TRUE (rig.manager->WaitForWindow());

    RecordingListener reentrant, added;
    std::vector<size_t> portCounts;
    // The helper makes the listener call back into the manager from inside its reports, storing
    // port counts in portCounts.
    tnv::test::CallBackIntoManager (reentrant, *rig.manager, added, portCounts, 0x0002);
    rig.manager->AddListener (&reentrant);

    // The first report comes during this call, on the test thread.
    rig.manager->AddDeviceSupport (kWinVid, kWinPid);                       // on this thread
    rig.win->Broadcast (winsys::kDeviceArrival, UsbInterfacePath (kWinVid, kWinPid)); // on the notification thread

    const auto reports = reentrant.snapshot();
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[1].thread, rig.manager->GetNotificationThreadId());
    // Each of the two reentrant lookups found the single MIDI input's pair.
    EXPECT_EQ (portCounts, (std::vector<size_t> { 1, 1 }));
    EXPECT_TRUE (added.snapshot().empty());
    rig.manager.reset();
}
