/*
 * Simulates the Windows window and message machinery and the MIDI device-interface queries on one
 * shared State, so tests can drive a hidden window from several threads. Each window belongs to
 * the thread that created it, and each thread has its own queue. GetNextMessage takes posted
 * messages and quits from that queue, and it runs a message sent from another thread itself before
 * waking the sender. Window procedures are called with the mutex released, so they can call back
 * into the fake. Device-change broadcasts are built as byte layouts and delivered only to windows
 * with a registered interface notification.
 */
#include "support/FakeWinSystem.h"

#include <cstring>

namespace tnv::test
{
namespace
{
// These are the result codes midiMessage returns besides winsys::kNoError.
constexpr unsigned kError = 1;
constexpr unsigned kBadDeviceId = 2;
constexpr unsigned kNotSupported = 8;
constexpr unsigned kInvalidParameter = 11;
} // namespace

bool FakeWinSystem::RegisterWindowClass (const char* className, winsys::WindowProcedure procedure)
{
    std::lock_guard<std::mutex> lock (state->mutex);
    // Refused when the test sets failClassRegistration, when the name or procedure is null, and
    // when the name is already registered.
    if (state->failClassRegistration || className == nullptr || procedure == nullptr || state->classes.count (className) != 0)
        return false;
    state->classes[className] = procedure;
    state->classesRegistered.push_back (className);
    return true;
}

// Window handles come from nextHandle, the same counter notification handles use, so no two
// handles are equal.
winsys::WindowHandle FakeWinSystem::CreateMessageOnlyWindow (const char* className, const char* windowName, void* createParameter)
{
    winsys::WindowHandle window = nullptr;
    winsys::WindowProcedure procedure = nullptr;
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        auto found = state->classes.find (className != nullptr ? className : "");
        if (state->failWindowCreation || found == state->classes.end())
            return nullptr;
        procedure = found->second;
        window = reinterpret_cast<winsys::WindowHandle> (state->nextHandle++);
        // The window is bound to the creating thread, which Send and DestroyWindowHandle compare
        // against, and it starts without notifications.
        state->windows[window] = { std::this_thread::get_id(), procedure, false };
        // windowName, createParameter and windowThread describe the most recently created window.
        state->windowName = windowName != nullptr ? windowName : "";
        state->createParameter = createParameter;
        state->windowThread = std::this_thread::get_id();
    }

    // The procedure runs after the lock is released, because it may call back into the fake.
    winsys::CreateInfo info { createParameter };
    if (procedure (window, winsys::kWmCreate, 0, reinterpret_cast<winsys::LParam> (&info)) == -1)
    {
        // Creation refused: the window is destroyed again and no handle is returned.
        procedure (window, winsys::kWmDestroy, 0, 0);
        std::lock_guard<std::mutex> lock (state->mutex);
        state->windows.erase (window);
        // Wakes any sender waiting on this window.
        state->changed.notify_all();
        return nullptr;
    }
    return window;
}

int FakeWinSystem::GetNextMessage (winsys::Message& message)
{
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock (state->mutex);
    for (;;)
    {
        // Each of the next failingGets calls returns -1 before any queue is examined.
        if (state->failingGets > 0)
        {
            --state->failingGets;
            return -1;
        }

        auto& queue = state->queues[self];
        // Blocks until something is queued for the calling thread.
        state->changed.wait (lock, [&] { return ! queue.empty(); });
        auto entry = queue.front();
        queue.pop_front();

        // A quit returns 0 and leaves any later entries queued.
        if (entry->quit)
            return 0;
        if (! entry->sent)
        {
            message = entry->message;
            // Posted messages are handed to the caller, which dispatches them itself.
            return 1;
        }

        // A message sent from another thread: handled here, the sender gets the result.
        auto window = state->windows.find (entry->message.window);
        // If the window is gone by now, the sender gets 0.
        const auto procedure = window != state->windows.end() ? window->second.procedure : nullptr;
        // Unlocked so that the procedure can send, post or destroy without deadlock.
        lock.unlock();
        const auto result = procedure != nullptr ? procedure (entry->message.window, entry->message.message,
                                                              entry->message.wParam, entry->message.lParam)
                                                 : 0;
        lock.lock();
        entry->result = result;
        entry->done = true;
        // Wakes the sender in Send. The loop then waits for the next entry, so a sent message
        // never makes this call return.
        state->changed.notify_all();
    }
}

// Runs the window's procedure directly on the calling thread; an unknown window gives 0.
winsys::LResult FakeWinSystem::DispatchToWindow (const winsys::Message& message)
{
    winsys::WindowProcedure procedure = nullptr;
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        auto window = state->windows.find (message.window);
        if (window != state->windows.end())
            procedure = window->second.procedure;
    }
    return procedure != nullptr ? procedure (message.window, message.message, message.wParam, message.lParam) : 0;
}

// A static helper taking State, so SendDeviceChange, which has no FakeWinSystem, can use the same
// path.
winsys::LResult FakeWinSystem::Send (State& state, winsys::WindowHandle window, unsigned message, winsys::WParam wParam, winsys::LParam lParam)
{
    std::unique_lock<std::mutex> lock (state.mutex);
    auto found = state.windows.find (window);
    if (found == state.windows.end())
        return 0;

    // On the owning thread the procedure is called at once, as a nested call.
    if (found->second.thread == std::this_thread::get_id())
    {
        const auto procedure = found->second.procedure;
        lock.unlock();
        return procedure (window, message, wParam, lParam);
    }

    auto entry = std::make_shared<State::Queued>();
    entry->message = { window, message, wParam, lParam };
    entry->sent = true;
    // Queued for the owning thread, which must be inside GetNextMessage for the entry to run.
    state.queues[found->second.thread].push_back (entry);
    state.changed.notify_all();
    // Also wakes if the window is destroyed first, and then returns whatever result the entry
    // holds rather than blocking.
    state.changed.wait (lock, [&] { return entry->done || state.windows.count (window) == 0; });
    return entry->result;
}

winsys::LResult FakeWinSystem::SendToWindow (winsys::WindowHandle window, unsigned message, winsys::WParam wParam, winsys::LParam lParam)
{
    return Send (*state, window, message, wParam, lParam);
}

bool FakeWinSystem::DestroyWindowHandle (winsys::WindowHandle window)
{
    winsys::WindowProcedure procedure = nullptr;
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        auto found = state->windows.find (window);
        // Only the owning thread may destroy a window; any other thread gets false and the window
        // stays.
        if (found == state->windows.end() || found->second.thread != std::this_thread::get_id())
            return false;
        procedure = found->second.procedure;
    }
    // WM_DESTROY runs unlocked and before the window is erased, so the procedure can still send to
    // its own window.
    procedure (window, winsys::kWmDestroy, 0, 0);

    std::lock_guard<std::mutex> lock (state->mutex);
    state->windows.erase (window);
    ++state->destroyed;
    // Wakes senders still waiting on this window.
    state->changed.notify_all();
    return true;
}

// The exit code is ignored; the quit joins the calling thread's own queue behind anything already
// there.
void FakeWinSystem::PostQuit (int)
{
    std::lock_guard<std::mutex> lock (state->mutex);
    auto entry = std::make_shared<State::Queued>();
    entry->quit = true;
    state->queues[std::this_thread::get_id()].push_back (entry);
    ++state->quits;
    state->changed.notify_all();
}

winsys::NotificationHandle FakeWinSystem::RegisterInterfaceNotification (winsys::WindowHandle window, const winsys::DeviceInterfaceBroadcastWide& filter)
{
    std::lock_guard<std::mutex> lock (state->mutex);
    auto found = state->windows.find (window);
    if (state->failNotificationRegistration || found == state->windows.end())
        return nullptr;

    ++state->registrations;
    // Records whether the filter has the expected layout: full struct size, interface device type,
    // a zero reserved field, the USB interface class and an empty name.
    state->filterWellFormed = filter.size == sizeof (winsys::DeviceInterfaceBroadcastWide) && filter.deviceType == winsys::kDeviceTypeInterface
                              && filter.reserved == 0 && filter.classGuid == winsys::kUsbDeviceInterfaceClass && filter.name[0] == 0;
    // Uses the same counter as window handles, so a notification handle never equals a window
    // handle.
    auto handle = reinterpret_cast<winsys::NotificationHandle> (state->nextHandle++);
    state->notificationsByHandle[handle] = window;
    found->second.notifications = true;
    return handle;
}

bool FakeWinSystem::UnregisterInterfaceNotification (winsys::NotificationHandle handle)
{
    std::lock_guard<std::mutex> lock (state->mutex);
    auto found = state->notificationsByHandle.find (handle);
    if (found == state->notificationsByHandle.end())
        return false;
    auto window = state->windows.find (found->second);
    // The window may already be gone; the handle is still removed and counted.
    if (window != state->windows.end())
        window->second.notifications = false;
    state->notificationsByHandle.erase (found);
    ++state->unregistrations;
    return true;
}

int FakeWinSystem::State::SendDeviceChange (winsys::WParam event, winsys::LParam lParam)
{
    std::vector<winsys::WindowHandle> targets;
    {
        // Targets are collected under the lock and sent to afterwards, because Send takes the same
        // lock.
        std::lock_guard<std::mutex> lock (mutex);
        for (const auto& [window, w] : windows)
            if (w.notifications)
                targets.push_back (window);
    }
    for (auto* window : targets)
        lastResult = Send (*this, window, winsys::kWmDeviceChange, event, lParam);
    // Returns how many windows were sent to, which is 0 when none registered.
    return static_cast<int> (targets.size());
}

int FakeWinSystem::State::Broadcast (winsys::WParam event, const std::string& path, std::uint32_t deviceType, bool terminated)
{
    // Header and class, the path, its terminator (or not), then other data ("4321") that a reader
    // running past the end of the broadcast would take for more digits.
    const std::string trailer = "4321";
    // For a path "abc", size is the name offset plus 4 when terminated, or plus 3 when not; the
    // header reports exactly this size.
    const std::size_t size = winsys::kBroadcastNameOffset + path.size() + (terminated ? 1 : 0);
    // Uses whole 32-bit words for alignment, rounded up to fit the trailer and its nul, plus eight
    // spare zeroed words.
    std::vector<std::uint32_t> storage ((size + trailer.size() + 1 + 3) / 4 + 8, 0);
    auto* bytes = reinterpret_cast<char*> (storage.data());

    winsys::BroadcastHeader header { static_cast<std::uint32_t> (size), deviceType, 0 };
    std::memcpy (bytes, &header, sizeof (header));
    std::memcpy (bytes + sizeof (header), &winsys::kUsbDeviceInterfaceClass, sizeof (winsys::Guid));
    std::memcpy (bytes + winsys::kBroadcastNameOffset, path.data(), path.size());
    // The trailer starts exactly at size, so an unterminated path runs straight into its digits.
    std::memcpy (bytes + size, trailer.c_str(), trailer.size() + 1);

    // The buffer lives only for this call, and Send waits for each window, so a window must copy
    // anything it keeps.
    return SendDeviceChange (event, reinterpret_cast<winsys::LParam> (bytes));
}

unsigned FakeWinSystem::MidiInDeviceCount()
{
    std::lock_guard<std::mutex> lock (state->mutex);
    return static_cast<unsigned> (state->midiInputs.size());
}

unsigned FakeWinSystem::MidiOutDeviceCount()
{
    std::lock_guard<std::mutex> lock (state->mutex);
    return static_cast<unsigned> (state->midiOutputs.size());
}

unsigned FakeWinSystem::MidiInDeviceMessage (unsigned deviceId, unsigned message, std::uintptr_t param1, std::uintptr_t param2)
{
    return midiMessage (true, deviceId, message, param1, param2);
}

unsigned FakeWinSystem::MidiOutDeviceMessage (unsigned deviceId, unsigned message, std::uintptr_t param1, std::uintptr_t param2)
{
    return midiMessage (false, deviceId, message, param1, param2);
}

unsigned FakeWinSystem::midiMessage (bool input, unsigned deviceId, unsigned message, std::uintptr_t param1, std::uintptr_t param2)
{
    using Query = MidiDevice::Query;
    std::lock_guard<std::mutex> lock (state->mutex);
    const auto& table = input ? state->midiInputs : state->midiOutputs;
    // Ids at or past the end of the table get the bad-device code.
    if (deviceId >= table.size())
        return kBadDeviceId;
    const auto& device = table[deviceId];
    const bool terminated = device.query != Query::unterminated;
    // Counts the bytes of the 16-bit path characters: a 5-character path is 12 bytes when
    // terminated and 10 when not.
    const std::size_t bytes = (device.path.size() + (terminated ? 1 : 0)) * sizeof (char16_t);

    if (message == winsys::kQueryDeviceInterfaceSize)
    {
        // A null out pointer fails just like a scripted failure; sizeZero reports 0 bytes.
        if (device.query == Query::sizeFails || param1 == 0)
            return kError;
        *reinterpret_cast<std::uint32_t*> (param1) = device.query == Query::sizeZero ? 0u : static_cast<std::uint32_t> (bytes);
        return winsys::kNoError;
    }
    if (message == winsys::kQueryDeviceInterface)
    {
        // sizeZero also fails the read, so a caller that trusts a 0 size never gets data.
        if (device.query == Query::readFails || device.query == Query::sizeZero || param1 == 0)
            return kError;
        // A buffer even one byte short returns the invalid-parameter code and nothing is copied.
        if (param2 < bytes)
            return kInvalidParameter;
        // Exactly the bytes the size query reported: no terminator for an unterminated path.
        std::memcpy (reinterpret_cast<void*> (param1), device.path.c_str(), bytes);
        return winsys::kNoError;
    }
    // Any other query is reported as unsupported.
    return kNotSupported;
}
} // namespace tnv::test
