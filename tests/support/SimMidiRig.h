#pragma once

#include "support/FakeMidiProtocol.h"
#include "support/TempFolder.h"

#include "sim/SimulatedMidiService.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tnv::test
{
/** The fields of a small device definition for the MIDI tests. */
struct SimDefinition
{
    juce::String name = "Sim Pad";
    int usbVendorId = 0x3a7e;
    int usbProductId = 0x0220;
    int updaterProductId = 0x0222;
    juce::String manufacturerId = "003a7e";
    juce::String familyId = "0802";
    juce::String familyMemberId = "0001";
    juce::String updateOnlyFamilyMemberId = "7f??";
    juce::String firmwareFormat = "$0.$1.$2";
    juce::String minFirmware;
    juce::String badInquiryMessage;
    juce::String protocol = "none";

    juce::String FileName() const { return name.removeCharacters (" ") + ".json"; }
    juce::String ToJson() const;
};

/** Records the MidiComMessage copies posted by the MIDI communication (message thread). */
class SimMessageRecorder : public juce::MessageListener
{
public:
    struct Copy
    {
        juce::MidiMessage message;
        bool incoming = false;
    };

    void handleMessage (const juce::Message& message) override;

    /** Delivers every copy posted so far, then forgets them all. Message thread. */
    void DrainAndClear();

    std::vector<Copy> copies;

private:
    bool drained = false;
};

/** Records the messages a boot-loader callback receives (MIDI input thread). */
class SimCallbackRecorder : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        received.push_back (message);
    }

    size_t Count() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return received.size();
    }

private:
    mutable std::mutex lock;
    std::vector<juce::MidiMessage> received;
};

/** A simulated device behaviour that remembers on which port pair each message arrived and
    answers nothing. */
class SimPairRecorder : public sim::SimulatedBehaviour
{
public:
    bool HandleMessage (sim::SimulatedDevice&, const juce::MidiMessage& message, int portPair) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        arrivals.emplace_back (portPair, message);
        return false;
    }

    std::vector<std::pair<int, juce::MidiMessage>> Arrivals() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return arrivals;
    }

private:
    mutable std::mutex lock;
    std::vector<std::pair<int, juce::MidiMessage>> arrivals;
};

/** The program's MIDI side on the simulated MIDI service, in a temporary data folder:
    definitions written as files, the simulated service installed, the catalogue and the MIDI
    communication created, a definition loaded into the device model and the fake protocol
    standing in for the device model's. Everything is undone by the destructor. */
class SimMidiRig
{
public:
    explicit SimMidiRig (std::vector<SimDefinition> definitions = { SimDefinition() });
    ~SimMidiRig();

    SimMidiRig (const SimMidiRig&) = delete;
    SimMidiRig& operator= (const SimMidiRig&) = delete;

    /** Plugs in a simulated device built from the definition file (before Start() it is
        reported while the ids are declared). */
    std::shared_ptr<sim::SimulatedDevice> Plug (const SimDefinition& definition, int portPairs = 1);

    /** Creates the catalogue and the MIDI communication, loads `definition` into the device
        model and marks it connected as the catalogue sees it. */
    void Start (const SimDefinition& definition);

    /** Runs the message loop until `condition` holds or `timeoutMs` passed. */
    static bool PumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

    juce::File ResourceFolder() const { return temp.folder.getChildFile ("Resources"); }

    std::shared_ptr<sim::SimulatedMidiService> service;
    FakeMidiProtocol protocol;
    SimMessageRecorder recorder;
    bool useFakeProtocol = true;

private:
    TempFolder temp;
    juce::File previousDataDir;
};

} // namespace tnv::test
