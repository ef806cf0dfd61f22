// The user's actions given through the real window: the mouse and the keys go to the window's
// peer as the window system hands them over, on a simulated Quarry 8 that answers its protocol.
// Each action is fixed when it is given and runs in the order the user gave it, one question at
// a time. A real window on the X server of the test run.
#if defined(__linux__)

#include "controller/MainControllerRig.h"

#include "controller/CommunicationController.h"
#include "definition/Config.h"
#include "model/Commands.h"
#include "model/Device.h"
#include "model/Dialogs.h"
#include "model/Editor.h"
#include "model/TemplateList.h"
#include "view/DevicePanel.h"
#include "view/MainComponent.h"
#include "view/MainWindow.h"
#include "view/ViewUtilitaries.h"
#include "view/library/LibraryPanel.h"
#include "view/library/MemoryGroup.h"
#include "view/library/MemoryListBox.h"
#include "view/library/TemplateGroup.h"
#include "view/library/TemplateListBox.h"

#include "support/ThreadedSuites.h"
#include "support/XSettle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

TANDREL_THREADED_SUITE (CommandOrderReturn);
TANDREL_THREADED_SUITE (CommandOrderBehindAStore);
TANDREL_THREADED_SUITE (CommandOrderDelete);
TANDREL_THREADED_SUITE (CommandOrderEveryControl);

namespace tnv::test::commandorder
{
Device& TheDevice() { return *Device::GetInstance(); }
Editor& TheEditor() { return *Editor::GetInstance(); }

/** The main window as the first command target, leading on to the controllers as the
    application object does in the program (the test program has none). */
struct TargetWindow : MainWindow, juce::ApplicationCommandTarget
{
    explicit TargetWindow (MainController& c) : MainWindow (c), controller (c) {}
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return &controller; }
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }
    MainController& controller;
};

/** The preset controller's transfers on their way to the device: which one, and what the editor
    held as each started (the title, with "*" for unsaved edits). */
struct TransferWitness : Transfers, juce::ApplicationCommandTarget
{
    explicit TransferWitness (CommunicationController& c) : real (c) {}

    // In the command chain in the communication controller's place, which comes next.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return &real; }
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

    juce::Result Store (int memory) override
    {
        note ("store " + juce::String (memory));
        return real.Store (memory);
    }

    juce::Result Recall (int memory) override
    {
        note ("recall " + juce::String (memory));
        return real.Recall (memory);
    }

    void note (const juce::String& what)
    {
        if (onStart != nullptr)
            onStart();
        started.add (what);
        editorHeld.add (TheEditor().GetTitle() + (TheEditor().IsModified() ? "*" : ""));
    }

    CommunicationController& real;
    juce::StringArray started, editorHeld;
    std::function<void()> onStart;
};

/** Counts ticks of a timer with the main controller's watch period: a few ticks and the
    watch has looked as often (the turns a question's own loop gives the program). */
struct QuestionTicks : juce::Timer
{
    QuestionTicks() { startTimer (MainController::kTransferWatchMs); }
    ~QuestionTicks() override { stopTimer(); }
    void timerCallback() override { ++count; }
    int count = 0;
};

/** The firmware upgrade window, shown as a modal loop that the user cancels. */
struct CancelledFirmwareWindow : FirmwareLink
{
    int ShowUpgradeWindow (const juce::String&, bool, bool) override
    {
        ++windows;
        const Dialogs::ModalScope window (Dialogs::ModalScope::Loop::window);
        QuestionTicks ticks;
        MainControllerRig::PumpUntil ([&] { return ticks.count >= 5; });
        return kCancel;
    }
    bool Burn (const Device::FirmwareUpdaterInfos&) override { return false; }
    int windows = 0;
};

/** Quarry 8 with the user templates A and B (copies of its first factory template), A loaded
    and Memory 3 selected, in the real main window with the keyboard focus. Every question
    pumps the message loop while it is open, as a real one does, and is answered from the
    script: unsaved values are let go ("Continue without saving"). */
struct OrderWindow
{
    explicit OrderWindow (bool edited)
    {
        if (! rig.PumpUntil ([&] { return rig.controller->GetLastSelectedDeviceId() != 0 && TheDevice().GetName() == "Quarry 8"; }))
            return;
        Presets().SetCommunicationController (&witness);
        rig.controller->SetFirmwareLink (&firmware);

        auto& list = *TemplateList::GetInstance();
        list.GetTemplate (0).Copy ("A");
        list.GetTemplate (0).Copy ("B");
        list.Update();
        Presets().UpdateViewContent();
        Templates().SetSelectedId (IdOf ("A"), false, false);
        Memories().selectRow (3);

        rig.dialogs->OnUnsavedModifications ([this] (const auto&)
        {
            Asking();
            rig.dialogs->AnswerNext (ScriptedDialogs::Kind::unsavedModifications, 2);
        });
        rig.dialogs->OnQuestion ([this] (const auto&) { Asking(); });

        window.toFront (true);
        ready = PumpUntilXSettled ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused()
                                                && window.hasKeyboardFocus (true); });
        Commands::GetInstance()->commandStatusChanged();
        // The buttons show the commands' states once the command manager has told them.
        ready = ready && rig.PumpUntil ([&] { return TheEditor().GetTitle() == "A" && StoreButton().isEnabled()
                                                     && TemplateButton (DELETE_BUTTON_NAME).isEnabled(); });
        if (ready && edited)
            ready = Edit() && rig.PumpUntil ([&] { return TemplateButton (SAVE_BUTTON_NAME).isEnabled(); });
        witness.started.clear();
        witness.editorHeld.clear();
    }

    ~OrderWindow()
    {
        rig.dialogs->OnUnsavedModifications (nullptr);
        rig.dialogs->OnQuestion (nullptr);
        juce::ModifierKeys::currentModifiers = {};
        Presets().SetCommunicationController (&rig.controller->GetCommunication());
    }

    PresetController& Presets() { return rig.controller->GetPresets(); }
    MainComponent& Content() { return window.GetContent(); }
    MemoryGroup& MemoryPanel() { return *Content().GetDevicePanel().GetMemoryGroup(); }
    MemoryListBox& Memories() { return *MemoryPanel().GetMemoryListBox(); }
    juce::Button& StoreButton() { return *MemoryPanel().GetStoreButton(); }
    juce::Button& RecallButton() { return *MemoryPanel().GetRecallButton(); }
    TemplateGroup& TemplatePanel() { return *dynamic_cast<LibraryPanel&> (Content().GetLibraryPanel()).GetTemplateGroup(); }
    TemplateListBox& Templates() { return *TemplatePanel().GetTemplateListBox(); }

    /** The id of the template of that name, -1 when the list has none. */
    static int IdOf (const juce::String& name)
    {
        auto& list = *TemplateList::GetInstance();
        for (int id = 0; id < list.GetNumTemplates(); ++id)
            if (list.GetTemplate (id).GetName() == name)
                return id;
        return -1;
    }

    /** The button of that text among the template group's. */
    juce::Button& TemplateButton (const juce::String& text)
    {
        for (auto* child : TemplatePanel().getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                return *button;
        ADD_FAILURE() << "no button " << text;
        return StoreButton();
    }

    /** One step of the first control of the item panel, with a key: the editor holds an edit. */
    bool Edit()
    {
        auto* slider = FirstSlider (Content().GetItemFieldPanel());
        if (slider == nullptr)
            return false;
        const bool atTop = slider->getValue() >= slider->getMaximum();
        slider->keyPressed (juce::KeyPress (atTop ? juce::KeyPress::downKey : juce::KeyPress::upKey));
        return TheEditor().IsModified();
    }

    static juce::Slider* FirstSlider (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->isVisible())
                return slider;
            if (auto* inner = FirstSlider (*child))
                return inner;
        }
        return nullptr;
    }

    //==============================================================================
    /** A mouse event at a point of the component, sent to the window's peer. */
    void Mouse (juce::Component& c, juce::Point<int> local, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                            window.getLocalPoint (&c, local).toFloat(), mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    /** The mouse moved onto the point, pressed and released there. */
    void Click (juce::Component& c, juce::Point<int> local)
    {
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        Mouse (c, local, {});
        Mouse (c, local, left);
        Mouse (c, local, {});
    }

    void Click (juce::Component& c) { Click (c, c.getLocalBounds().getCentre()); }

    /** The row scrolled into view, then clicked. */
    void ClickRow (juce::ListBox& list, int row)
    {
        list.scrollToEnsureRowIsOnscreen (row);
        Click (list, list.getRowPosition (row, true).getCentre());
    }

    /** The button pressed and released off it: it has the keyboard focus, and nothing ran. */
    void FocusWithoutClick (juce::Button& button)
    {
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        Mouse (button, button.getLocalBounds().getCentre(), {});
        Mouse (button, button.getLocalBounds().getCentre(), left);
        Mouse (button, { -3, -3 }, left);
        Mouse (button, { -3, -3 }, {});
    }

    /** A key as the window system hands it to the window. */
    bool Press (const juce::KeyPress& key) { return window.getPeer()->handleKeyPress (key); }

    /** Memory 3 selected, Return on the Store button that has the focus without a click. */
    bool ReturnOnStore()
    {
        FocusWithoutClick (StoreButton());
        if (! StoreButton().hasKeyboardFocus (false))
            return false;
        return Press (juce::KeyPress (juce::KeyPress::returnKey));
    }

    /** Runs the message loop until nothing waits and no transfer runs any more, and the
        condition holds. */
    bool Settle (const std::function<bool()>& condition = nullptr)
    {
        return rig.PumpUntil ([&]
        {
            return ! rig.controller->HasWaitingActions() && ! TheDevice().IsTransferRunning()
                   && (condition == nullptr || condition());
        }, 15000);
    }

    /** A question is open: the message loop turns while it is, as under a real one. */
    void Asking()
    {
        const juce::ScopedValueSetter<int> asking (openQuestions, openQuestions + 1);
        mostOpenQuestions = juce::jmax (mostOpenQuestions, openQuestions);
        if (onQuestion != nullptr)
            onQuestion();
        const Dialogs::ModalScope question (Dialogs::ModalScope::Loop::question);
        QuestionTicks ticks;
        rig.PumpUntil ([&] { return ticks.count >= 5; });
    }

    MainControllerRig rig { {}, false };
    std::shared_ptr<sim::SimulatedDevice> quarry = rig.Plug ("Quarry8.json", 0, true);
    TargetWindow window { *rig.controller };
    TransferWitness witness { rig.controller->GetCommunication() };
    CancelledFirmwareWindow firmware;
    bool ready = false;
    int openQuestions = 0, mostOpenQuestions = 0;
    /** Runs as each question opens. */
    std::function<void()> onQuestion;
};

/** What the window holds and what was done, for a failure's message. */
juce::String Describe (OrderWindow& w)
{
    juce::String text;
    text << "editor \"" << TheEditor().GetTitle() << "\", transfers: " << w.witness.started.joinIntoString (", ")
         << " (editor: " << w.witness.editorHeld.joinIntoString (", ") << ")"
         << (w.rig.controller->HasWaitingActions() ? ", actions wait" : "") << ", dialogs:";
    for (const auto& call : w.rig.dialogs->GetCalls())
        text << " [" << call.title << ": " << call.message << "]";
    return text;
}

//==============================================================================
/** Return on the focused Store or Recall button, then at once a click on another memory row. */
struct ReturnCase
{
    const char* name;
    bool recall;
    int clickedRow;
    const char* transfer;
};

void PrintTo (const ReturnCase& c, std::ostream* os) { *os << c.name; }

class CommandOrderReturn : public ::testing::TestWithParam<ReturnCase> {};

/** The key acts on the memory selected when it was pressed, not on the one clicked just after. */
TEST_P (CommandOrderReturn, ActsOnTheMemorySelectedWhenReturnWasPressed)
{
    const auto& c = GetParam();
    OrderWindow w (false);
    ASSERT_TRUE (w.ready);
    auto& button = c.recall ? w.RecallButton() : w.StoreButton();

    w.FocusWithoutClick (button);
    ASSERT_TRUE (button.hasKeyboardFocus (false));
    ASSERT_TRUE (w.Press (juce::KeyPress (juce::KeyPress::returnKey)));
    w.ClickRow (w.Memories(), c.clickedRow);

    ASSERT_TRUE (w.Settle ([&] { return ! w.witness.started.isEmpty(); }));
    EXPECT_EQ (w.witness.started.joinIntoString (", "), juce::String (c.transfer));
    EXPECT_EQ (w.Memories().getSelectedRow(), c.clickedRow);
    EXPECT_EQ (w.rig.dialogs->Count (ScriptedDialogs::Kind::error), 0);
}

INSTANTIATE_TEST_SUITE_P (Keys, CommandOrderReturn,
    ::testing::Values (ReturnCase { "StoreThenMemory5", false, 5, "store 3" },
                       ReturnCase { "StoreThenMemory1", false, 1, "store 3" },
                       ReturnCase { "RecallThenMemory5", true, 5, "recall 3" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** A template command given at once after Return on the focused Store button. */
struct BehindCase
{
    const char* name;
    std::function<void (OrderWindow&)> give;
    /** The answer to a question (Delete's). */
    int answer;
    /** What the editor holds at the end. */
    const char* loadedAfter;
    /** Whether A's file is still there at the end. */
    bool aRemains;
    /** The question asked by the command, when it asks one ("" for none). */
    const char* question;
};

void PrintTo (const BehindCase& c, std::ostream* os) { *os << c.name; }

class CommandOrderBehindAStore : public ::testing::TestWithParam<BehindCase> {};

/** A edited, Memory 3 selected: Return on Store, then at once a template command by its button or
    its key. Memory 3 receives the edit; the command runs after it, on A. */
TEST_P (CommandOrderBehindAStore, RunsAfterTheStoreOnWhatWasSelected)
{
    const auto& c = GetParam();
    OrderWindow w (true);
    ASSERT_TRUE (w.ready);
    const auto a = TemplateList::GetInstance()->GetUserTemplate ("A");
    w.rig.dialogs->AnswerNext (ScriptedDialogs::Kind::question, c.answer);
    int transfersAtQuestion = -1;
    w.onQuestion = [&] { transfersAtQuestion = std::max (transfersAtQuestion, w.witness.started.size()); };

    ASSERT_TRUE (w.ReturnOnStore());
    c.give (w);

    ASSERT_TRUE (w.Settle ([&] { return ! w.witness.started.isEmpty(); }));
    EXPECT_EQ (w.witness.started.joinIntoString (", "), juce::String ("store 3"));
    EXPECT_EQ (w.witness.editorHeld.joinIntoString (", "), juce::String ("A*")) << "memory 3 did not receive the edit";
    EXPECT_EQ (transfersAtQuestion, 1) << "the command's question came before the store, or none came";
    EXPECT_EQ (w.mostOpenQuestions, 1);
    EXPECT_EQ (TheEditor().GetTitle(), juce::String (c.loadedAfter));
    EXPECT_EQ (a.Exists(), c.aRemains);
    const auto questions = w.rig.dialogs->GetCalls (ScriptedDialogs::Kind::question);
    EXPECT_EQ (questions.empty() ? juce::String() : questions.front().message, juce::String (c.question));
    EXPECT_EQ (w.rig.dialogs->Count (ScriptedDialogs::Kind::error), 0);
}

const char* const kDeleteA = "Are you sure you want to delete the template \"A\" ?";

INSTANTIATE_TEST_SUITE_P (Commands, CommandOrderBehindAStore,
    ::testing::Values (
        BehindCase { "NewButton", [] (OrderWindow& w) { w.Click (w.TemplateButton (NEW_BUTTON_NAME)); }, 0, "New Template", true, "" },
        BehindCase { "CtrlN", [] (OrderWindow& w) { w.Press (juce::KeyPress ('n', juce::ModifierKeys::commandModifier, 'n')); },
                     0, "New Template", true, "" },
        BehindCase { "DeleteButtonYes", [] (OrderWindow& w) { w.Click (w.TemplateButton (DELETE_BUTTON_NAME)); }, 3, "B", false, kDeleteA },
        BehindCase { "DeleteButtonNo", [] (OrderWindow& w) { w.Click (w.TemplateButton (DELETE_BUTTON_NAME)); }, 0, "A", true, kDeleteA }),
    [] (const auto& info) { return std::string (info.param.name); });

/** A edited: Save by its button or by Ctrl+S right after Return on Store. The store takes the
    edit as it is on screen, unsaved; then A is saved. */
TEST (CommandOrderBehindAStore, SaveComesAfterTheStore)
{
    for (const bool byKey : { false, true })
    {
        SCOPED_TRACE (byKey ? "Ctrl+S" : "Save button");
        OrderWindow w (true);
        ASSERT_TRUE (w.ready);
        const auto a = TemplateList::GetInstance()->GetUserTemplate ("A");
        const auto before = a.GetFile().loadFileAsString();

        ASSERT_TRUE (w.ReturnOnStore());
        if (byKey)
            w.Press (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 's'));
        else
            w.Click (w.TemplateButton (SAVE_BUTTON_NAME));

        ASSERT_TRUE (w.Settle ([&] { return ! w.witness.started.isEmpty() && ! TheEditor().IsModified(); }))
            << w.witness.started.joinIntoString (", ") << " / " << TheEditor().GetTitle() << " modified " << TheEditor().IsModified();
        EXPECT_EQ (w.witness.editorHeld.joinIntoString (", "), juce::String ("A*"));
        EXPECT_NE (a.GetFile().loadFileAsString(), before) << "A was not saved";
    }
}

//==============================================================================
class CommandOrderDelete : public ::testing::TestWithParam<bool> {};

/** Delete clicked on A, then at once B's row: the delete asks about A first ("No"), alone; then
    B loads (asking about A's edit, when there is one, only once the first question is
    answered). */
TEST_P (CommandOrderDelete, AsksAboutTheClickedTemplateOneQuestionAtATime)
{
    const bool edited = GetParam();
    OrderWindow w (edited);
    ASSERT_TRUE (w.ready);
    const auto a = TemplateList::GetInstance()->GetUserTemplate ("A");

    w.Click (w.TemplateButton (DELETE_BUTTON_NAME));
    w.ClickRow (w.Templates(), w.Templates().ConvertToRow (w.IdOf ("B")));

    ASSERT_TRUE (w.Settle ([&]
    {
        return TheEditor().GetTitle() == "B" && w.rig.dialogs->Count (ScriptedDialogs::Kind::question) > 0;
    })) << Describe (w);
    EXPECT_EQ (w.mostOpenQuestions, 1) << "two questions were open at once";
    const auto calls = w.rig.dialogs->GetCalls();
    ASSERT_FALSE (calls.empty());
    EXPECT_EQ (calls.front().kind, ScriptedDialogs::Kind::question);
    EXPECT_EQ (calls.front().message, juce::String (kDeleteA));
    EXPECT_EQ (w.rig.dialogs->Count (ScriptedDialogs::Kind::question), 1);
    EXPECT_EQ (w.rig.dialogs->Count (ScriptedDialogs::Kind::unsavedModifications), edited ? 1 : 0);
    EXPECT_TRUE (a.Exists());
}

INSTANTIATE_TEST_SUITE_P (Edits, CommandOrderDelete, ::testing::Values (false, true),
                          [] (const auto& info) { return std::string (info.param ? "AEdited" : "AUnedited"); });

//==============================================================================
/** What the program has done that the user can see: the transfers started, the dialogs shown,
    the template files and what they hold, the windows and panels shown, the sync state. */
struct Trace
{
    int transfers = 0, firmwareWindows = 0;
    size_t dialogs = 0;
    std::map<juce::String, juce::int64> files;
    bool console = false, about = false, sync = false;

    bool operator== (const Trace& o) const
    {
        return transfers == o.transfers && firmwareWindows == o.firmwareWindows && dialogs == o.dialogs && files == o.files && console == o.console
               && about == o.about && sync == o.sync;
    }
    bool operator!= (const Trace& o) const { return ! operator== (o); }
};

void PrintTo (const Trace& t, std::ostream* os)
{
    *os << "transfers " << t.transfers << ", dialogs " << t.dialogs << ", console " << t.console << ", about "
        << t.about << ", sync " << t.sync << ", files";
    for (const auto& [name, hash] : t.files)
        *os << " " << name << ":" << hash;
}

Trace TraceOf (OrderWindow& w)
{
    Trace t;
    t.transfers = w.witness.started.size();
    t.firmwareWindows = w.firmware.windows;
    t.dialogs = w.rig.dialogs->GetCalls().size();
    for (const auto& f : w.rig.TemplateFolder().findChildFiles (juce::File::findFiles, true))
        t.files[f.getFileName()] = f.loadFileAsString().hashCode64();
    t.console = w.Content().GetMidiConsole().isVisible();
    t.about = w.Content().GetAboutPanel().isVisible();
    t.sync = TheDevice().IsSync();
    return t;
}

/** One way the user gives a command: a button of the window, a key of the command manager's
    mappings, an entry of the menu bar. */
struct Control
{
    juce::String name;
    juce::CommandID command = 0;
    std::function<void (OrderWindow&)> give;
};

/** Every button of the window bound to a command, found by its place in the component tree. */
void FindButtons (juce::Component& root, juce::Component& c, std::vector<int> path, std::vector<Control>& found)
{
    for (int i = 0; i < c.getNumChildComponents(); ++i)
    {
        auto* child = c.getChildComponent (i);
        auto childPath = path;
        childPath.push_back (i);
        if (auto* button = dynamic_cast<juce::Button*> (child);
            button != nullptr && button->getCommandID() != 0 && button->isShowing() && button->isEnabled())
        {
            found.push_back ({ "button " + button->getName() + " \"" + button->getButtonText() + "\"", button->getCommandID(),
                               [childPath] (OrderWindow& w)
                               {
                                   juce::Component* at = &w.Content();
                                   for (const auto index : childPath)
                                       at = at != nullptr ? at->getChildComponent (index) : nullptr;
                                   if (at != nullptr)
                                       w.Click (*at);
                                   else
                                       ADD_FAILURE() << "the button is gone";
                               } });
        }
        FindButtons (root, *child, childPath, found);
    }
}

bool IsActive (juce::CommandID id)
{
    juce::ApplicationCommandInfo info (id);
    return Commands::GetInstance()->getTargetForCommand (id, info) != nullptr
           && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}

/** Every key of the command manager's mappings whose command is active now. */
void FindKeys (std::vector<Control>& found)
{
    auto& commands = *Commands::GetInstance();
    for (int i = 0; i < commands.getNumCommands(); ++i)
    {
        const auto id = commands.getCommandForIndex (i)->commandID;
        if (IsActive (id))
            for (const auto& key : commands.getKeyMappings()->getKeyPressesAssignedToCommand (id))
                found.push_back ({ "key " + key.getTextDescription(), id, [key] (OrderWindow& w) { w.Press (key); } });
    }
}

/** Chooses the entry as the framework takes a choice: the entry's callback first; unless that
    took it, the command is invoked once the menu has closed. */
void ChooseMenuEntry (const juce::String& menuName, juce::CommandID id)
{
    auto menu = Commands::GetInstance()->GetMenuBarModel()->getMenuForIndex (0, menuName);
    for (juce::PopupMenu::MenuItemIterator entries (menu, true); entries.next();)
    {
        const auto& entry = entries.getItem();
        if (entry.itemID != id || entry.commandManager == nullptr)
            continue;
        if (entry.customCallback == nullptr || entry.customCallback->menuItemTriggered())
            juce::MessageManager::callAsync ([manager = entry.commandManager, id]
            {
                juce::ApplicationCommandTarget::InvocationInfo info (id);
                info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
                manager->invoke (info, true);
            });
        return;
    }
    ADD_FAILURE() << "the entry is gone";
}

/** Every enabled command entry of the menu bar, sub-menus included. */
void FindMenuEntries (std::vector<Control>& found)
{
    auto* bar = Commands::GetInstance()->GetMenuBarModel();
    for (const auto& menuName : bar->getMenuBarNames())
    {
        auto menu = bar->getMenuForIndex (0, menuName);
        for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
        {
            const auto& item = items.getItem();
            if (item.commandManager == nullptr || ! item.isEnabled)
                continue;
            const auto id = item.itemID;
            found.push_back ({ "menu " + menuName + " > " + item.text + " (" + juce::String (id) + ")", id,
                               [menuName, id] (OrderWindow&) { ChooseMenuEntry (menuName, id); } });
        }
    }
}

/** The kinds of controls, each a test of its own; the last one holds the controls that only an
    edit makes active (Save), found with A edited. */
enum class ControlKind { buttons, keys, menus, activeWhenEdited };

std::vector<Control> FindControls (OrderWindow& w, ControlKind kind)
{
    std::vector<Control> found;
    if (kind == ControlKind::buttons || kind == ControlKind::activeWhenEdited)
        FindButtons (w.Content(), w.Content(), {}, found);
    if (kind == ControlKind::keys || kind == ControlKind::activeWhenEdited)
        FindKeys (found);
    if (kind == ControlKind::menus || kind == ControlKind::activeWhenEdited)
        FindMenuEntries (found);
    return found;
}

void PrintTo (ControlKind kind, std::ostream* os)
{
    const char* names[] = { "buttons", "keys", "menus", "activeWhenEdited" };
    *os << names[(int) kind];
}

class CommandOrderEveryControl : public ::testing::TestWithParam<ControlKind> {};

/** Every control of the window, found in the window itself (its buttons bound to commands, the
    keys of the command manager, the entries of the menu bar): given at once after Return on the
    focused Store button with Memory 3 selected, and followed at once by a click on B's row. The
    store runs first, on A as it was shown; then the control's action, with nothing of it before
    the store; then B loads, with nothing of the action after it. One question at a time. */
TEST_P (CommandOrderEveryControl, RunsBetweenWhatCameBeforeAndAfterIt)
{
    const auto kind = GetParam();
    const bool edited = kind == ControlKind::activeWhenEdited;
    std::vector<Control> controls;
    {
        OrderWindow first (edited);
        ASSERT_TRUE (first.ready);
        controls = FindControls (first, kind);
    }
    if (edited)
    {
        // Only what the edit made active; the rest is given in the other tests.
        OrderWindow unedited (false);
        ASSERT_TRUE (unedited.ready);
        juce::StringArray others;
        for (const auto& control : FindControls (unedited, kind))
            others.add (control.name);
        controls.erase (std::remove_if (controls.begin(), controls.end(), [&] (const Control& c) { return others.contains (c.name); }),
                        controls.end());
    }
    ASSERT_FALSE (controls.empty());

    for (const auto& control : controls)
    {
        SCOPED_TRACE (control.name);
        OrderWindow w (edited);
        ASSERT_TRUE (w.ready);
        const auto before = TraceOf (w);
        std::optional<Trace> atStore, atLoad;
        w.witness.onStart = [&] { if (! atStore) atStore = TraceOf (w); };
        // The moment B's load has run: the field views are refreshed with B in the editor.
        w.Presets().SetFieldController ([&]
        {
            if (! atLoad && TheEditor().GetTitle() == "B")
                atLoad = TraceOf (w);
            w.rig.controller->GetFields().UpdateViewContent();
        });

        ASSERT_TRUE (w.ReturnOnStore());
        control.give (w);
        w.ClickRow (w.Templates(), w.Templates().ConvertToRow (w.IdOf ("B")));
        ASSERT_TRUE (w.Settle ([&] { return atLoad.has_value(); })) << Describe (w);
        const auto after = TraceOf (w);

        ASSERT_FALSE (w.witness.started.isEmpty());
        EXPECT_EQ (w.witness.started[0], juce::String ("store 3"));
        EXPECT_EQ (w.witness.editorHeld[0], juce::String (edited ? "A*" : "A"));
        ASSERT_TRUE (atStore.has_value());
        EXPECT_EQ (*atStore, before) << "the action ran before the store given first";
        EXPECT_EQ (*atLoad, after) << "the action ran after the load given after it";
        // The store itself given again replaces the waiting one: nothing else to see. (With A
        // edited, B's load asks, and the question shows already.)
        if (control.command != kStoreToMemory + 3 && ! edited)
        {
            auto storeOnly = before;
            storeOnly.transfers = 1;
            EXPECT_NE (*atLoad, storeOnly) << "the action did nothing that shows";
        }
        EXPECT_LE (w.mostOpenQuestions, 1);
        EXPECT_EQ (TheEditor().GetTitle(), "B");
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P (Controls, CommandOrderEveryControl,
    ::testing::Values (ControlKind::buttons, ControlKind::keys, ControlKind::menus, ControlKind::activeWhenEdited),
    [] (const auto& info) { std::ostringstream name; PrintTo (info.param, &name); return name.str(); });
} // namespace tnv::test::commandorder

#endif
