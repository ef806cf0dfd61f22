#include "view/library/MemoryListBox.h"

#include "model/Commands.h"
#include "model/Device.h"
#include "view/ViewUtilitaries.h"

namespace tnv
{
MemoryListBox::MemoryListBox (juce::Button* store, juce::Button* recall)
    : ILibraryListBox ("Memory List Box"), storeButton (store), recallButton (recall)
{
    setModel (this);
    for (auto* button : { storeButton, recallButton })
        if (button != nullptr)
            button->onClick = [button] { Invoke (button); };
    Commands::GetInstance()->addListener (this);
    BindButtons (0);
}

MemoryListBox::~MemoryListBox()
{
    if (Commands::HasInstance())
        Commands::GetInstance()->removeListener (this);
}

void MemoryListBox::BindButtons (int row)
{
    // Without a selection the buttons are bound to 99 and 199, which no target handles. A
    // button given the command manager would post its command to run later: the buttons keep
    // the command's id only, and a click invokes it here.
    if (storeButton != nullptr)
        storeButton->setCommandToTrigger (nullptr, kStoreToMemory + row, false);
    if (recallButton != nullptr)
        recallButton->setCommandToTrigger (nullptr, kRecallFromMemory + row, false);
    applicationCommandListChanged();
}

void MemoryListBox::applicationCommandListChanged()
{
    UpdateButton (storeButton);
    UpdateButton (recallButton);
}

void MemoryListBox::UpdateButton (juce::Button* button)
{
    if (button == nullptr)
        return;

    auto& commands = *Commands::GetInstance();
    const auto id = button->getCommandID();
    juce::ApplicationCommandInfo info (0);
    if (commands.getTargetForCommand (id, info) == nullptr)
    {
        button->setEnabled (false);
        return;
    }

    auto tooltip = info.description.isNotEmpty() ? info.description : info.shortName;
    for (const auto& key : commands.getKeyMappings()->getKeyPressesAssignedToCommand (id))
    {
        const auto text = key.getTextDescription();
        tooltip << " [" << (text.length() == 1 ? TRANS ("shortcut") + ": '" + text + "'" : text) << ']';
    }
    button->setTooltip (tooltip);
    button->setEnabled ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0);
}

void MemoryListBox::Invoke (juce::Button* button)
{
    juce::ApplicationCommandTarget::InvocationInfo info (button->getCommandID());
    info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromButton;
    info.originatingComponent = button;
    Commands::GetInstance()->invoke (info, false);
}

int MemoryListBox::getNumRows()
{
    return Device::GetInstance()->GetNumMemories() + 1;
}

void MemoryListBox::selectedRowsChanged (int lastRowSelected)
{
    ILibraryListBox::selectedRowsChanged (lastRowSelected);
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
    return juce::String (TEMPLATE_TO_MEMORY_ACTION) + " " + juce::String (dragValue.getIntValue()) + " "
           + juce::String (targetRow);
}

bool MemoryListBox::CanDropTo (int)
{
    return true;
}

bool MemoryListBox::CanBeDragged (int)
{
    return Device::GetInstance()->Support (Device::RECALL);
}

juce::String MemoryListBox::BuildRenameActionMessage (int row, const juce::String& newText)
{
    return juce::String (RENAME_MEMORY_ACTION) + " " + juce::String (row) + " \"" + newText.removeCharacters ("\"") + "\"";
}

bool MemoryListBox::CanBeRenamed (int)
{
    return false;
}
} // namespace tnv
