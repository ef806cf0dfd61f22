#pragma once

#include "win/IWinSystem.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tnv::test
{
/** The Windows calls of the Windows USB MIDI device manager, emulated in-process: window classes,
    message-only windows owned by the thread that created them, a message queue per thread (sent
    messages from other threads are delivered inside GetNextMessage, and the sender waits for the
    result), device-interface registrations, and the MIDI device tables with their driver queries.

    Hooks let a test fail each setup step, broadcast device arrivals and removals (also of other
    device types, other events, and paths without a terminator), and fill the MIDI tables with
    readable, unreadable and unterminated entries. The state is shared, so the test keeps it after
    handing the system to the manager. */
class FakeWinSystem : public IWinSystem
{
public:
    /** One MIDI device of the tables, by the form of its interface path query. */
    struct MidiDevice
    {
        enum class Query { readable, unterminated, sizeFails, sizeZero, readFails };

        std::u16string path;
        Query query = Query::readable;
    };

    static MidiDevice Path (const std::string& path, MidiDevice::Query query = MidiDevice::Query::readable)
    {
        return { std::u16string (path.begin(), path.end()), query };
    }

    struct State
    {
        // Hooks.
        bool failClassRegistration = false;
        bool failWindowCreation = false;
        bool failNotificationRegistration = false;
        int failingGets = 0; ///< the next GetNextMessage calls that report an error

        std::vector<MidiDevice> midiInputs, midiOutputs;

        // What happened.
        std::vector<std::string> classesRegistered;
        std::string windowName;
        void* createParameter = nullptr;
        bool filterWellFormed = false;               ///< the last registration's filter asked for USB device interfaces
        int registrations = 0, unregistrations = 0, destroyed = 0, quits = 0;
        std::thread::id windowThread;

        /** Sends a device-change broadcast to every window registered for device notifications and
            waits until each has handled it; returns how many windows it reached. With
            terminated false, the path fills the broadcast to its size and the bytes after it are
            other data. */
        int Broadcast (winsys::WParam event, const std::string& path, std::uint32_t deviceType = winsys::kDeviceTypeInterface,
                       bool terminated = true);

        /** Sends a device-change message with the given parameters as they are (no broadcast). */
        int SendDeviceChange (winsys::WParam event, winsys::LParam lParam);

        /** The window procedure result of the last message a broadcast delivered. */
        winsys::LResult lastResult = 0;

        //==============================================================================
        struct Window
        {
            std::thread::id thread;
            winsys::WindowProcedure procedure = nullptr;
            bool notifications = false;
        };

        struct Queued
        {
            winsys::Message message;
            bool sent = false;   ///< a sent message: the sender waits for done
            bool quit = false;
            bool done = false;
            winsys::LResult result = 0;
        };

        std::mutex mutex;
        std::condition_variable changed;
        std::map<std::string, winsys::WindowProcedure> classes;
        std::map<winsys::WindowHandle, Window> windows;
        std::map<std::thread::id, std::deque<std::shared_ptr<Queued>>> queues;
        std::map<winsys::NotificationHandle, winsys::WindowHandle> notificationsByHandle;
        std::uintptr_t nextHandle = 0x100;
    };

    explicit FakeWinSystem (std::shared_ptr<State> s) : state (std::move (s)) {}

    bool RegisterWindowClass (const char* className, winsys::WindowProcedure procedure) override;
    winsys::WindowHandle CreateMessageOnlyWindow (const char* className, const char* windowName, void* createParameter) override;
    int GetNextMessage (winsys::Message& message) override;
    void TranslateKeyMessage (const winsys::Message&) override {}
    winsys::LResult DispatchToWindow (const winsys::Message& message) override;
    winsys::LResult DefaultWindowProcedure (winsys::WindowHandle, unsigned, winsys::WParam, winsys::LParam) override { return 0; }
    winsys::LResult SendToWindow (winsys::WindowHandle window, unsigned message, winsys::WParam wParam, winsys::LParam lParam) override;
    bool DestroyWindowHandle (winsys::WindowHandle window) override;
    void PostQuit (int exitCode) override;
    winsys::NotificationHandle RegisterInterfaceNotification (winsys::WindowHandle window, const winsys::DeviceInterfaceBroadcastWide& filter) override;
    bool UnregisterInterfaceNotification (winsys::NotificationHandle handle) override;

    unsigned MidiInDeviceCount() override;
    unsigned MidiOutDeviceCount() override;
    unsigned MidiInDeviceMessage (unsigned deviceId, unsigned message, std::uintptr_t param1, std::uintptr_t param2) override;
    unsigned MidiOutDeviceMessage (unsigned deviceId, unsigned message, std::uintptr_t param1, std::uintptr_t param2) override;

    /** Sends a message to a window as another thread would: the window's thread handles it. */
    static winsys::LResult Send (State& state, winsys::WindowHandle window, unsigned message, winsys::WParam wParam, winsys::LParam lParam);

private:
    unsigned midiMessage (bool input, unsigned deviceId, unsigned message, std::uintptr_t param1, std::uintptr_t param2);

    std::shared_ptr<State> state;
};
} // namespace tnv::test
