#pragma once

#include "controller/Transfers.h"
#include "model/Template.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tnv
{
class TemplateGroup;
class MemoryGroup;
class TemplateListBox;
class MemoryListBox;
class Transfers;

/** First name tried by the New command. */
constexpr const char* NEW_TEMPLATE_NAME = "New Template";

/** The template library and the device memories as the user sees them. Owns the File-menu
    template commands (New, Delete, Save, Save As, Import, Export, Load, Duplicate) and the
    memory commands kStoreToMemory + n and kRecallFromMemory + n, answers the action messages
    of the template and memory lists, and asks about unsaved changes before the edited
    template is replaced. Message thread only. */
class PresetController : public juce::ActionListener,
                         public juce::ApplicationCommandTarget
{
public:
    PresetController();
    ~PresetController() override;

    /** The views, set by the main component (plain pointers; the views outlive their use here). */
    void SetTemplateGroup (TemplateGroup* group);
    void SetMemoryGroup (MemoryGroup* group);
    /** What refreshes the parameter views after a template change. */
    void SetFieldController (std::function<void()> updateFieldViews);
    /** The device transfers. When the object is also a command target, it is the next target. */
    void SetCommunicationController (Transfers* transfers);

    /** What keeps a store, a recall or a template load that arrives while a transfer with the
        device runs, to run it once the transfer is over: true when it kept the action. The
        target (a memory, a template) tells which kept action a later one replaces. Unset,
        nothing waits. */
    using TransferWait = std::function<bool (HeldAction, const juce::String& target, std::function<void()>)>;
    void SetTransferWait (TransferWait wait);

    /** After a device change: fresh lists, the first template loaded, the working memory
        selected, memory commands registered for the new number of memories. */
    void SetViewContent();
    /** Redraws the template rows (the "*" of the selected row follows the modified flag). */
    void UpdateViewContent();
    /** Enables the memory group while the device is connected. */
    void UpdateMemoryState();

    /** True when the caller may replace the edited template: nothing to save, the user chose not
        to save, or the save succeeded. */
    bool CheckModifiedAndShowAlert (bool silent, bool closing);

    /** Loads a template into the editor; unless noStore, a device in sync receives it. */
    bool Load (int templateId, bool noStore);
    /** Saves the selected user template, or saves as the editor's title. */
    bool Save();
    /** Saves the editor's values as a new user template (never replacing one). An empty or
        invalid name becomes the editor's title, else NEW_TEMPLATE_NAME. */
    bool SaveAs (juce::String proposedName);
    /** Copies a template file to a place the user chooses. */
    void Export (const juce::File& source);
    /** Reads memory n into a new user template. When that template cannot be written, the
        values stay in the editor, marked modified, under the title they came into. */
    juce::Result CreateNewTemplateAndRecall (int memory);

    const juce::File& GetLastBrowseDirectory() const { return lastBrowseDirectory; }

    /** The program is ending: from now on no command, drop or rename is carried out, so that
        nothing more is written or sent. */
    void RefuseActions();

    /** The clock that names recalled templates (tests set their own; null restores the real one). */
    void SetClock (std::function<juce::Time()> clock);

    void actionListenerCallback (const juce::String& message) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    void New();
    /** Asks, then deletes the template; the template that took its row loads when it was the
        selected one, else the selection stays where it is. */
    void Delete (const Template& templ);
    void Import();
    /** A template command given by the user (New, Delete, Save, Save As, Import, Export,
        Duplicate): it acts on the template the list showed selected when it was given, and
        runs in the order of the user's actions. */
    void GiveTemplateCommand (juce::CommandID id);
    /** Save, given while the editor held that template: refused once another one is loaded. */
    void SaveGiven (const Template& templ);
    /** The Load command. chosenAgain: the user clicked the row already selected, which is
        no change of selection and loads nothing; when it is the edited template, a load that
        waits for another template is taken back. */
    void LoadSelected (bool chosenAgain);
    void Duplicate (const Template& source);
    void StoreToMemory (int memory);
    void RecallMemory (int memory);
    void RenameTemplate (int id, juce::String name);
    void RecallIntoTemplate (int memory, const Template& templ);
    void StoreTemplate (const Template& templ, int memory);
    /** Loads the template after the unsaved-changes question; the list shows the edited
        template until then. */
    void LoadTemplate (const Template& templ);
    void ImportDropped (const juce::StringArray& paths);
    /** Imports the files, refreshes the rows and names each refused file with the reason. */
    void ImportFiles (const juce::Array<juce::File>& files);
    void RegisterCommands();
    /** What an action that waits for a transfer was chosen on: the device in use then (its
        name and definition) and, for a template, the template (its file). Shared between the
        kept action and this controller: a rename by the user moves it to the renamed file, and
        the user's next choice of template can take a kept load back. */
    struct HeldChoice
    {
        HeldAction kind;
        juce::String target;        ///< what a later action of the same kind replaces it on
        juce::String what;          ///< the action, as the refusal names it, up to the template
        juce::String whatAfter;     ///< the rest of that text, after the template's name
        juce::String deviceName;
        juce::String definition;
        Template templ;             ///< the empty template when the action names none
        bool takenBack = false;     ///< set when the user's later choice made it void

        /** The action as a refusal names it, with the template's present name. */
        juce::String Describe() const;
    };
    using HeldTemplateAction = std::function<void (const Template&)>;
    static HeldChoice MakeChoice (HeldAction kind, const juce::String& target, const juce::String& what,
                                  const Template& templ = {}, const juce::String& whatAfter = {});
    /** True when the device in use and the chosen template's file are still those of the
        choice, and a store or recall still has a connected device; otherwise says why the
        action is not carried out. */
    static bool ChoiceStillHolds (const HeldChoice& choice);
    /** Keeps the action for later when a transfer runs (true then); a later action of the same
        kind on the same target replaces it. Kept, it runs only while the choice still holds,
        with the chosen template as it is named then. */
    bool WaitForTransfer (const HeldChoice& choice, HeldTemplateAction action);
    /** Runs the action now or, while a transfer runs, keeps it for later as WaitForTransfer does. */
    void RunOrHold (const HeldChoice& choice, const HeldTemplateAction& action);
    /** The choices of the actions kept now. */
    std::vector<std::shared_ptr<HeldChoice>> KeptChoices();

    int GetSelectedId() const;
    void SelectId (int id, bool silent);
    void EditSelectedRow();
    /** Redraws the template rows, the selection kept on the edited template. */
    void UpdateTemplateRows();
    /** Selects the edited template silently when another row is selected; true when it did. */
    bool KeepSelectionOnEditedTemplate();
    void UpdateFieldViews();

    TemplateGroup* templateGroup = nullptr;
    MemoryGroup* memoryGroup = nullptr;
    TemplateListBox* templateListBox = nullptr;
    MemoryListBox* memoryListBox = nullptr;
    std::function<void()> fieldViewUpdate;
    Transfers* transfers = nullptr;
    TransferWait transferWait;
    juce::File lastBrowseDirectory;
    /** The template whose values the editor holds (its file may be gone); none before the
        first load of a device's library. The selection is kept on it. */
    Template editedTemplate;
    std::function<juce::Time()> clock;
    /** Set once the program is ending (RefuseActions). */
    bool refusingActions = false;
    /** The choices of the actions kept for later; a choice expires once its action has run or
        was dropped. */
    std::vector<std::weak_ptr<HeldChoice>> heldChoices;
    /** The last target given to a recall into a template that waits. */
    juce::int64 lastRecallTarget = 0;
    /** The last target given to a template command that waits (each one is a choice of its own). */
    juce::int64 lastCommandTarget = 0;
    /** Number of memories whose commands are registered now. */
    int registeredMemories = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetController)
};
} // namespace tnv
