#include "controller/PresetController.h"
#include "controller/Transfers.h"
#include "model/Commands.h"
#include "view/library/MemoryGroup.h"
#include "view/library/MemoryListBox.h"
#include "view/library/TemplateGroup.h"
#include "view/dialogs/WindowDialogs.h"
#include "view/library/TemplateListBox.h"

#include "support/LibraryRig.h"
#include "support/ModalProbe.h"
#include "support/NoPermission.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace tnv::test
{
namespace
{
    /** Records the transfers; a recall writes its value into the editor. */
    struct FakeTransfers : Transfers
    {
        juce::Result Store (int memory) override
        {
            calls.push_back ("store " + std::to_string (memory) + " value " + std::to_string (Editor::GetInstance()->GetValue (1, 1, false)));
            return juce::Result::ok();
        }

        juce::Result Recall (int memory) override
        {
            calls.push_back ("recall " + std::to_string (memory));
            Editor::GetInstance()->SetValue (1, 1, false, recallValue);   // a failed read keeps what arrived
            if (duringRecall)
                duringRecall();
            return recallResult;
        }

        std::vector<std::string> calls;
        std::function<void()> duringRecall;
        juce::Result recallResult = juce::Result::ok();
        int recallValue = 77;
    };

    /** A template whose file cannot be replaced while its test holds a ScopedNoPermission on
        the user folder; where there are no file modes, the framework's temporary file beside
        it would have a name longer than the file system allows. */
   #if JUCE_WINDOWS
    const juce::String kUnwritableName = juce::String::repeatedString ("L", 240);
   #else
    const juce::String kUnwritableName = "Locked";
   #endif
} // namespace

class PresetControllerTest : public LibraryRig
{
protected:
    void SetUp() override
    {
        LibraryRig::SetUp();
        controller = std::make_unique<PresetController>();
        templateGroup = std::make_unique<TemplateGroup> (controller.get());
        memoryGroup = std::make_unique<MemoryGroup> (controller.get());
        templateGroup->setBounds (0, 0, 230, 400);
        memoryGroup->setBounds (0, 0, 230, 300);
        controller->SetTemplateGroup (templateGroup.get());
        controller->SetMemoryGroup (memoryGroup.get());
        controller->SetCommunicationController (&transfers);
        controller->SetFieldController ([this] { ++fieldViewUpdates; });
        Commands::GetInstance()->setFirstCommandTarget (controller.get());
    }

    void TearDown() override
    {
        Commands::GetInstance()->setFirstCommandTarget (nullptr);
        PumpPending();
        templateGroup.reset();
        memoryGroup.reset();
        controller.reset();
        LibraryRig::TearDown();
    }

    /** Builds the library of F factory and U user templates and shows the first template. */
    void Start (int factory, int user)
    {
        MakeTemplates (factory, user);
        controller->SetViewContent();
    }

    TemplateListBox& List() { return *templateGroup->GetTemplateListBox(); }
    int IdOf (const juce::String& name) { return TemplateList::GetInstance()->GetIndex (TemplateList::GetInstance()->GetUserTemplate (name)); }
    juce::String SelectedName() { return TemplateList::GetInstance()->GetTemplate (List().GetSelectedId()).GetName(); }
    juce::String RowText (int id) { return List().GetText (List().ConvertToRow (id)); }
    bool Invoke (int command) { return Commands::GetInstance()->invokeDirectly (command, false); }
    bool RenameEditorOpen()
    {
        auto* label = dynamic_cast<juce::Label*> (List().getComponentForRowNumber (List().getSelectedRow()));
        return label != nullptr && label->isBeingEdited();
    }
    void Modify (int value) { Editor::GetInstance()->SetValue (1, 1, false, value); ASSERT_TRUE (Editor::GetInstance()->IsModified()); }
    static int FileValue (const juce::File& file, const char* key = "1_1") { return (int) juce::JSON::parse (file)[key]; }

    /** Writes a user template (value v), shows it in the list and loads it. */
    void LoadNewUserTemplate (const juce::String& name, int v)
    {
        WriteTemplate (UserFolder(), name, v);
        TemplateList::GetInstance()->Update();
        controller->UpdateViewContent();
        List().SetSelectedId (IdOf (name), false, false);
        ASSERT_EQ (Value(), v);
    }

    /** The user folder lists its files in an order of the file system's choosing. Writes a user
        template (value v) under the first candidate name that the folder lists after the name
        `before` gives for it, and returns that name (empty when the folder lists none so); the
        probe file of `before` is removed. */
    juce::String WriteListedAfter (const juce::StringArray& candidates,
                                   const std::function<juce::String (const juce::String&)>& before, int v)
    {
        auto& templates = *TemplateList::GetInstance();
        for (const auto& candidate : candidates)
        {
            const auto file = WriteTemplate (UserFolder(), candidate, v);
            const auto probe = WriteTemplate (UserFolder(), before (candidate), 0);
            templates.Update();
            const bool after = IdOf (before (candidate)) < IdOf (candidate);
            probe.deleteFile();
            templates.Update();
            if (after)
                return candidate;
            file.deleteFile();
        }
        // A file system that lists names in order (Windows does) may never list them so.
        return {};
    }

    /** Names tried for the template edited while the list changes. */
    static juce::StringArray EditedNames (const char* first)
    {
        return { first, "Gig Set", "Live", "Show", "Stage", "Studio", "Tour", "Club", "Jam", "Rehearsal", "Session", "Set B" };
    }

    std::unique_ptr<PresetController> controller;
    std::unique_ptr<TemplateGroup> templateGroup;
    std::unique_ptr<MemoryGroup> memoryGroup;
    FakeTransfers transfers;
    int fieldViewUpdates = 0;
};

TEST_F (PresetControllerTest, DeviceChangeLoadsTheFirstTemplateAndSelectsTheWorkingMemory)
{
    Start (2, 1);
    EXPECT_EQ (List().GetSelectedId(), 0);
    EXPECT_EQ (Value(), 10);
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), "Default");
    EXPECT_EQ (memoryGroup->GetMemoryListBox()->getSelectedRow(), 0);
    EXPECT_TRUE (memoryGroup->isEnabled());
    EXPECT_TRUE (transfers.calls.empty()) << "not in sync: nothing sent";
}

TEST_F (PresetControllerTest, NewTwiceGivesNumberedNamesEachSelectedLoadedAndOpenForRenaming)
{
    Start (1, 0);
    Modify (99);
    AnswerUnsaved ({ 3 });

    for (const auto* expected : { "New Template", "New Template_1" })
    {
        EXPECT_TRUE (Invoke (kNewCommand));
        EXPECT_EQ (SelectedName(), expected);
        EXPECT_EQ (Value(), 10) << "a copy of the default template is loaded";
        EXPECT_FALSE (Editor::GetInstance()->IsModified());
        EXPECT_TRUE (RenameEditorOpen());
    }
    EXPECT_EQ (UserFiles(), juce::StringArray ("New Template.lib", "New Template_1.lib"));
    EXPECT_EQ (Unsaved().size(), 1u);
}

/** New, Delete with Yes, New again: the second "New Template" takes the row of the template that
    took the first one's place, which is the selected row; it is loaded all the same, sent to
    the device in sync, and Save writes its own values. */
TEST_F (PresetControllerTest, NewLoadsTheNewTemplateAlsoOnTheRowAlreadySelected)
{
    MakeTemplates (1, 0);
    const auto gig = WriteListedAfter (EditedNames ("Gig"), [] (const juce::String&) { return juce::String (NEW_TEMPLATE_NAME); }, 30);
    if (gig.isEmpty())
        GTEST_SKIP() << "this file system lists no candidate name after the other one";
    controller->SetViewContent();
    ASSERT_EQ (SelectedName(), "Default");
    Device::GetInstance()->SetSync (true);

    EXPECT_TRUE (Invoke (kNewCommand));
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), NEW_TEMPLATE_NAME);
    AnswerAsk ({ 3 });
    EXPECT_TRUE (Invoke (kDeleteCommand));
    ASSERT_EQ (SelectedName(), gig);
    ASSERT_EQ (Editor::GetInstance()->GetTitle(), gig);
    ASSERT_EQ (Value(), 30);
    transfers.calls.clear();

    EXPECT_TRUE (Invoke (kNewCommand));
    EXPECT_EQ (SelectedName(), NEW_TEMPLATE_NAME);
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), NEW_TEMPLATE_NAME);
    EXPECT_EQ (Value(), 10);
    EXPECT_EQ (transfers.calls, std::vector<std::string> { "store 0 value 10" });
    EXPECT_TRUE (RenameEditorOpen());

    Editor::GetInstance()->SetValue (2, 1, false, 55);
    EXPECT_TRUE (Invoke (kSaveCommand));
    const auto saved = UserFolder().getChildFile (juce::String (NEW_TEMPLATE_NAME) + ".lib");
    EXPECT_EQ (FileValue (saved, "1_1"), 10);
    EXPECT_EQ (FileValue (saved, "2_1"), 55);
    EXPECT_EQ (FileValue (UserFolder().getChildFile (gig + ".lib"), "2_1"), 30);
}

/** A duplicate listed on the selected row is loaded too, after the question about the edits. */
TEST_F (PresetControllerTest, DuplicateLoadsTheCopyAlsoOnTheRowAlreadySelected)
{
    MakeTemplates (1, 0);
    const auto name = WriteListedAfter (EditedNames ("Gig"), [] (const juce::String& n) { return n + "_1"; }, 30);
    if (name.isEmpty())
        GTEST_SKIP() << "this file system lists no candidate name after the other one";
    controller->SetViewContent();
    List().SetSelectedId (IdOf (name), false, false);
    Modify (31);

    AnswerUnsaved ({ 3 });
    EXPECT_TRUE (Invoke (kDuplicateCommand));
    EXPECT_EQ (Unsaved().size(), 1u);
    EXPECT_EQ (SelectedName(), name + "_1");
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), name + "_1");
    EXPECT_EQ (Value(), 30);
    EXPECT_FALSE (Editor::GetInstance()->IsModified());
    EXPECT_TRUE (RenameEditorOpen());
}

TEST_F (PresetControllerTest, NewWithoutFactoryTemplateCopiesNothing)
{
    Start (0, 1);
    Modify (99);
    AnswerUnsaved ({ 3 });

    Invoke (kNewCommand);
    EXPECT_EQ (List().GetSelectedId(), -1);
    EXPECT_EQ (Value(), 99);
    EXPECT_FALSE (Editor::GetInstance()->IsModified());
    EXPECT_EQ (UserFiles(), juce::StringArray ("U0.lib"));
}

TEST_F (PresetControllerTest, SaveWritesTheSelectedTemplateAndClearsTheMark)
{
    Start (1, 2);
    List().SetSelectedId (IdOf ("U1"), false, false);
    ASSERT_EQ (Value(), 21);
    Modify (55);
    List().updateContent();
    EXPECT_EQ (RowText (IdOf ("U1")), "U1*");
    EXPECT_EQ (RowText (IdOf ("U0")), "U0");

    EXPECT_TRUE (Invoke (kSaveCommand));
    EXPECT_EQ (FileValue (UserFolder().getChildFile ("U1.lib")), 55);
    EXPECT_FALSE (Editor::GetInstance()->IsModified());
    EXPECT_EQ (RowText (IdOf ("U1")), "U1");
    EXPECT_FALSE (Invoke (kSaveCommand)) << "inactive while nothing is modified";
}

TEST_F (PresetControllerTest, SaveOfAFactoryOrMissingTemplateSavesAsTheTitle)
{
    Start (2, 1);
    Modify (44);
    EXPECT_FALSE (Invoke (kSaveCommand)) << "inactive on a factory template";
    EXPECT_TRUE (controller->Save());
    EXPECT_EQ (SelectedName(), "Default");
    EXPECT_FALSE (TemplateList::GetInstance()->GetTemplate (List().GetSelectedId()).IsFactory());
    EXPECT_EQ (FileValue (UserFolder().getChildFile ("Default.lib")), 44);

    List().SetSelectedId (IdOf ("U0"), false, false);
    UserFolder().getChildFile ("U0.lib").deleteFile();
    Editor::GetInstance()->ChangeTitle ("Gone");
    Modify (45);
    EXPECT_TRUE (Invoke (kSaveCommand));
    EXPECT_EQ (FileValue (UserFolder().getChildFile ("Gone.lib")), 45);
    EXPECT_EQ (SelectedName(), "Gone");
}

TEST_F (PresetControllerTest, SaveAsBesideAnExistingNameNumbersItAndNeverOverwrites)
{
    Start (1, 0);
    WriteTemplate (UserFolder(), "Foo", 5);
    TemplateList::GetInstance()->Update();
    controller->UpdateViewContent();
    List().SetSelectedId (IdOf ("Foo"), false, false);
    Modify (66);

    EXPECT_TRUE (Invoke (kSaveAsCommand));
    EXPECT_EQ (FileValue (UserFolder().getChildFile ("Foo.lib")), 5);
    EXPECT_EQ (FileValue (UserFolder().getChildFile ("Foo_1.lib")), 66);
    EXPECT_EQ (SelectedName(), "Foo_1");
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), "Foo_1");
    EXPECT_TRUE (RenameEditorOpen());
    EXPECT_TRUE (Overwrites().empty());
    EXPECT_TRUE (Questions().empty());
}

TEST_F (PresetControllerTest, SaveAsWithNothingSelectedProposesTheTitle)
{
    const struct { const char* title; const char* file; } cases[] = {
        { "Stage", "Stage.lib" },
        { "", "New Template.lib" },
        { "..", "New Template_1.lib" },
    };

    Start (0, 0);
    for (const auto& c : cases)
    {
        List().SetSelectedId (-1, true, false);
        Editor::GetInstance()->ChangeTitle (c.title);
        Modify (Value() + 1);
        EXPECT_TRUE (Invoke (kSaveAsCommand));
        EXPECT_TRUE (UserFolder().getChildFile (c.file).existsAsFile()) << c.title;
    }
    EXPECT_FALSE (UserFolder().getChildFile (".lib").exists());
}

TEST_F (PresetControllerTest, FailedSaveUnderTheUnsavedQuestionKeepsTheEdits)
{
    Start (1, 0);
    LoadNewUserTemplate (kUnwritableName, 3);
    Modify (88);
    ScopedNoPermission noPermission (temp.folder, { UserFolder() });
    ASSERT_EQ (noPermission.Active(), kHasPermissions);

    // New, Load of another template and the public check all stop when the save fails.
    AnswerUnsaved ({ 1, 1, 1 });
    Invoke (kNewCommand);
    List().SetSelectedId (0, false, false);
    EXPECT_FALSE (controller->CheckModifiedAndShowAlert (true, true));

    EXPECT_EQ (Unsaved().size(), 3u);
    EXPECT_EQ (Errors().size(), 3u);
    EXPECT_TRUE (Errors()[0].startsWith ("Template save failed.|Couldn't write file "));
    EXPECT_EQ (Value(), 88);
    EXPECT_TRUE (Editor::GetInstance()->IsModified());
    EXPECT_EQ (SelectedName(), kUnwritableName);
    EXPECT_FALSE (UserFolder().getChildFile ("New Template.lib").exists());
}

TEST_F (PresetControllerTest, UnsavedQuestionAnswers)
{
    Start (2, 1);
    const struct { int answer; bool expected; bool modifiedAfter; } cases[] = {
        { 0, false, true }, { 3, true, false }, { 1, true, false },
    };
    for (const auto& c : cases)
    {
        List().SetSelectedId (IdOf ("U0"), true, false);
        Modify (Value() + 1);
        AnswerUnsaved ({ c.answer });
        EXPECT_EQ (controller->CheckModifiedAndShowAlert (false, false), c.expected) << c.answer;
        EXPECT_EQ (Editor::GetInstance()->IsModified(), c.modifiedAfter) << c.answer;
    }
    // canSave follows the selected template: false on a factory template.
    List().SetSelectedId (1, true, false);
    Modify (Value() + 1);
    controller->CheckModifiedAndShowAlert (false, false);
    EXPECT_EQ (Unsaved().back(), std::make_pair (false, false));
    EXPECT_EQ (Unsaved().front(), std::make_pair (true, false));
}

TEST_F (PresetControllerTest, LoadSendsToADeviceInSyncAndReportsABrokenFile)
{
    Start (1, 1);
    Device::GetInstance()->SetSync (true);
    List().SetSelectedId (IdOf ("U0"), false, false);
    EXPECT_EQ (transfers.calls, std::vector<std::string> { "store 0 value 20" });
    EXPECT_EQ (fieldViewUpdates, 2) << "device change and this load";

    UserFolder().getChildFile ("Broken.lib").replaceWithText ("{ not json");
    TemplateList::GetInstance()->Update();
    controller->UpdateViewContent();
    List().SetSelectedId (IdOf ("U0"), true, false);   // the rebuilt list may have renumbered it
    List().SetSelectedId (IdOf ("Broken"), false, false);
    Device::GetInstance()->SetSync (false);

    ASSERT_EQ (Errors().size(), 1u);
    EXPECT_TRUE (Errors()[0].startsWith ("Error loading template|There was an error while loading the template:\n"));
    EXPECT_EQ (SelectedName(), "U0") << "back on the template whose values the editor holds";
    EXPECT_TRUE (Editor::GetInstance()->IsModified());
    EXPECT_EQ (Value(), 20);
    EXPECT_EQ (transfers.calls.size(), 1u) << "nothing sent after a failed load";
}

/** A template that cannot be loaded is never where the editor's values are saved to. */
TEST_F (PresetControllerTest, ABrokenTemplateIsNeverTheTargetOfSave)
{
    const std::string text = TemplateText (40);
    struct Case { std::string bytes; const char* name; };
    const Case cases[] = {
        { juce::String (text).replace ("Lib Pad", "Other Pad").toStdString(), "another device's" },
        { text.substr (0, text.size() / 2),                                   "truncated" },
        { std::string ("\x00\x01\xfe\xff{\x00", 6),                           "binary" },
        { std::string(),                                                      "empty" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Start (1, 1);
        const auto broken = UserFolder().getChildFile ("Broken.lib");
        ASSERT_TRUE (broken.replaceWithData (c.bytes.data(), c.bytes.size()) || c.bytes.empty());
        ASSERT_TRUE (broken.create().wasOk());
        TemplateList::GetInstance()->Update();
        controller->UpdateViewContent();
        List().SetSelectedId (IdOf ("U0"), false, false);
        Modify (33);
        const auto errorsBefore = Errors().size();

        AnswerUnsaved ({ 3 });   // continue without saving
        List().SetSelectedId (IdOf ("Broken"), false, false);

        EXPECT_EQ (Errors().size(), errorsBefore + 1);
        EXPECT_EQ (SelectedName(), "U0");
        EXPECT_EQ (Editor::GetInstance()->GetTitle(), "U0");
        EXPECT_EQ (Value(), 33);

        // Ctrl+S, and Save in the question at quit, write the values to the template they belong to.
        EXPECT_TRUE (Invoke (kSaveCommand));
        Modify (34);
        AnswerUnsaved ({ 1 });
        EXPECT_TRUE (controller->CheckModifiedAndShowAlert (true, true));

        EXPECT_EQ (FileValue (UserFolder().getChildFile ("U0.lib")), 34);
        juce::MemoryBlock after;
        ASSERT_TRUE (broken.loadFileAsData (after));
        const auto bytes = after.isEmpty() ? std::string() : std::string (static_cast<const char*> (after.getData()), after.getSize());
        EXPECT_EQ (bytes, c.bytes) << "the broken file is left byte for byte";

        broken.deleteFile();
        Editor::GetInstance()->SetModified (false, true);
    }
}

/** A memory dropped on a broken template, or a broken template dropped on a memory, transfers
    nothing: the editor holds another template's values. */
TEST_F (PresetControllerTest, NoTransferWithABrokenTemplate)
{
    Start (1, 1);
    UserFolder().getChildFile ("Broken.lib").replaceWithText ("{ not json");
    TemplateList::GetInstance()->Update();
    controller->UpdateViewContent();
    List().SetSelectedId (IdOf ("U0"), false, false);

    controller->actionListenerCallback ("MemToTemp 2 " + juce::String (IdOf ("Broken")));
    AnswerUnsaved ({ 3 });   // the failed load left the editor marked modified
    controller->actionListenerCallback ("TempToMem " + juce::String (IdOf ("Broken")) + " 3");

    EXPECT_TRUE (transfers.calls.empty());
    EXPECT_EQ (Errors().size(), 2u);
    EXPECT_EQ (SelectedName(), "U0");
}

TEST_F (PresetControllerTest, CancelledLoadKeepsTheOldSelection)
{
    Start (2, 1);
    Modify (31);
    AnswerUnsaved ({ 0 });
    List().SetSelectedId (1, false, false);
    EXPECT_EQ (List().GetSelectedId(), 0);
    EXPECT_EQ (Value(), 31);
}

TEST_F (PresetControllerTest, DeleteAsksAndSelectsTheTemplateThatTookItsPlace)
{
    Start (1, 3);
    auto& templates = *TemplateList::GetInstance();
    const auto first = templates.GetTemplate (1);
    List().SetSelectedId (1, false, false);

    AnswerAsk ({ 0 });
    Invoke (kDeleteCommand);
    EXPECT_EQ (Questions().back(),
               "Delete Template|Are you sure you want to delete the template \"" + first.GetName() + "\" ?");
    EXPECT_TRUE (first.Exists());

    AnswerAsk ({ 3 });
    Invoke (kDeleteCommand);
    EXPECT_FALSE (first.Exists());
    EXPECT_EQ (List().GetSelectedId(), 1);
    EXPECT_EQ (Value(), FileValue (templates.GetTemplate (1).GetFile()));

    // The last one: the new last template is selected.
    List().SetSelectedId (2, false, false);
    AnswerAsk ({ 3 });
    Invoke (kDeleteCommand);
    EXPECT_EQ (templates.GetNumTemplates(), 2);
    EXPECT_EQ (List().GetSelectedId(), 1);

    // Factory templates cannot be deleted; the Delete key goes through the same command.
    List().SetSelectedId (0, false, false);
    EXPECT_FALSE (Invoke (kDeleteCommand));
    List().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    List().SetSelectedId (1, false, false);
    AnswerAsk ({ 0 });
    List().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_TRUE (PumpUntil ([this] { return Questions().size() == 4; }));
    PumpPending();
    EXPECT_EQ (Questions().size(), 4u);
}

TEST_F (PresetControllerTest, DeleteQuestionInAWindowTakesReturnAsNo)
{
    Start (1, 2);
    const auto first = TemplateList::GetInstance()->GetTemplate (1);
    List().SetSelectedId (1, false, false);
    Dialogs::ScopedInstall windows (std::make_unique<WindowDialogs>());

    struct Case { std::function<void (juce::AlertWindow&)> answer; bool kept; const char* name; };
    const Case cases[] = {
        { [] (juce::AlertWindow& alert) { PressKey (alert, juce::KeyPress (juce::KeyPress::returnKey)); }, true, "Return" },
        { [] (juce::AlertWindow& alert) { EXPECT_TRUE (ClickButton (alert, "Yes")); }, false, "click on Yes" },
    };

    for (const auto& c : cases)
    {
        ModalProbe probe (c.answer);
        probe.Run ([this] { Invoke (kDeleteCommand); });
        EXPECT_TRUE (probe.Acted()) << c.name;
        EXPECT_FALSE (probe.TimedOutWaiting()) << c.name;
        EXPECT_EQ (first.Exists(), c.kept) << c.name;
    }
}

TEST_F (PresetControllerTest, ExportAppendsTheExtensionAndAsksBeforeOverwriting)
{
    Start (1, 1);
    List().SetSelectedId (IdOf ("U0"), false, false);
    const auto outFolder = temp.folder.getChildFile ("out");
    outFolder.createDirectory();
    const auto target = outFolder.getChildFile ("x.txt.lib");

    AnswerSave ({ outFolder.getChildFile ("x.txt") });
    Invoke (kExportCommand);
    EXPECT_EQ (Choosers().back(), "Export a template|" + kDocumentsDir().getChildFile ("U0.lib").getFullPathName() + "|*.lib");
    EXPECT_EQ (FileValue (target), 20);
    EXPECT_EQ (controller->GetLastBrowseDirectory(), outFolder);

    // Cancel at the overwrite question opens the chooser again at the target; cancelling it
    // writes nothing.
    List().SetSelectedId (0, false, false);
    AnswerSave ({ target });
    AnswerOverwrite ({ 0 });
    Invoke (kExportCommand);
    EXPECT_EQ (Overwrites(), std::vector<juce::String> { "x.txt.lib" });
    EXPECT_EQ (Choosers().back(), "Export a template|" + target.getFullPathName() + "|*.lib");
    EXPECT_EQ (FileValue (target), 20);

    AnswerSave ({ target });
    AnswerOverwrite ({ 4 });
    Invoke (kExportCommand);
    EXPECT_EQ (FileValue (target), 10);
    EXPECT_TRUE (Errors().empty());
}

TEST_F (PresetControllerTest, ExportNeedsASelectionAndReportsAFailedCopy)
{
    Start (1, 1);
    List().SetSelectedId (-1, true, false);
    EXPECT_FALSE (Invoke (kExportCommand));
    EXPECT_TRUE (Choosers().empty());

    List().SetSelectedId (IdOf ("U0"), false, false);
    const auto unreachable = temp.folder.getChildFile ("missing").getChildFile ("deeper").getChildFile ("y.lib");
    temp.folder.getChildFile ("missing").replaceWithText ("a file where a folder should be");
    AnswerSave ({ unreachable });
    Invoke (kExportCommand);
    ASSERT_EQ (Errors().size(), 1u);
    EXPECT_EQ (Errors()[0], "Export failed.|Couldn't write file " + unreachable.getFullPathName() + ": "
                            + juce::String (std::generic_category().message (ENOTDIR)) + ".");

    // Exporting a template onto its own file leaves it intact.
    const auto own = UserFolder().getChildFile ("U0.lib");
    AnswerSave ({ own });
    AnswerOverwrite ({ 4 });
    Invoke (kExportCommand);
    EXPECT_EQ (FileValue (own), 20);
}

#if ! JUCE_WINDOWS // symbolic links need a privilege there
/** The chooser may reach the template's own file by another path; the template stays whole. */
TEST_F (PresetControllerTest, ExportOntoTheTemplatesOwnFileThroughAnotherPath)
{
    Start (1, 1);
    const auto own = UserFolder().getChildFile ("U0.lib");
    const auto linkedFolder = temp.folder.getChildFile ("linked library");
    ASSERT_TRUE (UserFolder().createSymbolicLink (linkedFolder, false));
    const auto linkedFile = temp.folder.getChildFile ("linked.lib");
    ASSERT_TRUE (own.createSymbolicLink (linkedFile, false));

    struct Case { juce::File target; const char* name; };
    const Case cases[] = {
        { linkedFolder.getChildFile ("U0.lib"), "through a link to the folder" },
        { juce::File (UserFolder().getFullPathName() + "/../" + kDeviceName + "/U0.lib"), "through .." },
        { linkedFile, "a link to the file" },
    };

    for (const auto& c : cases)
    {
        List().SetSelectedId (IdOf ("U0"), false, false);
        AnswerSave ({ c.target });
        AnswerOverwrite ({ 4 });
        Invoke (kExportCommand);

        EXPECT_TRUE (own.existsAsFile()) << c.name;
        EXPECT_EQ (own.loadFileAsString().toStdString(), TemplateText (20)) << c.name;
        EXPECT_TRUE (Errors().empty()) << c.name;
    }
}
#endif

TEST_F (PresetControllerTest, ImportCopiesTheChosenFilesWithTheRightExtension)
{
    Start (1, 0);
    const auto source = temp.folder.getChildFile ("incoming");
    const auto a = WriteTemplate (source, "A", 1);
    const auto c = WriteTemplate (source, "C", 3);
    const auto b = source.getChildFile ("B.txt");
    b.replaceWithText (TemplateText (2));

    dialogs->AnswerNextFiles ({ a, b, c });
    Invoke (kImportCommand);
    EXPECT_EQ (Choosers().back(), "Import a template|" + kDocumentsDir().getFullPathName() + "|*.lib");
    // The chooser offers the template extension; what is chosen is imported under it.
    EXPECT_EQ (UserFiles(), juce::StringArray ("A.lib", "B.lib", "C.lib"));
    EXPECT_TRUE (Errors().empty());
    EXPECT_EQ (controller->GetLastBrowseDirectory(), source);
    EXPECT_EQ (TemplateList::GetInstance()->GetNumUser(), 3);
    EXPECT_EQ (List().getNumRows(), 6);
    EXPECT_EQ (List().GetSelectedId(), 0) << "the selection is not set again";

    // Cancelled: nothing changes, the folder stays.
    Invoke (kImportCommand);
    EXPECT_EQ (controller->GetLastBrowseDirectory(), source);

    // Dropped files keep the selected template selected.
    List().SetSelectedId (IdOf ("C"), false, false);
    const auto d = WriteTemplate (source, "0first", 4);
    controller->actionListenerCallback ("Import \"" + d.getFullPathName() + "\"");
    EXPECT_EQ (SelectedName(), "C");
    EXPECT_TRUE (UserFolder().getChildFile ("0first.lib").existsAsFile());
}

/** Chosen or dropped, a file the library cannot hold is named with the reason, and the others
    of the same choice are imported. */
TEST_F (PresetControllerTest, ImportNamesEachRefusedFileAndTakesTheOthers)
{
    Start (1, 0);
    const auto source = temp.folder.getChildFile ("incoming");
    const auto good = WriteTemplate (source, "Good", 5);
    const auto notes = source.getChildFile ("Notes.lib");
    notes.replaceWithText ("Set list for Friday");
    const auto other = source.getChildFile ("Other.lib");
    other.replaceWithText (juce::String (TemplateText (6)).replace (kDeviceName, "Other Pad"));
    juce::Array<juce::File> chosen { notes, good, other };
    juce::StringArray refused { "Notes.lib: Template file corrupted.", "Other.lib: This template is not for this device." };
    if (kHasSpecialFiles)
    {
        ASSERT_TRUE (MakeNamedPipe (source.getChildFile ("p.lib")));
        chosen.add (source.getChildFile ("p.lib"));
        refused.add ("p.lib is not a regular file.");
    }
    const auto error = [] (const juce::StringArray& lines)
    {
        return "Template import failed.|These files were not imported:\n" + lines.joinIntoString ("\n");
    };

    dialogs->AnswerNextFiles (chosen);
    Invoke (kImportCommand);
    EXPECT_EQ (Errors(), std::vector<juce::String> { error (refused) });
    EXPECT_EQ (UserFiles(), juce::StringArray ("Good.lib"));
    EXPECT_EQ (RowText (IdOf ("Good")), "Good");

    // The same files dropped on the list, the good one gone meanwhile.
    good.deleteFile();
    refused.insert (1, "Good.lib was not found.");
    juce::String dropped ("Import");
    for (const auto& f : chosen)
        dropped << " \"" << f.getFullPathName() << "\"";
    controller->actionListenerCallback (dropped);
    ASSERT_EQ (Errors().size(), 2u);
    EXPECT_EQ (Errors().back(), error (refused));
    EXPECT_EQ (UserFiles(), juce::StringArray ("Good.lib"));
}

/** Export, New and Duplicate read the template they copy through the file gate: the selected
    template replaced by a named pipe after it was listed does not hold the program, and a huge
    factory "Default" is refused before it is read; nothing is written, and the message names
    the file and the reason. */
TEST_F (PresetControllerTest, CopiesReadTheTemplateThroughTheGate)
{
    Start (1, 1);
    const auto outFolder = temp.folder.getChildFile ("out");
    const auto defaultFile = FactoryFolder().getChildFile ("Default.lib");

    if (kHasSpecialFiles)
    {
        List().SetSelectedId (IdOf ("U0"), false, false);
        ASSERT_TRUE (MakeNamedPipe (UserFolder().getChildFile ("U0.lib")));
        AnswerSave ({ outFolder.getChildFile ("U0.lib") });
        Invoke (kExportCommand);
        Invoke (kDuplicateCommand);
        ASSERT_TRUE (MakeNamedPipe (defaultFile));
        Invoke (kNewCommand);
        EXPECT_EQ (Errors(), (std::vector<juce::String> { "Export failed.|U0.lib is not a regular file.",
                                                          "Duplicate failed.|U0.lib is not a regular file.",
                                                          "New template failed.|Default.lib is not a regular file." }));
        EXPECT_FALSE (outFolder.exists());
        EXPECT_EQ (UserFiles(), juce::StringArray ("U0.lib"));
    }

    // Sparse: made without writing them.
    for (const juce::int64 size : { 6LL * 1024 * 1024 * 1024, 1200LL * 1024 * 1024 })
    {
        SCOPED_TRACE (size);
        defaultFile.deleteFile();
        {
            juce::FileOutputStream out (defaultFile);
            ASSERT_TRUE (out.openedOk());
            out.setPosition (size);
            ASSERT_TRUE (out.truncate().wasOk());
        }
        TemplateList::GetInstance()->Update();
        controller->UpdateViewContent();

        Invoke (kNewCommand);
        ASSERT_FALSE (Errors().empty());
        EXPECT_EQ (Errors().back(), "New template failed.|Default.lib is larger than 1 MB, the most a file of its kind may hold.");
        EXPECT_FALSE (UserFolder().getChildFile ("New Template.lib").exists());
    }
}

#if ! JUCE_WINDOWS // paths there hold at most 260 characters
/** A template whose file name is as long as the file system allows loads and saves. */
TEST_F (PresetControllerTest, ALongNameLoadsAndSaves)
{
    Start (1, 0);
    const auto name = juce::String::repeatedString ("n", 240 - 4);
    LoadNewUserTemplate (name, 3);

    Modify (44);
    EXPECT_TRUE (Invoke (kSaveCommand));
    EXPECT_TRUE (Errors().empty());
    EXPECT_FALSE (Editor::GetInstance()->IsModified());
    EXPECT_EQ (FileValue (UserFolder().getChildFile (name + ".lib")), 44);
}
#endif

#if ! JUCE_WINDOWS // file names there hold no double quote; file modes
/** A dropped file is taken as the Import chooser takes it, a double quote in its name too; a
    file the import refuses is named. */
TEST_F (PresetControllerTest, DropsTakeEveryFileTheChooserTakes)
{
    Start (1, 0);
    const auto incoming = temp.folder.getChildFile ("incoming");
    const auto quoted = WriteTemplate (incoming, "a\"b", 1);
    const auto plain = WriteTemplate (incoming, "c", 2);
    const auto brokenQuoted = incoming.getChildFile ("say \"hi\".lib");
    brokenQuoted.replaceWithText ("not a template");

    List().filesDropped ({ quoted.getFullPathName(), plain.getFullPathName(), brokenQuoted.getFullPathName() }, 0, 0);
    ASSERT_TRUE (PumpUntil ([this] { return ! Errors().empty(); }));
    EXPECT_EQ (UserFiles(), juce::StringArray ("a\"b.lib", "c.lib"));
    EXPECT_EQ (FileValue (UserFolder().getChildFile ("a\"b.lib")), 1);
    EXPECT_EQ (Errors(), std::vector<juce::String> { "Template import failed.|These files were not imported:\nsay \"hi\".lib: Template file corrupted." });
}

/** New, Duplicate, Save and Import into a user folder that cannot be written say what failed,
    naming the file and the system's reason; New and Duplicate after "Continue without saving"
    too. */
TEST_F (PresetControllerTest, WritesIntoAFolderThatCannotBeWrittenSayWhy)
{
    Start (1, 1);
    List().SetSelectedId (IdOf ("U0"), false, false);
    const auto incoming = WriteTemplate (temp.folder.getChildFile ("incoming"), "In", 5);
    Modify (21);
    ScopedNoPermission noPermission (temp.folder, { UserFolder() });
    ASSERT_TRUE (noPermission.Active());
    const auto denied = [this] (const juce::String& name)
    {
        return "Couldn't write file " + UserFolder().getChildFile (name + ".lib").getFullPathName() + ": Permission denied.";
    };

    AnswerUnsaved ({ 3 });
    Invoke (kNewCommand);
    List().SetSelectedId (IdOf ("U0"), false, false);
    Invoke (kDuplicateCommand);
    Modify (22);
    Invoke (kSaveCommand);
    dialogs->AnswerNextFiles ({ incoming });
    Invoke (kImportCommand);

    EXPECT_EQ (Unsaved().size(), 1u);
    EXPECT_EQ (Errors(), (std::vector<juce::String> {
                             "New template failed.|" + denied ("New Template"),
                             "Duplicate failed.|" + denied ("U0_1"),
                             "Template save failed.|" + denied ("U0"),
                             "Template import failed.|These files were not imported:\nIn.lib: The template could not be imported. " + denied ("In") }));
    EXPECT_EQ (UserFiles(), juce::StringArray ("U0.lib"));
}

/** A user template that may not be read says so when it is chosen, rather than being called
    corrupted. */
TEST_F (PresetControllerTest, ATemplateThatMayNotBeReadSaysSo)
{
    Start (1, 1);
    ScopedNoPermission noPermission (temp.folder, {}, { UserFolder().getChildFile ("U0.lib") });
    ASSERT_TRUE (noPermission.Active());
    List().SetSelectedId (IdOf ("U0"), false, false);
    EXPECT_EQ (Errors(), std::vector<juce::String> {
                             "Error loading template|There was an error while loading the template:\nTemplate file could not be read: permission denied." });
}
#endif

/** Import of "Alpha" while "Keep" is edited, then Ctrl+S: Alpha takes Keep's row, the selection
    stays on Keep, and the save writes Keep. */
TEST_F (PresetControllerTest, ImportKeepsTheSelectionOnTheEditedTemplate)
{
    MakeTemplates (1, 0);
    const auto keep = WriteListedAfter (EditedNames ("Keep"), [] (const juce::String&) { return juce::String ("Alpha"); }, 40);
    if (keep.isEmpty())
        GTEST_SKIP() << "this file system lists no candidate name after the other one";
    controller->SetViewContent();
    List().SetSelectedId (IdOf (keep), false, false);
    ASSERT_EQ (Value(), 40);
    Modify (41);
    const int keepRow = List().getSelectedRow();
    const auto alpha = WriteTemplate (temp.folder.getChildFile ("incoming"), "Alpha", 50);

    dialogs->AnswerNextFiles ({ alpha });
    Invoke (kImportCommand);
    ASSERT_EQ (TemplateList::GetInstance()->GetTemplate (List().ConvertToId (keepRow)).GetName(), "Alpha")
        << "the import took the edited template's row";

    EXPECT_EQ (SelectedName(), keep);
    auto* label = dynamic_cast<juce::Label*> (List().getComponentForRowNumber (List().getSelectedRow()));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), keep + "*");
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), keep);

    auto* keys = Commands::GetInstance()->getKeyMappings();
    ASSERT_TRUE (keys->keyPressed (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0), nullptr));
    ASSERT_TRUE (PumpUntil ([] { return ! Editor::GetInstance()->IsModified(); }));
    EXPECT_EQ (FileValue (UserFolder().getChildFile (keep + ".lib")), 41);
    EXPECT_EQ (FileValue (UserFolder().getChildFile ("Alpha.lib")), 50);
}

/** Every refresh of the list keeps the selection on the template whose values the editor
    holds: a template file that appears on its row meanwhile, and a template dropped on a memory
    (loaded without being selected). */
TEST_F (PresetControllerTest, EveryRefreshKeepsTheSelectionOnTheEditedTemplate)
{
    MakeTemplates (1, 0);
    const auto keep = WriteListedAfter (EditedNames ("Keep"), [] (const juce::String&) { return juce::String ("Alpha"); }, 40);
    if (keep.isEmpty())
        GTEST_SKIP() << "this file system lists no candidate name after the other one";
    controller->SetViewContent();
    List().SetSelectedId (IdOf (keep), false, false);

    // Another program writes a template; the list learns of it at the next update.
    WriteTemplate (UserFolder(), "Alpha", 50);
    TemplateList::GetInstance()->Update();
    controller->UpdateViewContent();
    EXPECT_EQ (SelectedName(), keep);

    controller->actionListenerCallback ("TempToMem " + juce::String (IdOf ("Alpha")) + " 2");
    EXPECT_EQ (transfers.calls, std::vector<std::string> { "store 2 value 50" });
    EXPECT_EQ (SelectedName(), "Alpha");
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), "Alpha");

    Modify (51);
    EXPECT_TRUE (Invoke (kSaveCommand));
    EXPECT_EQ (FileValue (UserFolder().getChildFile ("Alpha.lib")), 51);
    EXPECT_EQ (FileValue (UserFolder().getChildFile (keep + ".lib")), 40);
}

TEST_F (PresetControllerTest, StoreAsksNothingRecallAsksFirst)
{
    Start (1, 1);
    List().SetSelectedId (IdOf ("U0"), false, false);
    Modify (42);

    EXPECT_TRUE (Invoke (kStoreToMemory + 3));
    EXPECT_TRUE (Unsaved().empty());
    EXPECT_EQ (transfers.calls, std::vector<std::string> { "store 3 value 42" });

    // A template dropped on a memory: the edits are in question only because the drop loads it.
    Editor::GetInstance()->SetModified (false, true);
    controller->actionListenerCallback ("TempToMem 0 2");
    EXPECT_TRUE (Unsaved().empty());
    EXPECT_EQ (transfers.calls.back(), "store 2 value 10");

    // A memory dropped on a template asks first; Cancel recalls nothing.
    Modify (43);
    AnswerUnsaved ({ 0 });
    controller->actionListenerCallback ("MemToTemp 1 " + juce::String (IdOf ("U0")));
    EXPECT_EQ (Unsaved().size(), 1u);
    EXPECT_EQ (transfers.calls.size(), 2u);

    AnswerUnsaved ({ 3 });
    controller->actionListenerCallback ("MemToTemp 1 " + juce::String (IdOf ("U0")));
    EXPECT_EQ (transfers.calls.back(), "recall 1");
    EXPECT_EQ (SelectedName(), "U0");
    EXPECT_EQ (Value(), 77);
    EXPECT_EQ (FileValue (UserFolder().getChildFile ("U0.lib")), 20) << "nothing is saved";

    // Dropped on a heading: nothing at all.
    controller->actionListenerCallback ("MemToTemp 1 -1");
    EXPECT_EQ (Unsaved().size(), 2u);
    EXPECT_EQ (transfers.calls.size(), 3u);
}

TEST_F (PresetControllerTest, MemoryCommandsFollowSupportAndConnection)
{
    Start (1, 0);
    EXPECT_TRUE (Invoke (kRecallFromMemory));
    Device::GetInstance()->SetConnected (false, -1);
    EXPECT_FALSE (Invoke (kStoreToMemory + 1));
    EXPECT_FALSE (Invoke (kRecallFromMemory + 1));
    Device::GetInstance()->SetConnected (true, 1);
    ASSERT_TRUE (LoadDevice (4, "\"recall\"").wasOk());
    EXPECT_FALSE (Invoke (kStoreToMemory + 1));
    EXPECT_FALSE (Invoke (kStoreToMemory + 5)) << "beyond the last memory";
}

TEST_F (PresetControllerTest, MemoryCommandsNeedAProtocolObject)
{
    // The definition lists sync, store and recall but names no protocol: the device cannot be
    // opened, so the memory commands (and the buttons bound to them) stay inactive.
    ASSERT_TRUE (LoadDevice (2, "\"sync\", \"store\", \"recall\"", {}).wasOk());
    ASSERT_EQ (Device::GetInstance()->GetProtocol(), nullptr);
    Device::GetInstance()->SetConnected (true, 1);   // a load starts disconnected
    Start (1, 0);

    for (int memory = 0; memory <= 2; ++memory)
    {
        EXPECT_FALSE (Invoke (kStoreToMemory + memory)) << memory;
        EXPECT_FALSE (Invoke (kRecallFromMemory + memory)) << memory;
    }
    EXPECT_TRUE (transfers.calls.empty());

    // The same definition with a protocol offers them again.
    ASSERT_TRUE (LoadDevice (2, "\"sync\", \"store\", \"recall\"").wasOk());
    Device::GetInstance()->SetConnected (true, 1);
    EXPECT_TRUE (Invoke (kStoreToMemory + 2));
    EXPECT_EQ (transfers.calls.size(), 1u);
}

TEST_F (PresetControllerTest, RecallIntoANewTemplateNamesItByTimeAndNeverReplacesOne)
{
    Start (1, 0);
    controller->SetClock ([] { return juce::Time (2014, 2, 19, 10, 20, 30); });

    EXPECT_TRUE (Invoke (kRecallFromMemory + 3));
    EXPECT_TRUE (Invoke (kRecallFromMemory + 3));
    EXPECT_EQ (UserFiles(), juce::StringArray ("Memory 3 2014_03_19 10.20.30.lib", "Memory 3 2014_03_19 10.20.30_1.lib"));
    EXPECT_EQ (SelectedName(), "Memory 3 2014_03_19 10.20.30_1");
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), "Memory 3 2014_03_19 10.20.30_1");
    EXPECT_FALSE (Editor::GetInstance()->IsModified());
    EXPECT_TRUE (RenameEditorOpen());
    EXPECT_EQ (FileValue (UserFolder().getChildFile ("Memory 3 2014_03_19 10.20.30.lib")), 77);

    // A failed recall writes nothing and loads the selected template again.
    transfers.recallResult = juce::Result::fail ("Device not connected.");
    transfers.recallValue = 5;
    EXPECT_TRUE (controller->CreateNewTemplateAndRecall (2).failed());
    EXPECT_EQ (UserFiles().size(), 2);
    ASSERT_TRUE (PumpUntil ([] { return Value() == 77 && ! Editor::GetInstance()->IsModified(); }));
}

TEST_F (PresetControllerTest, TheMostMemoriesKeepStoreAndRecallCommandsApart)
{
    ASSERT_TRUE (LoadDevice (Device::kMaxMemories, "\"store\", \"recall\"").wasOk());
    Device::GetInstance()->SetConnected (true, 1);   // a load starts disconnected
    Start (1, 0);

    EXPECT_TRUE (Invoke (kStoreToMemory + Device::kMaxMemories));
    EXPECT_TRUE (Invoke (kRecallFromMemory));
    EXPECT_TRUE (Invoke (kRecallFromMemory + Device::kMaxMemories));
    ASSERT_EQ (transfers.calls.size(), 3u);
    EXPECT_EQ (transfers.calls[0], "store 99 value 10");
    EXPECT_EQ (transfers.calls[1], "recall 0") << "the working memory is read, never written";
    EXPECT_EQ (transfers.calls[2], "recall 99");

    // One more memory and recall 0 would share its id with store 100: such a device is refused.
    const auto refused = LoadDevice (Device::kMaxMemories + 1, "\"store\", \"recall\"");
    EXPECT_TRUE (refused.failed());
    EXPECT_EQ (Device::GetInstance()->GetNumMemories(), Device::kMaxMemories);
}

TEST_F (PresetControllerTest, RecalledValuesWhoseTemplateCannotBeWrittenStayModified)
{
    Start (1, 1);
    List().SetSelectedId (IdOf ("U0"), false, false);
    ASSERT_EQ (Editor::GetInstance()->GetTitle(), "U0");
    controller->SetClock ([] { return juce::Time (2014, 2, 19, 10, 20, 30); });

    // Something takes the new template's place while the memory is read.
    const auto blocked = UserFolder().getChildFile ("Memory 3 2014_03_19 10.20.30.lib");
    transfers.duringRecall = [&] { blocked.createDirectory(); };
    EXPECT_TRUE (Invoke (kRecallFromMemory + 3));

    ASSERT_EQ (Errors().size(), 1u);
    EXPECT_TRUE (Errors()[0].startsWith ("Template save failed.|Couldn't write file "));
    EXPECT_EQ (Value(), 77);
    EXPECT_TRUE (Editor::GetInstance()->IsModified());
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), "U0") << "no title of a file that was not written";
    EXPECT_EQ (SelectedName(), "U0");
    EXPECT_FALSE (RenameEditorOpen());
    EXPECT_EQ (FileValue (UserFolder().getChildFile ("U0.lib")), 20);

    // The recalled values are not dropped without the question.
    AnswerUnsaved ({ 0 });
    List().SetSelectedId (0, false, false);
    EXPECT_EQ (Unsaved().size(), 1u);
    EXPECT_EQ (Value(), 77);
}

TEST_F (PresetControllerTest, FewerMemoriesRemoveTheStaleMemoryCommands)
{
    Start (1, 0);
    auto* commands = Commands::GetInstance();
    ASSERT_NE (commands->getCommandForID (kStoreToMemory + 4), nullptr);
    ASSERT_NE (commands->getCommandForID (kRecallFromMemory + 4), nullptr);
    EXPECT_EQ (commands->getNameOfCommand (kStoreToMemory), "Working Memory");
    EXPECT_EQ (commands->getNameOfCommand (kRecallFromMemory + 2), "Memory 2");

    ASSERT_TRUE (LoadDevice (1, "\"store\", \"recall\"").wasOk());
    controller->SetViewContent();
    for (int n = 2; n <= 4; ++n)
    {
        EXPECT_EQ (commands->getCommandForID (kStoreToMemory + n), nullptr) << n;
        EXPECT_EQ (commands->getCommandForID (kRecallFromMemory + n), nullptr) << n;
    }
    EXPECT_NE (commands->getCommandForID (kStoreToMemory + 1), nullptr);
    EXPECT_EQ (memoryGroup->GetMemoryListBox()->getNumRows(), 2);
}

TEST_F (PresetControllerTest, RenameMessages)
{
    Start (1, 2);
    const int u0 = IdOf ("U0");
    List().SetSelectedId (u0, false, false);

    const struct { juce::String message; const char* expectedFile; bool error; } cases[] = {
        { "RenameTemp " + juce::String (u0) + " \"U1\"", "U1_1.lib", false },          // taken: numbered
        { "RenameTemp @ \"U1_1\"", "U1_1.lib", false },                                 // its own name
        { "RenameTemp @ \"Live Set\"", "Live Set.lib", false },
        { "RenameTemp @ \"\"", "Live Set.lib", false },                                 // empty: nothing
        { "RenameTemp @ \"..\"", "Live Set.lib", true },                                // refused name
        { "RenameTemp @ \" Lead\"", "Live Set.lib", true },
        { "RenameMem 1 \"Other\"", "Live Set.lib", false },                             // ignored
    };

    for (const auto& c : cases)
    {
        const auto errorsBefore = Errors().size();
        controller->actionListenerCallback (c.message.replace ("@", juce::String (List().GetSelectedId())));
        EXPECT_TRUE (UserFolder().getChildFile (c.expectedFile).existsAsFile()) << c.message;
        EXPECT_EQ (SelectedName() + ".lib", c.expectedFile) << c.message;
        EXPECT_EQ (Errors().size() > errorsBefore, c.error) << c.message;
        EXPECT_EQ (UserFiles().size(), 2) << c.message;
    }
    EXPECT_EQ (Editor::GetInstance()->GetTitle(), "Live Set");
    EXPECT_TRUE (Errors().back().startsWith ("Invalid template name|"));
}

/** A refresh of the rows right after Save As (an edit's redraw, a busy machine's late
    messages) leaves the new template's rename editor open. */
TEST_F (PresetControllerTest, ARefreshKeepsTheRenameEditorOfSaveAs)
{
    Start (1, 1);
    List().SetSelectedId (IdOf ("U0"), false, false);
    Modify (30);
    Invoke (kSaveAsCommand);
    ASSERT_TRUE (RenameEditorOpen());
    ASSERT_EQ (SelectedName(), "U0_1");

    controller->UpdateViewContent();
    PumpPending();
    EXPECT_TRUE (RenameEditorOpen());

    Modify (31);   // the row now reads "U0_1*"
    controller->UpdateViewContent();
    EXPECT_TRUE (RenameEditorOpen());
}

/** Leaving the rename editor for another row renames the template and loads that row: the
    selection and the title stay with the loaded template. */
TEST_F (PresetControllerTest, RenameThenAnotherRowKeepsBoth)
{
    using Leave = std::function<void (ILibraryListBox::RenameLabel&)>;
    struct Case { Leave leave; const char* name; };
    const Case cases[] = {
        { [] (ILibraryListBox::RenameLabel& label) { label.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)); }, "Tab" },
        // A click on another row: the editor's focus loss sends the name, then the row is selected.
        { [this] (ILibraryListBox::RenameLabel& label) {
              label.textEditorReturnKeyPressed (*label.getCurrentTextEditor());
              List().selectRow (List().getSelectedRow() + 1);
          }, "click" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UserFolder().deleteRecursively();
        Start (1, 2);
        // The user templates in the list's order: the first is renamed, the second taken next.
        const auto first = TemplateList::GetInstance()->GetTemplate (1);
        const auto second = TemplateList::GetInstance()->GetTemplate (2);
        List().SetSelectedId (1, false, false);
        List().EditSelectedRow();
        auto* label = dynamic_cast<ILibraryListBox::RenameLabel*> (List().getComponentForRowNumber (List().getSelectedRow()));
        ASSERT_NE (label, nullptr);
        ASSERT_NE (label->getCurrentTextEditor(), nullptr);
        label->getCurrentTextEditor()->setText ("Lead", false);

        c.leave (*label);
        ASSERT_TRUE (PumpUntil ([this] { return UserFolder().getChildFile ("Lead.lib").existsAsFile(); }));
        PumpPending();

        EXPECT_EQ (SelectedName(), second.GetName());
        EXPECT_EQ (Editor::GetInstance()->GetTitle(), second.GetName());
        EXPECT_EQ (Value(), FileValue (second.GetFile()));
        EXPECT_FALSE (first.Exists());
    }
}

TEST_F (PresetControllerTest, DuplicateCopiesTheFileAndOpensTheCopyForRenaming)
{
    Start (1, 1);
    List().SetSelectedId (0, false, false);
    EXPECT_TRUE (Invoke (kDuplicateCommand));
    EXPECT_EQ (SelectedName(), "Default");
    EXPECT_FALSE (TemplateList::GetInstance()->GetTemplate (List().GetSelectedId()).IsFactory());
    EXPECT_TRUE (RenameEditorOpen());
    EXPECT_TRUE (Invoke (kDuplicateCommand));
    EXPECT_EQ (SelectedName(), "Default_1");
}

TEST_F (PresetControllerTest, ListMessagesReachTheControllerThroughTheMessageLoop)
{
    Start (1, 1);
    List().SetSelectedId (IdOf ("U0"), false, false);
    List().EditSelectedRow();
    auto* label = dynamic_cast<ILibraryListBox::RenameLabel*> (List().getComponentForRowNumber (List().getSelectedRow()));
    ASSERT_NE (label, nullptr);
    ASSERT_NE (label->getCurrentTextEditor(), nullptr);
    label->getCurrentTextEditor()->setText ("Bass", false);
    label->textEditorReturnKeyPressed (*label->getCurrentTextEditor());

    ASSERT_TRUE (PumpUntil ([this] { return UserFolder().getChildFile ("Bass.lib").existsAsFile(); }));
    EXPECT_EQ (SelectedName(), "Bass");
    EXPECT_FALSE (label->isBeingEdited()) << "the refresh of the rows closed the editor";
}

TEST_F (PresetControllerTest, WithoutADeviceTheLibraryCommandsAreInactive)
{
    auto isActive = [this] (int id)
    {
        juce::ApplicationCommandInfo info (id);
        controller->getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    };

    // A device model that holds no definition: there is no library to work in.
    Device::DeleteInstance();
    ASSERT_TRUE (Device::GetInstance()->GetName().isEmpty());
    for (int id : { kNewCommand, kSaveAsCommand, kImportCommand, kExportCommand })
        EXPECT_FALSE (isActive (id)) << id;
}
} // namespace tnv::test
