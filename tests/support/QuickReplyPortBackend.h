#pragma once

#include "model/MidiCommunication.h"
#include "model/MidiPortBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace tnv::test
{
/** A MIDI port backend over another one (the simulated service's) that plays a device quicker
    than the program: while replies are awaited, each send returns only once the device's next
    message has gone through the program's input callback. */
class QuickReplyPortBackend : public MidiPortBackend
{
public:
    /** How long a send waits for the answer at most (a device that does not answer). */
    static constexpr int kAnswerWaitMs = 5000;

    explicit QuickReplyPortBackend (MidiPortBackend& backendBelow) : below (backendBelow) {}

    /** While set, every send waits for the device's answer before it returns. */
    std::atomic<bool> awaitReplies { false };

    juce::StringArray GetInputNames() override { return below.GetInputNames(); }
    juce::StringArray GetOutputNames() override { return below.GetOutputNames(); }
    juce::StringArray GetInputIdentifiers() override { return below.GetInputIdentifiers(); }
    juce::StringArray GetOutputIdentifiers() override { return below.GetOutputIdentifiers(); }

    std::unique_ptr<MidiInputPort> OpenInput (const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        // The relays live as long as the backend: a port may still call one until it is closed.
        relays.push_back (std::make_unique<Relay> (*this, callback));
        return below.OpenInput (identifier, relays.back().get());
    }

    std::unique_ptr<MidiOutputPort> OpenOutput (const juce::String& identifier) override
    {
        auto port = below.OpenOutput (identifier);
        if (port == nullptr)
            return nullptr;
        return std::make_unique<Output> (*this, std::move (port));
    }

    /** Installs a quick backend over the one in use for its lifetime; the MIDI communication's
        ports are closed before it goes. */
    class Scoped
    {
    public:
        Scoped() : Scoped (std::make_unique<QuickReplyPortBackend> (MidiPortBackend::Get())) {}

        ~Scoped()
        {
            if (MidiCommunication::HasInstance())
                MidiCommunication::GetInstance()->CloseDevice();
        }

        QuickReplyPortBackend& backend;

    private:
        explicit Scoped (std::unique_ptr<QuickReplyPortBackend> quick) : backend (*quick), install (std::move (quick)) {}
        MidiPortBackend::ScopedInstall install;
    };

private:
    /** Hands every incoming message to the program, then counts it. */
    struct Relay : juce::MidiInputCallback
    {
        Relay (QuickReplyPortBackend& o, juce::MidiInputCallback* t) : owner (o), target (t) {}

        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
        {
            if (target != nullptr)
                target->handleIncomingMidiMessage (source, message);
            {
                const std::lock_guard<std::mutex> sl (owner.lock);
                ++owner.delivered;
            }
            owner.arrived.notify_all();
        }

        QuickReplyPortBackend& owner;
        juce::MidiInputCallback* target;
    };

    /** Sends through the port below, then waits for the answer when replies are awaited. */
    struct Output : MidiOutputPort
    {
        Output (QuickReplyPortBackend& o, std::unique_ptr<MidiOutputPort> p) : owner (o), port (std::move (p)) {}

        void SendNow (const juce::MidiMessage& message) override
        {
            std::unique_lock<std::mutex> sl (owner.lock);
            const auto before = owner.delivered;
            sl.unlock();
            port->SendNow (message);
            if (! owner.awaitReplies)
                return;
            sl.lock();
            owner.arrived.wait_for (sl, std::chrono::milliseconds (kAnswerWaitMs), [&] { return owner.delivered > before; });
        }

        juce::String GetName() const override { return port->GetName(); }

        QuickReplyPortBackend& owner;
        std::unique_ptr<MidiOutputPort> port;
    };

    MidiPortBackend& below;
    std::vector<std::unique_ptr<Relay>> relays;
    std::mutex lock;
    std::condition_variable arrived;
    long long delivered = 0;
};
} // namespace tnv::test
