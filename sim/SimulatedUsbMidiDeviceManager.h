#pragma once

#include "UsbMidiDeviceManager.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace tnv::sim
{
class SimulatedMidiService;

/** The USB MIDI device manager of the simulated MIDI service: reports arrivals and removals of
    watched (vendor id, product id) pairs from a thread of its own, as a real manager reports
    USB events, and maps a pair to the port indexes of the simulated devices. */
class SimulatedUsbMidiDeviceManager : public UsbMidiDeviceManager
{
public:
    explicit SimulatedUsbMidiDeviceManager (std::shared_ptr<SimulatedMidiService> service);
    ~SimulatedUsbMidiDeviceManager() override;

    void AddDeviceSupport (unsigned short vid, unsigned short pid) override;
    void RemoveDeviceSupport (unsigned short vid, unsigned short pid) override;
    std::vector<midiInstancePorts> GetDevicePortsIndex (unsigned short vid, unsigned short pid) override;
    void AddListener (Listener* listener) override;
    void RemoveListener (Listener* listener) override;

    /** Queues an arrival (true) or removal (false) for the USB thread. */
    void QueueEvent (std::uint16_t vid, std::uint16_t pid, bool arrived);
    /** Waits until the USB thread has reported every event queued so far. */
    bool WaitForEvents (int timeoutMs);
    bool IsWatched (std::uint16_t vid, std::uint16_t pid) const;

private:
    struct UsbEvent
    {
        std::uint16_t vid = 0;
        std::uint16_t pid = 0;
        bool arrived = false;
    };

    void run();
    void report (const UsbEvent& event);

    std::shared_ptr<SimulatedMidiService> service;

    mutable std::mutex watchLock;
    std::set<std::pair<std::uint16_t, std::uint16_t>> watched;

    std::mutex listenerLock;

    std::mutex queueLock;
    std::condition_variable queueWake;
    std::deque<UsbEvent> events;
    bool reporting = false;
    bool quit = false;
    std::thread thread;
};

} // namespace tnv::sim
