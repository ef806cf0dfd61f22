#include "sim/SimulatedMidiService.h"
#include "model/JsonReader.h"
#include "model/TextFile.h"

#include "sim/SimOrvalenBehaviour.h"
#include "sim/bootloaders/SimBootLoader.h"
#include "sim/bootloaders/SimBootLoaderHand.h"
#include "sim/SimulatedUsbMidiDeviceManager.h"
#include "model/MidiPortBackend.h"

#include "CLog.h"
#include "definition/Config.h"

#include <cstdlib>

namespace tnv::sim
{
namespace
{
    // A function-local static, so the mutex exists on first use whatever the order of static
    // initialisation; it guards only the current-service pointer, not the service's own state.
    std::mutex& currentLock()
    {
        static std::mutex lock;
        return lock;
    }

    // Holds the installed service; read and written only under currentLock().
    std::shared_ptr<SimulatedMidiService>& currentService()
    {
        static std::shared_ptr<SimulatedMidiService> service;
        return service;
    }

    /** Host side of one port pair's input: delivers to the callback while started. */
    class InputSink : public HostSink
    {
    public:
        explicit InputSink (juce::MidiInputCallback* cb) : callback (cb) {}

        void Deliver (const juce::MidiMessage& message) override
        {
            const std::lock_guard<std::recursive_mutex> sl (lock);
            // Messages arriving before Start or after Stop are dropped, not queued.
            if (started && callback != nullptr)
                callback->handleIncomingMidiMessage (nullptr, message);
        }

        void SetStarted (bool isStarted)
        {
            // Taking the lock waits for a delivery in progress on another thread.
            const std::lock_guard<std::recursive_mutex> sl (lock);
            started = isStarted;
        }

    private:
        std::recursive_mutex lock;
        juce::MidiInputCallback* const callback;
        bool started = false;
    };

    class SimulatedInputPort : public MidiInputPort
    {
    public:
        // The sink is registered with the device at construction, but nothing reaches the callback
        // until Start().
        SimulatedInputPort (std::shared_ptr<SimulatedDevice> dev, int pair, juce::String portName, juce::MidiInputCallback* cb)
            : device (std::move (dev)), portPair (pair), name (std::move (portName)), sink (std::make_shared<InputSink> (cb))
        {
            device->SetHostSink (portPair, sink);
        }

        ~SimulatedInputPort() override
        {
            // Stopping first means no delivery can still be running into the callback once the
            // sink is removed.
            Stop();
            // Passed as a HostSink pointer so it matches the pointer given to SetHostSink for this
            // pair.
            std::shared_ptr<HostSink> asHostSink = sink;
            device->RemoveHostSink (portPair, asHostSink);
        }

        void Start() override { sink->SetStarted (true); }
        void Stop() override { sink->SetStarted (false); }
        juce::String GetName() const override { return name; }

    private:
        // Holding the device keeps it alive while the port is open, even after it is unplugged
        // from the service.
        std::shared_ptr<SimulatedDevice> device;
        const int portPair;
        const juce::String name;
        std::shared_ptr<InputSink> sink;
    };

    class SimulatedOutputPort : public MidiOutputPort
    {
    public:
        SimulatedOutputPort (std::shared_ptr<SimulatedDevice> dev, int pair, juce::String portName)
            : device (std::move (dev)), portPair (pair), name (std::move (portName)) {}

        // Sends go directly into the device on this port pair, on the caller's thread.
        void SendNow (const juce::MidiMessage& message) override { device->ReceiveFromHost (message, portPair); }
        juce::String GetName() const override { return name; }

    private:
        std::shared_ptr<SimulatedDevice> device;
        const int portPair;
        const juce::String name;
    };

    /** The port backend of the simulated service: its port lists are the service's. */
    class SimulatedPortBackend : public MidiPortBackend
    {
    public:
        explicit SimulatedPortBackend (std::shared_ptr<SimulatedMidiService> svc) : service (std::move (svc)) {}

        // Inputs and outputs share one list, so an index or identifier means the same pair on both
        // sides.
        juce::StringArray GetInputNames() override { return service->GetPortNames(); }
        juce::StringArray GetOutputNames() override { return service->GetPortNames(); }
        juce::StringArray GetInputIdentifiers() override { return service->GetPortIdentifiers(); }
        juce::StringArray GetOutputIdentifiers() override { return service->GetPortIdentifiers(); }

        std::unique_ptr<MidiInputPort> OpenInput (const juce::String& identifier, juce::MidiInputCallback* callback) override
        {
            // The lookup takes a fresh snapshot of the port list, so an identifier from an earlier
            // plugging of the device no longer matches.
            const auto ref = find (identifier);
            if (callback == nullptr || ref.device == nullptr)
                return nullptr;
            return std::make_unique<SimulatedInputPort> (ref.device, ref.portPair, SimulatedMidiService::PortName (ref), callback);
        }

        std::unique_ptr<MidiOutputPort> OpenOutput (const juce::String& identifier) override
        {
            const auto ref = find (identifier);
            if (ref.device == nullptr)
                return nullptr;
            return std::make_unique<SimulatedOutputPort> (ref.device, ref.portPair, SimulatedMidiService::PortName (ref));
        }

    private:
        /** The listed port with that identifier when it can be opened; no device otherwise. */
        SimulatedMidiService::PortRef find (const juce::String& identifier) const
        {
            // An empty identifier never matches. A listed port whose device refuses to open its
            // ports gives an empty PortRef, so opening fails the same way as for an unknown
            // identifier.
            for (const auto& port : service->GetPorts())
                if (identifier.isNotEmpty() && port.identifier == identifier)
                    return port.device->ArePortsOpenable() ? port : SimulatedMidiService::PortRef();
            return {};
        }

        std::shared_ptr<SimulatedMidiService> service;
    };
} // namespace

//==============================================================================
SimulatedMidiService::SimulatedMidiService() = default;

// Every still-plugged device is disconnected when the last owner releases the service; unplugged
// known devices are left alone.
SimulatedMidiService::~SimulatedMidiService()
{
    for (auto& plugged : devices)
        plugged.device->Disconnect();
}

std::shared_ptr<SimulatedMidiService> SimulatedMidiService::Install()
{
    auto service = std::make_shared<SimulatedMidiService>();
    {
        const std::lock_guard<std::mutex> sl (currentLock());
        // Set before the manager and backend are created, so Current() already returns this
        // service if they ask for it.
        currentService() = service;
    }

    std::weak_ptr<SimulatedMidiService> weak = service;
    // The factory holds only a weak pointer, so it does not keep the service alive; once the
    // service is gone it makes no manager.
    UsbMidiDeviceManager::SetFactory ([weak]() -> std::unique_ptr<UsbMidiDeviceManager> {
        if (auto svc = weak.lock())
            return std::make_unique<SimulatedUsbMidiDeviceManager> (svc);
        return nullptr;
    });
    UsbMidiDeviceManager::SetInstance (std::make_unique<SimulatedUsbMidiDeviceManager> (service));
    MidiPortBackend::Install (std::make_unique<SimulatedPortBackend> (service));
    return service;
}

void SimulatedMidiService::Uninstall()
{
    // The state is written while the service and its devices still exist, before anything is torn
    // down.
    if (const char* stateFile = std::getenv ("TANDREL_SIM_STATE"); stateFile != nullptr && *stateFile != 0)
        if (auto service = Current())
        {
            const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (stateFile)));
            if (! service->WriteStateFile (file))
                TNV_LOG ("midi", LogWarning, "Could not write the simulated devices' state to ", file.getFullPathName());
        }

    // The backend and USB manager are removed before the service reference is dropped, so neither
    // is left pointing at a released service.
    MidiPortBackend::Install (nullptr);
    UsbMidiDeviceManager::SetInstance (nullptr);
    UsbMidiDeviceManager::SetFactory ({});

    // The pointer is moved out under the lock but released after it, so the service destructor and
    // its device disconnects run without holding currentLock.
    std::shared_ptr<SimulatedMidiService> doomed;
    {
        const std::lock_guard<std::mutex> sl (currentLock());
        doomed = std::move (currentService());
    }
}

std::shared_ptr<SimulatedMidiService> SimulatedMidiService::Current()
{
    const std::lock_guard<std::mutex> sl (currentLock());
    return currentService();
}

//==============================================================================
std::shared_ptr<SimulatedDevice> SimulatedMidiService::PlugIn (std::unique_ptr<SimulatedDevice> device)
{
    // A null device is returned as null and nothing is plugged.
    std::shared_ptr<SimulatedDevice> shared (std::move (device));
    if (shared != nullptr)
        plug (shared);
    return shared;
}

void SimulatedMidiService::PlugInAgain (const std::shared_ptr<SimulatedDevice>& device)
{
    if (device == nullptr || device->IsPluggedIn())
        return;
    // The product id and the behaviours' power-up run before plug(), so the arrival event is
    // reported under the normal product id.
    device->SetProductId (device->GetNormalProductId());
    for (const auto& behaviour : device->GetBehaviours())
        behaviour->PoweredUp (*device);
    plug (device);
}

void SimulatedMidiService::PlugInUnder (const std::shared_ptr<SimulatedDevice>& device, std::uint16_t productId)
{
    if (device == nullptr || device->IsPluggedIn())
        return;
    device->SetProductId (productId);
    plug (device);
}

void SimulatedMidiService::plug (const std::shared_ptr<SimulatedDevice>& device)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Plugging a device already in the list does nothing, so no second entry or arrival event
    // appears.
    if (find (device) != devices.end())
        return;

    device->SetPluggedIn (true);
    // The pre-increment gives each plugging a new number starting at 1, so a device plugged in
    // again gets new port identifiers.
    devices.push_back ({ device, ++plugCount });
    // The known list keeps first-plug order and never shrinks, which is what FindDevice and
    // StateAsJson rely on.
    if (std::find (known.begin(), known.end(), device) == known.end())
        known.push_back (device);
    if (usbManager != nullptr)
        usbManager->QueueEvent (device->GetVendorId(), device->GetProductId(), true);
    TNV_LOG ("midi", LogInfo, "Simulated device plugged in: ", device->GetName());
}

void SimulatedMidiService::Unplug (const std::shared_ptr<SimulatedDevice>& device)
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto it = find (device);
    if (it == devices.end())
        return;

    // The entry leaves the list before the device is disconnected, so GetPorts no longer lists its
    // ports once it is disconnected.
    devices.erase (it);
    device->Disconnect();
    if (usbManager != nullptr)
        usbManager->QueueEvent (device->GetVendorId(), device->GetProductId(), false);
    TNV_LOG ("midi", LogInfo, "Simulated device unplugged: ", device->GetName());
}

void SimulatedMidiService::Replug (const std::shared_ptr<SimulatedDevice>& device, std::uint16_t newProductId)
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto it = find (device);
    if (it == devices.end())
        return;
    // The device keeps its place in the list but gets a new plug number, so its port identifiers
    // change as for a fresh enumeration.
    it->plugNumber = ++plugCount;

    // The old id is saved before SetProductId so the removal event names the id the listeners last
    // saw.
    const auto oldProductId = device->GetProductId();
    device->Disconnect();
    device->SetProductId (newProductId);
    // The plugged-in flag is set again after Disconnect, because the device is still in the list.
    device->SetPluggedIn (true);
    if (usbManager != nullptr)
    {
        usbManager->QueueEvent (device->GetVendorId(), oldProductId, false);
        usbManager->QueueEvent (device->GetVendorId(), newProductId, true);
    }
}

std::vector<std::shared_ptr<SimulatedDevice>> SimulatedMidiService::GetDevices() const
{
    // Returns a copy, so callers can iterate without holding the lock.
    const std::lock_guard<std::mutex> sl (lock);
    std::vector<std::shared_ptr<SimulatedDevice>> result;
    for (const auto& plugged : devices)
        result.push_back (plugged.device);
    return result;
}

std::vector<std::shared_ptr<SimulatedDevice>> SimulatedMidiService::GetKnownDevices() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return known;
}

std::shared_ptr<SimulatedDevice> SimulatedMidiService::FindDevice (const juce::String& name) const
{
    // Compares against a copy of the known list, so the lock is not held during the comparisons;
    // an unplugged device can still be found.
    for (const auto& device : GetKnownDevices())
        if (device->GetName().equalsIgnoreCase (name.trim()))
            return device;
    return nullptr;
}

//==============================================================================
juce::String SimulatedMidiService::StateAsJson() const
{
    juce::Array<juce::var> states;
    for (const auto& device : GetKnownDevices())
        states.add (device->GetState());

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("devices", states);
    // The released DynamicObject becomes owned by the var.
    return juce::JSON::toString (juce::var (root.release()));
}

bool SimulatedMidiService::WriteStateFile (const juce::File& file) const
{
    // The temporary file sits beside the target; if writing it fails the target is untouched, and
    // JUCE deletes the temporary when it goes out of scope.
    juce::TemporaryFile temporary (file);
    return temporary.getFile().replaceWithText (StateAsJson(), false, false, "\n")
           && temporary.overwriteTargetFileWithTemporary();
}

juce::String SimulatedMidiService::RunCommand (const juce::String& command)
{
    juce::StringArray words;
    // Quotes keep a quoted run of words as one token, and unquoted() then strips them, so "\"Dev
    // A\"" becomes the single word Dev A.
    words.addTokens (command.trim(), " \t", "\"");
    words.removeEmptyStrings();
    for (auto& word : words)
        word = word.unquoted();
    if (words.isEmpty())
        return "empty command";

    const auto verb = words[0];
    // Only move takes arguments after the name; they set how many trailing words are left out of
    // the name in the error text.
    const int argumentsAfterName = verb == "move" ? 2 : 0;
    if (verb != "unplug" && verb != "plug" && verb != "move" && verb != "unplug-on-store" && verb != "load")
        return "unknown command \"" + verb + "\"";

    // The device name: the shortest run of words after the verb that names a known device.
    std::shared_ptr<SimulatedDevice> device;
    // nameEnd ends as the index just past the name. For "move Dev A knob 5", "Dev" is tried first,
    // then "Dev A" matches at end 3, so nameEnd is 3, the control is words[3] and the value
    // words[4].
    int nameEnd = 1;
    for (int end = 2; end <= words.size() && device == nullptr; ++end)
    {
        device = FindDevice (words.joinIntoString (" ", 1, end - 1));
        nameEnd = end;
    }
    if (device == nullptr)
        return "no simulated device named \"" + words.joinIntoString (" ", 1, juce::jmax (1, words.size() - 1 - argumentsAfterName)) + "\"";
    if (verb == "load")
        return words.size() > nameEnd ? loadTemplate (*device, words.joinIntoString (" ", nameEnd)) : "usage: load <device> <template>";
    // Besides the name, move needs exactly a control and a value, and plug and unplug need nothing
    // more.
    if (words.size() != nameEnd + argumentsAfterName)
        return "usage: " + verb + (verb == "move" ? " <device> <control> <value>" : " <device>");

    if (verb == "unplug")
    {
        if (! device->IsPluggedIn())
            return device->GetName() + " is not plugged in";
        Unplug (device);
        return "ok";
    }

    if (verb == "plug")
    {
        if (device->IsPluggedIn())
            return device->GetName() + " is already plugged in";
        PlugInAgain (device);
        return "ok";
    }

    if (verb == "move")
    {
        const auto value = words[nameEnd + 1];
        // The value must be digits only, not empty and at most 127, so negative and signed numbers
        // are refused.
        if (! value.containsOnly ("0123456789") || value.isEmpty() || value.getIntValue() > 127)
            return "the value must be a number from 0 to 127";
        const auto error = device->MoveControl (words[nameEnd], value.getIntValue());
        // MoveControl reports failure as a non-empty text and success as an empty one.
        return error.isEmpty() ? juce::String ("ok") : error;
    }

    // unplug-on-store
    if (! device->IsPluggedIn())
        return device->GetName() + " is not plugged in";
    // Expires when the service is not owned by a shared_ptr, because the callback below can only
    // hold it weakly.
    std::weak_ptr<SimulatedMidiService> weakService = weak_from_this();
    if (weakService.expired())
        return "the simulated service is not installed";
    std::weak_ptr<SimulatedDevice> weakDevice = device;
    // The callback holds only weak pointers, so the device does not keep itself or the service
    // alive through its own callback; it unplugs only if both still exist.
    device->SetOnTransferStart ([weakService, weakDevice] {
        auto service = weakService.lock();
        auto target = weakDevice.lock();
        if (service != nullptr && target != nullptr)
            service->Unplug (target);
    });
    return "ok";
}

namespace
{
    // When several behaviours are SimOrvalenBehaviour, the last one in the list is used.
    std::shared_ptr<SimOrvalenBehaviour> valueStore (const SimulatedDevice& device)
    {
        std::shared_ptr<SimOrvalenBehaviour> store;
        for (const auto& behaviour : device.GetBehaviours())
            if (auto orvalen = std::dynamic_pointer_cast<SimOrvalenBehaviour> (behaviour))
                store = orvalen;
        return store;
    }

    /** The values of a template file under their (id, parameter id) keys; an error text when
        it does not parse. Value keys: "id_param" or "global_id_param". */
    juce::String readTemplateValues (const juce::File& file, const juce::String& templateName, SimOrvalenBehaviour::ValueMap& values)
    {
        // Values are merged into the caller's map: only keys present in the file are overwritten,
        // so defaults already in the map survive.
        juce::var parsed;
        juce::String text;
        if (TextFile::Read (file, TextFile::kTemplateLimit, text) != TextFile::Outcome::read
            || ! JsonReader::Parse (text, parsed).wasOk() || parsed.getDynamicObject() == nullptr)
            return "template \"" + templateName + "\" does not parse";

        // Value keys: "id_param" or "global_id_param".

        for (const auto& property : parsed.getDynamicObject()->getProperties())
        {
            juce::StringArray parts;
            // For "3_7" the key is (3, 7); "global_2_5" drops "global" and gives (2, 5). Other
            // shapes and values that are not ints are skipped silently.
            parts.addTokens (property.name.toString(), "_", {});
            if (parts.size() == 3 && parts[0] == "global")
                parts.remove (0);
            if (parts.size() == 2 && property.value.isInt())
                values[{ parts[0].getIntValue(), parts[1].getIntValue() }] = (int) property.value;
        }
        return {};
    }

    juce::File templateFolder (const SimulatedDevice& device)
    {
        // Each device's templates sit in a folder named after the device under the templates
        // directory.
        return tnv::kTemplateDir().getChildFile (device.GetName());
    }
} // namespace

juce::String SimulatedMidiService::loadTemplate (SimulatedDevice& device, const juce::String& templateName)
{
    // Only devices with a value-keeping behaviour can load a template.
    const auto store = valueStore (device);
    if (store == nullptr)
        return device.GetName() + " keeps no values to load";

    // The extension comes from the device's definition; an empty one leaves the name as typed.
    const auto fileName = templateName + device.GetDefinition()["templateExtension"].toString();
    const auto folder = templateFolder (device);
    // A factory template of that name is preferred over a user template of the same name.
    auto file = folder.getChildFile ("Factory").getChildFile (fileName);
    if (! file.existsAsFile())
        file = folder.getChildFile (fileName);
    // A name with a path separator is refused even when such a file exists, so a template cannot
    // be taken from outside the device's folders.
    if (fileName.containsAnyOf ("/\\") || ! file.existsAsFile())
        return "no template \"" + templateName + "\" of " + device.GetName();

    SimOrvalenBehaviour::ValueMap values;
    if (const auto error = readTemplateValues (file, templateName, values); error.isNotEmpty())
        return error;
    // The values are set only after the whole file has parsed, so a bad template leaves the store
    // unchanged.
    store->SetValues (values);
    return "ok";
}

void SimulatedMidiService::SetFactoryValues (SimulatedDevice& device)
{
    const auto store = valueStore (device);
    if (store == nullptr)
        return;

    // Defaults come first and the factory Default template is merged over them, so items missing
    // from the template keep their definition defaults.
    auto values = SimOrvalenBehaviour::DefaultValues (device.GetDefinition());
    const auto factoryDefault = templateFolder (device).getChildFile ("Factory")
                                    .getChildFile ("Default" + device.GetDefinition()["templateExtension"].toString());
    if (factoryDefault.existsAsFile())
        if (const auto error = readTemplateValues (factoryDefault, "Default", values); error.isNotEmpty())
            TNV_LOG ("midi", LogWarning, "Simulated ", device.GetName(), ": factory ", error);
    store->SetValues (values);
}

// Compares shared pointers, so a device is matched by identity, not by name; callers hold the
// lock.
std::vector<SimulatedMidiService::Plugged>::iterator SimulatedMidiService::find (const std::shared_ptr<SimulatedDevice>& device)
{
    return std::find_if (devices.begin(), devices.end(), [&] (const Plugged& p) { return p.device == device; });
}

std::vector<SimulatedMidiService::PortRef> SimulatedMidiService::GetPorts() const
{
    const std::lock_guard<std::mutex> sl (lock);
    std::vector<PortRef> ports;
    // Ports follow plug order, each device's pairs in turn. The third plugging of a two-pair
    // device lists "sim:3:0" and "sim:3:1".
    for (const auto& plugged : devices)
        for (int pair = 0; pair < plugged.device->GetNumPortPairs(); ++pair)
            ports.push_back ({ plugged.device, pair, "sim:" + juce::String (plugged.plugNumber) + ":" + juce::String (pair) });
    return ports;
}

juce::StringArray SimulatedMidiService::GetPortNames() const
{
    juce::StringArray names;
    for (const auto& port : GetPorts())
        names.add (PortName (port));
    return names;
}

juce::String SimulatedMidiService::PortName (const PortRef& port)
{
    // A two-pair device named "Dev" lists "Dev 1" and "Dev 2"; a one-pair device lists just "Dev".
    return port.device->GetNumPortPairs() == 1 ? port.device->GetName()
                                               : port.device->GetName() + " " + juce::String (port.portPair + 1);
}

juce::StringArray SimulatedMidiService::GetPortIdentifiers() const
{
    juce::StringArray identifiers;
    for (const auto& port : GetPorts())
        identifiers.add (port.identifier);
    return identifiers;
}

// The index is the position in the flat port list, used for both input and output because both
// lists share that order.
std::vector<UsbMidiDeviceManager::midiInstancePorts> SimulatedMidiService::GetPortsIndex (std::uint16_t vid, std::uint16_t pid) const
{
    std::vector<UsbMidiDeviceManager::midiInstancePorts> result;
    // One snapshot of the list, so the indexes stay consistent with each other during the loop.
    const auto ports = GetPorts();
    for (int i = 0; i < (int) ports.size(); ++i)
    {
        const auto& port = ports[(size_t) i];
        if (port.device->GetVendorId() == vid && port.device->GetProductId() == pid)
            result.push_back ({ i, i, port.identifier.toStdString(), port.identifier.toStdString() });
    }
    return result;
}

bool SimulatedMidiService::WaitForUsbEvents (int timeoutMs)
{
    // Only the pointer is read under the lock; the wait happens outside it so the manager's thread
    // can take the lock to report events.
    SimulatedUsbMidiDeviceManager* manager = nullptr;
    {
        const std::lock_guard<std::mutex> sl (lock);
        manager = usbManager;
    }
    // The manager is deleted on the message thread only, which is the thread that waits here.
    return manager == nullptr || manager->WaitForEvents (timeoutMs);
}

SimulatedUsbMidiDeviceManager* SimulatedMidiService::GetUsbManager() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return usbManager;
}

void SimulatedMidiService::attachManager (SimulatedUsbMidiDeviceManager* manager)
{
    const std::lock_guard<std::mutex> sl (lock);
    usbManager = manager;
}

void SimulatedMidiService::detachManager (SimulatedUsbMidiDeviceManager* manager)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Only the attached manager can detach itself, so an older manager being destroyed does not
    // clear a newer one.
    if (usbManager == manager)
        usbManager = nullptr;
}

//==============================================================================
bool InstallSimulatedDevices (const juce::String& commaSeparatedNames, const juce::File& resourceFolder)
{
    juce::StringArray wanted;
    // Quoted names keep their commas; trimming and removing empty entries make "A, ,B" give A and
    // B.
    wanted.addTokens (commaSeparatedNames, ",", "\"");
    wanted.trim();
    wanted.removeEmptyStrings();
    // An empty list installs nothing and returns false; otherwise the service is installed even if
    // no definition matches.
    if (wanted.isEmpty())
        return false;

    auto service = SimulatedMidiService::Install();
    const bool all = wanted.contains ("*");

    juce::StringArray found;
    // Only the top level of the folder is searched; files that cannot be read or parsed are
    // skipped.
    for (const auto& entry : juce::RangedDirectoryIterator (resourceFolder, false, "*.json", juce::File::findFiles))
    {
        juce::var definition;
        juce::String text;
        if (TextFile::Read (entry.getFile(), TextFile::kDefinitionLimit, text) != TextFile::Outcome::read
            || ! JsonReader::Parse (text, definition).wasOk())
            continue;

        // The catalogue name plugs in the first variant; a variant's own name plugs in that one.
        const auto name = definition["name"].toString();
        std::vector<std::pair<juce::String, int>> variants;
        if (all || wanted.contains (name))
            variants.push_back ({ name, 0 });
        // Variant indexes follow the definition's alternatives array. An altName equal to the
        // catalogue name is not added again, since that name already means the first variant.
        if (const auto* alternatives = definition["alternatives"].getArray())
            for (int i = 0; i < alternatives->size(); ++i)
                if (const auto altName = (*alternatives)[i]["altName"].toString(); altName != name && wanted.contains (altName))
                    variants.push_back ({ altName, i });

        for (const auto& [plugged, variant] : variants)
        {
            // A name already plugged from an earlier definition or variant is not plugged again.
            if (found.contains (plugged))
                continue;

            if (auto device = SimulatedDevice::FromDefinition (definition, variant))
            {
                // The device answers its definition's protocol as well as the identity request,
                // and holds a whole configuration from the start, as it left the factory.
                AddProtocolBehaviour (*device);
                // Behaviours and factory values are set before PlugIn, so the device is complete
                // when its arrival is reported.
                SimulatedMidiService::SetFactoryValues (*device);
                // Its boot loader starts on the enter-update message or by the user's hand.
                auto bootLoader = AddBootLoader (service, *device);
                const auto shared = service->PlugIn (std::move (device));
                if (bootLoader != nullptr)
                    SimBootLoaderHand::Add (shared, bootLoader);
                found.add (plugged);
            }
        }
    }

    for (const auto& name : wanted)
        if (name != "*" && ! found.contains (name))
            TNV_LOG ("midi", LogWarning, "No device definition named \"", name, "\" to simulate");
    return true;
}

bool InstallFromEnvironment()
{
    const char* value = std::getenv ("TANDREL_SIMULATED_DEVICES");
    if (value == nullptr || *value == 0)
        return false;
    // Signal listening is started before the devices are installed.
    SimBootLoaderHand::ListenForSignal();
    return InstallSimulatedDevices (juce::String::fromUTF8 (value), tnv::kResourceDir());
}

} // namespace tnv::sim
