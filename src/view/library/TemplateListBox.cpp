#include "view/library/TemplateListBox.h"

#include "model/Commands.h"
#include "model/Editor.h"
#include "model/Template.h"
#include "model/TemplateList.h"
#include "view/Look.h"
#include "view/ViewUtilitaries.h"

namespace tnv
{
namespace
{
    constexpr const char* kFactoryHeading = "Factory Templates";
    constexpr const char* kUserHeading = "User Templates";

    int NumFactory() { return TemplateList::GetInstance()->GetNumFactory(); }
    int NumUser() { return TemplateList::GetInstance()->GetNumUser(); }
} // namespace

TemplateListBox::TemplateListBox()
    : ILibraryListBox ("Template List Box")
{
    setModel (this);
}

TemplateListBox::~TemplateListBox() = default;

void TemplateListBox::SetSelectedId (int id, bool silent, bool dontScroll)
{
    silentSelection = silent;
    const int row = ConvertToRow (id);
    if (row < 0 || row >= getNumRows())
    {
        deselectAllRows();
    }
    else
    {
        const bool unchanged = getNumSelectedRows() == 1 && isRowSelected (row);
        selectRow (row, dontScroll, true);

        // The list may have changed under the selection, so that the selected row now holds
        // another template than the editor: a selection with loading loads all the same.
        if (unchanged && ! silent)
            Commands::GetInstance()->invokeDirectly (kLoadCommand, false);
    }
    silentSelection = false;
}

int TemplateListBox::GetSelectedId() const
{
    return ConvertToId (getSelectedRow());
}

int TemplateListBox::ConvertToRow (int id) const
{
    if (id < 0)
        return -1;
    const int factory = NumFactory();
    if (id < factory)
        return id + 1;
    return id + 1 + (factory > 0 ? 1 : 0);
}

int TemplateListBox::ConvertToId (int row) const
{
    if (row < 0 || const_cast<TemplateListBox*> (this)->IsSeparator (row))
        return -1;
    const int factory = NumFactory();
    return row - 1 - ((factory > 0 && row > factory) ? 1 : 0);
}

bool TemplateListBox::IsUserTemplate (int row) const
{
    const int factory = NumFactory();
    return factory > 0 ? row > factory + 1 : row > 0;
}

int TemplateListBox::getNumRows()
{
    const int factory = NumFactory();
    const int user = NumUser();
    return factory + user + (factory > 0 ? 1 : 0) + (user > 0 ? 1 : 0);
}

void TemplateListBox::selectedRowsChanged (int lastRowSelected)
{
    // The load may ask about unsaved changes in a modal loop inside the press that selected
    // the row, before the press reaches the list as a click: a rename waiting on the previous
    // row ends first, so that its editor never opens above the question.
    CancelPendingRename();
    if (! silentSelection)
        Commands::GetInstance()->invokeDirectly (kLoadCommand, false);

    previouslySelectedId = GetSelectedId();
    ILibraryListBox::selectedRowsChanged (lastRowSelected);
}

void TemplateListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    ILibraryListBox::listBoxItemClicked (row, e);
    // The row is selected after the click when it was already, or when the click's own load
    // ran at once: either way it is the user's latest choice. A load that waits puts the list
    // back on the edited template, so a row whose load waits is not selected here.
    if (isRowSelected (row) && ConvertToId (row) >= 0)
    {
        juce::ApplicationCommandTarget::InvocationInfo info (kLoadCommand);
        info.originatingComponent = this;
        Commands::GetInstance()->invoke (info, false);
    }
}

void TemplateListBox::deleteKeyPressed (int)
{
    // As a shortcut key does: the command is given now, on the row selected now, and takes its
    // place among the user's actions (a posted command would come behind what the user does
    // next, on whatever row is selected then).
    Commands::GetInstance()->invokeDirectly (kDeleteCommand, false);
}

bool TemplateListBox::IsSeparator (int row)
{
    const int factory = NumFactory();
    return row == 0 || (factory > 0 && row == factory + 1);
}

juce::String TemplateListBox::GetText (int row)
{
    if (IsSeparator (row))
        return (row == 0 && NumFactory() > 0) ? kFactoryHeading : kUserHeading;

    auto text = TemplateList::GetInstance()->GetTemplate (ConvertToId (row)).GetName();
    if (row == getSelectedRow() && Editor::GetInstance()->IsModified())
        text << "*";
    return text;
}

bool TemplateListBox::IsInterestedInDragType (const juce::String& dragType)
{
    return dragType == MEMORY_DRAG_TYPE;
}

juce::String TemplateListBox::GetDragType (int)
{
    return TEMPLATE_DRAG_TYPE;
}

juce::String TemplateListBox::GetDragValue (int row)
{
    return juce::String (ConvertToId (row));
}

juce::String TemplateListBox::GetDragIdentity (int row)
{
    return TemplateList::GetInstance()->GetTemplate (ConvertToId (row)).GetFile().getFullPathName();
}

juce::String TemplateListBox::FindDragValue (const juce::String& identity)
{
    if (! juce::File::isAbsolutePath (identity))
        return {};
    // Two templates are the same when they name the same file.
    const int id = TemplateList::GetInstance()->GetIndex (Template (juce::File (identity), {}, false));
    return id >= 0 ? juce::String (id) : juce::String();
}

juce::String TemplateListBox::BuildDropActionMessage (const juce::String&, const juce::String& dragValue, int targetRow)
{
    return juce::String (MEMORY_TO_TEMPLATE_ACTION) + " " + juce::String (dragValue.getIntValue()) + " "
           + juce::String (ConvertToId (targetRow));
}

bool TemplateListBox::CanDropTo (int row)
{
    return IsUserTemplate (row);
}

bool TemplateListBox::CanBeDragged (int row)
{
    return ! IsSeparator (row);
}

juce::String TemplateListBox::BuildRenameActionMessage (int row, const juce::String& newText)
{
    return juce::String (RENAME_TEMPLATE_ACTION) + " " + juce::String (ConvertToId (row)) + " \""
           + newText.removeCharacters ("\"") + "\"";
}

bool TemplateListBox::CanBeRenamed (int row)
{
    return IsUserTemplate (row);
}

bool TemplateListBox::IsImportable (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && TemplateList::GetInstance()->HasRightExtension (juce::File (path));
}

juce::String TemplateListBox::BuildImportActionMessage (const juce::StringArray& files)
{
    juce::String message (IMPORT_FILE_ACTION);
    bool any = false;
    for (const auto& path : files)
    {
        if (! IsImportable (path))
            continue;
        // A double quote inside the path is doubled, so that the quotes around it still
        // delimit it: the file is taken as the Import chooser takes it.
        message << " \"" << path.replace ("\"", "\"\"") << "\"";
        any = true;
    }
    return any ? message : juce::String();
}

bool TemplateListBox::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (IsImportable (path))
            return true;
    return false;
}

void TemplateListBox::fileDragEnter (const juce::StringArray&, int, int)
{
    setColour (Look::libraryListBackgroundColourId,
               findColour (juce::PopupMenu::highlightedBackgroundColourId).withRotatedHue (0.5f).contrasting (0.2f));
    repaint();
}

void TemplateListBox::fileDragExit (const juce::StringArray&)
{
    removeColour (Look::libraryListBackgroundColourId);
    repaint();
}

void TemplateListBox::filesDropped (const juce::StringArray& files, int, int)
{
    const auto message = BuildImportActionMessage (files);
    if (message.isNotEmpty())
        SendAction (message);

    removeColour (Look::libraryListBackgroundColourId);
    repaint();
}
} // namespace tnv
