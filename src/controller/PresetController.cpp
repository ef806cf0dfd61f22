#include "controller/PresetController.h"
#include "CThreadCheck.h"

#include "controller/Transfers.h"
#include "definition/Config.h"
#include "model/ActionOrder.h"
#include "model/Commands.h"
#include "model/DataUtilitaries.h"
#include "model/Device.h"
#include "model/Dialogs.h"
#include "model/Editor.h"
#include "model/SafeFile.h"
#include "model/TemplateList.h"
#include "model/TextFile.h"
#include "model/protocol/IProtocol.h"
#include "view/ViewUtilitaries.h"
#include "view/library/MemoryGroup.h"
#include "view/library/MemoryListBox.h"
#include "view/library/TemplateGroup.h"
#include "view/library/TemplateListBox.h"

namespace tnv
{
// Every store id must stay below every recall id: the device model refuses larger counts.
static_assert (kStoreToMemory + Device::kMaxMemories < kRecallFromMemory, "store and recall ids would collide");

namespace
{
    constexpr int kDeleteYes = 3;
    constexpr int kSaveAnswer = 1;
    constexpr int kOverwriteAnswer = 4;

    /** Title of the error that refuses an action which waited for a transfer. */
    const juce::String kHeldActionRefused = "Action not carried out";

    TemplateList& Templates() { return *TemplateList::GetInstance(); }
    Editor& TheEditor() { return *Editor::GetInstance(); }

    juce::String MemoryName (int memory)
    {
        return memory == 0 ? juce::String ("Working Memory") : "Memory " + juce::String (memory);
    }

    juce::String TemplatePattern() { return "*" + Templates().GetExtension(); }

    /** The failure names the file and the system's reason. */
    void ShowSaveFailure (const juce::Result& failure)
    {
        Dialogs::Get().ShowError ("Template save failed.", failure.getErrorMessage());
    }
} // namespace

PresetController::PresetController()
    : lastBrowseDirectory (kDocumentsDir())
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    RegisterCommands();
}

PresetController::~PresetController() = default;

void PresetController::SetTemplateGroup (TemplateGroup* group)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    templateGroup = group;
    templateListBox = group != nullptr ? group->GetTemplateListBox() : nullptr;
}

void PresetController::SetMemoryGroup (MemoryGroup* group)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    memoryGroup = group;
    memoryListBox = group != nullptr ? group->GetMemoryListBox() : nullptr;
}

void PresetController::SetFieldController (std::function<void()> updateFieldViews)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    fieldViewUpdate = std::move (updateFieldViews);
}

void PresetController::SetCommunicationController (Transfers* newTransfers)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    transfers = newTransfers;
}

void PresetController::SetTransferWait (TransferWait wait)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    transferWait = std::move (wait);
}

juce::String PresetController::HeldChoice::Describe() const
{
    return templ == Template() ? what : what + " \"" + templ.GetName() + "\"" + whatAfter;
}

PresetController::HeldChoice PresetController::MakeChoice (HeldAction kind, const juce::String& target,
                                                           const juce::String& what, const Template& templ,
                                                           const juce::String& whatAfter)
{
    const auto& device = *Device::GetInstance();
    return { kind, target, what, whatAfter, device.GetName(), device.GetFileName(), templ };
}

bool PresetController::ChoiceStillHolds (const HeldChoice& choice)
{
    const auto& device = *Device::GetInstance();
    if (device.GetName() != choice.deviceName || device.GetFileName() != choice.definition)
    {
        Dialogs::Get().ShowError (kHeldActionRefused,
                                  choice.Describe() + " was not carried out: it was chosen for the device \""
                                      + choice.deviceName + "\", and the device in use is now \"" + device.GetName() + "\".");
        return false;
    }

    // An unplug keeps the device's name and definition; a store or a recall needs it connected.
    const bool needsDevice = choice.kind == HeldAction::store || choice.kind == HeldAction::recall;
    if (needsDevice && ! device.IsConnected())
    {
        Dialogs::Get().ShowError (kHeldActionRefused, choice.Describe() + " was not carried out: the device \""
                                                          + choice.deviceName + "\" is not connected.");
        return false;
    }

    if (choice.templ != Template() && ! choice.templ.Exists())
    {
        Dialogs::Get().ShowError (kHeldActionRefused, choice.Describe() + " was not carried out: the template's file is gone:\n"
                                                          + choice.templ.GetFile().getFullPathName());
        return false;
    }
    return true;
}

bool PresetController::WaitForTransfer (const HeldChoice& choice, HeldTemplateAction action)
{
    if (transferWait == nullptr)
        return false;

    // What the user chose is taken now: by the time the action runs, the rows may hold other
    // templates and another device may be in use. A rename meanwhile updates the choice.
    auto kept = std::make_shared<HeldChoice> (choice);
    const bool held = transferWait (choice.kind, choice.target, [kept, action = std::move (action)]
                                    {
                                        if (! kept->takenBack && ChoiceStillHolds (*kept))
                                            action (kept->templ);
                                    });
    if (held)
        heldChoices.push_back (kept);
    return held;
}

void PresetController::RunOrHold (const HeldChoice& choice, const HeldTemplateAction& action)
{
    if (WaitForTransfer (choice, action))
        return;
    const ActionOrder::Scope carryingOut;
    action (choice.templ);
}

std::vector<std::shared_ptr<PresetController::HeldChoice>> PresetController::KeptChoices()
{
    heldChoices.erase (std::remove_if (heldChoices.begin(), heldChoices.end(),
                                       [] (const std::weak_ptr<HeldChoice>& c) { return c.expired(); }),
                       heldChoices.end());
    std::vector<std::shared_ptr<HeldChoice>> kept;
    for (const auto& c : heldChoices)
        if (auto choice = c.lock())
            kept.push_back (choice);
    return kept;
}

void PresetController::RefuseActions()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    refusingActions = true;
}

void PresetController::SetClock (std::function<juce::Time()> newClock)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    clock = std::move (newClock);
}

//==============================================================================
int PresetController::GetSelectedId() const
{
    return templateListBox != nullptr ? templateListBox->GetSelectedId() : -1;
}

void PresetController::SelectId (int id, bool silent)
{
    if (templateListBox != nullptr)
        templateListBox->SetSelectedId (id, silent, false);
}

void PresetController::EditSelectedRow()
{
    if (templateListBox != nullptr)
        templateListBox->EditSelectedRow();
}

void PresetController::UpdateTemplateRows()
{
    if (templateGroup == nullptr)
        return;

    templateGroup->UpdateContent();

    // The rows keep their numbers, and the user templates come in folder order: the row of the
    // edited template may hold another one now. The rows are drawn again for the "*".
    if (KeepSelectionOnEditedTemplate())
        templateGroup->UpdateContent();
}

bool PresetController::KeepSelectionOnEditedTemplate()
{
    if (templateListBox == nullptr || editedTemplate == Template())
        return false;

    const int id = Templates().GetIndex (editedTemplate);
    if (GetSelectedId() == id)
        return false;

    SelectId (id, true);
    return true;
}

void PresetController::UpdateFieldViews()
{
    if (fieldViewUpdate)
        fieldViewUpdate();
}

void PresetController::RegisterCommands()
{
    auto* commands = Commands::GetInstance();
    const int memories = juce::jmax (0, Device::GetInstance()->GetNumMemories());

    // A device with fewer memories than the previous one must not leave its commands behind.
    for (int n = memories + 1; n <= registeredMemories; ++n)
    {
        commands->removeCommand (kStoreToMemory + n);
        commands->removeCommand (kRecallFromMemory + n);
    }

    commands->registerAllCommandsForTarget (this);
    registeredMemories = memories;
}

//==============================================================================
void PresetController::SetViewContent()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    editedTemplate = {};   // the template of another device's library
    SelectId (-1, false);
    Templates().Update();

    if (templateGroup != nullptr)
        templateGroup->SetContent();
    if (memoryGroup != nullptr)
        memoryGroup->SetContent();

    if (Templates().GetNumTemplates() > 0)
        SelectId (0, false);

    if (memoryListBox != nullptr)
        memoryListBox->selectRow (0, false, true);

    RegisterCommands();
}

void PresetController::UpdateViewContent()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    UpdateTemplateRows();
}

void PresetController::UpdateMemoryState()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (memoryGroup != nullptr)
        memoryGroup->UpdateContent();
}

bool PresetController::CheckModifiedAndShowAlert (bool silent, bool closing)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (! TheEditor().IsModified())
        return true;

    const bool canSave = ! Templates().GetTemplate (GetSelectedId()).IsFactory();
    const int answer = Dialogs::Get().AskUnsavedModifications (canSave, closing);

    if (answer == 0)
        return false;

    if (answer == kSaveAnswer)
        return Save();   // a failed save keeps the edits: the caller must not go on

    TheEditor().SetModified (false, silent);
    return true;
}

bool PresetController::Load (int templateId, bool noStore)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // A template whose file is gone gives way to the list's first one.
    auto templ = Templates().GetTemplate (templateId);
    if (! templ.Exists())
        templ = Templates().GetTemplate (0);

    const auto result = TheEditor().SetEditorContent (templ, false);

    if (result.failed())
    {
        TheEditor().SetModified (true, false);
        Dialogs::Get().ShowError ("Error loading template",
                                  "There was an error while loading the template:\n" + result.getErrorMessage());
        return false;
    }

    editedTemplate = templ;

    auto& device = *Device::GetInstance();
    if (! noStore && device.IsSync() && transfers != nullptr)
        transfers->Store (0);

    if (auto* protocol = device.GetProtocol())
        protocol->UpdateAllMidiMessages();

    TheEditor().SetModified (false, false);
    return true;
}

bool PresetController::Save()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // The selected template is the one whose values the editor holds, never another one.
    KeepSelectionOnEditedTemplate();
    const auto templ = Templates().GetTemplate (GetSelectedId());

    if (! templ.Exists() || templ.IsFactory())
        return SaveAs (TheEditor().GetTitle());

    if (const auto saved = templ.Save (TheEditor().GetValueMap()); saved.failed())
    {
        ShowSaveFailure (saved);
        return false;
    }

    TheEditor().SetModified (false, false);
    UpdateTemplateRows();
    return true;
}

bool PresetController::SaveAs (juce::String name)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (Template::CheckName (name).failed())
        name = TheEditor().GetTitle();
    if (Template::CheckName (name).failed())
        name = NEW_TEMPLATE_NAME;

    name = Templates().GetFreeName (name);
    const auto templ = Templates().GetUserTemplate (name);

    if (const auto saved = templ.Save (TheEditor().GetValueMap()); saved.failed())
    {
        ShowSaveFailure (saved);
        return false;
    }

    TheEditor().SetModified (false, false);
    editedTemplate = templ;
    Templates().Update();
    UpdateTemplateRows();
    SelectId (Templates().GetIndex (templ), true);
    TheEditor().ChangeTitle (templ.GetName());
    EditSelectedRow();
    return true;
}

void PresetController::New()
{
    if (! CheckModifiedAndShowAlert (false, false))
        return;

    TheEditor().SetModified (false, false);

    const auto name = Templates().GetFreeName (NEW_TEMPLATE_NAME);
    juce::String failure;
    Templates().GetDefaultTemplate().Copy (name, &failure);
    Templates().Update();
    const auto templ = Templates().GetUserTemplate (name);
    UpdateTemplateRows();

    const int id = Templates().GetIndex (templ);
    SelectId (id, false);
    if (id != -1 && GetSelectedId() == id)
        EditSelectedRow();

    // Without a factory template there is nothing to copy, and nothing to say.
    if (failure.isNotEmpty())
        Dialogs::Get().ShowError ("New template failed.", failure);
}

void PresetController::Delete (const Template& templ)
{
    // Only a user template can go (a gone one was refused with a word before).
    if (templ == Template() || templ.IsFactory() || ! templ.Exists())
        return;

    // "No" is the default answer: Return must not delete the file.
    const auto answer = Dialogs::Get().Ask (Dialogs::Icon::none, "Delete Template",
                                            "Are you sure you want to delete the template \"" + templ.GetName() + "\" ?",
                                            { { "Yes", kDeleteYes, true }, { "No", 0, true, true } });
    if (answer != kDeleteYes)
        return;

    // The list may have changed while the question was open.
    const int id = Templates().GetIndex (templ);
    const auto selected = Templates().GetTemplate (GetSelectedId());
    templ.Delete();

    if (selected != templ)
    {
        // Another template was loaded since the command was given: it stays loaded and selected.
        Templates().Update();
        UpdateTemplateRows();
        SelectId (Templates().GetIndex (selected), true);
        return;
    }

    TheEditor().SetModified (false, false);
    SelectId (-1, false);
    Templates().Update();
    UpdateTemplateRows();

    const int count = Templates().GetNumTemplates();
    SelectId (id >= 0 && id < count ? id : count - 1, false);
}

void PresetController::Import()
{
    const auto files = Dialogs::Get().ChooseFilesToOpen ("Import a template", lastBrowseDirectory, TemplatePattern(), true);
    if (files.isEmpty())
        return;

    ImportFiles (files);
    lastBrowseDirectory = files.getFirst().getParentDirectory();
}

void PresetController::Export (const juce::File& source)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    const auto extension = Templates().GetExtension();
    auto target = lastBrowseDirectory.getChildFile (source.getFileName());

    for (;;)
    {
        const auto chosen = Dialogs::Get().ChooseFileToSave ("Export a template", target, TemplatePattern());
        if (chosen == juce::File())
            return;

        target = chosen;
        if (target.getFileExtension() != extension)
            target = juce::File (target.getFullPathName() + extension);

        if (! target.exists())
            break;

        if (Dialogs::Get().AskOverwrite (target.getFileName()) == kOverwriteAnswer)
            break;
    }

    lastBrowseDirectory = target.getParentDirectory();

    // The chosen path may reach the template's own file another way (a link, "..", another
    // letter case): there is nothing to copy then.
    if (SafeFile::SameFile (source, target))
        return;

    // The target is replaced only once the whole copy is written; the source is read through
    // the gate, so a pipe or a huge file in its place writes nothing.
    if (const auto copied = SafeFile::CopyReplacing (source, target, TextFile::kTemplateLimit); copied.failed())
        Dialogs::Get().ShowError ("Export failed.", copied.getErrorMessage());
}

void PresetController::LoadSelected (bool chosenAgain)
{
    const auto wanted = Templates().GetTemplate (GetSelectedId());

    // The user's latest choice counts: choosing the edited template again takes back a load
    // that waits for another one. A click on the selected row loads nothing.
    if (chosenAgain)
    {
        if (wanted == editedTemplate)
            for (const auto& choice : KeptChoices())
                if (choice->kind == HeldAction::templateLoad)
                    choice->takenBack = true;
        return;
    }

    // The list shows the old template while the question is open, and while the load waits
    // for a transfer: until then Save, Delete and the others act on the edited template.
    if (templateListBox != nullptr)
        SelectId (templateListBox->GetPreviouslySelectedId(), true);

    // A load stores into a device in sync: not inside another transfer's pumped message loop.
    RunOrHold (MakeChoice (HeldAction::templateLoad, {}, "Loading the template", wanted),
               [this] (const Template& chosen) { LoadTemplate (chosen); });
}

void PresetController::LoadTemplate (const Template& wanted)
{
    if (! CheckModifiedAndShowAlert (false, false))
        return;

    // A save or rename meanwhile may have renumbered the list.
    const int id = Templates().GetIndex (wanted);
    if (id == -1)
        return;

    // A template that failed to load is not selected: the list stays on the template whose
    // values the editor still holds, so that a save never writes them into the broken file.
    if (Load (id, false))
        SelectId (id, true);

    UpdateTemplateRows();
    UpdateFieldViews();
}

void PresetController::Duplicate (const Template& source)
{
    juce::String failure;
    const auto copy = source.Copy (Templates().GetFreeName (source.GetName()), &failure);
    Templates().Update();
    UpdateTemplateRows();

    if (failure.isNotEmpty())
        Dialogs::Get().ShowError ("Duplicate failed.", failure);

    const int id = Templates().GetIndex (copy);
    if (id == -1)
        return;

    SelectId (id, false);
    if (GetSelectedId() == id)
        EditSelectedRow();
}

void PresetController::GiveTemplateCommand (juce::CommandID id)
{
    // What the window shows now is what the command acts on, however late it runs: the
    // selected template (the edited one, while a load waits), the device in use.
    const int selectedId = GetSelectedId();
    const auto selected = Templates().GetTemplate (selectedId);
    const auto target = "command " + juce::String (++lastCommandTarget);
    const auto choice = [&] (const juce::String& what, const Template& templ = {})
    {
        return MakeChoice (HeldAction::command, target, what, templ);
    };

    switch (id)
    {
        case kNewCommand:
            RunOrHold (choice ("Making a new template"), [this] (const Template&) { New(); });
            break;
        case kDeleteCommand:
            RunOrHold (choice ("Deleting the template", selected), [this] (const Template& t) { Delete (t); });
            break;
        case kSaveCommand:
        {
            const auto edited = editedTemplate != Template() ? editedTemplate : selected;
            RunOrHold (choice ("Saving the template", edited), [this] (const Template& t) { SaveGiven (t); });
            break;
        }
        case kSaveAsCommand:
        {
            const auto name = selectedId >= 0 ? selected.GetName() : TheEditor().GetTitle();
            RunOrHold (choice ("Saving as a new template"), [this, name] (const Template&) { SaveAs (name); });
            break;
        }
        case kImportCommand:
            RunOrHold (choice ("Importing templates"), [this] (const Template&) { Import(); });
            break;
        case kExportCommand:
            RunOrHold (choice ("Exporting the template", selected), [this] (const Template& t) { Export (t.GetFile()); });
            break;
        case kDuplicateCommand:
            RunOrHold (choice ("Duplicating the template", selected), [this] (const Template& t) { Duplicate (t); });
            break;
        default:
            break;
    }
}

void PresetController::SaveGiven (const Template& templ)
{
    // Nothing left to save: the values were saved, or the user let them go meanwhile.
    if (! TheEditor().IsModified())
        return;
    if (editedTemplate != Template() && editedTemplate != templ)
    {
        Dialogs::Get().ShowError (kHeldActionRefused, "Saving the template \"" + templ.GetName()
                                                          + "\" was not carried out: the template \""
                                                          + editedTemplate.GetName() + "\" is loaded now.");
        return;
    }
    Save();
}

void PresetController::StoreToMemory (int memory)
{
    if (transfers != nullptr)
        transfers->Store (memory);
    UpdateFieldViews();
    UpdateTemplateRows();
}

void PresetController::RecallMemory (int memory)
{
    if (CheckModifiedAndShowAlert (false, false))
        CreateNewTemplateAndRecall (memory);
}

juce::Result PresetController::CreateNewTemplateAndRecall (int memory)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    const auto now = clock ? clock() : juce::Time::getCurrentTime();
    // Two recalls within one second would give the same name: the second one gets a number.
    const auto name = Templates().GetFreeName ("Memory " + juce::String (memory) + " " + now.formatted ("%Y_%m_%d %H.%M.%S"));
    const auto templ = Templates().GetUserTemplate (name);

    const auto result = transfers != nullptr ? transfers->Recall (memory)
                                             : juce::Result::fail ("The device cannot be reached.");

    if (result.failed())
    {
        TheEditor().SetModified (false, false);
        Commands::GetInstance()->invokeDirectly (kLoadCommand, true);
        return result;
    }

    if (const auto saved = templ.Save (TheEditor().GetValueMap()); saved.failed())
    {
        // The recalled values are nowhere but in the editor: they stay marked modified, under
        // the title and selection they came into, so that the user is asked before they go.
        ShowSaveFailure (saved);
        TheEditor().SetModified (true, false);
        UpdateTemplateRows();
        UpdateFieldViews();
        return result;
    }

    TheEditor().SetModified (false, false);
    TheEditor().ChangeTitle (name);
    editedTemplate = templ;
    Templates().Update();
    UpdateTemplateRows();
    UpdateFieldViews();
    SelectId (Templates().GetIndex (templ), true);
    EditSelectedRow();
    return result;
}

//==============================================================================
void PresetController::actionListenerCallback (const juce::String& message)
{
    juce::StringArray tokens;
    tokens.addTokens (message, " \t\r\n", "\"");
    tokens.removeEmptyStrings (false);

    if (tokens.isEmpty() || refusingActions)
        return;

    const auto& keyword = tokens[0];

    if (tokens.size() == 3 && keyword == RENAME_TEMPLATE_ACTION)
    {
        const ActionOrder::Scope carryingOut;
        RenameTemplate (tokens[1].getIntValue(), tokens[2].unquoted());
    }
    else if (tokens.size() == 3 && keyword == MEMORY_TO_TEMPLATE_ACTION)
    {
        // A drop between the lists starts a transfer: not inside another one's pumped message
        // loop. The dropped-on template is taken now, by its file.
        const int memory = tokens[1].getIntValue();
        const int templateId = tokens[2].getIntValue();
        if (templateId < 0)
            return;
        const auto templ = Templates().GetTemplate (templateId);
        // A later recall into the same template replaces a kept one, also when the user renamed
        // the template meanwhile; a path is no name for it (another template may take the old
        // one): each template that a recall waits for has a target of its own.
        auto target = "template " + juce::String (++lastRecallTarget);
        for (const auto& choice : KeptChoices())
            if (choice->kind == HeldAction::recall && choice->templ == templ)
                target = choice->target;
        RunOrHold (MakeChoice (HeldAction::recall, target, "Recalling " + MemoryName (memory) + " into the template", templ),
                   [this, memory] (const Template& chosen) { RecallIntoTemplate (memory, chosen); });
    }
    else if (tokens.size() == 3 && keyword == TEMPLATE_TO_MEMORY_ACTION)
    {
        const int memory = tokens[2].getIntValue();
        const auto templ = Templates().GetTemplate (tokens[1].getIntValue());
        RunOrHold (MakeChoice (HeldAction::store, "memory " + juce::String (memory), "Storing the template", templ,
                               " into " + MemoryName (memory)),
                   [this, memory] (const Template& chosen) { StoreTemplate (chosen, memory); });
    }
    else if (tokens.size() >= 2 && keyword == IMPORT_FILE_ACTION)
    {
        tokens.remove (0);
        const ActionOrder::Scope carryingOut;
        ImportDropped (tokens);
    }
}

void PresetController::RenameTemplate (int id, juce::String name)
{
    if (name.isEmpty())
    {
        UpdateTemplateRows();
        return;
    }

    const auto check = Template::CheckName (name);
    if (check.failed())
    {
        Dialogs::Get().ShowError ("Invalid template name", check.getErrorMessage());
        UpdateTemplateRows();
        return;
    }

    auto templ = Templates().GetTemplate (id);
    // The message arrives after the rename ended; leaving the editor by Tab or by a click on
    // another row has selected (and loaded) that row meanwhile, and the selection stays there.
    const auto selected = Templates().GetTemplate (GetSelectedId());
    const bool renamingSelected = templ == selected;
    const bool renamingEdited = templ == editedTemplate;

    while (name != templ.GetName() && Templates().UserTemplateAlreadyExists (name))
        DataUtilitaries::IncrementFilename (name);

    if (name != templ.GetName() && ! templ.IsFactory())
    {
        const auto before = templ;
        const auto renamed = templ.Rename (name);
        if (renamed.failed())
            Dialogs::Get().ShowError ("Invalid template name", renamed.getErrorMessage());
        else
            // The actions kept for the template follow it under its new name.
            for (const auto& choice : KeptChoices())
                if (choice->templ == before)
                    choice->templ = templ;
    }

    // The title names the template whose values the editor holds. (The message may come inside
    // a load's transfer, while the list still shows the template that the load replaces.)
    if (editedTemplate != Template() ? renamingEdited : renamingSelected)
        TheEditor().ChangeTitle (templ.GetName());
    if (renamingEdited)
        editedTemplate = templ;

    Templates().Update();
    UpdateTemplateRows();
    SelectId (Templates().GetIndex (renamingSelected ? templ : selected), true);
}

void PresetController::RecallIntoTemplate (int memory, const Template& templ)
{
    if (! CheckModifiedAndShowAlert (false, false))
        return;

    // A save or rename meanwhile may have renumbered the list.
    const int templateId = Templates().GetIndex (templ);
    if (templateId < 0)
        return;

    // The recalled values go under the dropped-on template's name only once it is loaded; the
    // template already selected is not loaded again.
    if (GetSelectedId() != templateId)
        SelectId (templateId, false);
    if (GetSelectedId() != templateId)
        return;

    if (transfers != nullptr)
        transfers->Recall (memory);
    Commands::GetInstance()->commandStatusChanged();
    UpdateTemplateRows();
    UpdateFieldViews();
}

void PresetController::StoreTemplate (const Template& templ, int memory)
{
    if (! CheckModifiedAndShowAlert (false, false))
        return;

    // Only the dropped template is stored, never another row (its file may be gone by now); a
    // template that failed to load leaves the editor's other values: they are not stored.
    const int id = Templates().GetIndex (templ);
    if (id < 0 || ! Load (id, true))
    {
        UpdateTemplateRows();
        return;
    }

    if (transfers != nullptr)
        transfers->Store (memory);
    UpdateTemplateRows();
    UpdateFieldViews();
}

void PresetController::ImportDropped (const juce::StringArray& paths)
{
    juce::Array<juce::File> files;
    for (const auto& token : paths)
    {
        // The template list doubles each double quote inside a path.
        const auto path = token.unquoted().replace ("\"\"", "\"");
        if (juce::File::isAbsolutePath (path))
            files.add (juce::File (path));
    }

    const auto current = Templates().GetTemplate (GetSelectedId());
    ImportFiles (files);
    UpdateFieldViews();
    SelectId (Templates().GetIndex (current), true);
}

void PresetController::ImportFiles (const juce::Array<juce::File>& files)
{
    const auto result = Templates().Import (files);
    UpdateTemplateRows();

    // The files that were refused are named with the reason; the others are imported.
    if (result.failed())
        Dialogs::Get().ShowError ("Template import failed.", "These files were not imported:\n" + result.getErrorMessage());
}

//==============================================================================
juce::ApplicationCommandTarget* PresetController::getNextCommandTarget()
{
    return dynamic_cast<juce::ApplicationCommandTarget*> (transfers);
}

void PresetController::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ kSaveCommand, kSaveAsCommand, kLoadCommand, kNewCommand, kDuplicateCommand,
                         kDeleteCommand, kImportCommand, kExportCommand });

    const int memories = juce::jmax (0, Device::GetInstance()->GetNumMemories());
    for (int n = 0; n <= memories; ++n)
    {
        commands.add (kStoreToMemory + n);
        commands.add (kRecallFromMemory + n);
    }
}

void PresetController::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    const auto modifier = juce::ModifierKeys::commandModifier;
    const bool haveList = templateListBox != nullptr;
    const int selectedId = GetSelectedId();
    const auto selected = Templates().GetTemplate (selectedId);
    auto& device = *Device::GetInstance();
    // Without a loaded device there is no library to make, import or export templates in.
    const bool haveDevice = device.GetName().isNotEmpty();

    switch (id)
    {
        case kNewCommand:
            result.setInfo (NEW_COMMAND_NAME, NEW_TOOLTIP, FILE_MENU_NAME, 0);
            result.addDefaultKeypress ('n', modifier);
            result.setActive (haveDevice);
            return;
        case kDeleteCommand:
            result.setInfo (DELETE_COMMAND_NAME, DELETE_TOOLTIP, FILE_MENU_NAME, 0);
            result.setActive (haveList && selected.Exists() && ! selected.IsFactory());
            return;
        case kSaveCommand:
            result.setInfo (SAVE_COMMAND_NAME, SAVE_TOOLTIP, FILE_MENU_NAME, 0);
            result.addDefaultKeypress ('s', modifier);
            result.setActive (haveList && TheEditor().IsModified() && ! selected.IsFactory());
            return;
        case kSaveAsCommand:
            result.setInfo (SAVE_AS_COMMAND_NAME, SAVE_AS_TOOLTIP, FILE_MENU_NAME, 0);
            result.addDefaultKeypress ('s', modifier | juce::ModifierKeys::shiftModifier);
            result.setActive (haveDevice);
            return;
        case kImportCommand:
            result.setInfo (IMPORT_COMMAND_NAME, IMPORT_TOOLTIP, FILE_MENU_NAME, 0);
            result.addDefaultKeypress ('i', modifier);
            result.setActive (haveDevice);
            return;
        case kExportCommand:
            // Without a selected template there is nothing to export.
            result.setInfo (EXPORT_COMMAND_NAME, EXPORT_TOOLTIP, FILE_MENU_NAME, 0);
            result.addDefaultKeypress ('e', modifier);
            result.setActive (haveDevice && haveList && selectedId >= 0);
            return;
        case kLoadCommand:
            result.setInfo (LOAD_COMMAND_NAME, LOAD_TOOLTIP, FILE_MENU_NAME, 0);
            result.setActive (haveList && selectedId >= 0);
            return;
        case kDuplicateCommand:
            result.setInfo (DUPLICATE_COMMAND_NAME, DUPLICATE_TOOLTIP, FILE_MENU_NAME, 0);
            result.setActive (haveList && selectedId >= 0);
            return;
        default:
            break;
    }

    // A store or recall opens the device, which needs its protocol object: a definition that
    // lists the actions but names no known protocol cannot run them.
    const bool reachable = device.IsConnected() && device.GetProtocol() != nullptr;
    const int memories = juce::jmax (0, device.GetNumMemories());
    if (id >= kStoreToMemory && id <= kStoreToMemory + memories)
    {
        result.setInfo (MemoryName (id - kStoreToMemory), STORE_TOOLTIP, DEVICE_MENU_NAME, 0);
        result.setActive (device.Support (Device::STORE) && reachable);
    }
    else if (id >= kRecallFromMemory && id <= kRecallFromMemory + memories)
    {
        result.setInfo (MemoryName (id - kRecallFromMemory), RECALL_TOOLTIP, DEVICE_MENU_NAME, 0);
        result.setActive (device.Support (Device::RECALL) && reachable);
    }
}

bool PresetController::perform (const InvocationInfo& info)
{
    if (refusingActions)
        return true;
    const int id = info.commandID;
    const int memories = juce::jmax (0, Device::GetInstance()->GetNumMemories());
    const bool store = id >= kStoreToMemory && id <= kStoreToMemory + memories;
    const bool recall = id >= kRecallFromMemory && id <= kRecallFromMemory + memories;

    // A store or a recall starts a transfer: one that arrives while another transfer pumps the
    // message loop runs after it, on the same device and if still active then. (A template
    // load waits in LoadSelected.)
    if (store || recall)
    {
        const int memory = id - (store ? kStoreToMemory : kRecallFromMemory);
        const auto choice = MakeChoice (store ? HeldAction::store : HeldAction::recall, "memory " + juce::String (memory),
                                        (store ? "Storing into " : "Recalling ") + MemoryName (memory));
        if (WaitForTransfer (choice, [this, id] (const Template&) { invokeDirectly (id, false); }))
            return true;
    }

    // The template list reports a click on its selected row as its own invocation. A load
    // waits like the other actions of the user (in LoadSelected).
    if (id == kLoadCommand)
    {
        LoadSelected (templateListBox != nullptr && info.originatingComponent == templateListBox);
        return true;
    }

    switch (id)
    {
        case kNewCommand: case kDeleteCommand: case kSaveCommand: case kSaveAsCommand:
        case kImportCommand: case kExportCommand: case kDuplicateCommand:
            GiveTemplateCommand (id);
            return true;
        default:
            break;
    }

    // What a command does from here on (the load that a failed recall starts) is its own action.
    const ActionOrder::Scope carryingOut;
    if (store)
    {
        StoreToMemory (id - kStoreToMemory);
        return true;
    }
    if (recall)
    {
        RecallMemory (id - kRecallFromMemory);
        return true;
    }
    return false;
}
} // namespace tnv
