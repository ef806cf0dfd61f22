#include "controller/MainControllerRig.h"

#include "controller/Transfers.h"
#include "model/ActionOrder.h"
#include "model/Commands.h"
#include "model/Device.h"
#include "model/Editor.h"
#include "model/Template.h"
#include "model/TemplateList.h"
#include "view/DevicePanel.h"
#include "view/MainComponent.h"
#include "view/library/ILibraryListBox.h"
#include "view/library/LibraryPanel.h"
#include "view/library/MemoryGroup.h"
#include "view/library/MemoryListBox.h"
#include "view/library/TemplateGroup.h"
#include "view/library/TemplateListBox.h"

#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

TANDREL_THREADED_SUITE (LibraryGesturesDrag);
TANDREL_THREADED_SUITE (LibraryGesturesDropMessage);
TANDREL_THREADED_SUITE (LibraryGesturesDragAfterRecall);
TANDREL_THREADED_SUITE (LibraryGesturesDragOut);
TANDREL_THREADED_SUITE (LibraryGesturesRename);

namespace tnv::test
{
namespace
{
/** The preset controller's transfers as they would reach the device, with the template in the
    editor for each store. Nothing is sent. */
struct GestureTransferLog : Transfers
{
    juce::Result Store (int memory) override
    {
        calls.add ("store " + juce::String (memory) + " " + Editor::GetInstance()->GetTitle());
        return juce::Result::ok();
    }

    juce::Result Recall (int memory) override
    {
        calls.add ("recall " + juce::String (memory));
        return juce::Result::ok();
    }

    juce::StringArray calls;
};

/** The whole controller tree with its views in a window of its own, on a simulated Quarry 8
    alone; the user's input reaches it through the window's peer. The preset controller's
    transfers are logged, not sent. */
struct GestureWindow
{
    GestureWindow()
    {
        content.setSize (1245, 740);
        // The device loads by itself on the message loop.
        if (! rig.PumpUntil ([&] { return rig.controller->GetLastSelectedDeviceId() != 0; }))
            return;
        rig.controller->GetPresets().SetCommunicationController (&transfers);
        Commands::GetInstance()->setFirstCommandTarget (rig.controller.get());
        content.setVisible (true);
        content.addToDesktop (0);
    }

    ~GestureWindow()
    {
        juce::ModifierKeys::currentModifiers = {};
        // A drag image that still flies back is a window of its own: it goes with the test,
        // not at the end of the program, when the connection to the display is gone.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
        content.removeFromDesktop();
        Commands::GetInstance()->setFirstCommandTarget (nullptr);
        rig.controller->GetPresets().SetCommunicationController (&rig.controller->GetCommunication());
    }

    TemplateListBox& Templates()
    {
        return *dynamic_cast<LibraryPanel&> (content.GetLibraryPanel()).GetTemplateGroup()->GetTemplateListBox();
    }
    MemoryGroup& Memories() { return *content.GetDevicePanel().GetMemoryGroup(); }

    static TemplateList& List() { return *TemplateList::GetInstance(); }

    /** The id of the user template of that name, -1 when the list has none. */
    static int IdOf (const juce::String& name) { return List().GetIndex (List().GetUserTemplate (name)); }

    /** Writes user templates, copies of the factory templates in turn, and shows them. */
    void AddUserTemplates (const juce::StringArray& names)
    {
        for (int i = 0; i < names.size(); ++i)
            List().GetTemplate (i % List().GetNumFactory()).Copy (names[i]);
        Refresh();
    }

    /** Reads the template folders again and shows what they hold, as a change of the list does. */
    void Refresh()
    {
        List().Update();
        rig.controller->GetPresets().UpdateViewContent();
    }

    /** Gives the component the keyboard focus; false when the window system gives the window
        none. */
    bool Focus (juce::Component& component)
    {
        content.toFront (true);
        return rig.PumpUntil ([&]
        {
            component.grabKeyboardFocus();
            return component.hasKeyboardFocus (false);
        }, 3000);
    }

    /** The window's point at the centre of a row of a list, scrolled into view. */
    juce::Point<int> RowCentre (juce::ListBox& list, int row)
    {
        list.scrollToEnsureRowIsOnscreen (row);
        return content.getLocalPoint (&list, list.getRowPosition (row, true).getCentre());
    }
    juce::Point<int> Centre (juce::Component& component)
    {
        return content.getLocalPoint (&component, component.getLocalBounds().getCentre());
    }

    /** A mouse event at a point of the window, the buttons in `mods` down. */
    void Mouse (juce::Point<int> at, juce::ModifierKeys mods)
    {
        SendMouse (*content.getPeer(), at, mods);
    }
    void Press (juce::Point<int> at)
    {
        Mouse (at, {});
        Mouse (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    }
    void Release (juce::Point<int> at) { Mouse (at, {}); }
    void Click (juce::Point<int> at)
    {
        Press (at);
        Release (at);
    }
    /** Moves the pressed mouse in steps from one point to another. */
    void DragTo (juce::Point<int> from, juce::Point<int> to)
    {
        for (int step = 1; step <= 8; ++step)
            Mouse (from + (to - from) * step / 8, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    }
    /** A key as the window takes it: to its focused component. */
    void Key (const juce::KeyPress& key) { content.getPeer()->handleKeyPress (key); }

    static void SendMouse (juce::ComponentPeer& peer, juce::Point<int> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }

    /** Runs the message loop until everything given so far, actions that waited included, has
        been carried out. */
    bool Settle()
    {
        bool reached = false;
        ActionOrder::DeliverLater ([&reached] { reached = true; });
        return rig.PumpUntil ([&] { return reached && ! rig.controller->HasWaitingActions(); });
    }

    /** True while a rename editor is open on a row of the template list. */
    bool Renaming()
    {
        auto& list = Templates();
        for (int row = 0; row < list.getNumRows(); ++row)
            if (auto* label = dynamic_cast<juce::Label*> (list.getComponentForRowNumber (row)); label != nullptr && label->isBeingEdited())
                return true;
        return false;
    }

    MainControllerRig rig { {}, false };
    std::shared_ptr<sim::SimulatedDevice> quarry = rig.Plug ("Quarry8.json");
    MainComponent content { *rig.controller };
    GestureTransferLog transfers;
};

//==============================================================================
/** What changes in the template list between the press on a row and the drag. */
struct RowChangeCase
{
    const char* name;
    std::function<void (GestureWindow&, const Template& pressed)> change;
    bool carried;   ///< the pressed template is still there to carry
    int errors;     ///< of a drop onto a memory
};

void PrintTo (const RowChangeCase& c, std::ostream* os) { *os << c.name; }

/** The user templates Alpha, Bravo and Charlie beside the factory ones; the first user
    template listed is the one pressed. */
class GestureRowChangeTest : public ::testing::TestWithParam<RowChangeCase>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (Device::GetInstance()->GetName(), "Quarry 8");
        window.AddUserTemplates ({ "Alpha", "Bravo", "Charlie" });
        auto& list = GestureWindow::List();
        pressed = list.GetTemplate (list.GetNumFactory());
        ASSERT_FALSE (pressed.IsFactory());
        pressedRow = window.Templates().ConvertToRow (list.GetIndex (pressed));
    }

    GestureWindow window;
    Template pressed;
    int pressedRow = -1;
};

class LibraryGesturesDrag : public GestureRowChangeTest {};

/** Studio loaded; while a transfer runs, the pressed template's row is pressed (its load
    waits, the list stays on Studio), the rows change, then the press drags onto Memory 1. The
    drag carries the template that the row held at the press: once the transfer has ended,
    Memory 1 receives it, or nothing when it is gone (its load is refused with a word). */
TEST_P (LibraryGesturesDrag, CarriesWhatThePressedRowHeld)
{
    const auto& c = GetParam();
    auto& list = GestureWindow::List();
    auto& templates = window.Templates();
    auto& memories = *window.Memories().GetMemoryListBox();
    for (int id = 0; id < list.GetNumFactory(); ++id)
        if (list.GetTemplate (id).GetName() == "Studio")
            templates.SetSelectedId (id, false, false);
    ASSERT_EQ (Editor::GetInstance()->GetTitle(), "Studio");

    const auto from = window.RowCentre (templates, pressedRow);
    const auto to = window.RowCentre (memories, 1);
    {
        const Device::TransferScope transfer;
        window.Press (from);
        ASSERT_EQ (templates.GetText (templates.getSelectedRow()), "Studio") << "the press's load did not wait";
        c.change (window, pressed);
        window.DragTo (from, to);
        window.Release (to);
    }
    ASSERT_TRUE (window.Settle());

    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), c.carried ? "store 1 " + pressed.GetName() : juce::String());
    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::error), c.errors);
}

void addFactoryTemplate (GestureWindow& w, const Template&)
{
    // Listed right after Default: every user row moves down.
    const auto folder = GestureWindow::List().GetFactoryFolder();
    ASSERT_TRUE (folder.getChildFile ("Default.qry").copyFileTo (folder.getChildFile ("Basic.qry")));
    w.Refresh();
}

void removeFactoryTemplate (GestureWindow& w, const Template&)
{
    ASSERT_TRUE (GestureWindow::List().GetFactoryFolder().getChildFile ("Live Set.qry").deleteFile());
    w.Refresh();
}

void deletePressedTemplate (GestureWindow& w, const Template& pressed)
{
    ASSERT_TRUE (pressed.Delete());
    w.Refresh();
}

const RowChangeCase rowChanges[] = {
    { "ATemplateListedAbove", addFactoryTemplate, true, 0 },
    { "ATemplateAboveRemoved", removeFactoryTemplate, true, 0 },
    { "ThePressedTemplateDeleted", deletePressedTemplate, false, 1 },
};

std::string rowChangeName (const ::testing::TestParamInfo<RowChangeCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P (Changes, LibraryGesturesDrag, ::testing::ValuesIn (rowChanges), rowChangeName);

class LibraryGesturesDropMessage : public GestureRowChangeTest {};

/** The pressed template dragged onto Memory 1 and dropped; the rows change before the drop's
    message comes (an action given before the drop may run meanwhile). The message names the
    dropped template as it is listed then: Memory 1 receives it, or nothing when it is gone. */
TEST_P (LibraryGesturesDropMessage, NamesTheDroppedTemplateAsItIsWhenItComes)
{
    const auto& c = GetParam();
    auto& templates = window.Templates();
    auto& memories = *window.Memories().GetMemoryListBox();
    const auto from = window.RowCentre (templates, pressedRow);
    const auto to = window.RowCentre (memories, 1);

    window.Press (from);
    window.DragTo (from, to);
    window.Release (to);
    c.change (window, pressed);
    ASSERT_TRUE (window.Settle());

    const auto stored = window.transfers.calls.joinIntoString (", ");
    EXPECT_TRUE (c.carried ? stored.endsWith ("store 1 " + pressed.GetName()) : ! stored.contains ("store 1")) << stored;
}

INSTANTIATE_TEST_SUITE_P (Changes, LibraryGesturesDropMessage, ::testing::ValuesIn (rowChanges), rowChangeName);

class LibraryGesturesDragOut : public GestureRowChangeTest {};

/** A drag of the pressed template's row starts, the rows change, then the drag leaves the
    window: it gives the file of the template dragged, or nothing once that is gone. */
TEST_P (LibraryGesturesDragOut, GivesTheFileOfWhatThePressedRowHeld)
{
    const auto& c = GetParam();
    auto& templates = window.Templates();
    juce::SparseSet<int> rows;
    rows.addRange (juce::Range<int>::withStartAndLength (pressedRow, 1));
    const auto description = templates.getDragSourceDescription (rows);

    c.change (window, pressed);
    juce::StringArray files;
    bool canMove = true;
    const bool given = window.content.shouldDropFilesWhenDraggedExternally ({ description, &templates, {} }, files, canMove);

    EXPECT_EQ (given, c.carried);
    EXPECT_EQ (files.joinIntoString ("|"), c.carried ? pressed.GetFile().getFullPathName() : juce::String());
}

INSTANTIATE_TEST_SUITE_P (Changes, LibraryGesturesDragOut, ::testing::ValuesIn (rowChanges), rowChangeName);

/** Alpha loaded unedited, Memory 3 selected; Return on the focused Recall button, and at once
    a press on a template's row. The recall's new template is listed above the pressed one
    before the drag onto Memory 1 starts: Memory 1 receives the pressed template all the same. */
TEST (LibraryGesturesDragAfterRecall, ThePressedTemplateIsStored)
{
    GestureWindow window;
    ASSERT_EQ (Device::GetInstance()->GetName(), "Quarry 8");
    auto& presets = window.rig.controller->GetPresets();
    presets.SetClock ([] { return juce::Time (2014, 2, 19, 10, 20, 30); });
    const juce::String recallName = "Memory 3 2014_03_19 10.20.30";

    // The user folder lists its files in an order of the file system's choosing: the pressed
    // template is one that the recall's new template will come before.
    const juce::StringArray names { "Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot" };
    window.AddUserTemplates (names);
    window.AddUserTemplates ({ recallName });
    juce::String dragged;
    for (const auto& name : names)
        if (name != "Alpha" && GestureWindow::IdOf (name) > GestureWindow::IdOf (recallName))
            dragged = name;
    ASSERT_TRUE (GestureWindow::List().GetUserTemplate (recallName).Delete());
    window.Refresh();
    if (dragged.isEmpty())
        GTEST_SKIP() << "this file system lists no name after the recall's";

    auto& templates = window.Templates();
    auto& memories = *window.Memories().GetMemoryListBox();
    templates.SetSelectedId (GestureWindow::IdOf ("Alpha"), false, false);
    ASSERT_EQ (Editor::GetInstance()->GetTitle(), "Alpha");
    memories.selectRow (3);
    if (! window.Focus (*window.Memories().GetRecallButton()))
        GTEST_SKIP() << "the window system gives the test's window no keyboard focus";

    const int pressedRow = templates.ConvertToRow (GestureWindow::IdOf (dragged));
    const auto from = window.RowCentre (templates, pressedRow);
    const auto to = window.RowCentre (memories, 1);
    window.Key (juce::KeyPress (juce::KeyPress::returnKey));
    window.Press (from);
    ASSERT_TRUE (window.rig.PumpUntil ([&] { return GestureWindow::IdOf (recallName) >= 0 && ! window.rig.controller->HasWaitingActions(); }));
    ASSERT_NE (templates.ConvertToRow (GestureWindow::IdOf (dragged)), pressedRow) << "the rows did not move";
    window.DragTo (from, to);
    window.Release (to);
    ASSERT_TRUE (window.Settle());

    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), "recall 3, store 1 " + dragged);
    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::error), 0);
}

//==============================================================================
/** Where the user turns while a rename waits for its delay. */
struct TurnCase
{
    const char* name;
    std::function<void (GestureWindow&)> turn;
};

void PrintTo (const TurnCase& c, std::ostream* os) { *os << c.name; }

/** A user template made with Save As ("Live Set", from the factory one), selected and loaded,
    its rename editor left with Return; Memory 3 selected by a click; the window has the
    keyboard focus. */
class LibraryGesturesRename : public ::testing::TestWithParam<TurnCase>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (Device::GetInstance()->GetName(), "Quarry 8");
        auto& templates = window.Templates();
        if (! window.Focus (templates))
            GTEST_SKIP() << "the window system gives the test's window no keyboard focus";

        auto& list = GestureWindow::List();
        for (int id = 0; id < list.GetNumFactory(); ++id)
            if (list.GetTemplate (id).GetName() == "Live Set")
                templates.SetSelectedId (id, false, false);
        ASSERT_EQ (Editor::GetInstance()->GetTitle(), "Live Set");
        ASSERT_TRUE (Commands::GetInstance()->invokeDirectly (kSaveAsCommand, false));
        ASSERT_TRUE (window.Renaming());
        ASSERT_TRUE (window.rig.PumpUntil ([&] { return templates.hasKeyboardFocus (true); }));
        window.Key (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (window.Settle());
        ASSERT_FALSE (window.Renaming());
        savedAs = GestureWindow::IdOf ("Live Set");
        ASSERT_EQ (templates.GetSelectedId(), savedAs);
        ASSERT_EQ (Editor::GetInstance()->GetTitle(), "Live Set");

        auto& memories = *window.Memories().GetMemoryListBox();
        window.Click (window.RowCentre (memories, 3));
        ASSERT_EQ (memories.getSelectedRow(), 3);
        ASSERT_TRUE (window.rig.PumpUntil ([&] { return ! templates.isTimerRunning (ILibraryListBox::kSelectionGuardTimer); }));
        window.transfers.calls.clear();
    }

    /** A click on the selected template row: its rename starts to wait. */
    void ClickSelectedTemplate()
    {
        auto& templates = window.Templates();
        window.Click (window.RowCentre (templates, templates.ConvertToRow (savedAs)));
        clickedAt = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (templates.isTimerRunning (ILibraryListBox::kRenameTimer)) << "no rename waits";
    }

    /** Pumps until the rename delay has certainly passed since the click; true when no editor
        opened meanwhile. */
    bool NoEditorAfterTheDelay()
    {
        bool opened = false;
        window.rig.PumpUntil ([&]
        {
            opened = opened || window.Renaming();
            return opened || juce::Time::getMillisecondCounterHiRes() > clickedAt + ILibraryListBox::kRenameDelayMs + 200;
        });
        return ! opened;
    }

    GestureWindow window;
    int savedAs = -1;
    double clickedAt = 0;
};

/** Once a rename waits, a press anywhere but on its row, or the keyboard focus leaving the
    list, ends it: no editor opens. */
TEST_P (LibraryGesturesRename, EndsWhenTheUserTurnsElsewhere)
{
    ClickSelectedTemplate();
    if (HasFatalFailure())
        return;
    GetParam().turn (window);
    EXPECT_TRUE (NoEditorAfterTheDelay()) << "the rename editor opened";
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), "Live Set");
}

void clickMemory1 (GestureWindow& w) { w.Click (w.RowCentre (*w.Memories().GetMemoryListBox(), 1)); }

/** Store pressed and released off it: no click, yet Store takes the keyboard focus. */
void pressStoreOnly (GestureWindow& w)
{
    auto& store = *w.Memories().GetStoreButton();
    const auto at = w.Centre (store), off = at - juce::Point<int> (store.getWidth(), 0);
    w.Press (at);
    w.DragTo (at, off);
    w.Release (off);
}

void pressInAnotherWindow (GestureWindow&)
{
    juce::Component other;
    other.setBounds (0, 0, 80, 60);
    other.setVisible (true);
    other.addToDesktop (0);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    GestureWindow::SendMouse (*other.getPeer(), { 40, 30 }, {});
    GestureWindow::SendMouse (*other.getPeer(), { 40, 30 }, left);
    GestureWindow::SendMouse (*other.getPeer(), { 40, 30 }, {});
    other.removeFromDesktop();
}

void focusStore (GestureWindow& w) { w.Memories().GetStoreButton()->grabKeyboardFocus(); }

INSTANTIATE_TEST_SUITE_P (Turns, LibraryGesturesRename,
    ::testing::Values (TurnCase { "AClickOnAMemoryRow", clickMemory1 },
                       TurnCase { "APressOnAButton", pressStoreOnly },
                       TurnCase { "APressInAnotherWindow", pressInAnotherWindow },
                       TurnCase { "TheFocusMovedAway", focusStore }),
    [] (const auto& info) { return std::string (info.param.name); });

/** In one run of input: a click on the selected template row, one on Memory 1's row, Store
    pressed and released off it, and once the rename delay has passed, Return. Return goes to
    the focused Store button, which stores into Memory 1; no rename editor opens. */
TEST_F (LibraryGesturesRename, ReturnOnStoreAfterAClickOnMemory1Stores)
{
    ClickSelectedTemplate();
    if (HasFatalFailure())
        return;
    clickMemory1 (window);
    pressStoreOnly (window);
    EXPECT_TRUE (NoEditorAfterTheDelay()) << "the rename editor opened";
    EXPECT_TRUE (window.Memories().GetStoreButton()->hasKeyboardFocus (false));
    window.Key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (window.Settle());

    EXPECT_EQ (window.transfers.calls.joinIntoString (", "), "store 1 Live Set");
    EXPECT_FALSE (window.Renaming());
    EXPECT_EQ (window.rig.dialogs->Count (ScriptedDialogs::Kind::error), 0);
}
} // namespace
} // namespace tnv::test
