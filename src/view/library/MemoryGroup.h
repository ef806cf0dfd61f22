#pragma once

#include "view/TextImageButton.h"
#include "view/library/MemoryListBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** The "Memories" group of the device panel: the memory list with its Store and Recall
    buttons, enabled only while the device is connected. The listener (the preset controller)
    receives the list's action messages. */
class MemoryGroup : public juce::GroupComponent
{
public:
    explicit MemoryGroup (juce::ActionListener* listener);
    ~MemoryGroup() override;

    /** Refreshes the rows, follows the connection state and lays out again (device change). */
    void SetContent();
    /** Enabled only while the device is connected. */
    void UpdateContent();

    MemoryListBox* GetMemoryListBox() { return &memoryListBox; }
    TextImageButton* GetStoreButton() { return &storeButton; }
    TextImageButton* GetRecallButton() { return &recallButton; }

    void lookAndFeelChanged() override;
    void resized() override;

private:
    juce::ActionListener* listener;
    TextImageButton storeButton;
    TextImageButton recallButton;
    MemoryListBox memoryListBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryGroup)
};
} // namespace tnv
