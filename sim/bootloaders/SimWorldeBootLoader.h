#pragma once

#include "sim/bootloaders/SimBootLoader.h"

namespace tnv::sim
{
/** A simulated Worlde boot loader, entered by the test's cue. It answers the hello (note 1
    velocity 2, then note 126 velocity 125, channel 11) with note 0 velocity 2, echoes the page
    count, gathers the data note-ons of channel 1 into 512-byte pages and answers each page with
    velocity 4, the last with 5. */
class SimWorldeBootLoader : public SimBootLoader
{
public:
    using SimBootLoader::SimBootLoader;

    /** The page count received (-1 before it came). */
    int GetPageCount() const;

protected:
    void HandleInBootLoader (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) override;
    void ResetTransfer() override;

private:
    enum class Phase { idle, helloStarted, waitingForCount, receiving };

    /** The answer on channel 11, with the script's fault. */
    void answer (SimulatedDevice& device, int note, int velocity, int portPair);

    Phase phase = Phase::idle;
    int pages = -1;
    std::vector<std::uint8_t> page;
};
} // namespace tnv::sim
