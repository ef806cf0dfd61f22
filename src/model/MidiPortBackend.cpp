#include "model/MidiPortBackend.h"

#include <atomic>

namespace tnv
{
namespace
{
    class JuceInputPort : public MidiInputPort
    {
    public:
        explicit JuceInputPort (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) {}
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

    juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        juce::StringArray names;
        for (const auto& d : devices)
            names.add (d.name);
        return names;
    }

    JuceMidiPortBackend& juceBackend()
    {
        static JuceMidiPortBackend backend;
        return backend;
    }

    std::unique_ptr<MidiPortBackend>& installedBackend()
    {
        static std::unique_ptr<MidiPortBackend> installed;
        return installed;
    }

    std::atomic<MidiPortBackend*>& currentBackend()
    {
        static std::atomic<MidiPortBackend*> current { nullptr };
        return current;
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

std::unique_ptr<MidiInputPort> JuceMidiPortBackend::OpenInput (int index, juce::MidiInputCallback* callback)
{
    const auto devices = juce::MidiInput::getAvailableDevices();
    if (index < 0 || index >= devices.size() || callback == nullptr)
        return nullptr;

    auto input = juce::MidiInput::openDevice (devices[index].identifier, callback);
    if (input == nullptr)
        return nullptr;
    return std::make_unique<JuceInputPort> (std::move (input));
}

std::unique_ptr<MidiOutputPort> JuceMidiPortBackend::OpenOutput (int index)
{
    const auto devices = juce::MidiOutput::getAvailableDevices();
    if (index < 0 || index >= devices.size())
        return nullptr;

    auto output = juce::MidiOutput::openDevice (devices[index].identifier);
    if (output == nullptr)
        return nullptr;
    return std::make_unique<JuceOutputPort> (std::move (output));
}

MidiPortBackend& MidiPortBackend::Get()
{
    if (auto* b = currentBackend().load (std::memory_order_acquire))
        return *b;
    return juceBackend();
}

void MidiPortBackend::Install (std::unique_ptr<MidiPortBackend> backend)
{
    currentBackend().store (backend.get(), std::memory_order_release);
    installedBackend() = std::move (backend);
}

} // namespace tnv
