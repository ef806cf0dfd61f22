// The Windows system layer of the USB MIDI device manager, and the platform's manager. Built on
// Windows only.
#include "win/WinDeviceManager.h"
#include "libusb/LibusbBackend.h"

#include <windows.h>
#include <dbt.h>
#include <mmsystem.h>

#include <cstring>

// Ties the winsys constants to the platform headers, so the manager and the tests' emulation use
// the system's exact values; any mismatch fails the build.
static_assert (winsys::kWmCreate == WM_CREATE && winsys::kWmDestroy == WM_DESTROY && winsys::kWmClose == WM_CLOSE
                   && winsys::kWmQuit == WM_QUIT && winsys::kWmDeviceChange == WM_DEVICECHANGE,
               "window messages");
static_assert (winsys::kDeviceArrival == DBT_DEVICEARRIVAL && winsys::kDeviceRemoveComplete == DBT_DEVICEREMOVECOMPLETE
                   && winsys::kDeviceTypeInterface == DBT_DEVTYP_DEVICEINTERFACE,
               "device-change events");
// Equal sizes let a broadcast the system delivers be read through the winsys layouts. CreateInfo
// only needs to fit, because only its first field, the creation parameter, is read.
static_assert (sizeof (winsys::DeviceInterfaceBroadcastWide) == sizeof (DEV_BROADCAST_DEVICEINTERFACE_W)
                   && sizeof (winsys::DeviceInterfaceBroadcastNarrow) == sizeof (DEV_BROADCAST_DEVICEINTERFACE_A)
                   && sizeof (winsys::Guid) == sizeof (GUID) && sizeof (winsys::CreateInfo) <= sizeof (CREATESTRUCTA),
               "broadcast layouts");

namespace
{
HWND asWindow (winsys::WindowHandle window) { return static_cast<HWND> (window); }

// Only the four fields that winsys::Message carries are restored; the time and cursor point stay
// zero.
MSG toMsg (const winsys::Message& m)
{
    MSG msg {};
    msg.hwnd = asWindow (m.window);
    msg.message = m.message;
    msg.wParam = m.wParam;
    msg.lParam = m.lParam;
    return msg;
}

/** The window procedure of the registered class: the manager's own. */
winsys::WindowProcedure managerProcedure = nullptr;

// The registered class needs a procedure with the system's calling convention; this one forwards
// every message to the manager's procedure that RegisterWindowClass stored.
LRESULT CALLBACK classProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return managerProcedure (window, message, wParam, lParam);
}

/** The Windows calls, one per function. */
class WinNativeSystem : public IWinSystem
{
public:
    bool RegisterWindowClass (const char* className, winsys::WindowProcedure procedure) override
    {
        // Stored before registering so that, when the class already exists, its windows still
        // reach the procedure of the latest registration.
        managerProcedure = procedure;
        WNDCLASSEXA windowClass {};
        windowClass.cbSize = sizeof (windowClass);
        windowClass.style = 0;
        windowClass.lpfnWndProc = &classProcedure;
        windowClass.lpszClassName = className;
        // Registered through the narrow function, so device-change broadcasts to this class's
        // windows arrive in the narrow form.
        if (RegisterClassExA (&windowClass) != 0)
            return true;
        // A manager made earlier in this process registered the class already, with this
        // procedure: a window of it can be created again.
        return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }

    winsys::WindowHandle CreateMessageOnlyWindow (const char* className, const char* windowName, void* createParameter) override
    {
        // HWND_MESSAGE as the parent makes a message-only window that is not shown and has zero
        // size; createParameter arrives with WM_CREATE as the first field of the creation data.
        return CreateWindowExA (WS_EX_TOPMOST, className, windowName, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, createParameter);
    }

    int GetNextMessage (winsys::Message& message) override
    {
        MSG msg {};
        const BOOL result = GetMessageW (&msg, nullptr, 0, 0);
        message = { msg.hwnd, msg.message, msg.wParam, msg.lParam };
        // GetMessageW returns zero for WM_QUIT and -1 on failure; the result is narrowed to 1, 0
        // or -1 so the loop can tell a message, a quit and an error apart.
        return result > 0 ? 1 : (result == 0 ? 0 : -1);
    }

    void TranslateKeyMessage (const winsys::Message& message) override
    {
        const MSG msg = toMsg (message);
        TranslateMessage (&msg);
    }

    winsys::LResult DispatchToWindow (const winsys::Message& message) override
    {
        const MSG msg = toMsg (message);
        return DispatchMessageW (&msg);
    }

    winsys::LResult DefaultWindowProcedure (winsys::WindowHandle window, unsigned message, winsys::WParam wParam, winsys::LParam lParam) override
    {
        return DefWindowProcW (asWindow (window), message, wParam, lParam);
    }

    winsys::LResult SendToWindow (winsys::WindowHandle window, unsigned message, winsys::WParam wParam, winsys::LParam lParam) override
    {
        return SendMessageW (asWindow (window), message, wParam, lParam);
    }

    bool DestroyWindowHandle (winsys::WindowHandle window) override { return DestroyWindow (asWindow (window)) != FALSE; }
    // Posts WM_QUIT to the calling thread's own queue, so it ends the message loop only when
    // called on that loop's thread.
    void PostQuit (int exitCode) override { PostQuitMessage (exitCode); }

    winsys::NotificationHandle RegisterInterfaceNotification (winsys::WindowHandle window, const winsys::DeviceInterfaceBroadcastWide& filter) override
    {
        // The filter is copied field by field into the system's structure; its name stays empty,
        // since a device-interface filter is matched by its class.
        DEV_BROADCAST_DEVICEINTERFACE_W systemFilter {};
        systemFilter.dbcc_size = filter.size;
        systemFilter.dbcc_devicetype = filter.deviceType;
        systemFilter.dbcc_reserved = filter.reserved;
        std::memcpy (&systemFilter.dbcc_classguid, &filter.classGuid, sizeof (GUID));
        // DEVICE_NOTIFY_WINDOW_HANDLE sends matching arrivals and removals to the window as
        // WM_DEVICECHANGE messages.
        return RegisterDeviceNotificationW (asWindow (window), &systemFilter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }

    bool UnregisterInterfaceNotification (winsys::NotificationHandle handle) override
    {
        return UnregisterDeviceNotification (static_cast<HDEVNOTIFY> (handle)) != FALSE;
    }

    unsigned MidiInDeviceCount() override { return midiInGetNumDevs(); }
    unsigned MidiOutDeviceCount() override { return midiOutGetNumDevs(); }

    unsigned MidiInDeviceMessage (unsigned deviceId, unsigned message, std::uintptr_t param1, std::uintptr_t param2) override
    {
        // The device id goes where the handle would; the multimedia driver queries accept a device
        // id there, so no device needs to be opened.
        return midiInMessage (reinterpret_cast<HMIDIIN> (static_cast<UINT_PTR> (deviceId)), message, param1, param2);
    }

    unsigned MidiOutDeviceMessage (unsigned deviceId, unsigned message, std::uintptr_t param1, std::uintptr_t param2) override
    {
        return midiOutMessage (reinterpret_cast<HMIDIOUT> (static_cast<UINT_PTR> (deviceId)), message, param1, param2);
    }
};
} // namespace

/** The Windows manager: device-interface notifications and the multimedia MIDI devices; libusb
    lists the devices present when a pair is declared. */
std::unique_ptr<UsbMidiDeviceManager> CreatePlatformUsbMidiDeviceManager()
{
    // The manager takes ownership of both the libusb backend and the native system layer.
    return std::make_unique<WinDeviceManager> (std::make_unique<LibusbBackend>(), std::make_unique<WinNativeSystem>());
}
