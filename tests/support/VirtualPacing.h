#pragma once

#include "model/Pacing.h"
#include "sim/SimulatedDevice.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tnv::test
{
/** A pacing in virtual time for the firmware tests: every send, sleep or wait first lets the simulated devices answer everything sent so far (they run on their own
    threads), then lets the time pass at once. So a 100 ms poll sees the answer the boot loader
    gives, and a three-second time-out ladder takes no real time. */
class VirtualPacing : public NoPausePacing
{
public:
    void Watch (std::shared_ptr<sim::SimulatedDevice> device)
    {
        const std::lock_guard<std::mutex> sl (lock);
        devices.push_back (std::move (device));
    }

    /** Every message is handled (and answered) before the sender goes on, so the same burn
        always takes the same virtual time. */
    void PauseAfterSend() override { settle(); }

    void Sleep (int milliseconds) override
    {
        settle();
        elapsed += juce::jmax (0, milliseconds);
    }

    bool WaitForEvent (juce::WaitableEvent& event, int milliseconds) override
    {
        settle();
        if (event.wait (0))
            return true;
        elapsed += juce::jmax (0, milliseconds);
        return false;
    }

    /** Virtual milliseconds passed in sleeps and unanswered waits. */
    juce::int64 ElapsedMs() const { return elapsed.load(); }

private:
    void settle()
    {
        std::vector<std::shared_ptr<sim::SimulatedDevice>> watched;
        {
            const std::lock_guard<std::mutex> sl (lock);
            watched = devices;
        }
        for (auto& device : watched)
            device->WaitUntilIdle (10000);
    }

    std::mutex lock;
    std::vector<std::shared_ptr<sim::SimulatedDevice>> devices;
    std::atomic<juce::int64> elapsed { 0 };
};
} // namespace tnv::test
