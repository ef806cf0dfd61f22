// End-to-end session 9: the firmware of two devices updated from the device panel, one whose
// boot loader starts on the program's enter-update message (Quarry 8) and one whose boot loader
// the user starts by hand (Tessel 16); each comes back under "Connected" with its revision, by
// itself or after its cable was pulled and plugged in again, as its text after the update says.
#include "e2e/E2eSession.h"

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

class E2eFirmwareSession : public ::testing::Test
{
protected:
    static bool IsFirmwareButton (const WindowLayout& w, int i)
    {
        return w.widgets[(size_t) i].className == "juce::TextButton" && w.IsInside (i, "tnv::DevicePanel");
    }

    /** The firmware revision the device panel shows for the chosen device, when it is `device`. */
    static std::optional<juce::String> ShownRevision (const Layout& l, const juce::String& device)
    {
        const auto* selector = l.FindOfClass ("juce::ComboBox", "tnv::DevicePanel");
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

    /** The widget of that text in the window of that title, or null. */
    static const Widget* InWindow (const Layout& l, const juce::String& title, const std::function<bool (const Widget&)>& accepts)
    {
        if (const auto* window = l.FindWindowTitled (title))
            for (const auto& widget : window->widgets)
                if (accepts (widget))
                    return &widget;
        return nullptr;
    }

    /** Clicks until the condition holds: a window that has only just appeared may miss a click.
        The layout once it holds, or none. */
    std::optional<Layout> ClickUntil (juce::Point<int> at, const std::function<bool (const Layout&)>& condition)
    {
        std::optional<Layout> layout;
        for (int attempt = 0; attempt < 3 && ! layout; ++attempt)
        {
            if (! session->Click (at))
                return std::nullopt;
            layout = session->WaitForLayout (condition, std::chrono::seconds (5));
        }
        return layout;
    }

    /** Opens the device list, checks that `device` is listed under "Connected" and chooses it;
        waits until the panel shows it with a known firmware revision, which it returns. */
    juce::String ChooseConnected (const juce::String& device, const juce::String& step)
    {
        auto layout = session->WaitForLayout ([] (const Layout& l) { return l.FindOfClass ("juce::ComboBox", "tnv::DevicePanel") != nullptr; });
        if (! layout)
        {
            ADD_FAILURE() << "no device selector";
            return {};
        }
        const auto opened = [] (const Layout& l) { return l.FindWindow ("PopupMenu") != nullptr; };
        layout = ClickUntil (layout->FindOfClass ("juce::ComboBox", "tnv::DevicePanel")->Centre(), opened);
        if (! layout)
        {
            ADD_FAILURE() << "the device list does not open";
            return {};
        }
        session->Shot (step + "-device-list");

        juce::StringArray connected;
        const Widget* item = nullptr;
        bool inConnected = false;
        for (const auto& entry : MenuLines (*layout->FindWindow ("PopupMenu")))
        {
            if (entry.heading)
                inConnected = entry.text == "Connected";
            else if (inConnected)
                connected.add (entry.text);
            if (! entry.heading && entry.text == device)
                item = entry.widget;
        }
        EXPECT_TRUE (connected.contains (device)) << device << " is not under \"Connected\": " << connected.joinIntoString (", ");
        if (item == nullptr)
        {
            ADD_FAILURE() << device << " is not in the device list";
            return {};
        }

        // The list shows the choice before the program loads the device: another device is loaded
        // once the picture shows other controls, and only then is the revision the new device's.
        const auto* selector = layout->FindOfClass ("juce::ComboBox", "tnv::DevicePanel");
        const bool other = selector == nullptr || selector->text != device;
        const auto controlsBefore = PictureControls (*layout);
        std::optional<juce::String> revision;
        layout = ClickUntil (item->Centre(), [&] (const Layout& l)
        {
            revision = ShownRevision (l, device);
            return revision.has_value() && *revision != "Unknown" && (! other || PictureControls (l) != controlsBefore);
        });
        session->Shot (step + "-chosen");
        if (! layout)
        {
            ADD_FAILURE() << device << " is not chosen, or its firmware revision stays unknown; log:\n" << session->Log();
            return {};
        }
        return *revision;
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

    /** Runs the firmware command on the chosen device up to the success dialog, which it closes. */
    void RunUpdate (const Update& update)
    {
        const juce::String device (update.device);
        const auto step = SafeName (update.device);

        // The revision button of the device panel runs the firmware command.
        auto layout = session->GetLayout();
        ASSERT_TRUE (layout);
        const auto* button = layout->Find (IsFirmwareButton);
        ASSERT_NE (button, nullptr) << "no firmware revision button";
        const auto upgradeShown = [] (const Layout& l)
        {
            return InWindow (l, "Firmware Upgrade", [] (const Widget& w) { return w.className == "juce::TextButton" && w.text == "Upgrade"; }) != nullptr;
        };
        layout = ClickUntil (button->Centre(), upgradeShown);
        session->Shot (step + "-upgrade-window");
        ASSERT_TRUE (layout) << "the window \"Firmware Upgrade\" does not show; log:\n" << session->Log();

        // Upgrade opens the file chooser: the file's path typed into its file name box, Return
        // shows the file in its folder, a second Return opens it.
        const juce::String chooserTitle ("Please select the firmware file to burn...");
        const auto isNameBox = [&] (const Layout& l) -> const Widget*
        {
            const auto* window = l.FindWindowTitled (chooserTitle);
            if (window != nullptr)
                for (size_t i = 0; i < window->widgets.size(); ++i)
                    if (window->widgets[i].className == "juce::TextEditor" && window->IsInside ((int) i, "juce::FileBrowserComponent"))
                        return &window->widgets[i];
            return nullptr;
        };
        const auto* upgrade = InWindow (*layout, "Firmware Upgrade", [] (const Widget& w) { return w.text == "Upgrade"; });
        layout = ClickUntil (upgrade->Centre(), [&] (const Layout& l) { return isNameBox (l) != nullptr; });
        ASSERT_TRUE (layout) << "the file chooser does not show";
        const auto nameBox = isNameBox (*layout)->Centre();
        layout = ClickUntil (nameBox, [&] (const Layout& l) { const auto* box = isNameBox (l); return box != nullptr && box->focused; });
        ASSERT_TRUE (layout) << "the file chooser's name box takes no keyboard focus";
        const auto file = session->DataFolder().getChildFile ("Firmware").getChildFile (update.file);
        ASSERT_TRUE (session->Type (file.getFullPathName()));
        session->Shot (step + "-file-chosen");
        ASSERT_TRUE (session->Key ("Return"));
        ASSERT_TRUE (session->Key ("Return"));

        // The confirmation. A boot loader that starts by hand is started meanwhile, as the text
        // asks: the device plugged in again with its update buttons held.
        const juce::String confirmTitle ("Enter Firmware Upgrade Mode");
        const auto okOf = [&] (const Layout& l) { return InWindow (l, confirmTitle, [] (const Widget& w) { return w.text == "OK"; }); };
        layout = session->WaitForLayout ([&] (const Layout& l) { return okOf (l) != nullptr; });
        session->Shot (step + "-confirmation");
        ASSERT_TRUE (layout) << "no confirmation; log:\n" << session->Log();
        if (update.byHand)
        {
            const auto from = session->Log().length();
            ASSERT_TRUE (session->Signal (SIGUSR1));
            ASSERT_GE (session->WaitForLog ("Simulated " + device + " plugged in again with its update buttons held", from), 0);
        }
        else
        {
            // The enter-update message already took the device into its boot loader.
            EXPECT_TRUE (session->WaitForState ([&] (const juce::var& s) { return (bool) DeviceState (s, device)["bootLoaderRunning"]; }));
        }
        const juce::String resultTitle ("Firmware Update Result");
        const auto resultOk = [&] (const Layout& l) { return InWindow (l, resultTitle, [] (const Widget& w) { return w.text == "Ok"; }); };
        layout = ClickUntil (okOf (*layout)->Centre(), [&] (const Layout& l) { return okOf (l) == nullptr; });
        ASSERT_TRUE (layout) << "the confirmation stays";

        // The burn runs behind its progress window up to the result.
        layout = session->WaitForLayout ([&] (const Layout& l) { return resultOk (l) != nullptr; }, std::chrono::seconds (60));
        session->Shot (step + "-result");
        ASSERT_TRUE (layout) << "no result of the update; log:\n" << session->Log();
        EXPECT_NE (InWindow (*layout, resultTitle, [] (const Widget& w) { return w.text.contains ("The burn process completed without error."); }), nullptr)
            << "log:\n" << session->Log();
        layout = ClickUntil (resultOk (*layout)->Centre(), [&] (const Layout& l) { return l.FindWindowTitled (resultTitle) == nullptr && l.modal.isEmpty(); });
        ASSERT_TRUE (layout) << "the result stays";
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

        const auto revision = ChooseConnected (device, step);
        ASSERT_TRUE (revision.isNotEmpty());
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
            const auto waiting = session->WaitForState ([&] (const juce::var& s) { return (bool) DeviceState (s, device)["bootLoaderRunning"]; });
            ASSERT_TRUE (waiting) << device << " left its boot loader by itself";
            auto layout = session->WaitForLayout ([&] (const Layout& l) { return ShownRevision (l, device) == juce::String ("Unknown"); });
            session->Shot (step + "-waits-in-boot-loader");
            EXPECT_TRUE (layout) << "the revision of a device in its boot loader is not unknown";
            EXPECT_EQ (session->Simulate ("unplug " + device), juce::String ("ok"));
            EXPECT_EQ (session->Simulate ("plug " + device), juce::String ("ok"));
        }
        ASSERT_TRUE (session->WaitForState (running)) << device << " does not run normally again";

        // The program sees it again: its revision on the panel, the device under "Connected".
        auto layout = session->WaitForLayout ([&] (const Layout& l) { return ShownRevision (l, device) == revision; });
        session->Shot (step + "-back");
        ASSERT_TRUE (layout) << device << " does not show its revision " << revision << " again; log:\n" << session->Log();
        EXPECT_EQ (ChooseConnected (device, step + "-back"), revision);
    }

    EXPECT_EQ (session->Close(), 0);
    EXPECT_GE (session->WaitForLog ("Tandrel closed."), 0) << session->Log();
}
} // namespace
