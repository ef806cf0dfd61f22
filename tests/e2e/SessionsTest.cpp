// End-to-end sessions 1 to 4 for each sample device: choosing the device, sync and the MIDI
// console, editing a control on the picture, and a control moved on the hardware.
#include "e2e/E2eSession.h"

#include <algorithm>
#include <map>

namespace
{
using namespace tnv::test;
using namespace tnv::test::e2e;

/** The sample devices, by their catalogue names. */
const char* const kDevices[] = { "Quarry 8", "Tessel 16", "Vexor Grid" };

class E2eSessions : public ::testing::TestWithParam<const char*>
{
protected:
    /** Starts the program with every sample device plugged in. */
    void StartSession (const std::string& name)
    {
        session = std::make_unique<Session> (name + "-" + SafeName (GetParam()), "*");
        ASSERT_TRUE (session->Start());
        session->Shot ("started");
    }

    /** Opens the device list, checks that the plugged-in devices are listed under "Connected"
        and chooses the session's device; waits for its picture. */
    void ChooseDevice (bool checkList)
    {
        const juce::String device (GetParam());
        const auto selector = [] (const Layout& l) { return l.FindOfClass ("juce::ComboBox", "tnv::DevicePanel"); };
        // The list opens as a menu window of its own.
        ASSERT_TRUE (session->ClickOn ("the device selector", selector));
        std::optional<Layout> layout;
        ASSERT_TRUE (session->Await ("opening the device list", [] (const Layout& l) { return l.FindWindow ("PopupMenu") != nullptr; }, &layout));
        session->Shot ("device-list");
        std::vector<juce::String> entries;
        bool listed = false;
        for (const auto& line : MenuLines (*layout->FindWindow ("PopupMenu")))
        {
            entries.push_back ((line.heading ? "# " : "") + line.text);
            listed = listed || (! line.heading && line.text == device);
        }
        if (checkList)
        {
            // Every sample device is plugged in: all three are listed under "Connected", and
            // nothing else before "Disconnected".
            ASSERT_GE (entries.size(), 4u) << juce::StringArray (entries.data(), (int) entries.size()).joinIntoString (", ");
            EXPECT_EQ (entries[0], "# Connected");
            juce::StringArray connected;
            for (size_t i = 1; i < entries.size() && ! entries[i].startsWith ("# "); ++i)
                connected.add (entries[i]);
            connected.sort (false);
            EXPECT_EQ (connected.joinIntoString (", "), "Quarry 8, Tessel 16, Vexor Grid");
        }
        ASSERT_TRUE (listed) << device << " is not in the device list";

        // The picture of the chosen device shows its controls.
        const auto chosen = [&] (const Layout& l)
        {
            const auto* s = l.FindOfClass ("juce::ComboBox", "tnv::DevicePanel");
            return l.FindWindow ("PopupMenu") == nullptr && s != nullptr && s->text == device
                   && ! l.AllOfClass ("tnv::ControlButton").empty();
        };
        ASSERT_TRUE (ChooseMenuEntry (*session, device));
        const auto shown = session->Await ("choosing " + device + " and showing its picture", chosen);
        session->Shot ("device-chosen");
        ASSERT_TRUE (shown);
    }

    /** Starts the session and chooses the device; false (with the failure recorded) when not. */
    bool StartWithDevice (const std::string& name)
    {
        StartSession (name);
        if (! HasFatalFailure())
            ChooseDevice (false);
        return ! HasFatalFailure();
    }

    /** Whether the device's definition lists that action ("store", "recall", "sync"). */
    static bool Supports (const juce::String& device, const juce::String& action) { return DeviceSupports (device, action); }

    /** Closes the program, which must exit normally with its last log line. */
    void CloseProgram()
    {
        EXPECT_EQ (session->Close(), 0);
        EXPECT_GE (session->WaitForLog ("Tandrel closed."), 0) << session->Log();
    }

    /** Switches sync on with its key and waits for the Sync button to show it. */
    void SyncOn()
    {
        ASSERT_TRUE (session->KeysTo ("Ctrl+Y (sync)", nullptr, "ctrl+y"));
        std::optional<Layout> layout;
        const auto on = session->Await ("Ctrl+Y switching sync on", [] (const Layout& l)
        {
            const auto* sync = l.Find ([] (const WindowLayout& w, int i)
                                       { return w.widgets[(size_t) i].text == "Sync" && w.IsInside (i, "tnv::DevicePanel"); });
            return sync != nullptr && sync->on;
        }, &layout);
        session->Shot ("sync-on");
        ASSERT_TRUE (on) << "log:\n" << session->Log();

        // The device's configuration becomes a new template whose name is offered for editing;
        // Return keeps the name.
        if (layout->modal.contains ("tnv::ILibraryListBox::RenameLabel"))
        {
            FinishRename (*session);
            if (HasFatalFailure())
                return;
            session->Shot ("new-template-named");
        }
    }

    /** The value of a simulated device for a value key, or none. */
    static std::optional<int> DeviceValue (const juce::var& state, const juce::String& device, const juce::String& key)
    {
        if (const auto* devices = state["devices"].getArray())
            for (const auto& d : *devices)
                if (d["name"].toString() == device && d["values"].hasProperty (key))
                    return (int) d["values"][juce::Identifier (key)];
        return std::nullopt;
    }

    /** The first control button on the picture that is not selected and shows itself whole
        enough to be clicked; null when there is none. */
    static const Widget* OtherControl (const Layout& layout)
    {
        for (const auto* button : layout.AllOfClass ("tnv::ControlButton"))
            if (! button->on && button->control.isNotEmpty() && button->visible.getWidth() >= 8 && button->visible.getHeight() >= 8)
                return button;
        return nullptr;
    }

    /** Starts with the device chosen, in sync when `sync`, and returns the id of a control that
        is not selected; empty (with the failure recorded) when there is none. */
    juce::String StartAtAnotherControl (const std::string& name, bool sync)
    {
        if (! StartWithDevice (name))
            return {};
        if (sync)
            SyncOn();
        if (HasFatalFailure())
            return {};
        const auto layout = session->GetLayout();
        const auto* target = layout ? OtherControl (*layout) : nullptr;
        if (target == nullptr)
            ADD_FAILURE() << "no second control on the picture";
        return target != nullptr ? target->control : juce::String();
    }

    /** Whether the control is the selected one of the picture and the item panel shows it. */
    static bool ShowsControl (const Layout& layout, const juce::String& control)
    {
        const auto* panel = layout.FindOfClass ("tnv::ItemFieldPanel");
        const auto buttons = layout.AllOfClass ("tnv::ControlButton");
        return panel != nullptr && panel->control == control
               && std::any_of (buttons.begin(), buttons.end(), [&] (const Widget* b) { return b->on && b->control == control; });
    }

    std::unique_ptr<Session> session;
};

TEST_P (E2eSessions, S1_StartListsTheConnectedDevicesAndChoosesOne)
{
    StartSession ("1-choose-device");
    if (HasFatalFailure())
        return;
    ChooseDevice (true);
    if (HasFatalFailure())
        return;
    CloseProgram();
}

TEST_P (E2eSessions, S2_SyncKeyAndTheConsoleShowTheIdentityRequest)
{
    const juce::String device (GetParam());
    if (! StartWithDevice ("2-sync-console"))
        return;

    // The console stores nothing while hidden, so it is shown before the sync starts.
    ASSERT_TRUE (session->KeysTo ("Ctrl+M (console)", nullptr, "ctrl+m"));
    const auto consoleShown = session->Await ("Ctrl+M showing the console", [&] (const Layout& l)
    {
        const auto* console = l.FindOfClass ("tnv::MidiConsole::MidiTextLayout");
        return console != nullptr && console->visible.getHeight() > 20;
    });
    session->Shot ("console-shown");
    ASSERT_TRUE (consoleShown);

    if (! Supports (device, "sync"))
    {
        CloseProgram();
        GTEST_SKIP() << device << " does not support sync";
    }
    SyncOn();
    if (HasFatalFailure())
        return;

    const juce::String request ("Out:  F0  7E  7F  06  01  F7  |  Sysex");
    juce::StringArray shown;
    const auto layout = session->WaitForLayout ([&] (const Layout& l)
    {
        const auto* console = l.FindOfClass ("tnv::MidiConsole::MidiTextLayout");
        shown = console != nullptr ? console->lines : juce::StringArray();
        return shown.contains (request);
    });
    session->Shot ("console-lists-identity-request");
    ASSERT_TRUE (layout) << "the console does not show \"" << request << "\"; it shows:\n" << shown.joinIntoString ("\n");
    CloseProgram();
}

TEST_P (E2eSessions, S3_ControlClickedOnThePictureAndADialTurnedReachTheDevice)
{
    const juce::String device (GetParam());
    const bool sync = Supports (device, "sync");
    const auto control = StartAtAnotherControl ("3-edit-control", sync);
    if (control.isEmpty())
        return;

    // A click on another control of the picture selects it and shows its items' tabs.
    ASSERT_TRUE (session->ClickOn ("control " + control + " on the picture", [&] (const Layout& l)
    {
        return l.Find ([&] (const WindowLayout& w, int i)
                       { return w.widgets[(size_t) i].control == control && w.widgets[(size_t) i].className == "tnv::ControlButton"; });
    }));
    std::optional<Layout> layout;
    const auto clicked = session->Await ("clicking control " + control + " showing its tab", [&] (const Layout& l)
    {
        return ShowsControl (l, control)
               && l.Find ([] (const WindowLayout& w, int i)
                          { return w.widgets[(size_t) i].front && w.IsInside (i, "tnv::ItemFieldPanel"); }) != nullptr;
    }, &layout);
    session->Shot ("control-" + SafeName (control.toStdString()) + "-clicked");
    ASSERT_TRUE (clicked);

    // A dial: one of the control's items when it has one, else a global one.
    const auto isDial = [] (const WindowLayout& w, int i, bool ofItem)
    {
        const auto& widget = w.widgets[(size_t) i];
        return widget.key.isNotEmpty() && widget.className != "tnv::FieldComboBox" && widget.className != "tnv::FieldButton"
               && widget.visible.getWidth() >= 8 && widget.visible.getHeight() >= 8
               && w.IsInside (i, "tnv::ItemFieldPanel") == ofItem;
    };
    const Widget* dial = layout->Find ([&] (const WindowLayout& w, int i) { return isDial (w, i, true); });
    if (dial == nullptr)
        dial = layout->Find ([&] (const WindowLayout& w, int i) { return isDial (w, i, false); });
    if (dial == nullptr)
        GTEST_SKIP() << device << " shows no dial for control " << control << " nor a global one";
    const auto key = dial->key;

    // Turned with the wheel.
    std::optional<Layout> turned;
    const auto moved = TurnDial (*session, key, &turned);
    session->Shot ("dial-turned");
    ASSERT_TRUE (moved);
    const auto* after = turned->Find ([&] (const WindowLayout& w, int i) { return w.widgets[(size_t) i].key == key; });
    const int shownValue = (int) after->value;
    if (! sync)
    {
        CloseProgram();
        GTEST_SKIP() << device << " does not support sync: an edit reaches it only with the whole template";
    }

    // In sync the device takes the editor's value.
    std::optional<int> deviceValue;
    const auto state = session->WaitForState ([&] (const juce::var& st)
    {
        deviceValue = DeviceValue (st, device, key);
        return deviceValue && *deviceValue == shownValue;
    });
    EXPECT_TRUE (state) << device << " holds " << (deviceValue ? juce::String (*deviceValue) : juce::String ("nothing"))
                        << " for " << key << ", the editor shows " << shownValue;

    CloseProgram();
}

TEST_P (E2eSessions, S4_AControlMovedOnTheHardwareIsSelected)
{
    const juce::String device (GetParam());
    // Moved controls are recognised in sync only.
    if (! Supports (device, "sync"))
        GTEST_SKIP() << device << " does not support sync";
    if (StartAtAnotherControl ("4-hardware-move", true).isEmpty())
        return;

    // A template chosen in sync goes to the device whole, so the device holds every setting
    // of its controls and the program knows what each control sends. The factory template after
    // "Default" gives each control settings of its own.
    auto layout = session->GetLayout();
    ASSERT_TRUE (layout);
    std::vector<const Widget*> rows;
    for (const auto& window : layout->windows)
        for (size_t i = 0; i < window.widgets.size(); ++i)
            if (window.widgets[i].className == "tnv::ILibraryListBox::RenameLabel" && window.IsInside ((int) i, "tnv::TemplateListBox"))
                rows.push_back (&window.widgets[i]);
    const auto isDefault = [] (const Widget* w) { return w->text == "Default"; };
    const auto defaultRow = std::find_if (rows.begin(), rows.end(), isDefault);
    ASSERT_TRUE (defaultRow != rows.end() && defaultRow + 1 != rows.end()) << "no factory template after \"Default\"";
    const auto templateName = (*(defaultRow + 1))->text;
    ASSERT_TRUE (session->ClickOn ("the template \"" + templateName + "\"", [&] (const Layout& l)
    {
        return l.Find ([&] (const WindowLayout& w, int i)
                       {
                           return w.widgets[(size_t) i].className == "tnv::ILibraryListBox::RenameLabel"
                                  && w.widgets[(size_t) i].text == templateName && w.IsInside (i, "tnv::TemplateListBox");
                       });
    }));
    const auto loaded = session->WaitForLayout ([&] (const Layout& l)
    {
        const auto* main = l.MainWindow();
        return main != nullptr && main->title == "Tandrel - " + templateName && l.modal.isEmpty();
    });
    session->Shot ("template-sent");
    ASSERT_TRUE (loaded) << "choosing the template \"" << templateName << "\" does not load it";
    ASSERT_GE (session->WaitForLog ("Store Memory #0 in " + device), 0) << "the template is not sent; log:\n" << session->Log();
    // The program learns what the template's controls send only once the whole template is on
    // the device: a control moved before then is still known by the previous template's settings.
    const auto sent = session->WaitForLayout ([] (const Layout& l) { return l.FindLabelled ("Configuration sent to device.") != nullptr; });
    ASSERT_TRUE (sent) << "sending the template does not finish; log:\n" << session->Log();
    const auto held = session->WaitForState ([&] (const juce::var& state)
    {
        if (const auto* devices = state["devices"].getArray())
            for (const auto& d : *devices)
                if (d["name"].toString() == device)
                    if (auto values = d["values"]; values.getDynamicObject() != nullptr)
                        return values.getDynamicObject()->getProperties().size() > 0;
        return false;
    });
    ASSERT_TRUE (held) << device << " holds no values after the template was sent";

    // The program knows a control by what it sends (message type, channel and number, the first
    // three settings of an item): one whose first item sends what no other item sends is moved.
    const auto values = (*held)["devices"];
    juce::var deviceState;
    for (const auto& d : *values.getArray())
        if (d["name"].toString() == device)
            deviceState = d;
    const auto settings = [&] (int item)
    {
        juce::String text;
        for (int parameter = 1; parameter <= 3; ++parameter)
            text << deviceState["values"][juce::Identifier (juce::String (item) + "_" + juce::String (parameter))].toString() << ",";
        return text;
    };
    std::map<juce::String, int> shared;
    for (const auto* button : layout->AllOfClass ("tnv::ControlButton"))
        for (int item : button->items)
            ++shared[settings (item)];
    juce::String control;
    for (const auto* button : layout->AllOfClass ("tnv::ControlButton"))
        if (! button->on && ! button->items.empty() && shared[settings (button->items.front())] == 1)
        {
            control = button->control;
            break;
        }
    ASSERT_TRUE (control.isNotEmpty()) << "every control of " << device << " shares its settings with another";

    // Moved to a value it does not hold now, so the device reports a change.
    const auto reply = session->Simulate ("move " + device + " " + control + " 100");
    ASSERT_TRUE (reply);
    if (reply->contains ("does not simulate"))
        GTEST_SKIP() << *reply;
    ASSERT_EQ (*reply, "ok");

    layout = session->WaitForLayout ([&] (const Layout& l) { return ShowsControl (l, control); });
    session->Shot ("control-" + SafeName (control.toStdString()) + "-moved");
    ASSERT_TRUE (layout) << "moving control " << control << " on " << device << " does not select it; log:\n" << session->Log();

    CloseProgram();
}

INSTANTIATE_TEST_SUITE_P (Devices, E2eSessions, ::testing::ValuesIn (kDevices),
                          [] (const auto& info) { return SafeName (info.param); });
} // namespace
