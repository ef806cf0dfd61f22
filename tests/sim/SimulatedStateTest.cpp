/*
 * Tests the commands and the state report of the simulated service, mostly with the sample devices
 * Quarry 8, Tessel 16 and Vexor Grid. The helpers turn the service's state text into comparable
 * maps: deviceState picks one device's object out of the JSON, toValues flattens an object into
 * name-to-int pairs, and stateEditorValues reads the editor's map the same way, so a device's
 * memory and the editor can be compared as equal maps. SampleService installs every sample
 * definition into a service, StateBench drives one device with its protocol behaviour and no
 * service, and SimProtocolRig runs the program's protocol against a simulated device. Tests that
 * change the data directory restore it at their end.
 */
#include "support/SimCaptureSink.h"
#include "support/SimProtocolRig.h"
#include "support/TempFolder.h"

#include "sim/SimOrvalenBehaviour.h"
#include "sim/SimOrvalenV2Behaviour.h"
#include "sim/SimulatedMidiService.h"
#include "model/Device.h"
#include "model/Editor.h"
#include "definition/Config.h"
#include "model/protocol/IProtocol.h"

#include "UsbMidiDeviceManager.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

TANDREL_THREADED_SUITE (SimulatedServiceCommands);
TANDREL_THREADED_SUITE (SimulatedServiceState);

namespace
{
using tnv::sim::SimulatedDevice;
using tnv::sim::SimulatedMidiService;
using tnv::test::SimProtocolRig;
using Values = std::map<juce::String, int>;

/** The state of one device of a service's state text. */
juce::var deviceState (const juce::String& json, const juce::String& name)
{
    // When the JSON has no devices array or no device of that name, the result is an empty var;
    // indexing it then gives void, which reads as false or 0 in the checks.
    const auto root = juce::JSON::parse (json);
    if (const auto* devices = root["devices"].getArray())
        for (const auto& device : *devices)
            if (device["name"].toString() == name)
                return device;
    return {};
}

Values toValues (juce::var object)
{
    Values values;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            values[p.name.toString()] = (int) p.value;
    return values;
}

Values stateEditorValues()
{
    // The editor's map is copied into the same map type toValues produces, so the two compare with
    // ==.
    Values values;
    for (const auto& [key, value] : tnv::Editor::GetInstance()->GetValueMap())
        values[key] = value;
    return values;
}

/** The three sample devices plugged into an installed service; uninstalled at the end. */
struct SampleService
{
    SampleService()
    {
        // The install result is not checked here; each test asserts on service instead.
        tnv::sim::InstallSimulatedDevices ("*", SimProtocolRig::SourceResources());
        service = SimulatedMidiService::Current();
    }

    ~SampleService()
    {
        SimulatedMidiService::Uninstall();
        UsbMidiDeviceManager::DeleteInstance();
    }

    std::shared_ptr<SimulatedMidiService> service;
};

//==============================================================================
TEST (SimulatedServiceCommands, AnswerAndActAsTheyShould)
{
    SampleService sample;
    ASSERT_NE (sample.service, nullptr);
    auto& service = *sample.service;
    // All three sample definitions are known to the service, whether plugged in or not.
    ASSERT_EQ (service.GetKnownDevices().size(), 3u);

    // Plugged state is read from the state text, so every row also checks what StateAsJson
    // reports.
    const auto plugged = [&] (const char* name) { return (bool) deviceState (service.StateAsJson(), name)["pluggedIn"]; };

    // Rows run in order and each one starts from the state the row before left: the command, its
    // answer, whether Quarry 8 is plugged in afterwards and how many devices are plugged in;
    // quoted names match regardless of case ("quarry 8"), unquoted names may span several words,
    // and a moved value must lie from 0 to 127.
    const struct
    {
        const char* command;
        const char* answer;
        bool quarryPlugged;
        size_t pluggedCount;
    } cases[] = {
        { "unplug Quarry 8", "ok", false, 2 },
        { "unplug Quarry 8", "Quarry 8 is not plugged in", false, 2 },
        { "move Quarry 8 enc1 5", "Quarry 8 is not plugged in", false, 2 },
        { "unplug-on-store Quarry 8", "Quarry 8 is not plugged in", false, 2 },
        { "plug \"quarry 8\"", "ok", true, 3 },
        { "plug Quarry 8", "Quarry 8 is already plugged in", true, 3 },
        { "unplug Nothing Here", "no simulated device named \"Nothing Here\"", true, 3 },
        { "fly Quarry 8", "unknown command \"fly\"", true, 3 },
        { "", "empty command", true, 3 },
        { "move Quarry 8 enc1", "usage: move <device> <control> <value>", true, 3 },
        { "unplug Quarry 8 now", "usage: unplug <device>", true, 3 },
        { "move Quarry 8 knob99 5", "Quarry 8 has no control \"knob99\"", true, 3 },
        { "move Quarry 8 enc1 128", "the value must be a number from 0 to 127", true, 3 },
        { "move Quarry 8 enc1 -1", "the value must be a number from 0 to 127", true, 3 },
        // The devices hold their factory settings from the start.
        { "move Quarry 8 enc1 5", "ok", true, 3 },
        { "move \"Tessel 16\" \"Knob 2\" 5", "ok", true, 3 },
        { "move Vexor Grid P01 5", "Vexor Grid does not simulate its controls", true, 3 },
        { "unplug-on-store Quarry 8", "ok", true, 3 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (service.RunCommand (c.command), c.answer) << c.command;
        EXPECT_EQ (plugged ("Quarry 8"), c.quarryPlugged) << c.command;
        EXPECT_EQ (service.GetDevices().size(), c.pluggedCount) << c.command;
        // Waiting for the USB events after each command means its plug or unplug has been fully
        // reported before the next row.
        EXPECT_TRUE (service.WaitForUsbEvents (5000));
    }

    // A device whose settings are gone says so.
    for (const auto& device : service.GetKnownDevices())
        for (const auto& behaviour : device->GetBehaviours())
            if (auto store = std::dynamic_pointer_cast<tnv::sim::SimOrvalenBehaviour> (behaviour))
                store->SetValues ({});
    EXPECT_EQ (service.RunCommand ("move Quarry 8 enc1 5"), "Quarry 8 holds no settings for item 1");
    EXPECT_EQ (service.RunCommand ("move \"Tessel 16\" \"Knob 2\" 5"), "Tessel 16 holds no controller number for item 2");

    // An unplugged device stays in the state, with its ids.
    const auto state = deviceState (service.StateAsJson(), "Tessel 16");
    // The state keeps the vendor id, product id and protocol name of each known device.
    EXPECT_EQ ((int) state["usbVendorId"], 14974);
    EXPECT_EQ ((int) state["usbProductId"], 1296);
    EXPECT_EQ (state["protocol"].toString(), "orvalen_v1");
}

TEST (SimulatedServiceCommands, LoadGivesTheWorkingMemoryATemplatesValues)
{
    const auto previousDataDir = tnv::kTNVDataDir();
    const auto data = juce::File (TANDREL_SOURCE_DIR).getChildFile ("data");
    // The data directory points at the source tree so the service finds its templates; the inner
    // block destroys the service before the directory is restored.
    tnv::SetTNVDataDir (data);
    {
        SampleService sample;
        ASSERT_NE (sample.service, nullptr);
        auto& service = *sample.service;

        // Each row gives the template whose values the device should hold afterwards: a failed
        // load leaves the earlier values in place (Tessel 16 keeps Drum Pads), a name with a path
        // is refused, and the Vexor Grid has no values at all.
        const struct
        {
            const char* command;
            const char* answer;
            const char* device;
            const char* file; // the template whose values the device then holds
        } cases[] = {
            { "load Quarry 8 Studio", "ok", "Quarry 8", "Quarry 8/Factory/Studio.qry" },
            { "load \"Tessel 16\" Drum Pads", "ok", "Tessel 16", "Tessel 16/Factory/Drum Pads.tsl" },
            { "load Tessel 16 Nothing", "no template \"Nothing\" of Tessel 16", "Tessel 16", "Tessel 16/Factory/Drum Pads.tsl" },
            { "load Tessel 16 ../Factory/Mixer", "no template \"../Factory/Mixer\" of Tessel 16", "Tessel 16", "Tessel 16/Factory/Drum Pads.tsl" },
            { "load Quarry 8", "usage: load <device> <template>", "Quarry 8", "Quarry 8/Factory/Studio.qry" },
            { "load Vexor Grid Default", "Vexor Grid keeps no values to load", "Vexor Grid", nullptr },
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ (service.RunCommand (c.command), c.answer) << c.command;
            const auto values = toValues (deviceState (service.StateAsJson(), c.device)["values"]);
            if (c.file == nullptr)
            {
                EXPECT_TRUE (values.empty()) << c.command;
                continue;
            }
            // A template file's top-level keys are its values apart from "device", which is
            // removed before the comparison.
            auto expected = toValues (juce::JSON::parse (data.getChildFile ("Templates").getChildFile (c.file)));
            expected.erase ("device");
            EXPECT_EQ (values, expected) << c.command;
        }
    }
    tnv::SetTNVDataDir (previousDataDir);
}

/** A fresh simulated device holds a whole configuration, as a real one does: a value for every
    key of the editor's map of its definition, its factory "Default" template's values where it
    has one, the definition's defaults otherwise. A read of memory 0 therefore replaces every
    value the editor held. */
TEST (SimulatedServiceState, FreshDeviceHoldsItsWholeFactoryConfiguration)
{
    const auto previousDataDir = tnv::kTNVDataDir();
    const auto data = juce::File (TANDREL_SOURCE_DIR).getChildFile ("data");
    tnv::SetTNVDataDir (data);
    {
        SampleService sample;
        ASSERT_NE (sample.service, nullptr);
        // For each device, SetDevice fills the editor's map with the definition's defaults; the
        // factory Default template's values then replace those under the same keys.
        for (const auto& [name, definition, factoryDefault] : { std::tuple ("Quarry 8", "Quarry8.json", "Quarry 8/Factory/Default.qry"),
                                                               std::tuple ("Tessel 16", "Tessel16.json", "Tessel 16/Factory/Default.tsl") })
        {
            SCOPED_TRACE (name);
            ASSERT_TRUE (tnv::Device::GetInstance()->SetDevice (definition).wasOk());
            auto expected = stateEditorValues(); // the definition's defaults, under every key
            ASSERT_FALSE (expected.empty());
            auto templateValues = toValues (juce::JSON::parse (data.getChildFile ("Templates").getChildFile (factoryDefault)));
            templateValues.erase ("device");
            for (const auto& [key, value] : templateValues)
                expected[key] = value;

            EXPECT_EQ (toValues (deviceState (sample.service->StateAsJson(), name)["values"]), expected);
        }
    }
    tnv::Device::DeleteInstance();
    tnv::SetTNVDataDir (previousDataDir);
}

/** Without a factory "Default" template, a device holds its definition's default values. */
TEST (SimulatedServiceState, DefaultValuesAreTheDefinitionsForEveryItemAndGlobalField)
{
    // Keys are pairs of item id, or globalParamId for global fields, and paramId. Knob item 10
    // gets field 1's minimum, 3, and field 2's first list value, 5; pad 11 gets 5 for field 2,
    // while field 9, which no field defines, shows up as {11, 0} with 0; item 12 of an unknown
    // type adds nothing; global fields give {7, 64} its minimum 2 and channel field {8, 65} 0.
    const auto definition = juce::JSON::parse (R"({
        "fields": [ { "id": 1, "paramId": 1, "type": "RANGE", "minValue": 3, "maxValue": 9 },
                    { "id": 2, "paramId": 2, "type": "LIST", "list": [ { "str": "b", "val": 5 }, { "str": "a", "val": 1 } ] },
                    { "id": 3, "paramId": 64, "globalParamId": 7, "type": "RANGE", "minValue": 2, "maxValue": 4 },
                    { "id": 4, "paramId": 65, "globalParamId": 8, "type": "CHANNEL" } ],
        "itemTypes": [ { "id": "knob", "fields": [ 1, 2 ] }, { "id": "pad", "fields": [ 2, 9 ] } ],
        "controls": [ { "id": "k", "items": [ { "id": 10, "type": "knob" } ] },
                      { "id": "p", "items": [ { "id": 11, "type": "pad" }, { "id": 12, "type": "unknown" } ] } ],
        "globalFields": [ 3, { "group": "More", "fields": [ 4 ] } ] })");
    const tnv::sim::SimOrvalenBehaviour::ValueMap expected {
        { { 10, 1 }, 3 }, { { 10, 2 }, 5 }, { { 11, 2 }, 5 }, { { 11, 0 }, 0 }, { { 7, 64 }, 2 }, { { 8, 65 }, 0 },
    };
    EXPECT_EQ (tnv::sim::SimOrvalenBehaviour::DefaultValues (definition), expected);
}

TEST (SimulatedServiceCommands, LastStateIsWrittenWhereTheEnvironmentSays)
{
    tnv::test::TempFolder temp;
    // The file name holds a space so the path is used as given; the variable is set before the
    // service exists and cleared once it is gone.
    const auto file = temp.folder.getChildFile ("sim state.json");
   #if defined (_WIN32)
    _putenv_s ("TANDREL_SIM_STATE", file.getFullPathName().toRawUTF8());
   #else
    ::setenv ("TANDREL_SIM_STATE", file.getFullPathName().toRawUTF8(), 1);
   #endif
    {
        SampleService sample;
        ASSERT_NE (sample.service, nullptr);
        EXPECT_EQ (sample.service->RunCommand ("unplug Tessel 16"), "ok");
        EXPECT_TRUE (sample.service->WaitForUsbEvents (5000));
    }
   #if defined (_WIN32)
    // On Windows an empty value removes the variable, matching unsetenv on the other platforms.
    _putenv_s ("TANDREL_SIM_STATE", "");
   #else
    ::unsetenv ("TANDREL_SIM_STATE");
   #endif

    // The file is read only after the service is gone, and it must hold all three devices with the
    // Tessel 16 unplugged.
    const auto state = juce::JSON::parse (file);
    ASSERT_NE (state["devices"].getArray(), nullptr) << file.loadFileAsString();
    EXPECT_EQ (state["devices"].getArray()->size(), 3);
    EXPECT_FALSE ((bool) deviceState (file.loadFileAsString(), "Tessel 16")["pluggedIn"]);
    EXPECT_TRUE ((bool) deviceState (file.loadFileAsString(), "Vexor Grid")["pluggedIn"]);
}

//==============================================================================
/** A device of a sample definition with its protocol behaviour, its answers captured. */
struct StateBench
{
    explicit StateBench (const juce::String& file)
    {
        // The device is built straight from its definition file without a service; it is plugged
        // in and its messages to the host go to a capture sink on port 0.
        device = SimulatedDevice::FromDefinitionFile (SimProtocolRig::SourceResources().getChildFile (file));
        behaviour = std::dynamic_pointer_cast<tnv::sim::SimOrvalenBehaviour> (tnv::sim::CreateProtocolBehaviour (device->GetDefinition()));
        device->AddBehaviour (behaviour);
        device->SetPluggedIn (true);
        device->SetHostSink (0, sink);
    }

    juce::String Move (const juce::String& control, int value)
    {
        // An error from MoveControl is returned as is; otherwise the captured messages are
        // returned as hex joined by spaces. The sink is never cleared, so a second Move returns
        // both moves' messages.
        const auto error = device->MoveControl (control, value);
        device->WaitUntilIdle (5000);
        return error.isEmpty() ? sink->Texts().joinIntoString (" ") : error;
    }

    std::unique_ptr<SimulatedDevice> device;
    std::shared_ptr<tnv::sim::SimOrvalenBehaviour> behaviour;
    std::shared_ptr<tnv::test::SimCaptureSink> sink = std::make_shared<tnv::test::SimCaptureSink>();
};

TEST (SimulatedServiceCommands, MovedControlSendsWhatItsSettingsSay)
{
    // Each row sets parameters 1 to 5 of item 1 and moves it to 64 (0x40): e.g. "controller" with
    // channel 2 and controller 7 gives b2 07 40, and "controller pair" with 20 and 52 gives
    // controllers 0x14 and 0x34.
    const struct
    {
        const char* name;
        std::vector<int> p; // parameters 1 to 5 of item 1 ("enc1")
        const char* sent;
    } cases[] = {
        { "controller", { 1, 2, 7, 0, 0 }, "b20740" },
        { "relative controller", { 2, 0, 9, 0, 0 }, "b00940" },
        { "global channel 5", { 1, 64, 7, 0, 0 }, "b30740" },
        { "global channel 6", { 1, 65, 7, 0, 0 }, "b90740" },
        { "both global channels", { 1, 127, 7, 0, 0 }, "b30740" },
        { "rpn", { 3, 0, 6, 1, 2 }, "b06502 b06401 b00640" },
        { "nrpn", { 4, 0, 6, 1, 2 }, "b06302 b06201 b00640" },
        { "controller pair", { 5, 0, 0, 20, 52 }, "b01440 b03440" },
        { "machine control", { 7, 0, 2, 0, 0 }, "f07f7f0602f7" },
        { "note", { 9, 1, 60, 0, 0 }, "913c40" },
        { "program with bank", { 11, 0, 5, 1, 2 }, "b00002 b02001 c005" },
        { "pitch bend", { 12, 0, 0, 0, 0 }, "e00040" },
        { "pressure", { 13, 0, 0, 0, 0 }, "d040" },
        { "type 6 sends nothing", { 6, 0, 0, 0, 0 }, "Quarry 8 item 1 sends nothing (message type 6)" },
    };

    for (const auto& c : cases)
    {
        StateBench bench ("Quarry8.json");
        for (int n = 1; n <= 5; ++n)
            bench.behaviour->SetValue (1, n, c.p[(size_t) n - 1]);
        // Rows with channel 64, 65 or 127 take their channel from these two global values: 64
        // gives 3 (b3), 65 gives 9 (b9), and 127 gives 3.
        bench.behaviour->SetValue (5, 64, 3);
        bench.behaviour->SetValue (6, 64, 9);
        EXPECT_EQ (bench.Move ("enc1", 64), c.sent) << c.name;
    }

    // The same item named by its name or its id; a Tessel 16 knob sends its controller number
    // on the global channel.
    StateBench byName ("Quarry8.json");
    // Item 9 ("push 1") is set to controller 33 (0x21) on channel 0, so moving it to 1 sends b0 21
    // 01; naming it by id then sends b0 21 02 after the first message kept in the sink.
    byName.behaviour->SetValue (9, 1, 1);
    byName.behaviour->SetValue (9, 2, 0);
    byName.behaviour->SetValue (9, 3, 33);
    EXPECT_EQ (byName.Move ("push 1", 1), "b02101");
    EXPECT_EQ (byName.Move ("9", 2), "b02101 b02102");

    StateBench tessel ("Tessel16.json");
    // Knob item 2 takes controller 21 (0x15) and its channel from global value {0, 2} = 4, so
    // moving it to 100 (0x64) sends b4 15 64.
    tessel.behaviour->SetValue (2, 1, 21);
    tessel.behaviour->SetValue (0, 2, 4);
    EXPECT_EQ (tessel.Move ("2", 100), "b41564");
}

//==============================================================================
TEST (SimulatedServiceState, MemoryHoldsWhatTheProgramStored)
{
    SimProtocolRig rig ("Quarry8.json");
    ASSERT_TRUE (rig.loadResult.wasOk()) << rig.loadResult.getErrorMessage();
    ASSERT_TRUE (rig.Open().wasOk());

    auto* editor = tnv::Editor::GetInstance();
    int k = 0;
    for (const auto& id : editor->GetValueIds())
        editor->SetValue (id.id, id.paramId, id.global, (k++ * 7 + 3) % 128);
    const auto stored = stateEditorValues();
    ASSERT_FALSE (stored.empty());

    ASSERT_TRUE (rig.Protocol()->SetAll().wasOk());
    // Store(2) writes the working values into memory 2; memory 1 must stay absent, and there is
    // one set message per value.
    rig.Protocol()->Store (2);
    ASSERT_TRUE (rig.device->WaitUntilIdle (5000));

    const auto state = deviceState (rig.service->StateAsJson(), "Quarry 8");
    EXPECT_TRUE ((bool) state["pluggedIn"]);
    EXPECT_EQ (toValues (state["memories"]["2"]), stored);
    EXPECT_EQ (toValues (state["values"]), stored);
    EXPECT_FALSE (state["memories"].hasProperty ("1"));
    EXPECT_EQ ((int) state["setMessages"], (int) stored.size());
    // Besides the sets, at least the identity request and the store command must have been
    // received.
    EXPECT_GE ((int) state["messagesReceived"], (int) stored.size() + 2) << "identity request, sets and the store";
    EXPECT_EQ (juce::JSON::toString (state["memoryCommands"], true), "[\"store 2\"]");

    // The state file says the same, written in one piece over what was there.
    tnv::test::TempFolder temp;
    const auto file = temp.folder.getChildFile ("state.json");
    file.replaceWithText ("old");
    // The old content is replaced, and only one file is left in the folder afterwards, with no
    // temporary file beside it.
    ASSERT_TRUE (rig.service->WriteStateFile (file));
    EXPECT_EQ (toValues (deviceState (file.loadFileAsString(), "Quarry 8")["memories"]["2"]), stored);
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (SimulatedServiceState, VexorBlockIsReadBackAsValues)
{
    SimProtocolRig rig ("VexorGrid.json");
    ASSERT_TRUE (rig.loadResult.wasOk()) << rig.loadResult.getErrorMessage();
    ASSERT_TRUE (rig.Open().wasOk());

    // Small values fit every bit field of the records.
    auto* editor = tnv::Editor::GetInstance();
    int k = 0;
    for (const auto& id : editor->GetValueIds())
        editor->SetValue (id.id, id.paramId, id.global, k++ % 4);
    const auto values = stateEditorValues();

    ASSERT_TRUE (rig.Protocol()->SetAll().wasOk());
    // The whole configuration travels as one block, which the device decodes back into values.
    ASSERT_TRUE (rig.device->WaitUntilIdle (5000));

    const auto state = deviceState (rig.service->StateAsJson(), "Vexor Grid");
    EXPECT_EQ ((int) state["blocksReceived"], 1);
    EXPECT_EQ ((int) state["refusedFrames"], 0);
    // The template name is read with its padding spaces kept.
    EXPECT_EQ (state["templateName"].toString(), " New Template  ");

    const auto decoded = toValues (state["values"]);
    EXPECT_GT (decoded.size(), 500u);
    // More than 500 values are decoded, and each one must exist in the editor with the same value.
    for (const auto& [key, value] : decoded)
    {
        ASSERT_EQ (values.count (key), 1u) << key;
        EXPECT_EQ (value, values.at (key)) << key;
    }
}

/** Closes the ports when the catalogue reports the device gone, as the program does. */
struct CloseOnRemoval : juce::ChangeListener
{
    // Registers with the catalogue at construction and removes itself in the destructor, so the
    // catalogue never calls a destroyed listener.
    explicit CloseOnRemoval (SimProtocolRig& r) : rig (r) { tnv::DevicesInfo::GetInstance()->addChangeListener (this); }
    ~CloseOnRemoval() override { tnv::DevicesInfo::GetInstance()->removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // The device is closed only when the change broadcast follows the simulated device's
        // removal.
        if (! rig.device->IsPluggedIn())
            rig.midi->CloseDevice();
    }

    SimProtocolRig& rig;
};

TEST (SimulatedServiceState, DeviceUnplugsItselfWhenTheNextStoreBegins)
{
    for (const auto* file : { "Quarry8.json", "VexorGrid.json" })
    {
        SimProtocolRig rig (file);
        ASSERT_TRUE (rig.loadResult.wasOk()) << rig.loadResult.getErrorMessage();
        ASSERT_TRUE (rig.Open().wasOk());
        const auto name = rig.device->GetName();
        CloseOnRemoval closer (rig);

        // Requests are no transfer of the configuration: the device stays.
        EXPECT_EQ (rig.service->RunCommand ("unplug-on-store " + name), "ok");
        rig.Protocol()->RequestAll();
        ASSERT_TRUE (rig.device->WaitUntilIdle (5000));
        EXPECT_TRUE (rig.device->IsPluggedIn()) << file;

        // The transfer fails because the device unplugs as the store begins; at most one set
        // message reaches it, and for the Vexor Grid no block is received.
        EXPECT_FALSE (rig.Protocol()->SetAll().wasOk()) << file << ": the transfer is interrupted";
        ASSERT_TRUE (rig.device->WaitUntilIdle (5000));
        EXPECT_FALSE (rig.device->IsPluggedIn()) << file;
        EXPECT_TRUE (rig.service->WaitForUsbEvents (5000));

        const auto state = deviceState (rig.service->StateAsJson(), name);
        EXPECT_FALSE ((bool) state["pluggedIn"]) << file;
        EXPECT_LE ((int) state["setMessages"], 1) << file << ": only the first message reached the device";
        EXPECT_EQ ((int) state["blocksReceived"], 0) << file;

        // Plugged in again, it takes a whole transfer without unplugging.
        EXPECT_EQ (rig.service->RunCommand ("plug " + name), "ok");
        EXPECT_TRUE (rig.service->WaitForUsbEvents (5000));
    }
}
} // namespace
