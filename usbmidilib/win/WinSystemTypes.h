#pragma once

#include <cstddef>
#include <cstdint>

/** The Windows types and constants that the Windows USB MIDI device manager works with, in
    forms of our own: the real system layer (WinNativeSystem.cpp) translates between them and the
    system's, and the tests' emulation speaks them directly. Sizes and values are the system's. */
namespace winsys
{
using WindowHandle = void*;
using NotificationHandle = void*;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

/** A window procedure: window, message, its two parameters; the result goes back to the sender. */
using WindowProcedure = LResult (*) (WindowHandle, unsigned, WParam, LParam);

// Window messages.
constexpr unsigned kWmCreate = 0x0001;
constexpr unsigned kWmDestroy = 0x0002;
constexpr unsigned kWmClose = 0x0010;
constexpr unsigned kWmQuit = 0x0012;
constexpr unsigned kWmDeviceChange = 0x0219;

// Device-change events (the WParam of kWmDeviceChange).
constexpr WParam kDeviceArrival = 0x8000;
constexpr WParam kDeviceRemoveComplete = 0x8004;

// Device types of a device broadcast.
constexpr std::uint32_t kDeviceTypeInterface = 5;

// Driver queries of a MIDI device, and the result of a query that succeeded.
constexpr unsigned kQueryDeviceInterface = 0x80C;
constexpr unsigned kQueryDeviceInterfaceSize = 0x80D;
constexpr unsigned kNoError = 0;

/** A globally unique identifier, laid out as the system's. */
struct Guid
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

/** The device-interface class of USB devices. */
constexpr Guid kUsbDeviceInterfaceClass { 0xA5DCBF10, 0x6530, 0x11D2, { 0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED } };

inline bool operator== (const Guid& a, const Guid& b) noexcept
{
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3;
}

/** The start of every device broadcast; size counts the whole broadcast in bytes. */
struct BroadcastHeader
{
    std::uint32_t size;
    std::uint32_t deviceType;
    std::uint32_t reserved;
};

/** A device-interface broadcast: header, interface class, then the device path, whose characters
    run on past the end of the structure (up to the broadcast's size). */
template <typename Char>
struct DeviceInterfaceBroadcast
{
    std::uint32_t size;
    std::uint32_t deviceType;
    std::uint32_t reserved;
    Guid classGuid;
    Char name[1];
};

/** The narrow form: what a window of a narrow window class receives. */
using DeviceInterfaceBroadcastNarrow = DeviceInterfaceBroadcast<char>;
/** The wide form: the registration filter. */
using DeviceInterfaceBroadcastWide = DeviceInterfaceBroadcast<char16_t>;

constexpr std::size_t kBroadcastNameOffset = 28;
static_assert (sizeof (BroadcastHeader) == 12, "broadcast header layout");
static_assert (sizeof (DeviceInterfaceBroadcastNarrow) == 32 && sizeof (DeviceInterfaceBroadcastWide) == 32, "broadcast layout");
static_assert (offsetof (DeviceInterfaceBroadcastNarrow, name) == kBroadcastNameOffset, "broadcast name offset");
static_assert (offsetof (DeviceInterfaceBroadcastWide, name) == kBroadcastNameOffset, "broadcast name offset");

/** What the LParam of kWmCreate points to: the window's creation parameter comes first. */
struct CreateInfo
{
    void* createParameter;
};

/** One message taken from a thread's message queue. */
struct Message
{
    WindowHandle window = nullptr;
    unsigned message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};
} // namespace winsys
