#pragma once

#include "sim/SimulatedDevice.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tnv::sim
{
class SimulatedMidiService;

/** Base of the simulated boot loaders.

    Added to a simulated device before its protocol behaviour, it lets the running device
    handle everything until the boot loader is entered: by the enter-update message where the
    protocol has one (HandleWhileRunning), or by a test's cue (Enter), as when a user holds the
    buttons while plugging the device in. Entering moves the device to the boot loader's USB
    product id: the normal ports vanish and the boot loader's appear. From then on every message
    goes to the boot loader, which rebuilds the firmware image it receives.

    A script makes answers go wrong for tests: from the answer numbered `after` (counting from 0
    since the boot loader was entered), `times` answers (-1: all) get the fault. An answer given
    a fault stores nothing, so the updater's repetition is received as the same unit. */
class SimBootLoader : public SimulatedBehaviour,
                      public std::enable_shared_from_this<SimBootLoader>
{
public:
    enum class Fault
    {
        none,
        silence,        ///< no answer
        refuse,         ///< the protocol's refusal (or "send again")
        answer,         ///< answers `value` instead of the right answer
        wrongChannel,   ///< the right answer on another channel
        wrongNote,      ///< the right answer with another note number
        wrongVelocity,  ///< the right answer with another velocity
        wrongCounter,   ///< the right answer carrying the counter of the frame before
        badChecksum,    ///< the right answer with a broken checksum
        oversize        ///< the right answer padded past the longest frame
    };

    struct Script
    {
        Fault fault = Fault::none;
        int value = 0;
        int after = 0;
        int times = 0;
        int delayMs = 0; ///< delay of every answer
    };

    SimBootLoader (std::weak_ptr<SimulatedMidiService> service, std::uint16_t bootProductId);

    void SetScript (const Script& script);

    /** Whether the device restarts by itself, running normally, once its boot loader has
        received and acknowledged a whole image (false at construction: it waits for a pull of
        its cable). */
    void SetRestartsByItself (bool restarts);
    bool RestartsByItself() const;
    /** Whether a device whose text after an update is `postUpdateMessage` restarts by itself:
        the text says that it "restarts by itself" (in any case). */
    static bool SaysItRestartsByItself (const juce::String& postUpdateMessage);

    /** True when the program's enter-update message starts the boot loader; false when only
        the user's hand does (buttons held while plugging the device in). */
    virtual bool EntersOnMessage() const { return false; }

    /** Enters the boot loader: the device moves to the boot loader's product id (an unplugged
        device is plugged in under it). */
    void Enter (SimulatedDevice& device);

    bool IsActive() const;
    /** True once the whole image was received and acknowledged. */
    bool IsComplete() const;
    /** The firmware image received so far, as the protocol's units put it together. */
    std::vector<std::uint8_t> GetImage() const;
    /** Answers given (faulty ones included) and messages the boot loader could not read. */
    int GetAnswerCount() const;
    int GetMalformedCount() const;
    /** Units (packets, records, frames, pages) stored so far. */
    int GetUnitCount() const;

    /** The 64-bit FNV-1a hash of an image, as the completion log writes it ("midi", notice:
        "Simulated boot loader of <device>: firmware image of <n> bytes received, FNV-1a <hex>"). */
    static std::uint64_t ImageHash (const std::vector<std::uint8_t>& bytes);

    bool HandleMessage (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) final;
    /** A pulled and replugged cable ends the boot loader: the device runs normally again. */
    void PoweredUp (SimulatedDevice& device) override;
    /** "bootLoaderRunning": whether the boot loader runs. */
    void AddState (const SimulatedDevice& device, juce::DynamicObject& state) const override;

protected:
    /** A message to the running device; true when handled. Nothing by default. */
    virtual bool HandleWhileRunning (SimulatedDevice&, const juce::MidiMessage&) { return false; }
    /** A message to the boot loader, called with `lock` held. */
    virtual void HandleInBootLoader (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) = 0;
    /** Forgets the transfer when the boot loader is entered (lock held). */
    virtual void ResetTransfer() {}

    /** The fault of the next answer (lock held); `value` is the script's. */
    Fault TakeFault (int& value);
    /** Sends an answer with the script's delay. */
    void Answer (SimulatedDevice& device, const juce::MidiMessage& message, int portPair) const;

    mutable std::mutex lock;
    std::vector<std::uint8_t> image;
    bool complete = false;
    int malformed = 0;
    int units = 0;

private:
    /** The device restarts after its update: it leaves the boot loader for its normal product id. */
    void restart (SimulatedDevice& device);

    std::weak_ptr<SimulatedMidiService> service;
    const std::uint16_t bootProductId;
    Script script;
    bool active = false;
    bool restartsByItself = false;
    int answers = 0;
};

/** Adds the boot loader that the device's variant (else the first variant with a firmware updater) names
    ("huaxin", "midiplus", "vexor" or "worlde") to the device, before its other behaviours, and
    returns it; null when the definition names none of them. The boot loader restarts the
    device by itself where the updater's "postUpdateMessage" says so. */
std::shared_ptr<SimBootLoader> AddBootLoader (const std::shared_ptr<SimulatedMidiService>& service, SimulatedDevice& device);

/** Note-on helper of the note-based boot loaders (channels 1 to 16). */
juce::MidiMessage SimNoteOn (int channel, int note, int velocity);

} // namespace tnv::sim
