#pragma once

#include "support/SimProtocolRig.h"
#include "support/VirtualPacing.h"

#include "model/updater/IFWUpdater.h"
#include "sim/bootloaders/SimBootLoader.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tnv::test
{
/** A sample device on the simulated MIDI service with its boot loader, for burning firmware
    with one updater over the real MIDI communication: the test enters the boot loader, the rig
    opens its ports with itself as input callback and runs the updater's burn on a worker thread
    of its own, in virtual time. Header-only so benchmarks can use it too (with real pacing). */
class SimBurnRig : public IFWHelper,
                   public juce::MidiInputCallback
{
public:
    explicit SimBurnRig (const juce::String& fileName, const SimProtocolRig::DefinitionEdit& edit = {}, bool virtualTime = true)
        : rig (fileName, edit)
    {
        bootLoader = sim::AddBootLoader (rig.service, *rig.device);
        // File after file goes into one boot loader here: the device does not restart after a
        // complete image, whatever its definition says (tests of the return switch it back on).
        if (bootLoader != nullptr)
            bootLoader->SetRestartsByItself (false);
        if (virtualTime)
        {
            auto owned = std::make_unique<VirtualPacing>();
            pacing = owned.get();
            pacing->Watch (rig.device);
            Pacing::Install (std::move (owned));
        }
    }

    ~SimBurnRig() override
    {
        rig.midi->CloseDevice();
        Pacing::Install (nullptr);
    }

    /** The test's cue: the device enters its boot loader (its normal ports vanish). */
    void Enter()
    {
        bootLoader->Enter (*rig.device);
        rig.service->WaitForUsbEvents (5000);
    }

    /** Opens the boot loader's ports and runs one burn of `file` with `updater` on a worker
        thread; returns its result. */
    juce::Result Burn (IFWUpdater& updater, const juce::File& file, int vid, std::vector<int> pids)
    {
        const auto opened = rig.midi->OpenDeviceForBurn (vid, pids, this);
        if (opened.failed())
            return opened;

        rig.device->ClearReceived();
        {
            const std::lock_guard<std::mutex> sl (lock);
            progress.clear();
        }
        updater.Init (this);
        updater.SetFile (file);
        {
            const std::lock_guard<std::mutex> sl (lock);
            current = &updater;
        }
        juce::Result result = juce::Result::fail ("not run");
        std::thread worker ([&] { result = updater.Burn(); });
        worker.join();
        // The last frames may still be on their way (the Vexor end frame is not acknowledged).
        rig.device->WaitUntilIdle (5000);
        {
            const std::lock_guard<std::mutex> sl (lock);
            current = nullptr;
        }
        updater.Term();
        return result;
    }

    void SendMidiMessage (const juce::MidiMessage& message) override { rig.midi->SendMidiMessage (message); }

    bool ShouldStop() const override { return stop.load(); }

    void SetProgress (double value) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        progress.push_back (value);
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        if (current != nullptr)
            current->HandleMidiMessage (message);
    }

    std::vector<double> Progress() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return progress;
    }

    /** What the boot loader received during the last burn. */
    std::vector<juce::MidiMessage> Received() const { return rig.device->GetReceived(); }

    SimProtocolRig rig;
    std::shared_ptr<sim::SimBootLoader> bootLoader;
    VirtualPacing* pacing = nullptr;
    std::atomic<bool> stop { false };

private:
    mutable std::mutex lock;
    IFWUpdater* current = nullptr;
    std::vector<double> progress;
};
} // namespace tnv::test
