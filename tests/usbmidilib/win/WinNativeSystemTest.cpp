// The Windows manager on the real Windows calls (in CI: Wine's), built into the Windows test
// binary only: its notification window, a device-change broadcast sent to that window, and MIDI
// port lookups on a machine without MIDI devices.
#ifdef _WIN32

#include "win/WinDeviceManager.h"

#include "support/RecordingUsbListener.h"
#include "support/UsbInterfacePath.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>
#include <mmsystem.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

std::unique_ptr<UsbMidiDeviceManager> CreatePlatformUsbMidiDeviceManager();

namespace
{
using tnv::test::UsbInterfacePath;

using tnv::test::RecordingListener;

constexpr unsigned short kVid = 0x1234;
constexpr unsigned short kPid = 0x0010;

/** Wine marks itself by an export of its own in ntdll. */
bool runningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleA ("ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
}

std::unique_ptr<WinDeviceManager> makeNativeManager()
{
    auto manager = CreatePlatformUsbMidiDeviceManager();
    auto* win = dynamic_cast<WinDeviceManager*> (manager.get());
    if (win == nullptr)
        return {};
    manager.release();
    return std::unique_ptr<WinDeviceManager> (win);
}

/** Sends the window a device-interface broadcast for a USB device path, as the system does. */
LRESULT sendDeviceChange (HWND window, WPARAM event, const std::string& path)
{
    std::vector<char> storage (sizeof (DEV_BROADCAST_DEVICEINTERFACE_A) + path.size() + 1, 0);
    auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*> (storage.data());
    broadcast->dbcc_size = static_cast<DWORD> (storage.size());
    broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy (broadcast->dbcc_name, path.c_str(), path.size() + 1);
    return SendMessageA (window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM> (broadcast));
}

} // namespace

TEST (WinNativeSystem, ThePlatformManagerRegistersForNotificationsAndEndsItsThread)
{
    auto manager = makeNativeManager();
    ASSERT_NE (manager, nullptr) << "the platform's manager is not the Windows manager";
    ASSERT_TRUE (manager->WaitForWindow()) << "window class, message-only window or notification registration failed";
    const HWND window = static_cast<HWND> (manager->GetWindow());
    EXPECT_TRUE (IsWindow (window));
    char className[64] = {};
    GetClassNameA (window, className, sizeof (className));
    EXPECT_STREQ (className, WinDeviceManager::kWindowClassName);

    manager.reset(); // closes the window, which ends the thread
    EXPECT_FALSE (IsWindow (window));
}

TEST (WinNativeSystem, AManagerMadeAgainInTheSameProcessGetsItsWindowToo)
{
    for (int round = 0; round < 2; ++round)
    {
        auto manager = makeNativeManager();
        ASSERT_NE (manager, nullptr);
        EXPECT_TRUE (manager->WaitForWindow()) << "round " << round;
    }
}

TEST (WinNativeSystem, BroadcastsToTheWindowReachTheListenersOnTheNotificationThread)
{
    auto manager = makeNativeManager();
    ASSERT_NE (manager, nullptr);
    ASSERT_TRUE (manager->WaitForWindow());
    const HWND window = static_cast<HWND> (manager->GetWindow());

    RecordingListener listener;
    manager->AddListener (&listener);
    manager->AddDeviceSupport (kVid, kPid); // no such device is plugged in: nothing is reported
    EXPECT_TRUE (listener.snapshot().empty());

    EXPECT_EQ (sendDeviceChange (window, DBT_DEVICEARRIVAL, UsbInterfacePath (kVid, 0x0099)), 1) << "undeclared";
    EXPECT_EQ (sendDeviceChange (window, DBT_DEVICEARRIVAL, "\\\\?\\HID#VID_1234&PID_0010#x"), 1) << "no USB ids";
    EXPECT_EQ (sendDeviceChange (window, DBT_DEVICEARRIVAL, UsbInterfacePath (kVid, kPid)), 1);
    EXPECT_EQ (sendDeviceChange (window, DBT_DEVICEREMOVECOMPLETE, "\\\\?\\usb#vid_1234&pid_0010&mi_00#7&1e4b&0&0000#{x}"), 1);

    const auto reports = listener.waitFor (2);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_TRUE (reports[0].connected);
    EXPECT_FALSE (reports[1].connected);
    for (const auto& r : reports)
    {
        EXPECT_EQ (r.vid, kVid);
        EXPECT_EQ (r.pid, kPid);
        EXPECT_EQ (r.thread, manager->GetNotificationThreadId());
    }
    manager->RemoveListener (&listener);
}

TEST (WinNativeSystem, LookupsWithoutMidiDevicesFindNoPorts)
{
    if (runningUnderWine())
    {
        // Wine without a sound device lists no MIDI devices at all.
        EXPECT_EQ (midiInGetNumDevs(), 0u);
        EXPECT_EQ (midiOutGetNumDevs(), 0u);
    }

    auto manager = makeNativeManager();
    ASSERT_NE (manager, nullptr);
    manager->AddDeviceSupport (kVid, kPid);
    EXPECT_TRUE (manager->GetDevicePortsIndex (kVid, kPid).empty());
    EXPECT_TRUE (manager->GetDevicePortsIndex (0xFFFF, 0xFFFF).empty()) << "never declared";

    // A device id past the last one is refused by the driver query, not read.
    UINT32 size = 0;
    EXPECT_NE (midiInMessage (reinterpret_cast<HMIDIIN> (static_cast<UINT_PTR> (midiInGetNumDevs())), 0x80D,
                              reinterpret_cast<DWORD_PTR> (&size), 0),
               static_cast<MMRESULT> (MMSYSERR_NOERROR));
}

#endif
