#pragma once

#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include "controller/MainController.h"
#include "model/Dialogs.h"
#include "sim/SimulatedDevice.h"
#include "sim/SimulatedMidiService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tnv::test
{
/** Records, in one list, what the main controller asks of the other controllers. */
struct CallLog
{
    std::vector<std::string> calls;
    bool Has (const std::string& call) const;
    /** Position of the first such call, -1 when absent. */
    int IndexOf (const std::string& call) const;
};

class FakePreset : public PresetLink
{
public:
    explicit FakePreset (CallLog& l) : log (l) {}
    bool CheckModifiedAndShowAlert (bool closing, bool quitting) override;
    bool CreateNewTemplateAndRecall (int memory) override;
    void SetViewContent() override { log.calls.push_back ("preset content"); }
    void UpdateMemoryState() override { log.calls.push_back ("memory state"); }
    juce::ApplicationCommandTarget* GetCommandTarget() override { return target; }

    CallLog& log;
    bool goOn = true;           ///< answer of the unsaved-changes check
    bool recallSucceeds = true;
    int questions = 0;
    std::vector<int> recalls;
    juce::ApplicationCommandTarget* target = nullptr;
};

class FakeField : public FieldLink
{
public:
    explicit FakeField (CallLog& l) : log (l) {}
    void SyncAllRemainingItems() override { log.calls.push_back ("send pending"); }
    void SetGlobalFieldContent() override { log.calls.push_back ("global content"); }
    void UpdateViewContent() override { log.calls.push_back ("field refresh"); }
    CallLog& log;
};

class FakeNavigation : public NavigationLink, public juce::ChangeListener
{
public:
    explicit FakeNavigation (CallLog& l) : log (l) {}
    void SetViewContent() override;
    juce::ChangeListener* GetProtocolListener() override { return this; }
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    CallLog& log;
    /** Runs inside SetViewContent (to look at the state at that moment). */
    std::function<void()> onViewContent;
};

class FakeCommunication : public CommunicationLink
{
public:
    explicit FakeCommunication (CallLog& l) : log (l) {}
    void ClearConsole() override { log.calls.push_back ("clear console"); }
    void SetMainWindow (juce::DocumentWindow* w) override { window = w; }
    CallLog& log;
    juce::DocumentWindow* window = nullptr;
};

/** The device list as the main controller sees it, on a real combo box. */
class FakeDeviceList : public DeviceListView
{
public:
    void Initialize() override;
    void SelectDevice (const juce::String& name) override;
    void SelectDeviceId (int id) override { box.setSelectedId (id, juce::dontSendNotification); }
    int GetSelectedId() const override { return box.getSelectedId(); }
    void UpdateDeviceList() override;
    void UpdateFirmwareRevLabel() override { ++labelUpdates; }

    /** Picks an entry as a user does (synchronous notification). */
    void Choose (const juce::String& name);
    int IdOf (const juce::String& name) const;

    juce::ComboBox box;
    int labelUpdates = 0;
    int listUpdates = 0;
};

/** The main controller on the simulated MIDI service, with the sample definitions (and any
    extra ones) in a temporary data folder, fake controllers and recording dialogs. */
class MainControllerRig
{
public:
    /** extraDefinitions: file name -> JSON text, written next to the sample definitions.
        fakeControllers: false keeps the main controller's own field, navigation, preset and
        communication controllers (a main component then gives them their views). */
    explicit MainControllerRig (std::vector<std::pair<juce::String, juce::String>> extraDefinitions = {},
                                bool fakeControllers = true);
    ~MainControllerRig();

    MainControllerRig (const MainControllerRig&) = delete;
    MainControllerRig& operator= (const MainControllerRig&) = delete;

    /** Plugs in a simulated device of that sample definition and waits for the catalogue's
        broadcast to reach the controller. The device answers the identity request, and with
        answersProtocol its definition's protocol too (reads of its memories). */
    std::shared_ptr<sim::SimulatedDevice> Plug (const juce::String& fileName, int variant = 0, bool answersProtocol = false);
    void Unplug (const std::shared_ptr<sim::SimulatedDevice>& device);

    /** Chooses the device and waits for nothing: the choice is synchronous. */
    void Choose (const juce::String& name) { list.Choose (name); }

    /** Switches sync on for the chosen device; true when it is on. */
    bool SyncOn();

    /** Runs the message loop until the condition holds or the time passed. */
    static bool PumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

    juce::File ResourceFolder() const { return temp.folder.getChildFile ("Resources"); }
    juce::File TemplateFolder() const { return temp.folder.getChildFile ("Templates"); }

    TempFolder temp;
    juce::File previousDataDir;
    std::shared_ptr<sim::SimulatedMidiService> service;
    ScriptedDialogs* dialogs = nullptr;
    CallLog log;
    FakePreset preset { log };
    FakeField field { log };
    FakeNavigation navigation { log };
    FakeCommunication communication { log };
    FakeDeviceList list;
    std::unique_ptr<MainController> controller;
};

/** A small definition JSON: name, protocol, actions and variants (each: altName,
    forceModeChoice, usbProductId, familyMemberId, updater name or empty for none). */
struct VariantSpec
{
    juce::String altName, forceModeChoice;
    int usbProductId = 0;
    juce::String familyMemberId;
    juce::String updater;
};
juce::String MakeDefinition (const juce::String& name, const juce::String& protocol, const juce::StringArray& actions,
                             const std::vector<VariantSpec>& variants, int memories = 0);

} // namespace tnv::test
