#pragma once

#include "support/PumpUntil.h"
#include "support/TempFolder.h"

#include "definition/Config.h"
#include "sim/SimOrvalenBehaviour.h"
#include "sim/SimulatedMidiService.h"
#include "model/Device.h"
#include "model/DevicesInfo.h"
#include "model/Editor.h"
#include "model/protocol/IProtocol.h"
#include "model/MidiCommunication.h"
#include "UsbMidiDeviceManager.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace tnv::test
{
/** A sample device definition loaded into the device model, with a simulated device of the
    same definition plugged into the simulated MIDI service and speaking the definition's
    protocol. Everything runs over the real MIDI communication with its real threads; the
    caller's thread is the message thread. Header-only so benchmarks can use it too. */
class SimProtocolRig
{
public:
    using DefinitionEdit = std::function<void (juce::DynamicObject&)>;

    /** Copies the sample data's resource folder into a temporary data folder, lets `edit`
        change the main file of `fileName`, plugs in the simulated device, creates the MIDI
        communication and loads the definition. */
    explicit SimProtocolRig (const juce::String& fileName, const DefinitionEdit& edit = {})
        : previousDataDir (kTNVDataDir())
    {
        SetTNVDataDir (temp.folder);
        const auto resources = temp.folder.getChildFile ("Resources");
        SourceResources().copyDirectoryTo (resources);

        const auto mainFile = resources.getChildFile (fileName);
        auto definition = juce::JSON::parse (mainFile);
        if (edit != nullptr && definition.getDynamicObject() != nullptr)
        {
            edit (*definition.getDynamicObject());
            mainFile.replaceWithText (juce::JSON::toString (definition));
        }

        service = sim::SimulatedMidiService::Install();
        auto simulated = sim::SimulatedDevice::FromDefinitionFile (mainFile);
        behaviour = sim::CreateProtocolBehaviour (simulated->GetDefinition());
        simulated->AddBehaviour (behaviour);
        device = service->PlugIn (std::move (simulated));
        service->WaitForUsbEvents (5000);

        midi = MidiCommunication::GetInstance();
        model = Device::GetInstance();
        loadResult = model->SetDevice (fileName);

        if (auto* info = DevicesInfo::GetInstance()->GetInfo (model->GetName()))
        {
            const auto state = DevicesInfo::GetInstance()->GetConnectionState (*info);
            model->SetConnected (state.connected, state.productId);
        }
    }

    ~SimProtocolRig()
    {
        if (MidiCommunication::HasInstance())
            MidiCommunication::GetInstance()->CloseDevice();
        UsbMidiDeviceManager::DeleteInstance();
        MidiCommunication::DeleteInstance();
        DevicesInfo::DeleteInstance();
        sim::SimulatedMidiService::Uninstall();
        device.reset();
        service.reset();

        // Let posted copies and change messages go before the objects they refer to.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        Device::DeleteInstance();
        SetTNVDataDir (previousDataDir);
    }

    SimProtocolRig (const SimProtocolRig&) = delete;
    SimProtocolRig& operator= (const SimProtocolRig&) = delete;

    /** Opens the device's ports with the identity check. */
    juce::Result Open() { return midi->OpenDevice (false, false); }

    IProtocol* Protocol() const { return model->GetProtocol(); }

    template <typename T>
    T* ProtocolAs() const { return dynamic_cast<T*> (Protocol()); }

    template <typename T>
    T* BehaviourAs() const { return dynamic_cast<T*> (behaviour.get()); }

    /** Runs the message loop until `condition` holds or `timeoutMs` passed. */
    static bool PumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        return test::PumpUntil (condition, timeoutMs);
    }

    /** The sample data's resource folder of the source tree. */
    /** The sample data's resource folder of the source tree (TANDREL_SOURCE_DIR is defined for
        the tests and the benchmarks: __FILE__ may be relative to the build folder). */
    static juce::File SourceResources()
    {
        return juce::File (TANDREL_SOURCE_DIR).getChildFile ("data").getChildFile ("Resources");
    }

    std::shared_ptr<sim::SimulatedMidiService> service;
    std::shared_ptr<sim::SimulatedDevice> device;
    std::shared_ptr<sim::SimulatedBehaviour> behaviour;
    MidiCommunication* midi = nullptr;
    Device* model = nullptr;
    juce::Result loadResult = juce::Result::ok();

private:
    TempFolder temp;
    juce::File previousDataDir;
};
} // namespace tnv::test
