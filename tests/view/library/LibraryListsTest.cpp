/*
 * Tests the library's template and memory lists: how rows map to template ids, how selection loads
 * and marks templates, how the store and recall buttons follow the selected memory, and how drops
 * of templates, memories and files become action messages. The tests also check the layout and
 * painting of these lists. Each test builds its groups on the LibraryRig fixture, which supplies
 * the template folders, the device, message pumping and the Editor, Device and Commands
 * singletons. Results are read back through the list boxes' queries, a command target installed as
 * the first target, or an ActionCollector listening to the lists. Both tests that install a
 * command target reset it to null before they end.
 */
#include "controller/PresetController.h"
#include "model/Commands.h"
#include "view/library/LibraryPanel.h"
#include "view/library/MemoryGroup.h"
#include "view/ViewUtilitaries.h"
#include "view/library/TemplateGroup.h"

#include "support/LibraryEvents.h"
#include "support/LibraryRig.h"
#include "support/ScopedLook.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tnv::test
{
class LibraryListsTest : public LibraryRig
{
protected:
    // Builds a drag description of the same shape the lists produce: a DynamicObject with "type"
    // and "value" properties, owned by the returned var through reference counting.
    static juce::var Description (const char* type, const char* value)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("type", type);
        object->setProperty ("value", value);
        return juce::var (object);
    }

    // Places drag details at the centre of the given row, in the list's own coordinates, with no
    // source component.
    static juce::DragAndDropTarget::SourceDetails At (juce::ListBox& list, const juce::var& description, int row)
    {
        return { description, nullptr, list.getRowPosition (row, true).getCentre() };
    }
};

TEST_F (LibraryListsTest, TemplateRowsForFactoryAndUserCounts)
{
    // Per row: text ("#" for a heading), template id, renameable, takes a drop.
    const struct { int factory, user; const char* rows; } cases[] = {
        { 2, 3, "#Factory Templates|Default 0|F1 1|#User Templates|U? 2 r|U? 3 r|U? 4 r" },
        { 0, 2, "#User Templates|U? 0 r|U? 1 r" },
        { 2, 0, "#Factory Templates|Default 0|F1 1" },
        { 0, 0, "" },
    };

    // The user folder is emptied before each case so templates made by the previous case cannot
    // add rows.
    for (const auto& c : cases)
    {
        UserFolder().deleteRecursively();
        MakeTemplates (c.factory, c.user);
        // No updateContent call follows, so the rows checked are the ones the group holds right
        // after construction.
        TemplateGroup group (nullptr);
        auto& list = *group.GetTemplateListBox();

        juce::StringArray rows;
        for (int row = 0; row < list.getNumRows(); ++row)
        {
            auto text = list.GetText (row);
            if (! list.IsSeparator (row) && text.startsWith ("U"))
                text = "U?";   // user templates come in folder listing order
            if (list.IsSeparator (row))
                rows.add ("#" + text);
            else
                rows.add (text + " " + juce::String (list.ConvertToId (row)) + (list.CanBeRenamed (row) ? " r" : ""));
            // A drop target is exactly a renameable row, that is a user template, and every row
            // but a heading can be dragged.
            EXPECT_EQ (list.CanDropTo (row), list.CanBeRenamed (row));
            EXPECT_EQ (list.CanBeDragged (row), ! list.IsSeparator (row));
            if (! list.IsSeparator (row))
            {
                // Every template row must survive the id to row round trip.
                EXPECT_EQ (list.ConvertToRow (list.ConvertToId (row)), row);
            }
        }
        EXPECT_EQ (rows.joinIntoString ("|"), c.rows) << c.factory << "/" << c.user;
        EXPECT_EQ (list.ConvertToRow (-1), -1);
        EXPECT_EQ (list.ConvertToId (-1), -1);

        // With 2 factory and 3 user templates the rows are heading, Default (id 0), F1 (id 1),
        // heading, then ids 2 to 4 at rows 4 to 6. So id 2 is row 4, heading row 3 has id -1, and
        // row 6 has id 4.
        if (c.factory == 2 && c.user == 3)
        {
            EXPECT_EQ (list.ConvertToRow (2), 4);
            EXPECT_EQ (list.ConvertToId (3), -1);
            EXPECT_EQ (list.ConvertToId (6), 4);
        }
    }
}

TEST_F (LibraryListsTest, OnlyTheSelectedRowShowsTheModifiedMark)
{
    MakeTemplates (1, 2);
    TemplateGroup group (nullptr);
    auto& list = *group.GetTemplateListBox();
    // Marks the editor as modified so the selected template's text gains the trailing asterisk.
    Editor::GetInstance()->SetModified (true, true);

    // A true second argument selects without loading, as the next test shows.
    list.SetSelectedId (1, true, false);
    EXPECT_EQ (list.GetSelectedId(), 1);
    for (int row = 0; row < list.getNumRows(); ++row)
        EXPECT_EQ (list.GetText (row).endsWith ("*"), row == list.getSelectedRow()) << row;

    Editor::GetInstance()->SetModified (false, true);
    // The mark follows the modified flag, not the selection alone.
    EXPECT_FALSE (list.GetText (list.getSelectedRow()).endsWith ("*"));

    // Id -1 clears the selection instead of selecting a row.
    list.SetSelectedId (-1, true, false);
    EXPECT_EQ (list.getSelectedRow(), -1);
    EXPECT_EQ (list.GetSelectedId(), -1);
}

/** A selection with loading loads whether or not the row changed: the list may have changed
    under the selected row. */
TEST_F (LibraryListsTest, ASelectionWithLoadingLoadsAlsoTheRowAlreadySelected)
{
    MakeTemplates (1, 2);
    TemplateGroup group (nullptr);
    auto& list = *group.GetTemplateListBox();

    /** The Load command, active while a template is selected; records the id it runs on. */
    struct LoadRecorder : juce::ApplicationCommandTarget
    {
        explicit LoadRecorder (TemplateListBox& l) : list (l) {}
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (kLoadCommand); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Load", {}, {}, 0);
            // The command is active only while a template is selected, so clearing the selection
            // cannot run Load.
            info.setActive (list.GetSelectedId() >= 0);
        }
        bool perform (const InvocationInfo&) override { loads.push_back (list.GetSelectedId()); return true; }

        TemplateListBox& list;
        std::vector<int> loads;
    } recorder (list);
    // Installing the recorder as the first target routes every Load the list invokes to it.
    Commands::GetInstance()->setFirstCommandTarget (&recorder);

    list.SetSelectedId (1, false, false);
    list.SetSelectedId (1, false, false);    // the row already selected
    list.SetSelectedId (1, true, false);     // silently: nothing
    list.SetSelectedId (2, true, false);
    list.SetSelectedId (2, false, false);
    list.SetSelectedId (-1, false, false);   // clearing loads nothing
    list.SetSelectedId (-1, false, false);
    Commands::GetInstance()->setFirstCommandTarget (nullptr);

    // Trace: the two non-silent selections of id 1 load 1 each, the silent one loads nothing, the
    // silent switch to 2 loads nothing, the non-silent repeat of 2 loads 2, and both clears find
    // Load inactive.
    EXPECT_EQ (recorder.loads, (std::vector<int> { 1, 1, 2 }));
}

TEST_F (LibraryListsTest, MemoryRowsBindStoreAndRecallToTheSelectedMemory)
{
    MemoryGroup group (nullptr);
    auto& list = *group.GetMemoryListBox();
    // Fills the rows before they are read.
    list.updateContent();

    juce::StringArray texts;
    for (int row = 0; row < list.getNumRows(); ++row)
        texts.add (list.GetText (row));
    // Row 0 is the working memory, so row n is memory n for n from 1.
    EXPECT_EQ (texts, juce::StringArray ("Working Memory", "Memory 1", "Memory 2", "Memory 3", "Memory 4"));

    EXPECT_EQ (group.GetStoreButton()->getCommandID(), kStoreToMemory);
    EXPECT_EQ (group.GetRecallButton()->getCommandID(), kRecallFromMemory);

    // The bound commands are one hundred apart and track the selected row: row 2 gives 102 and
    // 202, and no selection, row -1, gives 99 and 199.
    list.selectRow (2);
    EXPECT_EQ (group.GetStoreButton()->getCommandID(), 102);
    EXPECT_EQ (group.GetRecallButton()->getCommandID(), 202);

    list.deselectAllRows();
    EXPECT_EQ (group.GetStoreButton()->getCommandID(), 99);
    EXPECT_EQ (group.GetRecallButton()->getCommandID(), 199);

    // Bound buttons follow the commands' targets: nothing handles 99 and 199.
    PresetController controller;
    // PresetController handles the store and recall commands of real memory rows, so buttons bound
    // to them can enable.
    Commands::GetInstance()->setFirstCommandTarget (&controller);
    list.selectRow (1);
    // Button states refresh asynchronously after a status change, hence the pumping with a bound
    // of 500.
    Commands::GetInstance()->commandStatusChanged();
    PumpUntil ([&] { return group.GetStoreButton()->isEnabled(); }, 500);
    EXPECT_TRUE (group.GetStoreButton()->isEnabled());
    EXPECT_EQ (group.GetStoreButton()->getTooltip(), juce::String (STORE_TOOLTIP));
    // With no row selected the buttons are bound to 99 and 199 and become disabled.
    list.deselectAllRows();
    Commands::GetInstance()->commandStatusChanged();
    PumpUntil ([&] { return ! group.GetStoreButton()->isEnabled(); }, 500);
    EXPECT_FALSE (group.GetStoreButton()->isEnabled());
    EXPECT_FALSE (group.GetRecallButton()->isEnabled());
    Commands::GetInstance()->setFirstCommandTarget (nullptr);
}

TEST_F (LibraryListsTest, MemoryGroupLayoutClampsTheListHeight)
{
    // Top 31 plus a gap of 4, a button of 26 and a bottom margin of 4 leaves height minus 65 for
    // the list. So 300 gives 235, 100 gives 35 raised to 88, and 400 gives 335 lowered to 242.
    // Buttons sit 4 below the list: 31 + 88 + 4 = 123.
    const struct { int height, listHeight, buttonY; } cases[] = {
        { 100, 88, 123 }, { 300, 235, 270 }, { 400, 242, 277 },
    };

    MemoryGroup group (nullptr);
    for (const auto& c : cases)
    {
        // Width 230 leaves a list of 214 between margins of 8, and two buttons of 98 at x 8 and
        // 114.
        group.setSize (230, c.height);
        EXPECT_EQ (group.GetMemoryListBox()->getBounds(), juce::Rectangle<int> (8, 31, 214, c.listHeight)) << c.height;
        EXPECT_EQ (group.GetStoreButton()->getBounds(), juce::Rectangle<int> (8, c.buttonY, 98, 26)) << c.height;
        EXPECT_EQ (group.GetRecallButton()->getBounds(), juce::Rectangle<int> (114, c.buttonY, 98, 26)) << c.height;
    }
}

TEST_F (LibraryListsTest, MemoryGroupIsEnabledOnlyWhileConnected)
{
    MemoryGroup group (nullptr);
    auto& list = *group.GetMemoryListBox();
    list.selectRow (1);
    juce::SparseSet<int> rows;
    rows.addRange ({ 1, 2 });

    // The fixture's device is connected here, so content fills and the group enables.
    group.SetContent();
    EXPECT_TRUE (group.isEnabled());
    // The SparseSet range {1, 2} is half open and holds row 1 only.
    EXPECT_FALSE (list.getDragSourceDescription (rows).isVoid());

    // After a disconnect the group disables, its rows give no drag description and template drops
    // are refused.
    Device::GetInstance()->SetConnected (false, -1);
    group.UpdateContent();
    EXPECT_FALSE (group.isEnabled());
    EXPECT_TRUE (list.getDragSourceDescription (rows).isVoid());
    EXPECT_FALSE (list.isInterestedInDragSource (At (list, Description ("Template", "1"), 1)));
}

TEST_F (LibraryListsTest, MemoryDragAndDropNeedTheDeviceSupport)
{
    // A device offering "store" lets the memory list take templates, and one offering "recall"
    // lets memory rows be dragged out.
    const struct { const char* actions; bool takesTemplates; bool rowsDrag; } cases[] = {
        { "\"store\", \"recall\"", true, true },
        { "\"store\"", true, false },
        { "\"recall\"", false, true },
        { "", false, false },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (LoadDevice (4, c.actions).wasOk());
        MemoryGroup group (nullptr);
        auto& list = *group.GetMemoryListBox();
        group.setSize (230, 300);
        list.updateContent();
        juce::SparseSet<int> rows;
        rows.addRange ({ 3, 4 });
        list.selectRow (3);

        EXPECT_EQ (list.isInterestedInDragSource (At (list, Description ("Template", "1"), 2)), c.takesTemplates) << c.actions;
        EXPECT_EQ (! list.getDragSourceDescription (rows).isVoid(), c.rowsDrag) << c.actions;
        // A memory is never dropped onto the memory list, whatever the device offers.
        EXPECT_FALSE (list.isInterestedInDragSource (At (list, Description ("Memory", "1"), 2)));

        ActionCollector collector;
        list.addActionListener (&collector);
        list.itemDropped (At (list, Description ("Template", "1"), 2));
        // Action messages arrive asynchronously, so the queue is pumped before counting.
        PumpPending();
        EXPECT_EQ (collector.messages.size(), c.takesTemplates ? 1 : 0) << c.actions;
    }
}

TEST_F (LibraryListsTest, ActionMessageTexts)
{
    MakeTemplates (2, 3);
    MemoryGroup memories (nullptr);
    TemplateGroup templates (nullptr);
    memories.setSize (230, 300);
    templates.setSize (230, 400);
    auto& memoryList = *memories.GetMemoryListBox();
    auto& templateList = *templates.GetTemplateListBox();
    memoryList.updateContent();
    templateList.updateContent();

    ActionCollector collector;
    memoryList.addActionListener (&collector);
    templateList.addActionListener (&collector);

    // A memory row and a template row describe themselves for the other list.
    juce::SparseSet<int> memoryRow, templateRow;
    // Row 2 is memory 2, and template row 6 is id 4 with 2 factory and 3 user templates, giving
    // the descriptions checked below.
    memoryRow.addRange ({ 2, 3 });
    templateRow.addRange ({ 6, 7 });
    memoryList.selectRow (2);
    templateList.selectRow (6);
    const auto memory = memoryList.getDragSourceDescription (memoryRow);
    const auto templ = templateList.getDragSourceDescription (templateRow);
    EXPECT_EQ (memory["type"].toString() + " " + memory["value"].toString(), "Memory 2");
    EXPECT_EQ (templ["type"].toString() + " " + templ["value"].toString(), "Template 4");

    // Memory 2 dropped on template row 5 (id 3) gives "MemToTemp 2 3", and template 4 dropped on
    // memory row 3 gives "TempToMem 4 3".
    templateList.itemDropped (At (templateList, memory, 5));
    memoryList.itemDropped (At (memoryList, templ, 3));
    // Row 4 is template id 2, and even an empty name stays quoted.
    EXPECT_EQ (templateList.BuildRenameActionMessage (4, "Live Set"), "RenameTemp 2 \"Live Set\"");
    EXPECT_EQ (templateList.BuildRenameActionMessage (4, ""), "RenameTemp 2 \"\"");

    const auto folder = temp.folder.getChildFile ("drop");
    const auto a = folder.getChildFile ("a b.lib").getFullPathName();
    const auto b = folder.getChildFile ("b.txt").getFullPathName();
    const auto quoted = folder.getChildFile ("say \"hi\".lib").getFullPathName();
    const auto c = folder.getChildFile ("c.lib").getFullPathName();

    // A double quote inside a path is doubled: the file is taken as the chooser takes it.
    const auto doubled = quoted.replace ("\"", "\"\"");
    // A drag is taken when it holds at least one absolute .lib path; b.txt and the relative path
    // alone do not count.
    EXPECT_TRUE (templateList.isInterestedInFileDrag ({ b, a }));
    EXPECT_TRUE (templateList.isInterestedInFileDrag ({ b, quoted, "relative.lib" }));
    EXPECT_FALSE (templateList.isInterestedInFileDrag ({ b, "relative.lib" }));
    // Each drop imports its usable files in order as one message. The first drop imports a, quoted
    // and c, the second only quoted, and the third has none and sends nothing.
    templateList.filesDropped ({ a, b, quoted, c }, 0, 0);
    templateList.filesDropped ({ b, quoted }, 0, 0);
    templateList.filesDropped ({ b, "relative.lib" }, 0, 0);

    // Pumping again after the fourth message lets any late extra message reach the collector and
    // fail the comparison.
    ASSERT_TRUE (PumpUntil ([&] { return collector.messages.size() == 4; }));
    PumpPending();
    EXPECT_EQ (collector.messages, juce::StringArray ("MemToTemp 2 3", "TempToMem 4 3",
                                                      "Import \"" + a + "\" \"" + doubled + "\" \"" + c + "\"",
                                                      "Import \"" + doubled + "\""));
}

TEST_F (LibraryListsTest, FileDragTintsTheListUntilItLeavesOrDrops)
{
    ScopedLook look;
    MakeTemplates (1, 1);
    TemplateListBox list;
    const auto normal = list.findColour (Look::libraryListBackgroundColourId);

    // Entering with files tints the list's background colour, and leaving or dropping, even with
    // no files, restores it.
    list.fileDragEnter ({}, 0, 0);
    EXPECT_NE (list.findColour (Look::libraryListBackgroundColourId), normal);
    list.fileDragExit ({});
    EXPECT_EQ (list.findColour (Look::libraryListBackgroundColourId), normal);
    list.fileDragEnter ({}, 0, 0);
    list.filesDropped ({}, 0, 0);
    EXPECT_EQ (list.findColour (Look::libraryListBackgroundColourId), normal);
}

TEST_F (LibraryListsTest, GroupsLayOutTheirChildren)
{
    LibraryPanel panel (nullptr);
    panel.setSize (230, 400);
    auto& group = *panel.GetTemplateGroup();
    // The template group fills the panel, and its list leaves 94 below for three button rows 30
    // apart from y 310.
    EXPECT_EQ (group.getBounds(), panel.getLocalBounds());
    EXPECT_EQ (group.getText(), "TEMPLATES");
    EXPECT_EQ (group.GetTemplateListBox()->getBounds(), juce::Rectangle<int> (8, 31, 214, 275));

    const struct { const char* name; int command; int x, y; } buttons[] = {
        { "Save", kSaveCommand, 8, 310 },    { "Save As...", kSaveAsCommand, 114, 310 },
        { "New", kNewCommand, 8, 340 },      { "Delete", kDeleteCommand, 114, 340 },
        { "Import", kImportCommand, 8, 370 }, { "Export", kExportCommand, 114, 370 },
    };
    // Children are the list followed by the six buttons in reading order, two per row.
    ASSERT_EQ (group.getNumChildComponents(), 7);
    EXPECT_EQ (group.getChildComponent (0), group.GetTemplateListBox());
    for (int i = 0; i < 6; ++i)
    {
        auto* button = dynamic_cast<juce::TextButton*> (group.getChildComponent (i + 1));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getButtonText(), buttons[i].name);
        EXPECT_EQ (button->getCommandID(), buttons[i].command);
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (buttons[i].x, buttons[i].y, 98, 26));
    }
}

TEST_F (LibraryListsTest, PaintsRoundedListsWithTheHighlightedSelection)
{
    ScopedLook look;
    MakeTemplates (2, 3);
    LibraryPanel panel (nullptr);
    MemoryGroup memories (nullptr);
    panel.setSize (230, 400);
    memories.setSize (230, 300);
    memories.GetMemoryListBox()->updateContent();
    auto& list = *panel.GetTemplateGroup()->GetTemplateListBox();
    list.updateContent();
    list.SetSelectedId (2, true, false);
    memories.GetMemoryListBox()->selectRow (1);

    // The width fits the 230-wide panel, a gap of 10 and the 230-wide memory group painted at x
    // 240.
    juce::Image image (juce::Image::ARGB, 470, 400, true);
    {
        juce::Graphics g (image);
        g.fillAll (look->findColour (Look::mainBackgroundColourId));
        panel.paintEntireComponent (g, true);
        g.setOrigin (240, 0);
        memories.paintEntireComponent (g, true);
    }
    // TANDREL_SCREENSHOT_DIR keeps the picture for a person to look at.
    const auto shots = juce::SystemStats::getEnvironmentVariable ("TANDREL_SCREENSHOT_DIR", {});
    if (shots.isNotEmpty() && juce::File::isAbsolutePath (shots))
    {
        auto out = juce::File (shots).getChildFile ("library-lists.png");
        // FileOutputStream appends to an existing file, so the old picture is deleted first.
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    // The selected row carries the highlight; a plain row shows the list background.
    const auto selectedRow = list.getRowPosition (list.getSelectedRow(), true) + list.getPosition() + juce::Point<int> (0, 0);
    const auto plainRow = list.getRowPosition (1, true) + list.getPosition();
    const auto highlight = image.getPixelAt (selectedRow.getCentreX(), selectedRow.getCentreY() - 6);
    const auto plain = image.getPixelAt (plainRow.getX() + 4, plainRow.getCentreY());
    EXPECT_NE (highlight, plain);
    // Row 1 is the Default template, not selected since id 2 is row 4, so it shows the plain list
    // background.
    EXPECT_EQ (plain, look->findColour (Look::libraryListBackgroundColourId));
}
} // namespace tnv::test
