/*
 * Shows the working memory and the device's memories as rows, and turns selection, drags and drops
 * into memory commands and action messages. The constructor wraps the group's Store and Recall
 * buttons in command buttons and binds them to memory 0. Each selection change then rebinds them
 * to the commands of the selected row. A template dropped here becomes a store message, and a row
 * dragged out carries its index.
 */
#include "view/library/MemoryListBox.h"

#include "model/Commands.h"
#include "model/Device.h"
#include "view/ViewUtilitaries.h"

namespace tnv
{
MemoryListBox::MemoryListBox (juce::Button* store, juce::Button* recall)
    : ILibraryListBox ("Memory List Box")
{
    // The model is set here, once the base is built, because the base needs the model before the
    // list asks it anything.
    setModel (this);
    if (store != nullptr)
        storeCommand = std::make_unique<CommandButton> (*store);
    if (recall != nullptr)
        recallCommand = std::make_unique<CommandButton> (*recall);
    BindButtons (0);
}

MemoryListBox::~MemoryListBox() = default;

void MemoryListBox::BindButtons (int row)
{
    // Without a selection the buttons are bound to 99 and 199, which no target handles.
    if (storeCommand != nullptr)
        storeCommand->SetCommand (kStoreToMemory + row);
    if (recallCommand != nullptr)
        recallCommand->SetCommand (kRecallFromMemory + row);
}

int MemoryListBox::getNumRows()
{
    // There is one row more than the device has memories, because row 0 is the working memory;
    // memory n therefore sits at row n.
    return Device::GetInstance()->GetNumMemories() + 1;
}

void MemoryListBox::selectedRowsChanged (int lastRowSelected)
{
    ILibraryListBox::selectedRowsChanged (lastRowSelected);
    // The base handles the rename delay and the selection guard first, and then the buttons follow
    // the new row.
    BindButtons (lastRowSelected);
}

juce::String MemoryListBox::GetText (int row)
{
    return row == 0 ? juce::String ("Working Memory") : "Memory " + juce::String (row);
}

bool MemoryListBox::IsInterestedInDragType (const juce::String& dragType)
{
    return dragType == TEMPLATE_DRAG_TYPE && Device::GetInstance()->Support (Device::STORE);
}

juce::String MemoryListBox::GetDragType (int)
{
    return MEMORY_DRAG_TYPE;
}

juce::String MemoryListBox::GetDragValue (int row)
{
    return juce::String (row);
}

juce::String MemoryListBox::BuildDropActionMessage (const juce::String&, const juce::String& dragValue, int targetRow)
{
    // The drag value is the template id. Template 3 dropped on row 2 gives the action name
    // followed by "3 2".
    return juce::String (TEMPLATE_TO_MEMORY_ACTION) + " " + juce::String (dragValue.getIntValue()) + " "
           + juce::String (targetRow);
}

bool MemoryListBox::CanDropTo (int)
{
    return true;
}

bool MemoryListBox::CanBeDragged (int)
{
    // Dragging a memory out needs recall support, just as dropping a template in needs store
    // support.
    return Device::GetInstance()->Support (Device::RECALL);
}

juce::String MemoryListBox::BuildRenameActionMessage (int row, const juce::String& newText)
{
    return juce::String (RENAME_MEMORY_ACTION) + " " + juce::String (row) + " \"" + newText.removeCharacters ("\"") + "\"";
}

bool MemoryListBox::CanBeRenamed (int)
{
    // Because this refuses every row, the rename editor never opens on this list.
    return false;
}
} // namespace tnv
