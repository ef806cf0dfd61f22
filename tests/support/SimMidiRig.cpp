/*
 * Sets up and tears down the program's MIDI side for tests on the simulated MIDI service. The
 * constructor writes each definition as a JSON file plus an empty UI file into a temporary data
 * folder, installs the service and routes the MIDI communication's protocol lookup through the
 * rig. Plug adds simulated devices, and Start loads one definition into the device model and marks
 * it connected. The destructor undoes all of this in a fixed order.
 */
#include "support/SimMidiRig.h"
#include "support/PumpUntil.h"

#include "model/Device.h"
#include "model/DevicesInfo.h"
#include "model/MidiCommunication.h"

#include "UsbMidiDeviceManager.h"
#include "definition/Config.h"

namespace tnv::test
{
// Builds a definition with one alternative, whose firmware updater is named midiplus and carries
// the updater's product id; the remaining root fields are fixed values.
juce::String SimDefinition::ToJson() const
{
    auto* updater = new juce::DynamicObject();
    updater->setProperty ("name", "midiplus");
    updater->setProperty ("updaterUsbVendorId", usbVendorId);
    updater->setProperty ("updaterUsbProductId", updaterProductId);

    auto* variant = new juce::DynamicObject();
    variant->setProperty ("altName", name);
    variant->setProperty ("usbProductId", usbProductId);
    variant->setProperty ("familyMemberId", familyMemberId);
    variant->setProperty ("updateOnlyFamilyMemberId", updateOnlyFamilyMemberId);
    variant->setProperty ("firmwareUpdater", juce::var (updater));

    auto* root = new juce::DynamicObject();
    root->setProperty ("name", name);
    root->setProperty ("imagePath", "");
    root->setProperty ("usbVendorId", usbVendorId);
    root->setProperty ("manufacturerId", manufacturerId);
    root->setProperty ("familyId", familyId);
    root->setProperty ("productId", "01");
    root->setProperty ("templateExtension", ".sim");
    root->setProperty ("memories", 0);
    root->setProperty ("badInquiryMessage", badInquiryMessage);
    root->setProperty ("firmwareFormat", firmwareFormat);
    root->setProperty ("minFirmware", minFirmware);
    root->setProperty ("alternatives", juce::Array<juce::var> { juce::var (variant) });
    root->setProperty ("protocol", protocol);
    return juce::JSON::toString (juce::var (root));
}

namespace
{
    // Carries no data; its arrival tells the recorder that every message posted before it has been
    // handled.
    struct DrainMarker : juce::Message {};
} // namespace

// The message loop handles posted messages in order, so once the marker arrives, every copy posted
// earlier is already in copies. Only then are they cleared.
void SimMessageRecorder::DrainAndClear()
{
    drained = false;
    postMessage (new DrainMarker());
    SimMidiRig::PumpUntil ([this] { return drained; });
    copies.clear();
}

// Any other message type is ignored.
void SimMessageRecorder::handleMessage (const juce::Message& message)
{
    if (dynamic_cast<const DrainMarker*> (&message) != nullptr)
        drained = true;
    else if (const auto* copy = dynamic_cast<const MidiCommunication::MidiComMessage*> (&message))
        copies.push_back ({ copy->midiMessage, copy->incoming });
}

// The current data folder is saved before redirecting it, so the destructor can restore it.
SimMidiRig::SimMidiRig (std::vector<SimDefinition> definitions)
    : previousDataDir (kTNVDataDir())
{
    SetTNVDataDir (temp.folder);
    ResourceFolder().createDirectory();
    for (const auto& d : definitions)
    {
        ResourceFolder().getChildFile (d.FileName()).replaceWithText (d.ToJson());
        ResourceFolder().getChildFile (d.FileName()).withFileExtension ("ui").replaceWithText ("{}");
    }

    service = sim::SimulatedMidiService::Install();
    // Reads useFakeProtocol on every lookup, so a test can switch protocols at any time. The
    // lambda captures this, which is why the destructor clears the source.
    MidiCommunication::SetProtocolSource ([this]() -> IProtocol* {
        return useFakeProtocol ? &protocol : Device::GetInstance()->GetProtocol();
    });
}

// Ports close before the singletons are deleted, and the protocol source is cleared before the rig
// that it points to goes away.
SimMidiRig::~SimMidiRig()
{
    if (MidiCommunication::HasInstance())
        MidiCommunication::GetInstance()->CloseDevice();
    UsbMidiDeviceManager::DeleteInstance();
    MidiCommunication::DeleteInstance();
    DevicesInfo::DeleteInstance();
    MidiCommunication::SetProtocolSource ({});
    sim::SimulatedMidiService::Uninstall();
    service.reset();

    // Copies still posted to the recorder must not outlive it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    // The device model is deleted only after the one-millisecond dispatch, so that pending
    // messages can still reach it.
    Device::DeleteInstance();
    SetTNVDataDir (previousDataDir);
}

// Rebuilds the device from the definition's name, ids and identity, but with portPairs port pairs.
// It then waits up to 5000 ms for the USB events.
std::shared_ptr<sim::SimulatedDevice> SimMidiRig::Plug (const SimDefinition& definition, int portPairs)
{
    auto built = sim::SimulatedDevice::FromDefinitionFile (ResourceFolder().getChildFile (definition.FileName()));
    auto device = std::make_unique<sim::SimulatedDevice> (built->GetName(), built->GetVendorId(), built->GetProductId(),
                                                          built->GetIdentity(), portPairs);
    auto plugged = service->PlugIn (std::move (device));
    service->WaitForUsbEvents (5000);
    return plugged;
}

void SimMidiRig::Start (const SimDefinition& definition)
{
    auto* midi = MidiCommunication::GetInstance();
    midi->AddMessageListener (&recorder);

    auto* device = Device::GetInstance();
    const auto loaded = device->SetDevice (definition.FileName());
    jassert (loaded.wasOk());
    juce::ignoreUnused (loaded);

    // The definition's name must already be known to the catalogue, because the returned pointer
    // is dereferenced without a check.
    auto* info = DevicesInfo::GetInstance()->GetInfo (definition.name);
    const auto state = DevicesInfo::GetInstance()->GetConnectionState (*info);
    device->SetConnected (state.connected, state.productId);
}

bool SimMidiRig::PumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return test::PumpUntil (condition, timeoutMs);
}

} // namespace tnv::test
