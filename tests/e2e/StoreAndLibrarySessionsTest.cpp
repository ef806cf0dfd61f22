// End-to-end sessions 5 to 8 for each sample device: storing to and recalling a memory, the
// template library's Save As, rename, Export and Delete, a device unplugged during a store, and
// quitting with unsaved changes. Then, on a device with memories, template rows dragged onto a
// memory and out of the window.
#include "e2e/E2eSession.h"

#include <map>
#include <optional>
#include <thread>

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

//==============================================================================
/** A window of the test's own that takes part in X drag and drop as a drop target: it says
    which types a drag that enters it offers, accepts every position, and on the drop reads
    the dropped data from the source. */
class DropWindow
{
public:
    DropWindow (const std::string& displayName, juce::Rectangle<int> area)
        : display (openDisplay (displayName.c_str()))
    {
        if (display == nullptr)
            return;
        auto* d = display.get();
        XSetWindowAttributes attributes {};
        attributes.background_pixel = 0x3a6ea5;
        window = XCreateWindow (d, DefaultRootWindow (d), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                (unsigned) area.getHeight(), 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
        const long version = 5;
        XChangeProperty (d, window, atom ("XdndAware"), XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&version), 1);
        XMapRaised (d, window);
        XSync (d, False);
    }

    ~DropWindow()
    {
        if (window != None)
            XDestroyWindow (display.get(), window);
    }

    DropWindow (const DropWindow&) = delete;
    DropWindow& operator= (const DropWindow&) = delete;

    bool IsShown() const
    {
        XWindowAttributes attributes {};
        return window != None && XGetWindowAttributes (display.get(), window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    /** Handles what the X server has delivered so far. */
    void Poll()
    {
        while (display != nullptr && XPending (display.get()) > 0)
        {
            XEvent event;
            XNextEvent (display.get(), &event);
            if (event.type == ClientMessage)
                handleMessage (event.xclient);
            else if (event.type == SelectionNotify)
                readDrop (event.xselection);
        }
    }

    /** The types a drag that entered offers; empty before one entered. */
    juce::StringArray offered;
    /** Whether a position has been accepted, so that a release drops here. */
    bool accepted = false;
    /** The dropped data once it has been read. */
    std::optional<juce::String> dropped;

private:
    Atom atom (const char* name) const { return XInternAtom (display.get(), name, False); }

    juce::String atomName (Atom a) const
    {
        char* name = XGetAtomName (display.get(), a);
        const juce::String text (name);
        XFree (name);
        return text;
    }

    void send (::Window to, const char* type, long l1, long l2, long l3, long l4)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = to;
        event.xclient.message_type = atom (type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) window;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent (display.get(), to, False, NoEventMask, &event);
        XSync (display.get(), False);
    }

    void handleMessage (const XClientMessageEvent& message)
    {
        source = (::Window) message.data.l[0];
        if (message.message_type == atom ("XdndEnter"))
        {
            // Up to three types travel in the message (more in a list on the source window,
            // which a file drag of one file does not need).
            offered.clear();
            for (int i = 2; i < 5; ++i)
                if (message.data.l[i] != None)
                    offered.add (atomName ((Atom) message.data.l[i]));
        }
        else if (message.message_type == atom ("XdndPosition"))
        {
            // Accepted, copying; and further positions wanted.
            send (source, "XdndStatus", 3, 0, 0, (long) atom ("XdndActionCopy"));
            accepted = true;
        }
        else if (message.message_type == atom ("XdndDrop"))
        {
            XConvertSelection (display.get(), atom ("XdndSelection"), atom ("text/uri-list"), atom ("TANDREL_DROP"), window,
                               (Time) message.data.l[2]);
            XSync (display.get(), False);
        }
    }

    void readDrop (const XSelectionEvent& selection)
    {
        juce::String text;
        if (selection.property != None)
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty (display.get(), window, selection.property, 0, 1 << 16, True, AnyPropertyType, &type, &format,
                                    &count, &remaining, &data) == Success && data != nullptr)
            {
                text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);
                XFree (data);
            }
        }
        dropped = text;
        send (source, "XdndFinished", 1, (long) atom ("XdndActionCopy"), 0, 0);
    }

    DisplayPtr display;
    ::Window window = None, source = None;
};

/** Template rows dragged within the window and out of it, on a device with memories. */
class E2eDragSessions : public E2eLibrarySessions
{
protected:
    /** The row of a library list (the list's class) that shows that text. */
    static Session::Finder Row (const juce::String& listClass, const juce::String& text)
    {
        return [=] (const Layout& l)
        {
            return l.Find ([&] (const WindowLayout& w, int i) { return w.widgets[(size_t) i].text == text && w.IsInside (i, listClass); });
        };
    }

    /** Whether the row that shows that text is the selected one (its row component says so). */
    static bool IsSelected (const Layout& l, const juce::String& listClass, const juce::String& text)
    {
        for (const auto& window : l.windows)
            for (size_t i = 0; i < window.widgets.size(); ++i)
                if (window.widgets[i].text == text && window.IsInside ((int) i, listClass))
                    for (int p = window.widgets[i].parent; p >= 0; p = window.widgets[(size_t) p].parent)
                        if (window.widgets[(size_t) p].selected)
                            return true;
        return false;
    }

    juce::File FactoryTemplate (const juce::String& name) const
    {
        return TemplateFolder().getChildFile ("Factory").findChildFiles (juce::File::findFiles, false, name + ".*")[0];
    }

    /** The number of "store 2" commands the device has received. */
    int StoresToMemoryTwo (const juce::var& state) const
    {
        int count = 0;
        if (const auto* commands = DeviceState (state, Device())["memoryCommands"].getArray())
            for (const auto& c : *commands)
                count += c.toString() == "store 2" ? 1 : 0;
        return count;
    }

    /** Drags the template row onto the row "Memory 2" and checks that the device stores that
        template's values there, as its store number `stores`. */
    void DragOntoMemoryTwo (const juce::String& templateName, int stores)
    {
        ASSERT_TRUE (session->DragOnto ("\"" + templateName + "\" onto \"Memory 2\"", Row ("tnv::TemplateListBox", templateName),
                                        Row ("tnv::MemoryListBox", "Memory 2")));
        const auto stored = session->WaitForState ([&] (const juce::var& s) { return StoresToMemoryTwo (s) >= stores; });
        session->Shot ("dropped-" + SafeName (templateName.toStdString()));
        ASSERT_TRUE (stored) << "\"" << templateName << "\" dropped on \"Memory 2\" stored nothing; log:\n" << session->Log();
        EXPECT_EQ (StoresToMemoryTwo (*stored), stores);
        const auto memory = ValuesOf (DeviceState (*stored, Device())["memories"]["2"]);
        const auto values = ValuesOf (juce::JSON::parse (FactoryTemplate (templateName)));
        ASSERT_FALSE (memory.empty());
        for (const auto& [key, value] : memory)
            EXPECT_EQ (value, values.count (key) > 0 ? values.at (key) : -1) << templateName << ": " << key;
    }
};

TEST_P (E2eDragSessions, TemplatesDraggedOntoMemoryTwoAreStoredThere)
{
    if (! Start ("drag-template-to-memory"))
        return;
    const auto memoryTwo = Row ("tnv::MemoryListBox", "Memory 2");
    ASSERT_TRUE (session->Await ("the memories of the connected device showing",
                                 [&] (const Layout& l) { return memoryTwo (l) != nullptr && memoryTwo (l)->enabled; }));
    ASSERT_TRUE (session->Await ("\"Default\" being the selected template",
                                 [] (const Layout& l) { return IsSelected (l, "tnv::TemplateListBox", "Default"); }));

    // The template already selected, then another one.
    DragOntoMemoryTwo ("Default", 1);
    if (HasFatalFailure())
        return;
    DragOntoMemoryTwo ("Live Set", 2);
    if (HasFatalFailure())
        return;
    CloseProgram();
}

TEST_P (E2eDragSessions, TemplateDraggedOutOfTheWindowLeavesAsItsFile)
{
    if (! Start ("drag-template-out"))
        return;
    const auto defaultRow = Row ("tnv::TemplateListBox", "Default");
    const auto layout = session->WaitForLayout ([&] (const Layout& l) { return defaultRow (l) != nullptr && l.MainWindow() != nullptr; });
    ASSERT_TRUE (layout);
    const auto window = layout->MainWindow()->bounds;
    const auto row = defaultRow (*layout)->Centre();

    // A drop target of the test's own on the free screen left of the main window, level with
    // the row.
    ASSERT_GE (window.getX(), 40) << "no room left of the main window at " << window.toString();
    const juce::Rectangle<int> area (4, row.y - 60, window.getX() - 8, 120);
    DropWindow target (session->GetDisplayName(), area);
    ASSERT_TRUE (target.IsShown());
    const auto before = Snapshot (TemplateFolder());

    ASSERT_TRUE (session->PressOn ("the \"Default\" row", defaultRow));
    ASSERT_TRUE (session->MoveTo (row + juce::Point<int> (-8, 0)));
    // The framework turns the drag into a file drag a moment after the pointer has left the
    // window, at a move: the pointer keeps moving over the target until it offers the file.
    const auto inside = area.getCentre();
    const auto end = std::chrono::steady_clock::now() + kStepTimeout;
    for (int step = 0; target.offered.isEmpty() && std::chrono::steady_clock::now() < end; ++step)
    {
        ASSERT_TRUE (session->MoveTo (inside + juce::Point<int> (step % 2, 0)));
        std::this_thread::sleep_for (kPollInterval);
        target.Poll();
    }
    session->Shot ("dragged-out");
    ASSERT_FALSE (target.offered.isEmpty()) << "the drag did not leave the window";
    EXPECT_EQ (target.offered.joinIntoString (" "), "text/uri-list");

    for (int step = 0; ! target.accepted && std::chrono::steady_clock::now() < end; ++step)
    {
        ASSERT_TRUE (session->MoveTo (inside + juce::Point<int> (step % 2, 1)));
        std::this_thread::sleep_for (kPollInterval);
        target.Poll();
    }
    ASSERT_TRUE (target.accepted) << "the file drag sent no position";
    ASSERT_TRUE (session->Release());
    while (! target.dropped && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for (kPollInterval);
        target.Poll();
    }
    session->Shot ("dropped");
    ASSERT_TRUE (target.dropped) << "the drop gave no data";
    EXPECT_EQ (*target.dropped, "file://" + FactoryTemplate ("Default").getFullPathName());

    // The file is copied, never moved, and nothing was stored.
    EXPECT_EQ (Snapshot (TemplateFolder()), before);
    const auto state = session->GetState();
    ASSERT_TRUE (state);
    EXPECT_EQ (StoresToMemoryTwo (*state), 0);
    CloseProgram();
}

INSTANTIATE_TEST_SUITE_P (Devices, E2eDragSessions, ::testing::Values ("Quarry 8"),
                          [] (const auto& info) { return SafeName (info.param); });
} // namespace
