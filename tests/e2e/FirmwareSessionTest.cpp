// End-to-end session 9: the firmware of two devices updated from the device panel, one whose
// boot loader starts on the program's enter-update message (Quarry 8) and one whose boot loader
// the user starts by hand (Tessel 16); each comes back under "Connected" with its revision, by
// itself or after its cable was pulled and plugged in again, as its text after the update says.
#include "e2e/E2eSession.h"

#include <algorithm>
#include <csignal>

namespace
{
using namespace tnv::test;
using namespace tnv::test::e2e;

struct Update
{
    const char* device;
    const char* file;         ///< sample file of data/Firmware
    bool byHand;              ///< the boot loader starts by the user's hand
    bool restartsByItself;    ///< the text after the update says so
};

const juce::String kUpgradeTitle ("Firmware Upgrade");
const juce::String kChooserTitle ("Please select the firmware file to burn...");
const juce::String kConfirmTitle ("Enter Firmware Upgrade Mode");
const juce::String kResultTitle ("Firmware Update Result");

class E2eFirmwareSession : public ::testing::Test
{
protected:
    static bool IsFirmwareButton (const WindowLayout& w, int i)
    {
        return w.widgets[(size_t) i].className == "juce::TextButton" && w.IsInside (i, "tnv::DevicePanel");
    }

    static const Widget* DeviceSelector (const Layout& l) { return l.FindOfClass ("juce::ComboBox", "tnv::DevicePanel"); }

    /** The firmware revision the device panel shows for the chosen device, when it is `device`. */
    static std::optional<juce::String> ShownRevision (const Layout& l, const juce::String& device)
    {
        const auto* selector = DeviceSelector (l);
        const auto* button = l.Find (IsFirmwareButton);
        if (selector == nullptr || button == nullptr || selector->text != device || l.FindWindow ("PopupMenu") != nullptr)
            return std::nullopt;
        return button->text;
    }

    /** The control ids of the device picture. */
    static juce::StringArray PictureControls (const Layout& l)
    {
        juce::StringArray controls;
        for (const auto* button : l.AllOfClass ("tnv::ControlButton"))
            controls.add (button->control);
        controls.sort (false);
        return controls;
    }

    /** Picks the widget of that text in the window of that title. */
    static Session::Finder InWindow (const juce::String& title, const juce::String& text)
    {
        return [title, text] (const Layout& l) -> const Widget*
        {
            if (const auto* window = l.FindWindowTitled (title))
                for (const auto& widget : window->widgets)
                    if (widget.text == text)
                        return &widget;
            return nullptr;
        };
    }

    /** The file name box of the firmware file chooser, or null. */
    static const Widget* NameBox (const Layout& l)
    {
        if (const auto* window = l.FindWindowTitled (kChooserTitle))
            for (size_t i = 0; i < window->widgets.size(); ++i)
                if (window->widgets[i].className == "juce::TextEditor" && window->IsInside ((int) i, "juce::FileBrowserComponent"))
                    return &window->widgets[i];
        return nullptr;
    }

    /** The simulated device's state. */
    static juce::var DeviceState (const juce::var& state, const juce::String& device)
    {
        if (const auto* devices = state["devices"].getArray())
            for (const auto& d : *devices)
                if (d["name"].toString() == device)
                    return d;
        return {};
    }

    /** Opens the device list, checks that `device` is listed under "Connected" and chooses it;
        waits until the panel shows it with a known firmware revision, kept in `revision`. */
    void ChooseConnected (const juce::String& device, const juce::String& step, juce::String& revision)
    {
        std::optional<Layout> layout;
        ASSERT_TRUE (session->Await ("the device selector showing", [] (const Layout& l) { return DeviceSelector (l) != nullptr; }, &layout));
        // The list shows the choice before the program loads the device: another device is loaded
        // once the picture shows other controls, and only then is the revision the new device's.
        const bool other = DeviceSelector (*layout)->text != device;
        const auto controlsBefore = PictureControls (*layout);

        ASSERT_TRUE (session->ClickOn ("the device selector", DeviceSelector));
        ASSERT_TRUE (session->Await ("the click on the device selector opening the device list",
                                     [] (const Layout& l) { return l.FindWindow ("PopupMenu") != nullptr; }, &layout));
        session->Shot (step + "-device-list");
        juce::StringArray connected;
        bool inConnected = false;
        for (const auto& entry : MenuLines (*layout->FindWindow ("PopupMenu")))
        {
            if (entry.heading)
                inConnected = entry.text == "Connected";
            else if (inConnected)
                connected.add (entry.text);
        }
        EXPECT_TRUE (connected.contains (device)) << device << " is not under \"Connected\": " << connected.joinIntoString (", ");

        ASSERT_TRUE (ChooseMenuEntry (*session, device));
        std::optional<juce::String> shown;
        const auto loaded = session->Await ("choosing " + device + " loading it with a known firmware revision", [&] (const Layout& l)
        {
            shown = ShownRevision (l, device);
            return shown.has_value() && *shown != "Unknown" && (! other || PictureControls (l) != controlsBefore);
        });
        session->Shot (step + "-chosen");
        ASSERT_TRUE (loaded) << "log:\n" << session->Log();
        revision = *shown;
    }

    /** Runs the firmware command on the chosen device up to the success dialog, which it closes. */
    void RunUpdate (const Update& update)
    {
        const juce::String device (update.device);
        const auto step = SafeName (update.device);

        // The revision button of the device panel runs the firmware command.
        const auto upgrade = InWindow (kUpgradeTitle, "Upgrade");
        ASSERT_TRUE (session->ClickOn ("the firmware revision button", [] (const Layout& l) { return l.Find (IsFirmwareButton); }));
        const auto shown = session->Await ("the firmware revision button opening \"" + kUpgradeTitle + "\"",
                                           [&] (const Layout& l) { return upgrade (l) != nullptr; });
        session->Shot (step + "-upgrade-window");
        ASSERT_TRUE (shown) << "log:\n" << session->Log();

        // Upgrade opens the file chooser: the file's path typed into its file name box, Return
        // shows the file in its folder, a second Return opens it.
        ASSERT_TRUE (session->ClickOn ("\"Upgrade\" in \"" + kUpgradeTitle + "\"", upgrade));
        ASSERT_TRUE (session->Await ("Upgrade opening the file chooser", [] (const Layout& l) { return NameBox (l) != nullptr; }));
        ASSERT_TRUE (session->ClickOn ("the file chooser's name box", NameBox));
        ASSERT_TRUE (session->Await ("the click giving the name box the keyboard focus", [] (const Layout& l)
        {
            const auto* box = NameBox (l);
            return box != nullptr && box->focused;
        }));
        const auto file = session->DataFolder().getChildFile ("Firmware").getChildFile (update.file);
        const auto nameIs = [] (const juce::String& text)
        {
            return [text] (const Layout& l)
            {
                const auto* box = NameBox (l);
                return box != nullptr && box->text == text;
            };
        };
        ASSERT_TRUE (session->KeysTo ("Ctrl+A in the name box", NameBox, "ctrl+a"));
        ASSERT_TRUE (session->TypeInto ("the firmware file's path", NameBox, file.getFullPathName()));
        ASSERT_TRUE (session->Await ("the path filling the name box", nameIs (file.getFullPathName())));
        session->Shot (step + "-file-chosen");
        ASSERT_TRUE (session->KeysTo ("Return in the name box", NameBox, "Return"));
        ASSERT_TRUE (session->Await ("Return showing the file in its folder", nameIs (file.getFileName())));
        ASSERT_TRUE (session->KeysTo ("the second Return in the name box", NameBox, "Return"));

        // The confirmation. A boot loader that starts by hand is started meanwhile, as the text
        // asks: the device plugged in again with its update buttons held.
        const auto ok = InWindow (kConfirmTitle, "OK");
        const auto asked = session->Await ("the second Return opening the file and asking to enter the upgrade mode", [&] (const Layout& l)
        {
            return NameBox (l) == nullptr && ok (l) != nullptr;
        });
        session->Shot (step + "-confirmation");
        ASSERT_TRUE (asked) << "log:\n" << session->Log();
        if (update.byHand)
        {
            ASSERT_TRUE (session->Signal (SIGUSR1));
        }
        // Else the enter-update message already took the device into its boot loader.
        EXPECT_TRUE (session->WaitForState ([&] (const juce::var& s) { return (bool) DeviceState (s, device)["bootLoaderRunning"]; }))
            << device << "'s boot loader does not start " << (update.byHand ? "by hand" : "on the enter-update message")
            << "; log:\n" << session->Log();
        ASSERT_TRUE (session->ClickOn ("\"OK\" in \"" + kConfirmTitle + "\"", ok));
        ASSERT_TRUE (session->Await ("OK closing the confirmation", [&] (const Layout& l) { return l.FindWindowTitled (kConfirmTitle) == nullptr; }));

        // The burn runs behind its progress window up to the result.
        const auto resultOk = InWindow (kResultTitle, "Ok");
        std::optional<Layout> layout;
        const auto ended = session->Await ("the burn ending with its result", [&] (const Layout& l) { return resultOk (l) != nullptr; },
                                           &layout, std::chrono::seconds (60));
        session->Shot (step + "-result");
        ASSERT_TRUE (ended) << "log:\n" << session->Log();
        const auto* result = layout->FindWindowTitled (kResultTitle);
        EXPECT_TRUE (std::any_of (result->widgets.begin(), result->widgets.end(), [] (const Widget& w)
                                  { return w.text.contains ("The burn process completed without error."); }))
            << "log:\n" << session->Log();
        ASSERT_TRUE (session->ClickOn ("\"Ok\" in \"" + kResultTitle + "\"", resultOk));
        ASSERT_TRUE (session->Await ("Ok closing the result", [] (const Layout& l) { return l.FindWindowTitled (kResultTitle) == nullptr && l.modal.isEmpty(); }));
    }

    std::unique_ptr<Session> session;
};

TEST_F (E2eFirmwareSession, S9_UpdatedDevicesComeBackConnectedWithTheirRevision)
{
    const Update updates[] = {
        { "Quarry 8", "Quarry8_v1.1.0.hex", false, true },
        { "Tessel 16", "Tessel16_1.1.0.bin", true, false },
    };
    session = std::make_unique<Session> ("9-firmware-update", "Quarry 8,Tessel 16");
    ASSERT_TRUE (session->Start());
    session->Shot ("started");

    for (const auto& update : updates)
    {
        SCOPED_TRACE (update.device);
        const juce::String device (update.device);
        const auto step = SafeName (update.device);
        const auto before = session->GetState();
        ASSERT_TRUE (before);
        const int normalId = (int) DeviceState (*before, device)["usbProductId"];

        juce::String revision;
        ChooseConnected (device, step, revision);
        if (HasFatalFailure())
            return;
        RunUpdate (update);
        if (HasFatalFailure())
            return;

        const auto running = [&] (const juce::var& s)
        {
            const auto d = DeviceState (s, device);
            return (int) d["usbProductId"] == normalId && ! (bool) d["bootLoaderRunning"] && (bool) d["pluggedIn"];
        };
        if (! update.restartsByItself)
        {
            // It waits in its boot loader until its cable is pulled and plugged in again.
            ASSERT_TRUE (session->WaitForState ([&] (const juce::var& s) { return (bool) DeviceState (s, device)["bootLoaderRunning"]; }))
                << device << " left its boot loader by itself";
            const auto unknown = session->Await ("the panel showing the revision of " + device + " in its boot loader as unknown",
                                                 [&] (const Layout& l) { return ShownRevision (l, device) == juce::String ("Unknown"); });
            session->Shot (step + "-waits-in-boot-loader");
            EXPECT_TRUE (unknown);
            EXPECT_EQ (session->Simulate ("unplug " + device), juce::String ("ok"));
            EXPECT_EQ (session->Simulate ("plug " + device), juce::String ("ok"));
        }
        ASSERT_TRUE (session->WaitForState (running)) << device << " does not run normally again";

        // The program sees it again: its revision on the panel, the device under "Connected".
        const auto back = session->Await ("the panel showing " + device + " with its revision " + revision + " again",
                                          [&] (const Layout& l) { return ShownRevision (l, device) == revision; });
        session->Shot (step + "-back");
        ASSERT_TRUE (back) << "log:\n" << session->Log();
        juce::String revisionAfter;
        ChooseConnected (device, step + "-back", revisionAfter);
        if (HasFatalFailure())
            return;
        EXPECT_EQ (revisionAfter, revision);
    }

    EXPECT_EQ (session->Close(), 0);
    EXPECT_GE (session->WaitForLog ("Tandrel closed."), 0) << session->Log();
}
} // namespace
