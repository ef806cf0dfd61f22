#pragma once

#include "UsbMidiDeviceManager.h"
#include "libusb/IUsbBackend.h"
#include "win/IWinSystem.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

/** The Windows USB MIDI device manager: arrivals and removals come as device-interface
    notifications to a message-only window that a notification thread of its own creates and
    serves; those of declared pairs are reported to the listeners on that thread. A device's MIDI
    ports are the multimedia MIDI devices whose device-interface path carries its USB ids. The USB
    library only finds the declared devices already present when a pair is declared.

    Listeners are called under the listener lock, in registration order; the lock is recursive, so
    a listener may call back into the manager. The device lock and the listener lock are never
    held together. One manager per process: the window procedure keeps its window's owner and
    notification registration process-wide.
*/
class WinDeviceManager : public UsbMidiDeviceManager
{
public:
    static constexpr const char* kWindowClassName = "WinDeviceManagerMessageClass";
    static constexpr const char* kWindowName = "WinDeviceManagerMessageWindow";

    /** A driver's interface path longer than this (in bytes) is not read. */
    static constexpr std::uint32_t kMaxInterfacePathBytes = 64 * 1024;

    /** Starts the notification thread on the given system; the USB library serves to list the
        devices present when a pair is declared. */
    WinDeviceManager (std::unique_ptr<IUsbBackend> usbBackend, std::unique_ptr<IWinSystem> windowsSystem);

    /** Closes the window, which ends the notification thread, and ends the USB library use. */
    ~WinDeviceManager() override;

    void AddDeviceSupport (unsigned short vid, unsigned short pid) override;
    void RemoveDeviceSupport (unsigned short vid, unsigned short pid) override;
    std::vector<midiInstancePorts> GetDevicePortsIndex (unsigned short vid, unsigned short pid) override;
    void AddListener (Listener* listener) override;
    void RemoveListener (Listener* listener) override;

    /** Waits until the notification thread has created its window or ended; true when the
        window exists (notifications are then received). */
    bool WaitForWindow();

    /** The notification window once the thread has created it, else null. */
    winsys::WindowHandle GetWindow()
    {
        std::lock_guard<std::mutex> lock (windowMutex);
        return messageWindow;
    }

    /** The notification thread, on which arrivals and removals are reported. */
    std::thread::id GetNotificationThreadId() const { return messageThread.get_id(); }

    /** The notification thread's result once it has ended: 0 after a normal end, -1 when the
        window could not be set up. */
    int GetThreadResult();

private:
    static std::uint32_t key (unsigned short vid, unsigned short pid) { return (std::uint32_t (vid) << 16) | pid; }

    static void MessageThreadProc (WinDeviceManager* manager);
    static winsys::LResult MessageWindowProc (winsys::WindowHandle window, unsigned message, winsys::WParam wParam, winsys::LParam lParam);
    static void HandleDeviceChange (winsys::WParam event, winsys::LParam broadcast);
    static void ConnectedDevice (unsigned short vid, unsigned short pid, WinDeviceManager* manager);
    static void RemovedDevice (unsigned short vid, unsigned short pid, WinDeviceManager* manager);

    void ReportIfDeclared (bool arrived, unsigned short vid, unsigned short pid);
    void WindowSettled (winsys::WindowHandle window);

    /** Reads the USB ids from the interface path of a MIDI input or output device. */
    bool ReadMidiDeviceIds (bool input, unsigned deviceId, unsigned short& vid, unsigned short& pid);

    std::set<std::uint32_t> supportedDevices;
    std::mutex devicesLock;                  ///< guards supportedDevices and the MIDI port enumeration
    std::recursive_mutex listenersLock;      ///< guards the base's listener list

    std::unique_ptr<IUsbBackend> usb;
    bool usbReady = false;                   ///< the USB library started
    std::unique_ptr<IWinSystem> system;

    std::mutex windowMutex;                  ///< guards the three fields below
    std::condition_variable windowChanged;
    bool windowSettled = false;              ///< the thread has created its window or ended
    bool threadEnded = false;
    int threadResult = 0;
    winsys::WindowHandle messageWindow = nullptr;

    std::thread messageThread;
};
