// End-to-end sessions 5 to 8 for each sample device: storing to and recalling a memory, the
// template library's Save As, rename, Export and Delete, a device unplugged during a store, and
// quitting with unsaved changes.
#include "e2e/E2eSession.h"

#include <map>

namespace
{
using namespace tnv::test;
using namespace tnv::test::e2e;

const char* const kDevices[] = { "Quarry 8", "Tessel 16", "Vexor Grid" };

/** Every file under a folder with its contents, by relative path. */
std::map<juce::String, juce::MemoryBlock> Snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        juce::MemoryBlock data;
        entry.getFile().loadFileAsData (data);
        files[entry.getFile().getRelativePathFrom (folder)] = data;
    }
    return files;
}

/** The values of a template file or of a state object, by value key. */
std::map<juce::String, int> ValuesOf (juce::var object)
{
    std::map<juce::String, int> values;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            if (p.name.toString() != "device")
                values[p.name.toString()] = (int) p.value;
    return values;
}

juce::var DeviceState (const juce::var& state, const juce::String& device)
{
    if (const auto* devices = state["devices"].getArray())
        for (const auto& d : *devices)
            if (d["name"].toString() == device)
                return d;
    return {};
}

/** The widget of a window whose title contains `windowTitle` with that text or title. */
const Widget* InWindow (const Layout& layout, const juce::String& windowTitle, const juce::String& label)
{
    for (const auto& window : layout.windows)
        if (window.title.contains (windowTitle))
            for (const auto& widget : window.widgets)
                if (widget.text == label || widget.title == label)
                    return &widget;
    return nullptr;
}

bool HasWindow (const Layout& layout, const juce::String& title)
{
    return layout.FindWindowTitled (title) != nullptr;
}

class E2eLibrarySessions : public ::testing::TestWithParam<const char*>
{
protected:
    juce::String Device() const { return GetParam(); }

    /** Starts the program with only the session's device plugged in; the device list then
        chooses it by itself. Waits for its picture. */
    bool Start (const std::string& name)
    {
        session = std::make_unique<Session> (name + "-" + SafeName (GetParam()), GetParam());
        EXPECT_TRUE (session->Start());
        if (HasFailure())
            return false;
        const auto layout = session->WaitForLayout ([&] (const Layout& l)
        {
            const auto* s = l.FindOfClass ("juce::ComboBox", "tnv::DevicePanel");
            return s != nullptr && s->text == Device() && ! l.AllOfClass ("tnv::ControlButton").empty();
        });
        session->Shot ("device-chosen");
        EXPECT_TRUE (layout) << Device() << " is not chosen at start; log:\n" << session->Log();
        return layout.has_value();
    }

    /** Whether the device's definition lists that action ("store", "recall", "sync"). */
    static bool Supports (const juce::String& device, const juce::String& action) { return DeviceSupports (device, action); }

    juce::File TemplateFolder() const { return session->DataFolder().getChildFile ("Templates").getChildFile (Device()); }

    /** Opens the Device menu's sub-menu and chooses an entry of it. */
    bool ChooseFromDeviceMenu (const juce::String& subMenu, const juce::String& entry)
    {
        // The bar draws its menus' names itself: its left end is the first menu, File; the
        // Device menu is the next one.
        const auto bar = [] (const Layout& l) { return l.FindOfClass ("juce::MenuBarComponent"); };
        const auto opened = [&] (const juce::String& text) { return [text] (const Layout& l) { return MenuEntry (l, text) != nullptr; }; };
        auto done = session->ClickOn ("the File menu", bar, [] (const Widget& w) { return juce::Point<int> (w.visible.getX() + 4, w.visible.getCentreY()); });
        if (done)
            done = session->Await ("the click on the bar opening the File menu", opened ("New"));
        if (done)
            done = session->KeysTo ("Right (the Device menu)", nullptr, "Right");
        if (done)
            done = session->Await ("Right opening the Device menu", opened (subMenu));
        session->Shot ("device-menu");
        // Pointing at an entry with a sub-menu opens it.
        if (done)
            done = session->PointAt ("\"" + subMenu + "\"", [&] (const Layout& l) { return MenuEntry (l, subMenu); });
        if (done)
            done = session->Await ("pointing at \"" + subMenu + "\" opening it", opened (entry));
        session->Shot ("sub-menu");
        if (done)
            done = ChooseMenuEntry (*session, entry);
        EXPECT_TRUE (done);
        return done;
    }

    /** Clicks a button of a window (found by the window's title and the button's text) once it
        can take the click. */
    ::testing::AssertionResult ClickInWindow (const juce::String& windowTitle, const juce::String& label)
    {
        return session->ClickOn ("\"" + label + "\" in \"" + windowTitle + "\"",
                                 [&] (const Layout& l) { return InWindow (l, windowTitle, label); });
    }

    /** Turns the first dial of the global panel with the wheel; its value key, or empty. */
    juce::String TurnADial()
    {
        const auto layout = session->GetLayout();
        if (! layout)
            return {};
        const auto* dial = layout->Find ([] (const WindowLayout& w, int i)
        {
            const auto& widget = w.widgets[(size_t) i];
            return widget.key.isNotEmpty() && widget.className != "tnv::FieldComboBox" && widget.className != "tnv::FieldButton"
                   && widget.visible.getWidth() >= 8 && widget.visible.getHeight() >= 8;
        });
        if (dial == nullptr)
            return {};
        const auto key = dial->key;
        const auto turned = TurnDial (*session, key);
        EXPECT_TRUE (turned);
        return turned ? key : juce::String();
    }

    void CloseProgram()
    {
        EXPECT_EQ (session->Close(), 0);
        EXPECT_GE (session->WaitForLog ("Tandrel closed."), 0) << session->Log();
    }

    std::unique_ptr<Session> session;
};

//==============================================================================
TEST_P (E2eLibrarySessions, S5_StoreToMemoryTwoAndRecallIt)
{
    if (! Supports (Device(), "store"))
        GTEST_SKIP() << Device() << " does not support store";
    if (! Start ("5-store-recall"))
        return;

    if (! Supports (Device(), "recall"))
    {
        // A device without memories takes the whole template instead.
        ASSERT_TRUE (ChooseFromDeviceMenu ("Store To", "Working Memory"));
        const auto state = session->WaitForState ([&] (const juce::var& s) { return (int) DeviceState (s, Device())["blocksReceived"] == 1; },
                                                  std::chrono::seconds (30));
        session->Shot ("template-sent");
        ASSERT_TRUE (state) << Device() << " did not receive the template; log:\n" << session->Log();
        const auto sent = ValuesOf (DeviceState (*state, Device())["values"]);
        const auto loaded = ValuesOf (juce::JSON::parse (TemplateFolder().getChildFile ("Factory").findChildFiles (juce::File::findFiles, false, "Default.*")[0]));
        ASSERT_FALSE (sent.empty());
        for (const auto& [key, value] : sent)
            EXPECT_EQ (value, loaded.count (key) > 0 ? loaded.at (key) : -1) << key;
        CloseProgram();
        return;
    }

    // An edit first, so the memory holds something the factory template does not.
    const auto key = TurnADial();
    ASSERT_TRUE (key.isNotEmpty()) << "no dial to turn";
    session->Shot ("dial-turned");

    ASSERT_TRUE (ChooseFromDeviceMenu ("Store To", "Memory 2"));
    const auto stored = session->WaitForState ([&] (const juce::var& s)
    {
        return DeviceState (s, Device())["memoryCommands"].getArray() != nullptr
               && DeviceState (s, Device())["memoryCommands"].getArray()->contains ("store 2");
    });
    session->Shot ("stored");
    ASSERT_TRUE (stored) << "memory 2 was not stored; log:\n" << session->Log();
    const auto memory = ValuesOf (DeviceState (*stored, Device())["memories"]["2"]);
    ASSERT_EQ (memory.count (key), 1u) << "memory 2 lacks the edited value " << key;

    // Recall: the edited template is still modified, so the program asks first.
    ASSERT_TRUE (ChooseFromDeviceMenu ("Recall From", "Memory 2"));
    ASSERT_TRUE (session->Await ("the recall asking about the unsaved changes first", [] (const Layout& l) { return HasWindow (l, "Unsaved Modifications"); }));
    session->Shot ("recall-asks");
    ASSERT_TRUE (session->AnswerUnsavedModifications ("Continue without saving"));
    FinishRename (*session);
    if (HasFatalFailure())
        return;
    session->Shot ("recalled");

    const auto recalled = TemplateFolder().findChildFiles (juce::File::findFiles, false, "Memory 2 *");
    ASSERT_EQ (recalled.size(), 1) << "no new \"Memory 2 ...\" template";
    auto values = ValuesOf (juce::JSON::parse (recalled[0]));
    for (const auto& [k, v] : memory)
        EXPECT_EQ (values.count (k) > 0 ? values.at (k) : -1, v) << k;
    CloseProgram();
}

//==============================================================================
TEST_P (E2eLibrarySessions, S6_SaveAsRenameExportAndDelete)
{
    if (! Start ("6-library"))
        return;
    const auto before = Snapshot (TemplateFolder());

    // Save As writes a user template and opens its name for editing.
    ASSERT_TRUE (ClickInWindow ("Tandrel", "Save As..."));
    FinishRename (*session, "Session Six");
    if (HasFatalFailure())
        return;
    const auto saved = TemplateFolder().findChildFiles (juce::File::findFiles, false, "Session Six.*");
    session->Shot ("saved-and-renamed");
    ASSERT_EQ (saved.size(), 1) << "Save As and the rename give no \"Session Six\" template";
    EXPECT_EQ (Snapshot (TemplateFolder()).size(), before.size() + 1) << "the renamed template replaces the saved one";

    // Export into a temporary folder through the save chooser.
    TempFolder exports;
    const auto target = exports.folder.getChildFile ("exported" + saved[0].getFileExtension());
    ASSERT_TRUE (ClickInWindow ("Tandrel", "Export"));
    ASSERT_TRUE (session->Await ("Export opening the \"Export a template\" chooser", [] (const Layout& l) { return HasWindow (l, "Export a template"); }));
    session->Shot ("export-chooser");
    const auto extension = saved[0].getFileExtension();
    const auto fileName = [&] (const Layout& l) -> const Widget*
    {
        if (const auto* dialog = l.FindWindowTitled ("Export a template"))
            for (const auto& widget : dialog->widgets)
                if (widget.className == "juce::TextEditor" && widget.text.endsWith (extension))
                    return &widget;
        return nullptr;
    };
    ASSERT_TRUE (session->ClickOn ("the chooser's file name", fileName));
    ASSERT_TRUE (session->Await ("the click giving the file name the keyboard focus", [&] (const Layout& l)
    {
        const auto* name = fileName (l);
        return name != nullptr && name->focused;
    }));
    ASSERT_TRUE (session->KeysTo ("Ctrl+A in the file name", fileName, "ctrl+a"));
    ASSERT_TRUE (session->TypeInto ("the export path", fileName, target.getFullPathName()));
    ASSERT_TRUE (session->Await ("the export path filling the file name", [&] (const Layout& l)
    {
        const auto* name = fileName (l);
        return name != nullptr && name->text == target.getFullPathName();
    }));
    session->Shot ("export-target-typed");
    // Save is enabled once the chooser takes the typed path.
    ASSERT_TRUE (ClickInWindow ("Export a template", "Save"));
    ASSERT_TRUE (session->Await ("the chooser's Save closing it", [] (const Layout& l) { return ! HasWindow (l, "Export a template"); }));
    session->Shot ("exported");
    EXPECT_TRUE (target.existsAsFile()) << "nothing exported to " << target.getFullPathName();
    EXPECT_EQ (target.loadFileAsString(), saved[0].loadFileAsString());

    // Delete asks, and Yes deletes the template.
    ASSERT_TRUE (ClickInWindow ("Tandrel", "Delete"));
    ASSERT_TRUE (session->Await ("Delete asking first", [] (const Layout& l) { return HasWindow (l, "Delete Template"); }));
    session->Shot ("delete-asks");
    ASSERT_TRUE (ClickInWindow ("Delete Template", "Yes"));
    ASSERT_TRUE (session->Await ("Yes closing the question", [] (const Layout& l) { return ! HasWindow (l, "Delete Template"); }));
    session->Shot ("deleted");
    EXPECT_FALSE (saved[0].exists());
    EXPECT_EQ (Snapshot (TemplateFolder()), before) << "the library is not as it was before the session";
    CloseProgram();
}

//==============================================================================
TEST_P (E2eLibrarySessions, S7_DeviceUnpluggedDuringAStore)
{
    if (! Supports (Device(), "store"))
        GTEST_SKIP() << Device() << " does not support store";
    if (! Start ("7-unplug-during-store"))
        return;
    const bool sync = Supports (Device(), "sync");
    if (sync)
    {
        // The Sync button, then the name of the template read from the device is kept.
        const auto isSync = [] (const WindowLayout& w, int i) { return w.widgets[(size_t) i].text == "Sync" && w.IsInside (i, "tnv::DevicePanel"); };
        ASSERT_TRUE (session->ClickOn ("the Sync button", [&] (const Layout& l) { return l.Find (isSync); }));
        std::optional<Layout> layout;
        ASSERT_TRUE (session->Await ("the Sync button switching sync on", [&] (const Layout& l) { return l.Find (isSync) != nullptr && l.Find (isSync)->on; },
                                     &layout))
            << "log:\n" << session->Log();
        if (layout->modal.joinIntoString (" ").contains ("RenameLabel"))
            FinishRename (*session);
        if (HasFatalFailure())
            return;
        session->Shot ("sync-on");
    }
    const auto before = Snapshot (session->DataFolder().getChildFile ("Templates"));

    const auto reply = session->Simulate ("unplug-on-store " + Device());
    ASSERT_TRUE (reply);
    ASSERT_EQ (*reply, "ok");
    ASSERT_TRUE (ChooseFromDeviceMenu ("Store To", Supports (Device(), "recall") ? "Memory 2" : "Working Memory"));

    const juce::String interrupted ("The transfer has been interrupted. Please verify your device is connected.");
    const auto error = session->WaitForLayout ([&] (const Layout& l) { return InWindow (l, "Error", "Error. " + interrupted) != nullptr; },
                                               std::chrono::seconds (30));
    session->Shot ("interrupted");
    ASSERT_TRUE (error) << "no \"" << interrupted << "\"; log:\n" << session->Log();
    ASSERT_TRUE (ClickInWindow ("Error", "Ok"));

    // Sync is off, the device is gone from the simulated bus, and the window takes clicks again.
    std::optional<Layout> after;
    ASSERT_TRUE (session->Await ("Ok closing the error", [] (const Layout& l) { return ! HasWindow (l, "Error") && l.modal.isEmpty(); }, &after));
    const auto* syncButton = after->Find ([] (const WindowLayout& w, int i)
                                          { return w.widgets[(size_t) i].text == "Sync" && w.IsInside (i, "tnv::DevicePanel"); });
    ASSERT_NE (syncButton, nullptr);
    EXPECT_FALSE (syncButton->on) << "sync stays on";
    const auto state = session->GetState();
    ASSERT_TRUE (state);
    EXPECT_FALSE ((bool) DeviceState (*state, Device())["pluggedIn"]);

    const Widget* other = nullptr;
    for (const auto* button : after->AllOfClass ("tnv::ControlButton"))
        if (! button->on && button->visible.getWidth() >= 8 && button->visible.getHeight() >= 8)
            other = button;
    ASSERT_NE (other, nullptr);
    const auto control = other->control;
    const auto controlButton = [&] (const Layout& l) -> const Widget*
    {
        for (const auto* b : l.AllOfClass ("tnv::ControlButton"))
            if (b->control == control)
                return b;
        return nullptr;
    };
    ASSERT_TRUE (session->ClickOn ("control " + control + " after the error", controlButton));
    const auto usable = session->Await ("the click on control " + control + " after the error selecting it", [&] (const Layout& l)
    {
        const auto* b = controlButton (l);
        return b != nullptr && b->on;
    });
    session->Shot ("usable-again");
    EXPECT_TRUE (usable);

    EXPECT_EQ (Snapshot (session->DataFolder().getChildFile ("Templates")), before) << "a template file changed";
    CloseProgram();
}

//==============================================================================
TEST_P (E2eLibrarySessions, S8_QuitWithUnsavedChanges)
{
    if (! Start ("8-quit-unsaved"))
        return;
    const auto key = TurnADial();
    ASSERT_TRUE (key.isNotEmpty()) << "no dial to turn";
    session->Shot ("modified");

    // Cancel keeps the program.
    ASSERT_TRUE (session->AskToCloseUntilQuestion()) << "no \"Unsaved Modifications\" question";
    session->Shot ("question");
    ASSERT_TRUE (session->AnswerUnsavedModifications ("Cancel"));
    const auto kept = session->Await ("Cancel closing the question and keeping the program", [] (const Layout& l)
                                      { return ! HasWindow (l, "Unsaved Modifications") && l.MainWindow() != nullptr; });
    session->Shot ("cancelled");
    ASSERT_TRUE (kept);

    // Close without saving ends it normally, the close line last in the log.
    ASSERT_TRUE (session->AskToCloseUntilQuestion()) << "no question at the second close";
    ASSERT_TRUE (session->AnswerUnsavedModifications ("Close without saving"));
    EXPECT_EQ (session->WaitForExit(), 0);
    // The logger's own lines about its flush and end follow; of the program's lines the close is last.
    juce::StringArray lines;
    lines.addLines (session->Log());
    juce::String lastLine;
    for (const auto& line : lines)
        if (line.startsWith ("[LOG]"))
            lastLine = line;
    EXPECT_TRUE (lastLine.endsWith ("| Tandrel closed.")) << session->Log();
}

INSTANTIATE_TEST_SUITE_P (Devices, E2eLibrarySessions, ::testing::ValuesIn (kDevices),
                          [] (const auto& info) { return SafeName (info.param); });
} // namespace
