#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

#include "CSeam.h"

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

    The lists are in index order, the order of the indexes that the USB MIDI device manager
    hands out. Ports are opened by their identifier, which stays with its port while other
    ports come and go (an index does not). The default backend is the framework's MIDI service; the simulated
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
    /** Identifiers of the MIDI inputs, in index order. */
    virtual juce::StringArray GetInputIdentifiers() = 0;
    /** Identifiers of the MIDI outputs, in index order. */
    virtual juce::StringArray GetOutputIdentifiers() = 0;
    /** Opens the input with this identifier with `callback`, not started yet; null for an empty
        identifier, a port that is no longer listed or one that fails to open. */
    virtual std::unique_ptr<MidiInputPort> OpenInput (const juce::String& identifier, juce::MidiInputCallback* callback) = 0;
    /** Opens the output with this identifier; null for an empty identifier, a port that is no
        longer listed or one that fails to open. */
    virtual std::unique_ptr<MidiOutputPort> OpenOutput (const juce::String& identifier) = 0;

    /** The backend in use (the framework's unless another was installed). */
    static MidiPortBackend& Get();
    /** Replaces the backend in use; null restores the framework's. Call while no port is open. */
    static void Install (std::unique_ptr<MidiPortBackend> backend);

    /** Installs a backend for its own lifetime, then restores the previous one (tests). */
    using ScopedInstall = CSeam<MidiPortBackend>::Scoped;
};

/** The framework's MIDI service: index i is getAvailableDevices()[i]. */
class JuceMidiPortBackend : public MidiPortBackend
{
public:
    juce::StringArray GetInputNames() override;
    juce::StringArray GetOutputNames() override;
    juce::StringArray GetInputIdentifiers() override;
    juce::StringArray GetOutputIdentifiers() override;
    std::unique_ptr<MidiInputPort> OpenInput (const juce::String& identifier, juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutputPort> OpenOutput (const juce::String& identifier) override;
};

} // namespace tnv
