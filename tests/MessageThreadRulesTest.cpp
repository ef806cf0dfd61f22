// Every class that may only be used on the message thread reports a call from another thread:
// one entry point of each, called from a worker while the recorder stands in for the abort.
#include "controller/CommunicationController.h"
#include "controller/FieldController.h"
#include "controller/MainController.h"
#include "controller/PresetController.h"
#include "definition/Config.h"
#include "model/Commands.h"
#include "model/Device.h"
#include "model/DevicesInfo.h"
#include "model/Dialogs.h"
#include "model/Editor.h"
#include "model/TemplateList.h"
#include "support/ScopedLook.h"
#include "support/ThreadRuleRecorder.h"
#include "support/ThreadedSuites.h"
#include "view/DevicePanel.h"
#include "view/StatusBar.h"
#include "view/console/MidiConsole.h"
#include "view/library/MemoryListBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

TANDREL_THREADED_SUITE (MessageThreadRules);

namespace
{
using namespace tnv;

struct QuietListener : juce::ComboBox::Listener, juce::ActionListener
{
    void comboBoxChanged (juce::ComboBox*) override {}
    void actionListenerCallback (const juce::String&) override {}
};

/** One entry point: the function name its report gives and a call of it. */
struct EntryPoint
{
    const char* function;
    std::function<void()> call;
};

/** Deletes, when it goes, the process-wide objects that did not exist when it was made. */
class DeleteNewInstances
{
public:
    ~DeleteNewInstances()
    {
        if (! devicesInfo)
            DevicesInfo::DeleteInstance();
        if (! device)
            Device::DeleteInstance();
        if (! templateList)
            TemplateList::DeleteInstance();
        if (! editor)
            Editor::DeleteInstance();
        if (! commands)
            Commands::DeleteInstance();
    }

private:
    const bool devicesInfo = DevicesInfo::HasInstance();
    const bool device = CProcessInstance<Device>::Exists();
    const bool templateList = CProcessInstance<TemplateList>::Exists();
    const bool editor = CProcessInstance<Editor>::Exists();
    const bool commands = Commands::HasInstance();
};

TEST (MessageThreadRules, EveryMessageThreadClassReportsACallFromAnotherThread)
{
    // Everything is made on the test's main thread, the message thread; the process-wide objects
    // made here go after the views and controllers, as at the program's end.
    DeleteNewInstances cleanup;
    test::ScopedLook look;
    auto* editor = Editor::GetInstance();
    auto* templates = TemplateList::GetInstance();
    auto* commands = Commands::GetInstance();
    auto* device = Device::GetInstance();
    auto* catalogue = DevicesInfo::GetInstance();
    QuietListener listener;
    DevicePanel devicePanel (&listener, &listener);
    StatusBar statusBar;
    MidiConsole console;
    MemoryListBox memories (nullptr, nullptr);
    MainController mainController;
    auto& presets = mainController.GetPresets();
    auto& fields = mainController.GetFields();
    auto& communication = mainController.GetCommunication();
    const auto dataFolder = kTNVDataDir();
    (void) catalogue;

    const std::vector<EntryPoint> entryPoints {
        { "GetValue", [&] { editor->GetValue (1, 1, false); } },
        { "UserTemplateAlreadyExists", [&] { templates->UserTemplateAlreadyExists ("Name"); } },
        { "SetTransferRunning", [&] { commands->SetTransferRunning (false); } },
        { "SetSync", [&] { device->SetSync (device->IsSync()); } },
        { "GetInstance", [&] { DevicesInfo::GetInstance(); } },
        { "Install", [&] { Dialogs::Install (nullptr); } },
        { "SetTNVDataDir", [&] { SetTNVDataDir (dataFolder); } },
        { "GetSelectedId", [&] { devicePanel.GetSelectedId(); } },
        { "SetAlertWindowCloseButton", [&] { look->SetAlertWindowCloseButton (false); } },
        { "SetText", [&] { statusBar.SetText ("Text"); } },
        { "SelectionIsEmpty", [&] { console.SelectionIsEmpty(); } },
        { "EditSelectedRow", [&] { memories.EditSelectedRow(); } },
        { "SetMainWindow", [&] { communication.SetMainWindow (nullptr); } },
        { "SetClock", [&] { presets.SetClock ([] { return juce::Time(); }); } },
        { "SetPresetController", [&] { fields.SetPresetController (&presets); } },
        { "SetFirmwareLink", [&] { mainController.SetFirmwareLink (nullptr); } },
    };

    for (const auto& entryPoint : entryPoints)
    {
        SCOPED_TRACE (entryPoint.function);
        test::ThreadRuleRecorder recorder;
        entryPoint.call(); // on the message thread: nothing to report
        EXPECT_TRUE (recorder.Messages().empty());

        test::RunOnOtherThread (entryPoint.call);
        const auto messages = recorder.Messages();
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_NE (messages[0].find (std::string ("(message thread only): ") + entryPoint.function + " at "), std::string::npos)
            << messages[0];
    }
    mainController.Detach();
}
} // namespace
