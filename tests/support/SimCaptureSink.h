#pragma once

#include "sim/SimulatedDevice.h"
#include "model/protocol/IProtocol.h"

#include <mutex>

namespace tnv::test
{
/** Collects, as hex texts, what a simulated device sends to the host on the port pair it is
    connected to. */
class SimCaptureSink : public sim::HostSink
{
public:
    void Deliver (const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        texts.add (IProtocol::toHexString (message));
    }

    juce::StringArray Texts() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return texts;
    }

private:
    mutable std::mutex lock;
    juce::StringArray texts;
};
} // namespace tnv::test
