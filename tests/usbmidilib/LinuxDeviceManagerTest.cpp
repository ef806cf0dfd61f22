/*
 * Tests the Linux USB MIDI device manager against a fake USB backend and a fake port directory.
 * The test edits their shared State objects while the manager runs. Devices already present are
 * reported synchronously on the thread that declares their vendor and product pair. Later plugs
 * and unplugs are reported on the manager's event thread, and only for declared pairs. Further
 * tests cover comparing listings when hotplug is unsupported, a failed USB start, listeners
 * calling back into the manager, shutdown ending the event wait, the pairing of input and output
 * ports, and a quiet start of the real manager.
 */
#include "linux/LinuxDeviceManager.h"

#include "support/FakePortDirectory.h"
#include "support/FakeUsbBackend.h"
#include "support/RecordingUsbListener.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

TANDREL_THREADED_SUITE (LinuxDeviceManager);

using tnv::test::FakePortDirectory;
using tnv::test::FakeUsbBackend;
using tnv::test::RecordingListener;

namespace
{
// The fake states are held by shared pointer, so the test can still reach them after start hands
// the fakes to the manager. Switches that the manager must see when it is built (failInit,
// hotplugSupported, waitForInterrupt) are set before start.
struct Rig
{
    std::shared_ptr<FakeUsbBackend::State> usb = std::make_shared<FakeUsbBackend::State>();
    std::shared_ptr<FakePortDirectory::State> ports = std::make_shared<FakePortDirectory::State>();
    std::unique_ptr<LinuxDeviceManager> manager;

    void start()
    {
        manager = std::make_unique<LinuxDeviceManager> (std::make_unique<FakeUsbBackend> (usb),
                                                        std::make_unique<FakePortDirectory> (ports));
    }
};
} // namespace

TEST (LinuxDeviceManager, PresentDevicesAreReportedOnTheDeclaringThread)
{
    Rig rig;
    // Two units of 1234:0001 and one of 1234:0002 are present. Only the declared product is
    // reported, once per unit, which gives two reports per listener.
    rig.usb->present = { { 0x1234, 0x0001 }, { 0x1234, 0x0002 }, { 0x1234, 0x0001 } };
    rig.start();
    ASSERT_TRUE (rig.manager->IsWatching());

    RecordingListener first, second;
    rig.manager->AddListener (&first);
    rig.manager->AddListener (&second);
    // The null registration must be accepted and never called. The order vector below ends with
    // four entries for two events, so only the two real listeners run.
    rig.manager->AddListener (nullptr);

    std::vector<const RecordingListener*> order;
    // The callbacks are set before AddDeviceSupport so that they are already in place for the
    // synchronous reports it makes.
    first.onReport = [&] (auto&) { order.push_back (&first); };
    second.onReport = [&] (auto&) { order.push_back (&second); };

    rig.manager->AddDeviceSupport (0x1234, 0x0001);

    // Synchronous: both units are reported before AddDeviceSupport returns, on this thread.
    const auto reports = first.snapshot();
    ASSERT_EQ (reports.size(), 2u);
    for (const auto& r : reports)
    {
        EXPECT_TRUE (r.connected);
        EXPECT_EQ (r.pid, 0x0001);
        EXPECT_EQ (r.thread, std::this_thread::get_id());
    }
    EXPECT_EQ (second.snapshot().size(), 2u);
    // Listeners are called in registration order, per event.
    ASSERT_EQ (order.size(), 4u);
    // Two events times two listeners gives four entries. The first two show that first runs before
    // second within one event.
    EXPECT_EQ (order[0], &first);
    EXPECT_EQ (order[1], &second);
    rig.manager.reset();
}

TEST (LinuxDeviceManager, ArrivalsAndRemovalsOfDeclaredPairsComeOnTheEventThread)
{
    Rig rig;
    rig.start();
    RecordingListener listener;
    rig.manager->AddListener (&listener);
    rig.manager->AddDeviceSupport (0x1234, 0x0010);

    // The undeclared device is plugged first: events are handled in order, so had it been
    // reported it would stand before the declared one.
    rig.usb->Plug (0x1234, 0x0099);
    // This device has the declared product id but another vendor, so it must also be left out: a
    // match needs both ids.
    rig.usb->Plug (0x9999, 0x0010);
    rig.usb->Plug (0x1234, 0x0010);
    // Unplugging the undeclared device must report nothing. The only removal in the reports is the
    // declared device's.
    rig.usb->Unplug (0x1234, 0x0099);
    rig.usb->Unplug (0x1234, 0x0010);

    // The two reports must be the declared pair's arrival followed by its removal.
    const auto reports = listener.waitFor (2);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_TRUE (reports[0].connected);
    EXPECT_FALSE (reports[1].connected);
    for (const auto& r : reports)
    {
        EXPECT_EQ (r.vid, 0x1234);
        EXPECT_EQ (r.pid, 0x0010);
        // The manager exposes its event thread's id so the test can tell hotplug reports apart
        // from the synchronous ones made on the test thread.
        EXPECT_EQ (r.thread, rig.manager->GetEventThreadId());
        EXPECT_NE (r.thread, std::this_thread::get_id());
    }

    // After RemoveDeviceSupport the pair is no longer reported; a later declared pair shows the
    // event was handled.
    rig.manager->RemoveDeviceSupport (0x1234, 0x0010);
    // Three reports in all: plugging 0010 again after its removal adds none, so the third report
    // is 0011. If 0010 were still reported, it would come third, because it is plugged first.
    rig.manager->AddDeviceSupport (0x1234, 0x0011);
    rig.usb->Plug (0x1234, 0x0010);
    rig.usb->Plug (0x1234, 0x0011);
    const auto later = listener.waitFor (3);
    ASSERT_EQ (later.size(), 3u);
    EXPECT_EQ (later[2].pid, 0x0011);
    rig.manager.reset();
}

TEST (LinuxDeviceManager, SystemWithoutHotplugEventsComparesListings)
{
    Rig rig;
    // Without hotplug support the test still expects the removal of the declared unit on the event
    // thread, and nothing for the undeclared 1234:0002 plugged meanwhile.
    rig.usb->hotplugSupported = false;
    rig.usb->present = { { 0x1234, 0x0001 } };
    rig.start();
    RecordingListener listener;
    rig.manager->AddListener (&listener);
    rig.manager->AddDeviceSupport (0x1234, 0x0001);
    // The present unit is reported at declaration, so reports[0] is that arrival and reports[1]
    // must be the removal.
    ASSERT_EQ (listener.snapshot().size(), 1u);

    rig.usb->Plug (0x1234, 0x0002); // undeclared
    rig.usb->Unplug (0x1234, 0x0001);
    const auto reports = listener.waitFor (2);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_FALSE (reports[1].connected);
    EXPECT_EQ (reports[1].pid, 0x0001);
    EXPECT_EQ (reports[1].thread, rig.manager->GetEventThreadId());
    rig.manager.reset();
}

TEST (LinuxDeviceManager, FailedUsbInitReportsNothingButStillFindsPorts)
{
    Rig rig;
    rig.usb->failInit = true;
    rig.usb->present = { { 0x1234, 0x0001 } };
    rig.ports->inputs = { FakePortDirectory::Usb (0x1234, 0x0001) };
    rig.ports->outputs = { FakePortDirectory::Usb (0x1234, 0x0001) };
    rig.start();
    // The USB start fails, so the manager does not watch. The plug reaches no listener and the
    // backend's event handling is never called, but the port directory still answers.
    EXPECT_FALSE (rig.manager->IsWatching());

    RecordingListener listener;
    rig.manager->AddListener (&listener);
    rig.manager->AddDeviceSupport (0x1234, 0x0001);
    rig.usb->Plug (0x1234, 0x0001);
    EXPECT_TRUE (listener.snapshot().empty());
    EXPECT_EQ (rig.usb->handleCalls, 0);

    const auto ports = rig.manager->GetDevicePortsIndex (0x1234, 0x0001);
    ASSERT_EQ (ports.size(), 1u);
    // The one USB input and one USB output, both at index 0, pair up. The identifier strings are
    // compared as empty.
    EXPECT_EQ (ports[0], (UsbMidiDeviceManager::midiInstancePorts { 0, 0, {}, {} }));
    rig.manager.reset();
}

TEST (LinuxDeviceManager, ListenerMayCallBackIntoTheManager)
{
    Rig rig;
    rig.ports->inputs = { FakePortDirectory::Usb (0x1234, 0x0001) };
    rig.start();

    RecordingListener reentrant, added;
    std::vector<size_t> portCounts;
    // The helper receives the reentrant listener, the manager, a second listener, the port-count
    // vector and product 0x0002. The test then checks that both reports arrive and that the first
    // port count recorded is 1, the single USB input set up above.
    tnv::test::CallBackIntoManager (reentrant, *rig.manager, added, portCounts, 0x0002);
    rig.manager->AddListener (&reentrant);

    // Set after start but before the declaration, so the declaration finds the unit present and
    // reports it on this thread. The plug that follows yields the second report, on the event
    // thread.
    rig.usb->present = { { 0x1234, 0x0001 } };
    rig.manager->AddDeviceSupport (0x1234, 0x0001); // on this thread
    rig.usb->Plug (0x1234, 0x0001);                  // on the event thread

    const auto reports = reentrant.waitFor (2);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[1].thread, rig.manager->GetEventThreadId());
    ASSERT_EQ (portCounts.size(), 2u);
    EXPECT_EQ (portCounts[0], 1u);
    rig.manager.reset();
}

TEST (LinuxDeviceManager, ShutdownInterruptsTheEventWait)
{
    Rig rig;
    rig.usb->waitForInterrupt = true; // a quiet wait ends only by the interrupt
    rig.start();
    RecordingListener listener;
    rig.manager->AddListener (&listener);
    rig.manager->AddDeviceSupport (0x1234, 0x0001);
    rig.usb->Plug (0x1234, 0x0001);
    ASSERT_EQ (listener.waitFor (1).size(), 1u);

    // Resetting the manager must interrupt the backend's wait. safetyLimitHit stays false only if
    // the wait did not run to the fake's limit, and the backend is exited exactly once.
    rig.manager.reset();
    EXPECT_FALSE (rig.usb->safetyLimitHit);
    EXPECT_GE (rig.usb->interruptCalls, 1);
    EXPECT_EQ (rig.usb->exitCalls, 1);
}

TEST (LinuxDeviceManager, DeletingRightAfterCreatingEndsTheThread)
{
    // Five rounds of creating a manager and deleting it at once. Each round must init and exit the
    // backend exactly once and end without reaching the safety limit.
    for (int i = 0; i < 5; ++i)
    {
        Rig rig;
        rig.usb->waitForInterrupt = true;
        rig.start();
        rig.manager.reset();
        EXPECT_FALSE (rig.usb->safetyLimitHit);
        EXPECT_EQ (rig.usb->initCalls, 1);
        EXPECT_EQ (rig.usb->exitCalls, 1);
    }
}

// MatchPorts is static, so it is tested directly. It pairs the n-th matching input with the n-th
// matching output in listing order. An input with no partner gets -1, and outputs beyond the
// matching inputs are dropped.
TEST (LinuxDeviceManager, PortPairing)
{
    using P = FakePortDirectory;
    using Pair = std::pair<int, int>; // input index, output index
    struct Case
    {
        const char* what;
        unsigned short vid, pid;
        std::vector<IMidiPortDirectory::Port> inputs, outputs;
        std::vector<Pair> expected;
    };
    // Each case gives the vid and pid sought, the input and output ports, and the expected (input
    // index, output index) pairs. Indices count every port, matching or not, so in "one device"
    // the input is index 1. In "two units" the inputs at 0 and 2 pair with the outputs at 1 and 2.
    const std::vector<Case> cases {
        { "absent device", 1, 2, { P::Other(), P::Usb (1, 3) }, { P::Usb (1, 3) }, {} },
        { "one device", 1, 2, { P::Other(), P::Usb (1, 2) }, { P::Usb (1, 2), P::Other() }, { { 1, 0 } } },
        { "two units of one model, matched by order", 1, 2,
          { P::Usb (1, 2), P::Other(), P::Usb (1, 2) }, { P::Other(), P::Usb (1, 2), P::Usb (1, 2) }, { { 0, 1 }, { 2, 2 } } },
        { "more outputs than inputs: extra ignored", 1, 2, { P::Usb (1, 2) }, { P::Usb (1, 2), P::Usb (1, 2) }, { { 0, 0 } } },
        { "input without output", 1, 2, { P::Usb (1, 2) }, { P::Usb (1, 3) }, { { 0, -1 } } },
        { "outputs only", 1, 2, {}, { P::Usb (1, 2) }, {} },
        { "same product id of another vendor", 1, 2, { P::Usb (7, 2) }, { P::Usb (7, 2) }, {} },
        { "non-USB port never matches, even with zero ids", 0, 0, { P::Other() }, { P::Other() }, {} },
    };

    // Every port has an identifier of its own; each pair carries those of its two ports.
    const auto named = [] (std::vector<IMidiPortDirectory::Port> ports, const char* prefix)
    {
        for (size_t i = 0; i < ports.size(); ++i)
            ports[i].identifier = prefix + std::to_string (i);
        return ports;
    };

    for (const auto& c : cases)
    {
        const auto inputs = named (c.inputs, "in-");
        const auto outputs = named (c.outputs, "out-");
        const auto got = LinuxDeviceManager::MatchPorts (inputs, outputs, c.vid, c.pid);
        ASSERT_EQ (got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
        {
            const auto& [in, out] = c.expected[i];
            // The expected identifiers follow from the indices: pair (2, 2) gets "in-2" and
            // "out-2", and a side of -1 gets an empty string.
            const UsbMidiDeviceManager::midiInstancePorts expected {
                in, out, in >= 0 ? "in-" + std::to_string (in) : "", out >= 0 ? "out-" + std::to_string (out) : ""
            };
            EXPECT_EQ (got[i], expected) << c.what << " pair " << i;
        }
    }
}

TEST (LinuxDeviceManager, RealManagerStartsQuietlyOnAMachineWithoutDevices)
{
    // These machines have no USB bus and no sound devices: the real manager must start, find
    // nothing and stop, without ALSA or libusb printing on the error stream.
    std::fflush (stderr);
    // For the manager's lifetime, descriptor 2 points at a temporary file. dup keeps the original
    // descriptor, dup2 redirects it, and the flushes on both sides keep buffered output out of the
    // wrong place.
    const auto errFile = juce::File::createTempFile ("stderr");
    const int savedErr = ::dup (2);
    FILE* capture = std::fopen (errFile.getFullPathName().toRawUTF8(), "w");
    ASSERT_NE (capture, nullptr);
    ::dup2 (::fileno (capture), 2);

    {
        // The inner scope destroys the manager, so anything its shutdown prints is captured before
        // the error stream is restored.
        LinuxDeviceManager manager;
        RecordingListener listener;
        manager.AddListener (&listener);
        manager.AddDeviceSupport (0x0F0F, 0x7A7A);
        EXPECT_TRUE (manager.GetDevicePortsIndex (0x0F0F, 0x7A7A).empty());
        EXPECT_TRUE (listener.snapshot().empty());
    }

    // Descriptor 2 is restored before the file is read, and the saved copy is closed so that no
    // descriptor is left open.
    std::fflush (stderr);
    ::dup2 (savedErr, 2);
    ::close (savedErr);
    std::fclose (capture);
    const auto printed = errFile.loadFileAsString();
    errFile.deleteFile();
    // The test fails if either word appears in the captured text, in any case. The captured text
    // is printed with the failure.
    EXPECT_FALSE (printed.containsIgnoreCase ("ALSA")) << printed;
    EXPECT_FALSE (printed.containsIgnoreCase ("libusb")) << printed;
}
