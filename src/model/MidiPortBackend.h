#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace tnv
{
/** An open MIDI input port. Deleting it stops it; after Stop() or deletion returns, its
    callback is no longer running and will not be called again. */
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    /** Starts delivering incoming messages to the callback given at opening. */
    virtual void Start() = 0;
    /** Stops delivering; waits for a delivery in progress to finish. */
    virtual void Stop() = 0;
    /** The port's name as listed by the backend. */
    virtual juce::String GetName() const = 0;
};

/** An open MIDI output port. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    /** Sends the message at once. */
    virtual void SendNow (const juce::MidiMessage& message) = 0;
    /** The port's name as listed by the backend. */
    virtual juce::String GetName() const = 0;
};

/** The layer below the MIDI communication that lists, opens and drives MIDI ports.

    Ports are addressed by their index in the backend's lists, the index that the USB MIDI
    device manager hands out. The default backend is the framework's MIDI service; the simulated
    MIDI service and tests install their own with Install(). The input callback runs on the
    backend's own input thread; its source argument may be null (ports that are not framework
    ports have no juce::MidiInput object). */
class MidiPortBackend
{
public:
    virtual ~MidiPortBackend() = default;

    /** Names of the MIDI inputs, in index order. */
    virtual juce::StringArray GetInputNames() = 0;
    /** Names of the MIDI outputs, in index order. */
    virtual juce::StringArray GetOutputNames() = 0;
    /** Opens the input at `index` with `callback`, not started yet; null for -1, an index out of
        range or a port that fails to open. */
    virtual std::unique_ptr<MidiInputPort> OpenInput (int index, juce::MidiInputCallback* callback) = 0;
    /** Opens the output at `index`; null for -1, an index out of range or a port that fails. */
    virtual std::unique_ptr<MidiOutputPort> OpenOutput (int index) = 0;

    /** The backend in use (the framework's unless another was installed). */
    static MidiPortBackend& Get();
    /** Replaces the backend in use; null restores the framework's. Call while no port is open. */
    static void Install (std::unique_ptr<MidiPortBackend> backend);
};

/** The framework's MIDI service: index i is getAvailableDevices()[i], opened by identifier. */
class JuceMidiPortBackend : public MidiPortBackend
{
public:
    juce::StringArray GetInputNames() override;
    juce::StringArray GetOutputNames() override;
    std::unique_ptr<MidiInputPort> OpenInput (int index, juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutputPort> OpenOutput (int index) override;
};

} // namespace tnv
