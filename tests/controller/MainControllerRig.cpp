/*
 * Builds a test world for the main controller. It copies the sample data folder into a temporary
 * folder, adds any extra definitions, points the data directory there, installs recording dialogs
 * and the simulated MIDI service, and wires the controller to fakes that all append to one
 * CallLog. Plug and Unplug drive the simulated service, then pump the message loop until the
 * device list has been rebuilt. The destructor tears the singletons down before restoring the data
 * directory. MakeDefinition writes small definition JSON for tests.
 */
#include "controller/MainControllerRig.h"

#include "support/SimMidiRig.h"

#include "sim/SimOrvalenBehaviour.h"

#include "UsbMidiDeviceManager.h"
#include "definition/Config.h"
#include "model/Commands.h"
#include "model/Device.h"
#include "model/DevicesInfo.h"
#include "model/Editor.h"
#include "model/MidiCommunication.h"
#include "model/TemplateList.h"

#include <algorithm>

namespace tnv::test
{
bool CallLog::Has (const std::string& call) const
{
    return IndexOf (call) >= 0;
}

int CallLog::IndexOf (const std::string& call) const
{
    const auto it = std::find (calls.begin(), calls.end(), call);
    // Gives the first match only; for calls {"recall", "recall"}, IndexOf ("recall") is 0.
    return it == calls.end() ? -1 : static_cast<int> (it - calls.begin());
}

bool FakePreset::CheckModifiedAndShowAlert (bool, bool)
{
    ++questions;
    log.calls.push_back ("unsaved question");
    // goOn plays the user's answer; false stands for Cancel.
    return goOn;
}

bool FakePreset::CreateNewTemplateAndRecall (int memory)
{
    recalls.push_back (memory);
    log.calls.push_back ("recall");
    return recallSucceeds;
}

void FakeNavigation::SetViewContent()
{
    log.calls.push_back ("picture content");
    // Runs after the call is logged, so a test can read the state at the moment the views are
    // refreshed.
    if (onViewContent)
        onViewContent();
}

void FakeDeviceList::Initialize()
{
    UpdateDeviceList();
    // Selects the first entry with a non-zero id. The asynchronous notification reaches the
    // controller later, on the message loop. With an empty list, nothing is selected.
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemId (i) != 0)
        {
            box.setSelectedId (box.getItemId (i), juce::sendNotificationAsync);
            return;
        }
}

void FakeDeviceList::SelectDevice (const juce::String& name)
{
    // Unknown names give id 0 and leave the selection as it was. No notification is sent, so the
    // controller is not told.
    if (const int id = IdOf (name); id != 0)
        box.setSelectedId (id, juce::dontSendNotification);
}

void FakeDeviceList::UpdateDeviceList()
{
    ++listUpdates;
    // The selection is put back by id after the rebuild.
    const int selected = box.getSelectedId();
    box.clear (juce::dontSendNotification);
    // Connected devices are listed before disconnected ones.
    for (const auto& [name, id] : DevicesInfo::GetInstance()->GetConnected())
        box.addItem (name, id);
    for (const auto& [name, id] : DevicesInfo::GetInstance()->GetDisconnected())
        box.addItem (name, id);
    box.setSelectedId (selected, juce::dontSendNotification);
}

void FakeDeviceList::Choose (const juce::String& name)
{
    // The synchronous notification makes the controller handle the choice before Choose returns.
    box.setSelectedId (IdOf (name), juce::sendNotificationSync);
}

int FakeDeviceList::IdOf (const juce::String& name) const
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == name)
            return box.getItemId (i);
    // 0 means no entry has that text; JUCE item ids are never 0.
    return 0;
}

MainControllerRig::MainControllerRig (std::vector<std::pair<juce::String, juce::String>> extraDefinitions,
                                      bool fakeControllers)
    : previousDataDir (kTNVDataDir())
{
    const juce::File data (juce::File (TANDREL_SOURCE_DIR).getChildFile ("data"));
    // Tests can then write or delete definition files without touching the source tree.
    data.copyDirectoryTo (temp.folder);
    for (const auto& [file, json] : extraDefinitions)
    {
        ResourceFolder().getChildFile (file).replaceWithText (json);
        // Each extra definition gets a companion file holding an empty object, e.g. "Trio.json"
        // gives "Trio.ui".
        ResourceFolder().getChildFile (file).withFileExtension ("ui").replaceWithText ("{}");
    }
    // Set after the files are written and before the singletons exist, so they read from the
    // temporary folder.
    SetTNVDataDir (temp.folder);

    auto recording = std::make_unique<ScriptedDialogs>();
    // The raw pointer stays valid until Install (nullptr) in the destructor.
    dialogs = recording.get();
    Dialogs::Install (std::move (recording));

    service = sim::SimulatedMidiService::Install();
    controller = std::make_unique<MainController>();
    if (fakeControllers)
        controller->SetLinks (&preset, &field, &navigation, &communication);
    controller->SetView (&list, nullptr);
    DevicesInfo::GetInstance()->addChangeListener (controller.get());
    // Creates the MIDI communication singleton now, before any device is plugged.
    MidiCommunication::GetInstance();
    list.box.addListener (controller.get());
    // Fills the list with devices the catalogue already knows.
    list.UpdateDeviceList();
}

MainControllerRig::~MainControllerRig()
{
    // Stops the combo box from notifying the controller during teardown.
    list.box.removeListener (controller.get());
    controller->Detach();
    if (MidiCommunication::HasInstance())
        MidiCommunication::GetInstance()->CloseDevice();
    Commands::DeleteInstance();
    UsbMidiDeviceManager::DeleteInstance();
    MidiCommunication::DeleteInstance();
    DevicesInfo::DeleteInstance();
    TemplateList::DeleteInstance();
    Editor::DeleteInstance();
    sim::SimulatedMidiService::Uninstall();
    service.reset();
    // Drains queued asynchronous messages after the service is gone, before Device and the
    // controller are deleted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    Device::DeleteInstance();
    controller.reset();
    Dialogs::Install (nullptr);
    SetTNVDataDir (previousDataDir);
}

std::shared_ptr<sim::SimulatedDevice> MainControllerRig::Plug (const juce::String& fileName, int variant, bool answersProtocol)
{
    // The count is taken first so the pump waits for the rebuild caused by this plug, not an
    // earlier one.
    const auto before = list.listUpdates;
    auto simulated = sim::SimulatedDevice::FromDefinitionFile (ResourceFolder().getChildFile (fileName), variant);
    if (answersProtocol)
        sim::AddProtocolBehaviour (*simulated);
    auto device = service->PlugIn (std::move (simulated));
    service->WaitForUsbEvents (5000);
    PumpUntil ([&] { return list.listUpdates > before; });
    return device;
}

void MainControllerRig::Unplug (const std::shared_ptr<sim::SimulatedDevice>& device)
{
    const auto before = list.listUpdates;
    service->Unplug (device);
    service->WaitForUsbEvents (5000);
    PumpUntil ([&] { return list.listUpdates > before; });
}

bool MainControllerRig::SyncOn()
{
    controller->ChangeSync();
    // Read back from Device, so false covers a cancelled question, unopenable ports or a failed
    // recall alike.
    return Device::GetInstance()->IsSync();
}

bool MainControllerRig::PumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return SimMidiRig::PumpUntil (condition, timeoutMs);
}

juce::String MakeDefinition (const juce::String& name, const juce::String& protocol, const juce::StringArray& actions,
                             const std::vector<VariantSpec>& variants, int memories)
{
    juce::Array<juce::var> alternatives;
    for (const auto& v : variants)
    {
        auto* variant = new juce::DynamicObject();
        variant->setProperty ("altName", v.altName);
        variant->setProperty ("forceModeChoice", v.forceModeChoice);
        variant->setProperty ("usbProductId", v.usbProductId);
        variant->setProperty ("familyMemberId", v.familyMemberId);
        // Every variant gets this same value.
        variant->setProperty ("updateOnlyFamilyMemberId", "7f??");
        if (v.updater.isNotEmpty())
        {
            auto* updater = new juce::DynamicObject();
            updater->setProperty ("name", v.updater);
            updater->setProperty ("updaterUsbVendorId", 0x3a7e);
            // The updater id is the variant's plus 0x100, e.g. 0x0301 gives 0x0401.
            updater->setProperty ("updaterUsbProductId", v.usbProductId + 0x100);
            variant->setProperty ("firmwareUpdater", juce::var (updater));
        }
        alternatives.add (juce::var (variant));
    }
    juce::Array<juce::var> actionList;
    for (const auto& a : actions)
        actionList.add (a);

    // Each DynamicObject is reference-counted once wrapped in a var, which then owns it.
    auto* root = new juce::DynamicObject();
    root->setProperty ("name", name);
    root->setProperty ("imagePath", "");
    root->setProperty ("usbVendorId", 0x3a7e);
    root->setProperty ("manufacturerId", "003a7e");
    root->setProperty ("familyId", "0899");
    root->setProperty ("productId", "09");
    root->setProperty ("templateExtension", ".tst");
    root->setProperty ("memories", memories);
    root->setProperty ("badInquiryMessage", "");
    root->setProperty ("firmwareFormat", "$0.$1.$2");
    root->setProperty ("minFirmware", "");
    root->setProperty ("alternatives", alternatives);
    root->setProperty ("actions", actionList);
    root->setProperty ("protocol", protocol);
    return juce::JSON::toString (juce::var (root));
}
} // namespace tnv::test
