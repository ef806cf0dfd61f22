/*
 * Adapts the framework's MIDI service to the port layer. The listing methods copy names or
 * identifiers out of getAvailableDevices in its order. The open methods look a port up by
 * identifier and wrap the framework object in a small port class that forwards each call to it.
 * Get returns an installed backend if there is one, else a framework backend created on first use.
 * Each listing call asks the framework afresh, so two lists taken at different moments can differ.
 */
#include "model/MidiPortBackend.h"

namespace tnv
{
namespace
{
    class JuceInputPort : public MidiInputPort
    {
    public:
        explicit JuceInputPort (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) {}
        // Stops the input before the owned framework port is deleted, which is how deleting a port
        // also stops it.
        ~JuceInputPort() override { input->stop(); }
        void Start() override { input->start(); }
        void Stop() override { input->stop(); }
        juce::String GetName() const override { return input->getName(); }

    private:
        std::unique_ptr<juce::MidiInput> input;
    };

    class JuceOutputPort : public MidiOutputPort
    {
    public:
        explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out)) {}
        void SendNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }
        juce::String GetName() const override { return output->getName(); }

    private:
        std::unique_ptr<juce::MidiOutput> output;
    };

    // Keeps the framework's device order, so a name's position in the result is its port's index.
    juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        juce::StringArray names;
        for (const auto& d : devices)
            names.add (d.name);
        return names;
    }

    juce::StringArray identifiersOf (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        juce::StringArray identifiers;
        for (const auto& d : devices)
            identifiers.add (d.identifier);
        return identifiers;
    }
} // namespace

juce::StringArray JuceMidiPortBackend::GetInputNames()
{
    return namesOf (juce::MidiInput::getAvailableDevices());
}

juce::StringArray JuceMidiPortBackend::GetOutputNames()
{
    return namesOf (juce::MidiOutput::getAvailableDevices());
}

juce::StringArray JuceMidiPortBackend::GetInputIdentifiers()
{
    return identifiersOf (juce::MidiInput::getAvailableDevices());
}

juce::StringArray JuceMidiPortBackend::GetOutputIdentifiers()
{
    return identifiersOf (juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiInputPort> JuceMidiPortBackend::OpenInput (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    // The framework finds the port by its identifier and opens nothing when it is gone.
    if (identifier.isEmpty() || callback == nullptr)
        return nullptr;

    auto input = juce::MidiInput::openDevice (identifier, callback);
    if (input == nullptr)
        return nullptr;
    // The wrapper is returned unstarted; the caller calls Start() once it is ready for deliveries.
    return std::make_unique<JuceInputPort> (std::move (input));
}

std::unique_ptr<MidiOutputPort> JuceMidiPortBackend::OpenOutput (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return nullptr;

    auto output = juce::MidiOutput::openDevice (identifier);
    if (output == nullptr)
        return nullptr;
    return std::make_unique<JuceOutputPort> (std::move (output));
}

MidiPortBackend& MidiPortBackend::Get()
{
    // Built on the first call and kept until program end; Get returns it while nothing is
    // installed.
    static JuceMidiPortBackend framework;
    return CSeam<MidiPortBackend>::GetOr (framework);
}

void MidiPortBackend::Install (std::unique_ptr<MidiPortBackend> backend)
{
    CSeam<MidiPortBackend>::Install (std::move (backend));
}

} // namespace tnv
