#pragma once

#include "win/WinSystemTypes.h"

#include <cstdint>

/** The Windows calls of the Windows USB MIDI device manager: a narrow window class and a
    message-only window served by the thread that created it, device-interface notifications,
    and the multimedia MIDI device counts with their driver queries.

    The real system (WinNativeSystem.cpp, built on Windows only) makes one system call per
    function; tests use an in-process emulation. The manager keeps its own window procedure, which
    the system calls on the window's thread.
*/
class IWinSystem
{
public:
    virtual ~IWinSystem() = default;

    //==============================================================================
    /** Registers a narrow window class with the given procedure (no style); false on failure. */
    virtual bool RegisterWindowClass (const char* className, winsys::WindowProcedure procedure) = 0;

    /** Creates a top-most message-only window of the class on the calling thread, which serves
        it; the window procedure receives kWmCreate with createParameter before this returns.
        Null on failure (also when kWmCreate was answered with -1). */
    virtual winsys::WindowHandle CreateMessageOnlyWindow (const char* className, const char* windowName, void* createParameter) = 0;

    /** Waits for the next message of any window of the calling thread, delivering messages sent
        from other threads meanwhile. Returns 0 for the quit message, -1 on error, else above 0. */
    virtual int GetNextMessage (winsys::Message& message) = 0;

    /** Turns key messages into character messages. */
    virtual void TranslateKeyMessage (const winsys::Message& message) = 0;

    /** Calls the window procedure of the message's window. */
    virtual winsys::LResult DispatchToWindow (const winsys::Message& message) = 0;

    /** The system's default handling of a message. */
    virtual winsys::LResult DefaultWindowProcedure (winsys::WindowHandle window, unsigned message, winsys::WParam wParam, winsys::LParam lParam) = 0;

    /** Sends a message to a window and waits until its thread has handled it. */
    virtual winsys::LResult SendToWindow (winsys::WindowHandle window, unsigned message, winsys::WParam wParam, winsys::LParam lParam) = 0;

    /** Destroys a window of the calling thread (its procedure receives kWmDestroy). */
    virtual bool DestroyWindowHandle (winsys::WindowHandle window) = 0;

    /** Posts the quit message to the calling thread's queue. */
    virtual void PostQuit (int exitCode) = 0;

    /** Registers a window for the device-interface broadcasts that match the filter; null on
        failure. */
    virtual winsys::NotificationHandle RegisterInterfaceNotification (winsys::WindowHandle window, const winsys::DeviceInterfaceBroadcastWide& filter) = 0;

    virtual bool UnregisterInterfaceNotification (winsys::NotificationHandle handle) = 0;

    //==============================================================================
    /** How many MIDI input (output) devices there are; their device ids run from 0. */
    virtual unsigned MidiInDeviceCount() = 0;
    virtual unsigned MidiOutDeviceCount() = 0;

    /** Sends a driver query to a MIDI input (output) device given by its device id. With
        kQueryDeviceInterfaceSize, param1 is the address of a 32-bit unsigned size in bytes; with
        kQueryDeviceInterface, param1 is the address of a buffer of wide characters and param2 its
        size in bytes. Returns kNoError on success. */
    virtual unsigned MidiInDeviceMessage (unsigned deviceId, unsigned message, std::uintptr_t param1, std::uintptr_t param2) = 0;
    virtual unsigned MidiOutDeviceMessage (unsigned deviceId, unsigned message, std::uintptr_t param1, std::uintptr_t param2) = 0;
};
