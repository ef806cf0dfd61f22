#pragma once

#include "UsbMidiDeviceManager.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

inline void PrintTo (const UsbMidiDeviceManager::midiInstancePorts& p, std::ostream* os)
{
    *os << "(" << p.inputIndex << " \"" << p.inputIdentifier << "\", " << p.outputIndex << " \"" << p.outputIdentifier << "\")";
}

namespace tnv::test
{
/** Records every report of a USB MIDI device manager with the thread it came on; onReport runs
    first, inside the callback. */
class RecordingListener : public UsbMidiDeviceManager::Listener
{
public:
    static constexpr auto kGenerousWait = std::chrono::seconds (20);

    struct Report
    {
        bool connected;
        unsigned short vid, pid;
        std::thread::id thread;
    };

    void ConnectedDevice (unsigned short vid, unsigned short pid) override { record (true, vid, pid); }
    void RemovedDevice (unsigned short vid, unsigned short pid) override { record (false, vid, pid); }

    /** Waits until at least n reports arrived (generous limit); returns them. */
    std::vector<Report> waitFor (size_t n)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait_for (lock, kGenerousWait, [&] { return reports.size() >= n; });
        return reports;
    }

    std::vector<Report> snapshot()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return reports;
    }

    std::function<void (const Report&)> onReport;

private:
    void record (bool connected, unsigned short vid, unsigned short pid)
    {
        Report r { connected, vid, pid, std::this_thread::get_id() };
        if (onReport)
            onReport (r);
        std::lock_guard<std::mutex> lock (mutex);
        reports.push_back (r);
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Report> reports;
};
/** Two recording listeners registered in order (with a null listener between them, which the
    manager ignores); order notes which of the two each report reached. */
struct ListenerPair
{
    RecordingListener first, second;
    std::vector<const RecordingListener*> order;

    explicit ListenerPair (UsbMidiDeviceManager& manager)
    {
        first.onReport = [this] (auto&) { order.push_back (&first); };
        second.onReport = [this] (auto&) { order.push_back (&second); };
        manager.AddListener (&first);
        manager.AddListener (nullptr);
        manager.AddListener (&second);
    }

    ListenerPair (const ListenerPair&) = delete;
    ListenerPair& operator= (const ListenerPair&) = delete;
};

/** Makes a listener call back into its manager from every report, as a listener might: a port
    lookup (whose pair count goes into portCounts), adding a listener, declaring another pair and
    removing the added listener again. */
inline void CallBackIntoManager (RecordingListener& listener, UsbMidiDeviceManager& manager, RecordingListener& added,
                                 std::vector<size_t>& portCounts, unsigned short otherPid)
{
    listener.onReport = [&manager, &added, &portCounts, otherPid] (const RecordingListener::Report& r)
    {
        portCounts.push_back (manager.GetDevicePortsIndex (r.vid, r.pid).size());
        manager.AddListener (&added);
        manager.AddDeviceSupport (r.vid, otherPid);
        manager.RemoveListener (&added);
    };
}
} // namespace tnv::test
