#pragma once

#include "sim/bootloaders/SimBootLoader.h"

namespace tnv::sim
{
/** A simulated MIDIPlus boot loader. The running device enters it on the product key (F0, key,
    F7). In the boot loader the key is the hello (answered 26); record chunks carry upper-case
    hexadecimal text of at most 22 characters; a whole record is checked (length and check word)
    and answered 26 when stored, 32 when its check fails. A record without data bytes is the
    end record: stored, it is answered 119 (update finished). */
class SimMidiPlusBootLoader : public SimBootLoader
{
public:
    static constexpr int kAccepted = 26, kCrcError = 32, kFinished = 119, kAgain = 0x10;

    SimMidiPlusBootLoader (std::weak_ptr<SimulatedMidiService> service, std::uint16_t bootProductId,
                           std::vector<std::uint8_t> productKey);

    /** The handshake, sent to the running device, starts the boot loader. */
    bool EntersOnMessage() const override { return true; }

protected:
    bool HandleWhileRunning (SimulatedDevice& device, const juce::MidiMessage& message) override;
    void HandleInBootLoader (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) override;
    void ResetTransfer() override { record.clear(); }

private:
    bool isHello (const juce::MidiMessage& message) const;
    void answer (SimulatedDevice& device, int value, int portPair);

    const std::vector<std::uint8_t> productKey;
    std::vector<std::uint8_t> record;
};
} // namespace tnv::sim
