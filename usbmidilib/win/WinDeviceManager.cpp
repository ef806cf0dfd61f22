/*
 * Reports arrivals and removals of declared USB vendor/product pairs on Windows and finds their
 * multimedia MIDI device ids. A thread started by the constructor creates a message-only window
 * registered for USB device-interface broadcasts and pumps its messages. The static window
 * procedure reads the ids from each broadcast's device path and reports declared pairs to the
 * listeners, reaching the manager only through file-scope state set on that thread. The destructor
 * and the thread hand over the window and the thread's end through windowMutex and windowChanged,
 * and ports are found by asking each MIDI driver for its interface path.
 */
#include "win/WinDeviceManager.h"

#include "win/WinDevicePath.h"

#include "CLog.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// For the window procedure: the window's owner, its notification registration, and the system
// that serves the window. Touched only on the notification thread.
WinDeviceManager* windowOwner = nullptr;
// Being file-scope, these serve one notification window at a time.
winsys::NotificationHandle notificationHandle = nullptr;
IWinSystem* windowSystem = nullptr;
} // namespace

WinDeviceManager::WinDeviceManager (std::unique_ptr<IUsbBackend> usbBackend, std::unique_ptr<IWinSystem> windowsSystem)
    : usb (std::move (usbBackend)),
      system (std::move (windowsSystem))
{
    // Without the USB library no present device is listed; nothing else depends on it.
    usbReady = usb != nullptr && usb->Init();
    if (! usbReady)
        TNV_LOG ("midi", LogNotice, "USB is not available: devices present at start will not be detected.");

    // The thread is started last in the body, so every member it reads is already set.
    messageThread = std::thread (&WinDeviceManager::MessageThreadProc, this);
}

WinDeviceManager::~WinDeviceManager()
{
    // This blocks until the thread has created the window or given up. The send returns only after
    // the window thread has handled the close, and the destroy inside that close posts the quit
    // that ends the loop.
    if (WaitForWindow())
        system->SendToWindow (messageWindow, winsys::kWmClose, 0, 0); // unregisters, destroys the window and ends the loop

    if (messageThread.joinable())
        messageThread.join();

    if (usbReady)
        usb->Exit();

    // The thread is already joined, so no notification can arrive once the list is empty.
    std::lock_guard<std::recursive_mutex> lock (listenersLock);
    listeners.clear();
}

bool WinDeviceManager::WaitForWindow()
{
    std::unique_lock<std::mutex> lock (windowMutex);
    windowChanged.wait (lock, [this] { return windowSettled; });
    return messageWindow != nullptr;
}

// Waits for the message thread to finish and returns its result: -1 when the window class or
// window could not be made, 0 after the loop ended on the quit message.
int WinDeviceManager::GetThreadResult()
{
    std::unique_lock<std::mutex> lock (windowMutex);
    windowChanged.wait (lock, [this] { return threadEnded; });
    return threadResult;
}

// Each thread run calls this once, with null on failure, so WaitForWindow never waits forever.
void WinDeviceManager::WindowSettled (winsys::WindowHandle window)
{
    std::lock_guard<std::mutex> lock (windowMutex);
    messageWindow = window;
    windowSettled = true;
    windowChanged.notify_all();
}

void WinDeviceManager::MessageThreadProc (WinDeviceManager* manager)
{
    auto& sys = *manager->system;
    // This is set before the window exists, because the procedure needs it while
    // CreateMessageOnlyWindow is still delivering kWmCreate.
    windowSystem = &sys;
    int result = -1;

    if (! sys.RegisterWindowClass (kWindowClassName, &MessageWindowProc))
    {
        TNV_LOG ("midi", LogError, "The USB notification window class could not be registered: USB arrivals and removals will not be seen.");
        manager->WindowSettled (nullptr);
    }
    else
    {
        // The manager is passed as the create parameter, and kWmCreate stores it for later
        // broadcasts.
        auto* window = sys.CreateMessageOnlyWindow (kWindowClassName, kWindowName, manager);
        manager->WindowSettled (window);
        if (window == nullptr)
        {
            TNV_LOG ("midi", LogError, "The USB notification window could not be created: USB arrivals and removals will not be seen.");
        }
        else
        {
            winsys::Message message;
            for (;;)
            {
                const int got = sys.GetNextMessage (message);
                if (got == 0)
                    break;
                // An error from GetNextMessage does not end the loop; only the quit message does.
                if (got == -1)
                    continue;
                sys.TranslateKeyMessage (message);
                sys.DispatchToWindow (message);
            }
            result = 0;
        }
    }

    // The result is published under windowMutex, so GetThreadResult wakes with threadEnded and
    // threadResult set together.
    std::lock_guard<std::mutex> lock (manager->windowMutex);
    manager->threadResult = result;
    manager->threadEnded = true;
    manager->windowChanged.notify_all();
}

winsys::LResult WinDeviceManager::MessageWindowProc (winsys::WindowHandle window, unsigned message, winsys::WParam wParam, winsys::LParam lParam)
{
    switch (message)
    {
        case winsys::kWmCreate:
        {
            const auto* info = reinterpret_cast<const winsys::CreateInfo*> (lParam);
            windowOwner = info != nullptr ? static_cast<WinDeviceManager*> (info->createParameter) : nullptr;
            // Returning -1 from kWmCreate makes window creation fail, so CreateMessageOnlyWindow
            // gives null.
            if (windowOwner == nullptr)
                return -1;

            winsys::DeviceInterfaceBroadcastWide filter {};
            filter.size = sizeof (filter);
            filter.deviceType = winsys::kDeviceTypeInterface;
            filter.reserved = 0;
            filter.classGuid = winsys::kUsbDeviceInterfaceClass;
            notificationHandle = windowSystem->RegisterInterfaceNotification (window, filter);
            if (notificationHandle == nullptr)
            {
                TNV_LOG ("midi", LogError, "USB device notifications could not be registered: USB arrivals and removals will not be seen.");
                return -1; // the window is not created and the thread ends
            }
            return 1;
        }

        case winsys::kWmClose:
            // The registration is undone before the window goes. Destroying the window sends
            // kWmDestroy, which posts the quit.
            if (notificationHandle != nullptr)
                windowSystem->UnregisterInterfaceNotification (notificationHandle);
            notificationHandle = nullptr;
            windowSystem->DestroyWindowHandle (window);
            return 1;

        case winsys::kWmDestroy:
            windowSystem->PostQuit (0);
            return 1;

        case winsys::kWmDeviceChange:
            HandleDeviceChange (wParam, lParam);
            return 1;

        default:
            return windowSystem->DefaultWindowProcedure (window, message, wParam, lParam);
    }
}

void WinDeviceManager::HandleDeviceChange (winsys::WParam event, winsys::LParam broadcast)
{
    if ((event != winsys::kDeviceArrival && event != winsys::kDeviceRemoveComplete) || broadcast == 0 || windowOwner == nullptr)
        return;

    const auto* header = reinterpret_cast<const winsys::BroadcastHeader*> (broadcast);
    if (header->deviceType != winsys::kDeviceTypeInterface || header->size <= winsys::kBroadcastNameOffset)
        return;

    // The path ends at its terminator or at the end of the broadcast; it is copied and
    // terminated before it is read, so nothing past the broadcast is ever examined.
    const auto* name = reinterpret_cast<const char*> (broadcast) + winsys::kBroadcastNameOffset;
    const std::size_t room = header->size - winsys::kBroadcastNameOffset;
    // For example, a broadcast 40 bytes longer than the name offset, with its first zero at byte
    // 30, gives a 30-character path. With no zero in those 40 bytes, all 40 are taken.
    const std::string path (name, static_cast<std::size_t> (std::find (name, name + room, '\0') - name));

    unsigned short vid = 0, pid = 0;
    // A path without readable ids drops the event.
    if (! WinDevicePath::ReadIds (path.c_str(), path.size(), vid, pid))
        return;

    if (event == winsys::kDeviceArrival)
        ConnectedDevice (vid, pid, windowOwner);
    else
        RemovedDevice (vid, pid, windowOwner);
}

void WinDeviceManager::ConnectedDevice (unsigned short vid, unsigned short pid, WinDeviceManager* manager)
{
    manager->ReportIfDeclared (true, vid, pid);
}

void WinDeviceManager::RemovedDevice (unsigned short vid, unsigned short pid, WinDeviceManager* manager)
{
    manager->ReportIfDeclared (false, vid, pid);
}

// The declared check and the listener call take their locks one after the other, never both at
// once. Undeclared pairs are dropped.
void WinDeviceManager::ReportIfDeclared (bool arrived, unsigned short vid, unsigned short pid)
{
    {
        std::lock_guard<std::mutex> lock (devicesLock);
        if (supportedDevices.count (key (vid, pid)) == 0)
            return;
    }
    CallListenersLocked (arrived, vid, pid, listenersLock);
}

void WinDeviceManager::AddDeviceSupport (unsigned short vid, unsigned short pid)
{
    const auto present = usbReady ? usb->ListDevices() : std::vector<UsbDeviceIds>();
    {
        std::lock_guard<std::mutex> lock (devicesLock);
        supportedDevices.insert (key (vid, pid));
    }

    // Each present unit counts once, so two plugged-in units give two arrivals. Without the USB
    // library nothing is listed and nothing is reported.
    const auto units = std::count (present.begin(), present.end(), UsbDeviceIds { vid, pid });
    for (std::ptrdiff_t i = 0; i < units; ++i)
        CallListenersLocked (true, vid, pid, listenersLock);
}

// No removal is reported, and later broadcasts for the pair are ignored.
void WinDeviceManager::RemoveDeviceSupport (unsigned short vid, unsigned short pid)
{
    std::lock_guard<std::mutex> lock (devicesLock);
    supportedDevices.erase (key (vid, pid));
}

bool WinDeviceManager::ReadMidiDeviceIds (bool input, unsigned deviceId, unsigned short& vid, unsigned short& pid)
{
    const auto query = [&] (unsigned message, std::uintptr_t param1, std::uintptr_t param2)
    {
        return input ? system->MidiInDeviceMessage (deviceId, message, param1, param2)
                     : system->MidiOutDeviceMessage (deviceId, message, param1, param2);
    };

    std::uint32_t size = 0;
    // The size is asked for first. A zero size, or one above kMaxInterfacePathBytes, is refused
    // before any buffer is made.
    if (query (winsys::kQueryDeviceInterfaceSize, reinterpret_cast<std::uintptr_t> (&size), 0) != winsys::kNoError
        || size == 0 || size > kMaxInterfacePathBytes)
        return false;

    // One character more than the driver asks for, zeroed: a path that fills the size it gave
    // still ends in a terminator.
    std::vector<char16_t> path (size / sizeof (char16_t) + 1, 0);
    if (query (winsys::kQueryDeviceInterface, reinterpret_cast<std::uintptr_t> (path.data()), size) != winsys::kNoError)
        return false;
    // With an odd size the driver may write into the extra character, so it is zeroed again. For
    // example, 101 bytes give 51 characters: the last is forced to zero and left out of the length
    // given to ReadIds.
    path.back() = 0;

    return WinDevicePath::ReadIds (path.data(), path.size() - 1, vid, pid);
}

std::vector<UsbMidiDeviceManager::midiInstancePorts> WinDeviceManager::GetDevicePortsIndex (unsigned short vid, unsigned short pid)
{
    std::vector<midiInstancePorts> pairs;
    // The device lock is held across all the driver queries, so declarations and broadcasts for
    // declared pairs wait until the walk is done.
    std::lock_guard<std::mutex> lock (devicesLock);

    const auto matches = [&] (bool input, unsigned id)
    {
        unsigned short v = 0, p = 0;
        return ReadMidiDeviceIds (input, id, v, p) && v == vid && p == pid;
    };

    const unsigned inputs = system->MidiInDeviceCount();
    for (unsigned i = 0; i < inputs; ++i)
        if (matches (true, i))
            pairs.push_back ({ static_cast<int> (i), -1, {}, {} });

    const unsigned outputs = system->MidiOutDeviceCount();
    for (unsigned j = 0; j < outputs; ++j)
    {
        if (! matches (false, j))
            continue;
        AssignOutput (pairs, static_cast<int> (j));
    }
    return pairs;
}

void WinDeviceManager::AddListener (Listener* listener)
{
    AddListenerLocked (listener, listenersLock);
}

void WinDeviceManager::RemoveListener (Listener* listener)
{
    RemoveListenerLocked (listener, listenersLock);
}
