#pragma once

#include "view/CommandButton.h"
#include "view/library/ILibraryListBox.h"

#include <memory>

namespace tnv
{
/** The memory list: the working memory (row 0) and the device's numbered memories. Its
    selection binds the Store and Recall buttons to the memory commands of the selected row.
    A template dropped on a row is stored there (only when the device supports store); a row
    can be dragged onto the template list only when the device supports recall.

    A click on Store or Recall runs its command at once, as a click on a row does, so that the
    actions run in the order the user took them (CommandButton). */
class MemoryListBox : public ILibraryListBox
{
public:
    /** The buttons belong to the memory group; both are bound to the commands of memory 0. */
    MemoryListBox (juce::Button* storeButton, juce::Button* recallButton);
    ~MemoryListBox() override;

    int getNumRows() override;
    void selectedRowsChanged (int lastRowSelected) override;

    juce::String GetText (int row) override;
    bool IsInterestedInDragType (const juce::String& dragType) override;
    juce::String GetDragType (int row) override;
    juce::String GetDragValue (int row) override;
    juce::String BuildDropActionMessage (const juce::String& dragType, const juce::String& dragValue,
                                         int targetRow) override;
    bool CanDropTo (int row) override;
    bool CanBeDragged (int row) override;
    juce::String BuildRenameActionMessage (int row, const juce::String& newText) override;
    bool CanBeRenamed (int row) override;

private:
    void BindButtons (int row);

    std::unique_ptr<CommandButton> storeCommand, recallCommand;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryListBox)
};
} // namespace tnv
