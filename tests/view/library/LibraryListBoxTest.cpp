#include "model/Dialogs.h"
#include "view/library/FileNameFilter.h"
#include "view/library/MemoryListBox.h"
#include "view/library/TemplateListBox.h"

#include "support/LibraryEvents.h"
#include "support/LibraryRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace tnv::test
{
TEST (FileNameFilterTest, DropsCharactersFileNamesCannotHold)
{
    const struct { const char* in; const char* out; } cases[] = {
        { "a/b:c\"d", "abcd" },
        { "\\*?<>|", "" },
        { "Live Set", "Live Set" },
        { "a\nb", "a b" },
        { "a\r\nb", "a b" },
        { "a\tb\x01" "c", "a bc" },
        { "Caf\xc3\xa9", "Caf\xc3\xa9" },
    };

    juce::TextEditor editor;
    FileNameFilter filter;
    for (const auto& c : cases)
        EXPECT_EQ (filter.filterNewText (editor, juce::String::fromUTF8 (c.in)), juce::String::fromUTF8 (c.out)) << c.in;
}

/** A template list of 2 factory and 3 user templates: rows 0 heading, 1-2 factory, 3 heading,
    4-6 user (ids 2-4). Headless unless a test shows it in a window. */
class LibraryListBoxTest : public LibraryRig
{
protected:
    void SetUp() override
    {
        LibraryRig::SetUp();
        MakeTemplates (2, 3);
        list = std::make_unique<TemplateListBox>();
        list->setBounds (0, 0, 200, 7 * list->getRowHeight());
        list->setVisible (true);
        list->updateContent();
        list->addActionListener (&collector);
    }

    void TearDown() override
    {
        list.reset();
        LibraryRig::TearDown();
    }

    /** Notes when the keyboard focus leaves the list while a scenario runs. */
    struct FocusWatch : juce::FocusChangeListener
    {
        explicit FocusWatch (juce::Component& watched) : list (watched) { juce::Desktop::getInstance().addFocusChangeListener (this); }
        ~FocusWatch() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

        void globalFocusChanged (juce::Component* focused) override
        {
            if (! closing && (focused == nullptr || ! (focused == &list || list.isParentOf (focused))))
                lost = true;
        }

        juce::Component& list;
        bool closing = false;   ///< set once the step that closes the editor has been taken
        bool lost = false;
    };

    /** Runs a scenario in a window of its own with the keyboard focus (an editor without the
        focus commits every change at once, as on a focus loss) and returns what it observed.
        The test processes share one display, and another process's window may take the focus
        meanwhile: the scenario then runs again, from a closed editor and no messages. */
    juce::StringArray RunFocused (const std::function<juce::StringArray (FocusWatch&)>& scenario)
    {
        if (! list->isOnDesktop())
            list->addToDesktop (0);

        for (int attempt = 0; attempt < 8; ++attempt)
        {
            list->updateContent();
            list->deselectAllRows();
            PumpPending();
            collector.messages.clear();

            list->toFront (true);
            if (! PumpUntil ([this] { return list->hasKeyboardFocus (true); }, 2000))
                continue;

            FocusWatch watch (*list);
            auto observed = scenario (watch);
            PumpPending();
            if (! watch.lost)
                return observed;
        }
        return { "the focus never stayed long enough" };
    }

    /** Opens the rename editor by a second click and waits for its focus; null when it did not
        open (the focus went elsewhere before the rename delay ran out). */
    juce::TextEditor* TryOpenEditorByClick (int row)
    {
        ClickRow (*list, row);
        PumpUntil ([this] { return ! list->isTimerRunning (ILibraryListBox::kSelectionGuardTimer); });
        ClickRow (*list, row);
        if (! PumpUntil ([this, row] { return Label (row) != nullptr && Label (row)->isBeingEdited(); }, 2000))
            return nullptr;
        auto* editor = Label (row)->getCurrentTextEditor();
        PumpUntil ([editor] { return editor->hasKeyboardFocus (false); }, 2000);
        return editor;
    }

    ILibraryListBox::RenameLabel* Label (int row)
    {
        return dynamic_cast<ILibraryListBox::RenameLabel*> (list->getComponentForRowNumber (row));
    }

    /** Selects the row by a click and waits for the selection guard to pass. */
    void SelectByClick (int row)
    {
        ClickRow (*list, row);
        ASSERT_EQ (list->getSelectedRow(), row);
        ASSERT_TRUE (PumpUntil ([this] { return ! list->isTimerRunning (ILibraryListBox::kSelectionGuardTimer); }));
    }

    /** Opens the rename editor of a selected row by a second click, as the user does. */
    juce::TextEditor* OpenEditorByClick (int row)
    {
        SelectByClick (row);
        ClickRow (*list, row);
        EXPECT_TRUE (list->isTimerRunning (ILibraryListBox::kRenameTimer));
        EXPECT_TRUE (PumpUntil ([this, row] { return Label (row)->isBeingEdited(); }));
        return Label (row)->getCurrentTextEditor();
    }

    std::unique_ptr<TemplateListBox> list;
    ActionCollector collector;
};

TEST_F (LibraryListBoxTest, KeysSkipHeadingsAndStopAtTheEnds)
{
    using K = juce::KeyPress;
    const K tab (K::tabKey), shiftTab (K::tabKey, juce::ModifierKeys::shiftModifier, 0);

    // Rows: 0 heading, 1 2 factory, 3 heading, 4 5 6 user. Three rows on screen.
    const struct { int from; K key; int expected; } cases[] = {
        { -1, K (K::downKey), 1 },     { -1, K (K::upKey), -1 },       { -1, K (K::homeKey), 1 },
        { -1, K (K::endKey), 6 },      { -1, K (K::pageDownKey), 2 },  { -1, K (K::pageUpKey), 1 },
        { 1, K (K::upKey), 1 },        { 2, K (K::downKey), 4 },       { 4, K (K::upKey), 2 },
        { 2, tab, 4 },                 { 4, shiftTab, 2 },             { 6, K (K::downKey), 6 },
        { 1, K (K::pageDownKey), 4 },  { 2, K (K::pageDownKey), 5 },   { 5, K (K::pageDownKey), 6 },
        { 4, K (K::pageUpKey), 1 },    { 6, K (K::pageUpKey), 2 },     { 2, K (K::pageUpKey), 1 },
    };

    list->setSize (200, 3 * list->getRowHeight());
    ASSERT_EQ (list->getNumRowsOnScreen(), 3);

    for (const auto& c : cases)
    {
        if (c.from < 0)
            list->deselectAllRows();
        else
            list->selectRow (c.from);
        EXPECT_TRUE (list->keyPressed (c.key)) << c.from << " " << c.key.getTextDescription();
        EXPECT_EQ (list->getSelectedRow(), c.expected) << c.from << " " << c.key.getTextDescription();
    }
}

TEST_F (LibraryListBoxTest, KeysOnAnEmptyListSelectNothing)
{
    UserFolder().deleteRecursively();
    TemplateList::GetInstance()->Update();
    list->updateContent();
    ASSERT_EQ (list->getNumRows(), 0);

    for (const int key : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::pageUpKey,
                           juce::KeyPress::pageDownKey, juce::KeyPress::homeKey, juce::KeyPress::endKey })
    {
        EXPECT_TRUE (list->keyPressed (juce::KeyPress (key)));
        EXPECT_EQ (list->getSelectedRow(), -1);
    }
}

TEST_F (LibraryListBoxTest, ClickOnAHeadingSelectsNothing)
{
    for (const int heading : { 0, 3 })
    {
        ASSERT_NE (ComponentAtRow (*list, heading), nullptr);
        EXPECT_EQ (ComponentAtRow (*list, heading), Label (heading)) << "the heading's label takes the click";
        ClickRow (*list, heading);
        EXPECT_EQ (list->getSelectedRow(), -1);
    }

    ClickRow (*list, 4);
    EXPECT_EQ (list->getSelectedRow(), 4);
    ClickRow (*list, 3);
    EXPECT_EQ (list->getSelectedRow(), 4);
}

TEST_F (LibraryListBoxTest, OnlyASecondClickOnTheSelectedRowOpensTheEditor)
{
    // The click that selects starts nothing, nor does a click inside the selection guard.
    ClickRow (*list, 4);
    EXPECT_FALSE (list->isTimerRunning (ILibraryListBox::kRenameTimer));
    ClickRow (*list, 4);
    EXPECT_FALSE (list->isTimerRunning (ILibraryListBox::kRenameTimer));

    // A double click after the guard opens nothing.
    ASSERT_TRUE (PumpUntil ([this] { return ! list->isTimerRunning (ILibraryListBox::kSelectionGuardTimer); }));
    DoubleClickRow (*list, 4);
    EXPECT_FALSE (list->isTimerRunning (ILibraryListBox::kRenameTimer));

    // A key cancels a pending rename.
    ClickRow (*list, 4);
    ASSERT_TRUE (list->isTimerRunning (ILibraryListBox::kRenameTimer));
    list->keyPressed (juce::KeyPress ('x'));
    EXPECT_FALSE (list->isTimerRunning (ILibraryListBox::kRenameTimer));

    // A factory row cannot be renamed.
    SelectByClick (1);
    ClickRow (*list, 1);
    EXPECT_FALSE (list->isTimerRunning (ILibraryListBox::kRenameTimer));

    // The second click on a user row opens its editor 500 ms later.
    auto* editor = OpenEditorByClick (5);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), TemplateList::GetInstance()->GetTemplate (3).GetName());
}

TEST_F (LibraryListBoxTest, RenameEditingInAFocusedWindow)
{
    const auto name = [] (int id) { return TemplateList::GetInstance()->GetTemplate (id).GetName(); };

    // Return sends one rename message per editing session; typing sends nothing.
    const auto returnTwice = RunFocused ([this] (FocusWatch& watch) {
        juce::StringArray seen;
        auto* editor = TryOpenEditorByClick (4);
        if (editor == nullptr)
            return juce::StringArray ("no editor");
        editor->setText ("Live Set");
        PumpPending();
        seen.add ("typed: " + juce::String (collector.messages.size()));
        watch.closing = true;
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        PumpUntil ([this] { return ! collector.messages.isEmpty(); }, 2000);
        seen.add ("open after Return: " + juce::String (Label (4)->isBeingEdited() ? "yes" : "no"));
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        PumpPending();
        list->updateContent();
        PumpPending();
        seen.add ("open after refresh: " + juce::String (Label (4)->isBeingEdited() ? "yes" : "no"));
        seen.addArray (collector.messages);
        return seen;
    });
    EXPECT_EQ (returnTwice, juce::StringArray ("typed: 0", "open after Return: yes", "open after refresh: no",
                                               "RenameTemp 2 \"Live Set\""));

    // The editor refuses file-name characters; Escape closes it without a message.
    const auto escape = RunFocused ([this] (FocusWatch& watch) {
        juce::StringArray seen;
        auto* editor = TryOpenEditorByClick (5);
        if (editor == nullptr)
            return juce::StringArray ("no editor");
        editor->setText ({});
        editor->insertTextAtCaret ("a/b:c\"d");
        seen.add ("text: " + editor->getText());
        PumpPending();
        watch.closing = true;
        editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        PumpUntil ([this] { return ! Label (5)->isBeingEdited(); }, 2000);
        PumpPending();
        seen.add ("label: " + Label (5)->getText());
        seen.addArray (collector.messages);
        return seen;
    });
    EXPECT_EQ (escape, juce::StringArray ("text: abcd", "label: " + name (3)));

    // Moving the focus away from the editor commits its text, as Return does.
    const auto focusLoss = RunFocused ([this] (FocusWatch& watch) {
        auto* editor = TryOpenEditorByClick (5);
        if (editor == nullptr)
            return juce::StringArray ("no editor");
        editor->setText ("Moved");
        PumpPending();
        watch.closing = true;
        list->grabKeyboardFocus();
        PumpUntil ([this] { return ! collector.messages.isEmpty(); }, 2000);
        PumpPending();
        return collector.messages;
    });
    EXPECT_EQ (focusLoss, juce::StringArray ("RenameTemp 3 \"Moved\""));

    // A refresh of the rows keeps an editor just opened on the row, with what was typed; one
    // that shows another name in the row closes it silently.
    const auto refresh = RunFocused ([this] (FocusWatch& watch) {
        juce::StringArray seen;
        auto* editor = TryOpenEditorByClick (6);
        if (editor == nullptr)
            return juce::StringArray ("no editor");
        editor->setText ("Changed");
        PumpPending();
        list->updateContent();
        PumpPending();
        seen.add ("open: " + juce::String (Label (6)->isBeingEdited() ? "yes" : "no"));
        seen.add ("text: " + (Label (6)->isBeingEdited() ? Label (6)->getCurrentTextEditor()->getText() : juce::String()));
        watch.closing = true;
        auto shown = TemplateList::GetInstance()->GetTemplate (4);
        if (shown.Rename (shown.GetName() + " elsewhere").failed())
            return juce::StringArray ("not renamed");
        TemplateList::GetInstance()->Update();
        list->updateContent();
        PumpPending();
        seen.add ("open: " + juce::String (Label (6)->isBeingEdited() ? "yes" : "no"));
        seen.add ("label shows the row: " + juce::String (Label (6)->getText() == list->GetText (6) ? "yes" : "no"));
        seen.addArray (collector.messages);
        return seen;
    });
    EXPECT_EQ (refresh, juce::StringArray ("open: yes", "text: Changed", "open: no", "label shows the row: yes"));
}

/** Leaving the rename editor for another row, by Tab or by one click on that row, first sends
    the typed name, then selects the row. */
TEST_F (LibraryListBoxTest, LeavingTheRenameEditorForAnotherRowKeepsTheName)
{
    // A click moves the keyboard focus to what was clicked before the row gets the press.
    const auto clickAnotherRow = [this] (int row) {
        ComponentAtRow (*list, row)->grabKeyboardFocus();
        ClickRow (*list, row);
    };

    struct Case { std::function<void (juce::TextEditor&)> leave; const char* name; };
    const Case cases[] = {
        { [] (juce::TextEditor& editor) { editor.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)); }, "Tab" },
        { [&] (juce::TextEditor&) { clickAnotherRow (5); }, "one click" },
    };

    for (const auto& c : cases)
    {
        const auto observed = RunFocused ([&] (FocusWatch& watch) {
            juce::StringArray seen;
            auto* editor = TryOpenEditorByClick (4);
            if (editor == nullptr)
                return juce::StringArray ("no editor");
            editor->setText ("Lead");
            PumpPending();
            watch.closing = true;
            c.leave (*editor);
            PumpUntil ([this] { return ! collector.messages.isEmpty(); }, 2000);
            PumpPending();
            seen.add ("selected: " + juce::String (list->getSelectedRow()));
            seen.add ("open: " + juce::String (Label (4)->isBeingEdited() ? "yes" : "no"));
            seen.addArray (collector.messages);
            return seen;
        });
        EXPECT_EQ (observed.joinIntoString (" | "), "selected: 5 | open: no | RenameTemp 2 \"Lead\"") << c.name;
    }
}

/** While a question or another modal window of the program is open, the editor
    does not open, neither from the rename delay nor when asked: it would enter the modal state
    above the question and take its answers. Afterwards the editor opens as usual. */
TEST_F (LibraryListBoxTest, NoEditorOpensWhileAnotherWindowIsModal)
{
    struct Case { const char* name; std::function<std::shared_ptr<void>()> open; };
    const Case cases[] = {
        { "question loop", [] { return std::make_shared<Dialogs::ModalScope> (Dialogs::ModalScope::Loop::question); } },
        { "modal window", []
          {
              auto window = std::make_shared<juce::Component>();
              window->enterModalState (false);
              return std::shared_ptr<void> (window);
          } },
    };

    SelectByClick (5);
    for (const auto& c : cases)
    {
        ClickRow (*list, 5);
        ASSERT_TRUE (list->isTimerRunning (ILibraryListBox::kRenameTimer)) << c.name;
        {
            const auto open = c.open();
            EXPECT_TRUE (PumpUntil ([this] { return ! list->isTimerRunning (ILibraryListBox::kRenameTimer); })) << c.name;
            list->EditSelectedRow();
            EXPECT_FALSE (Label (5)->isBeingEdited()) << c.name;
        }
        EXPECT_FALSE (Label (5)->isBeingEdited()) << c.name << ": the rename delay was over";
    }

    list->EditSelectedRow();
    EXPECT_TRUE (Label (5)->isBeingEdited());
}

/** The editor opens only on the row clicked twice: a selection that moves while the rename
    delay runs (here without a click on the list, as a load that ran elsewhere selects) ends
    the rename. */
TEST_F (LibraryListBoxTest, NoEditorOpensOnAnotherRowThanTheOneClickedTwice)
{
    SelectByClick (5);
    ClickRow (*list, 5);
    ASSERT_TRUE (list->isTimerRunning (ILibraryListBox::kRenameTimer));
    list->SetSelectedId (list->ConvertToId (6), true, false);
    PumpUntil ([this] { return ! list->isTimerRunning (ILibraryListBox::kRenameTimer); });
    EXPECT_FALSE (Label (5)->isBeingEdited());
    EXPECT_FALSE (Label (6)->isBeingEdited());
}

TEST_F (LibraryListBoxTest, EditorStartsWithoutTheModifiedMark)
{
    list->selectRow (4);
    Editor::GetInstance()->SetModified (true, true);
    list->updateContent();
    ASSERT_TRUE (Label (4)->getText().endsWith ("*"));

    list->EditSelectedRow();
    ASSERT_NE (Label (4)->getCurrentTextEditor(), nullptr);
    EXPECT_EQ (Label (4)->getCurrentTextEditor()->getText(), TemplateList::GetInstance()->GetTemplate (2).GetName());
}

TEST_F (LibraryListBoxTest, DragDescriptionsOnlyForDraggableRowsOfAnEnabledList)
{
    const auto describe = [this] (int row) { juce::SparseSet<int> rows; rows.addRange ({ row, row + 1 }); return list->getDragSourceDescription (rows); };

    EXPECT_TRUE (describe (0).isVoid());
    EXPECT_TRUE (describe (3).isVoid());
    EXPECT_TRUE (list->getDragSourceDescription ({}).isVoid());

    const auto user = describe (5);
    EXPECT_EQ (user["type"].toString(), "Template");
    EXPECT_EQ (user["value"].toString(), "3");
    EXPECT_EQ (describe (1)["value"].toString(), "0");

    list->setEnabled (false);
    EXPECT_TRUE (describe (5).isVoid());
}

TEST_F (LibraryListBoxTest, DropHighlightsOnlyRowsThatTakeTheDropYetEveryRowSendsIt)
{
    auto memory = juce::DynamicObject::Ptr (new juce::DynamicObject());
    memory->setProperty ("type", "Memory");
    memory->setProperty ("value", "2");
    const juce::var description (memory.get());
    const auto at = [&] (int row) { return juce::DragAndDropTarget::SourceDetails (description, nullptr, list->getRowPosition (row, true).getCentre()); };

    EXPECT_TRUE (list->isInterestedInDragSource (at (4)));

    list->itemDragEnter (at (5));
    EXPECT_EQ (list->GetRowUnderDrag(), 5);
    EXPECT_EQ (Label (5)->findColour (juce::Label::textColourId), list->findColour (juce::PopupMenu::highlightedTextColourId));
    list->itemDragMove (at (1));
    EXPECT_EQ (list->GetRowUnderDrag(), -1) << "a factory row takes no highlight";
    list->itemDragMove (at (6));
    EXPECT_EQ (list->GetRowUnderDrag(), 6);
    list->itemDragExit (at (6));
    EXPECT_EQ (list->GetRowUnderDrag(), -1);

    list->itemDragEnter (at (4));
    list->itemDropped (at (1));
    list->itemDropped (at (0));
    list->itemDropped (at (4));
    EXPECT_EQ (list->GetRowUnderDrag(), -1);
    ASSERT_TRUE (PumpUntil ([this] { return collector.messages.size() == 3; }));
    EXPECT_EQ (collector.messages, juce::StringArray ("MemToTemp 2 0", "MemToTemp 2 -1", "MemToTemp 2 2"));

    auto templ = juce::DynamicObject::Ptr (new juce::DynamicObject());
    templ->setProperty ("type", "Template");
    templ->setProperty ("value", "1");
    const juce::DragAndDropTarget::SourceDetails other (juce::var (templ.get()), nullptr, list->getRowPosition (4, true).getCentre());
    EXPECT_FALSE (list->isInterestedInDragSource (other));
    list->itemDropped (other);
    list->setEnabled (false);
    EXPECT_FALSE (list->isInterestedInDragSource (at (4)));
    PumpPending();
    EXPECT_EQ (collector.messages.size(), 3);
}
} // namespace tnv::test
