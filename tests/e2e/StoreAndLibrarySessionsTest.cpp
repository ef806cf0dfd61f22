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

/** An entry of an open menu (or sub-menu) by its text. */
const Widget* MenuEntry (const Layout& layout, const juce::String& text)
{
    for (const auto& window : layout.windows)
        if (window.className.contains ("PopupMenu"))
            for (const auto& widget : window.widgets)
                if (widget.className.endsWith ("::ItemComponent") && widget.title == text)
                    return &widget;
    return nullptr;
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
        auto layout = session->GetLayout();
        const auto* bar = layout ? layout->FindOfClass ("juce::MenuBarComponent") : nullptr;
        EXPECT_NE (bar, nullptr) << "no menu bar";
        if (bar == nullptr)
            return false;

        // The bar opens on its first menu; the Device menu is the next one.
        if (! session->Click ({ bar->visible.getX() + 4, bar->visible.getCentreY() }))
            return false;
        if (! session->WaitForLayout ([] (const Layout& l) { return MenuEntry (l, "New") != nullptr; }))
        {
            ADD_FAILURE() << "the File menu does not open";
            return false;
        }
        session->Key ("Right");
        layout = session->WaitForLayout ([&] (const Layout& l) { return MenuEntry (l, subMenu) != nullptr; });
        session->Shot ("device-menu");
        EXPECT_TRUE (layout) << "the Device menu shows no \"" << subMenu << "\"";
        if (! layout)
            return false;

        session->Click (MenuEntry (*layout, subMenu)->Centre());
        layout = session->WaitForLayout ([&] (const Layout& l) { return MenuEntry (l, entry) != nullptr; });
        session->Shot ("sub-menu");
        EXPECT_TRUE (layout) << "\"" << subMenu << "\" shows no \"" << entry << "\"";
        if (! layout)
            return false;

        // A menu takes no click in the first moments after it opened: clicked again until it closes.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            const auto* item = MenuEntry (*layout, entry);
            if (item == nullptr || ! session->Click (item->Centre()))
                return false;
            if (session->WaitForLayout ([&] (const Layout& l) { return MenuEntry (l, entry) == nullptr; }, std::chrono::seconds (1)))
                return true;
        }
        ADD_FAILURE() << "\"" << entry << "\" does not take the click";
        return false;
    }

    /** Clicks a button of a window until `done` holds: a click right after the start, while
        the program still probes the device, can go unanswered. The layout that satisfied it. */
    std::optional<Layout> ClickUntil (const juce::String& windowTitle, const juce::String& label,
                                      const std::function<bool (const Layout&)>& done)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto layout = session->WaitForLayout ([&] (const Layout& l) { return InWindow (l, windowTitle, label) != nullptr; });
            if (! layout || ! session->Click (InWindow (*layout, windowTitle, label)->Centre()))
                return std::nullopt;
            if (auto reached = session->WaitForLayout (done))
                return reached;
        }
        return std::nullopt;
    }

    /** Clicks a button of a window, found by the window's title and the button's text. */
    bool ClickInWindow (const juce::String& windowTitle, const juce::String& label)
    {
        const auto layout = session->WaitForLayout ([&] (const Layout& l) { return InWindow (l, windowTitle, label) != nullptr; });
        EXPECT_TRUE (layout) << "no \"" << label << "\" in a window \"" << windowTitle << "\"";
        return layout && session->Click (InWindow (*layout, windowTitle, label)->Centre());
    }

    /** Ends the in-place rename that the program opens on a new template, keeping the name
        when `newName` is empty. */
    void FinishRename (const juce::String& newName = {})
    {
        const auto isNameEditor = [] (const WindowLayout& w, int i)
        { return w.widgets[(size_t) i].className == "juce::TextEditor" && w.IsInside (i, "tnv::TemplateListBox"); };
        const auto editing = session->WaitForLayout ([&] (const Layout& l) { return l.Find (isNameEditor) != nullptr; });
        ASSERT_TRUE (editing) << "no rename editor on the new template";
        ASSERT_TRUE (session->Click (editing->Find (isNameEditor)->Centre()));
        ASSERT_TRUE (session->WaitForLayout ([&] (const Layout& l)
        {
            return l.Find ([&] (const WindowLayout& w, int i) { return isNameEditor (w, i) && w.widgets[(size_t) i].focused; }) != nullptr;
        })) << "the rename editor takes no keyboard focus";
        if (newName.isNotEmpty())
        {
            ASSERT_TRUE (session->Key ("ctrl+a"));
            ASSERT_TRUE (session->Type (newName));
        }
        session->Shot ("renaming");
        ASSERT_TRUE (session->Key ("Return"));
        ASSERT_TRUE (session->WaitForLayout ([&] (const Layout& l) { return l.Find (isNameEditor) == nullptr; }))
            << "Return does not end the rename";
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
        const auto before = dial->value;
        for (int notches : { 3, -3 })
        {
            session->Wheel (dial->Centre(), notches);
            if (session->WaitForLayout ([&] (const Layout& l)
                {
                    const auto* d = l.Find ([&] (const WindowLayout& w, int i) { return w.widgets[(size_t) i].key == key; });
                    return d != nullptr && d->value != before;
                }, std::chrono::seconds (3)))
                return key;
        }
        return {};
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
    ASSERT_TRUE (session->WaitForLayout ([] (const Layout& l) { return HasWindow (l, "Unsaved Modifications"); }))
        << "no unsaved-changes question before the recall";
    session->Shot ("recall-asks");
    ASSERT_TRUE (ClickInWindow ("Unsaved Modifications", "Continue without saving"));
    FinishRename();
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
    const auto renaming = [] (const Layout& l)
    {
        return l.Find ([] (const WindowLayout& w, int i)
                       { return w.widgets[(size_t) i].className == "juce::TextEditor" && w.IsInside (i, "tnv::TemplateListBox"); }) != nullptr;
    };
    // A click is repeated only while no new template exists: a slow Save As must not run twice.
    const auto savedOrRenaming = [&] (const Layout& l) { return renaming (l) || Snapshot (TemplateFolder()).size() > before.size(); };
    ASSERT_TRUE (ClickUntil ("Tandrel", "Save As...", savedOrRenaming))
        << "Save As opens no rename";
    if (! session->WaitForLayout (renaming, std::chrono::seconds (5)))
    {
        // A refresh of the list right after Save As ends the rename it opened (as any refresh
        // does): start it again as a person would, with a click on the selected new template.
        juce::String added;
        for (const auto& [path, content] : Snapshot (TemplateFolder()))
            if (before.count (path) == 0)
                added = juce::File::createFileWithoutCheckingPath ("/" + path).getFileNameWithoutExtension();
        const auto isAddedRow = [&] (const WindowLayout& w, int i)
        { return w.widgets[(size_t) i].text == added && w.IsInside (i, "tnv::TemplateListBox"); };
        // A click within moments of the selection changing only selects (the list's guard
        // against a double click starting a rename), so it is repeated until the rename opens.
        bool reopened = false;
        for (int attempt = 0; attempt < 4 && ! reopened; ++attempt)
        {
            const auto row = session->WaitForLayout ([&] (const Layout& l) { return l.Find (isAddedRow) != nullptr; });
            ASSERT_TRUE (row) << "the saved template \"" << added << "\" is not in the list";
            ASSERT_TRUE (session->Click (row->Find (isAddedRow)->Centre()));
            reopened = session->WaitForLayout (renaming, std::chrono::seconds (3)).has_value();
        }
    }
    FinishRename ("Session Six");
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
    const auto chooser = session->WaitForLayout ([] (const Layout& l) { return HasWindow (l, "Export a template"); });
    ASSERT_TRUE (chooser) << "no \"Export a template\" chooser";
    session->Shot ("export-chooser");
    const WindowLayout* dialog = chooser->FindWindowTitled ("Export a template");
    const Widget* fileName = nullptr;
    for (const auto& widget : dialog->widgets)
        if (widget.className == "juce::TextEditor" && widget.text.endsWith (saved[0].getFileExtension()))
            fileName = &widget;
    ASSERT_NE (fileName, nullptr) << "no file name in the chooser";
    ASSERT_TRUE (session->Click (fileName->Centre()));
    ASSERT_TRUE (session->Key ("ctrl+a"));
    ASSERT_TRUE (session->Type (target.getFullPathName()));
    session->Shot ("export-target-typed");
    // Repeated while the chooser stays open: a click as the chooser settles on the typed path
    // can go unanswered.
    ASSERT_TRUE (ClickUntil ("Export a template", "Save", [] (const Layout& l) { return ! HasWindow (l, "Export a template"); }))
        << "the chooser's Save does not close it";
    session->Shot ("exported");
    EXPECT_TRUE (target.existsAsFile()) << "nothing exported to " << target.getFullPathName();
    EXPECT_EQ (target.loadFileAsString(), saved[0].loadFileAsString());

    // Delete asks, and Yes deletes the template.
    ASSERT_TRUE (ClickInWindow ("Tandrel", "Delete"));
    ASSERT_TRUE (session->WaitForLayout ([] (const Layout& l) { return HasWindow (l, "Delete Template"); }));
    session->Shot ("delete-asks");
    ASSERT_TRUE (ClickInWindow ("Delete Template", "Yes"));
    ASSERT_TRUE (session->WaitForLayout ([] (const Layout& l) { return ! HasWindow (l, "Delete Template"); }));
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
        const auto layout = ClickUntil ("Tandrel", "Sync", [&] (const Layout& l) { return l.Find (isSync) != nullptr && l.Find (isSync)->on; });
        ASSERT_TRUE (layout) << "sync does not go on; log:\n" << session->Log();
        if (layout->modal.joinIntoString (" ").contains ("RenameLabel"))
            FinishRename();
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
    const auto after = session->WaitForLayout ([] (const Layout& l) { return ! HasWindow (l, "Error") && l.modal.isEmpty(); });
    ASSERT_TRUE (after) << "the error stays";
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
    ASSERT_TRUE (session->Click (other->Centre()));
    const auto usable = session->WaitForLayout ([&] (const Layout& l)
    {
        for (const auto* b : l.AllOfClass ("tnv::ControlButton"))
            if (b->on && b->control == control)
                return true;
        return false;
    });
    session->Shot ("usable-again");
    EXPECT_TRUE (usable) << "a click on control " << control << " after the error selects nothing";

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
    ASSERT_TRUE (ClickInWindow ("Unsaved Modifications", "Cancel"));
    const auto kept = session->WaitForLayout ([] (const Layout& l)
                                              { return ! HasWindow (l, "Unsaved Modifications") && l.MainWindow() != nullptr; });
    session->Shot ("cancelled");
    ASSERT_TRUE (kept) << "Cancel does not keep the program";

    // Close without saving ends it normally, the close line last in the log.
    ASSERT_TRUE (session->AskToCloseUntilQuestion()) << "no question at the second close";
    ASSERT_TRUE (ClickInWindow ("Unsaved Modifications", "Close without saving"));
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
