#pragma once

#include "view/CommandButton.h"
#include "view/library/TemplateListBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** The "TEMPLATES" group: the template list and the Save, Save As, New, Delete, Import and
    Export buttons, each bound to its command (CommandButton). The listener (the preset controller) receives the
    list's action messages. */
class TemplateGroup : public juce::GroupComponent
{
public:
    explicit TemplateGroup (juce::ActionListener* listener);
    ~TemplateGroup() override;

    /** Refreshes the rows and lays the group out again (after a device change). */
    void SetContent();
    /** Refreshes the rows (after a library change or an edit). */
    void UpdateContent();

    TemplateListBox* GetTemplateListBox() { return &templateListBox; }

    void resized() override;

private:
    juce::ActionListener* listener;
    TemplateListBox templateListBox;
    juce::TextButton saveButton, saveAsButton, newButton, deleteButton, importButton, exportButton;
    /** The buttons' commands, run in the order of the user's actions. */
    CommandButton saveCommand { saveButton }, saveAsCommand { saveAsButton }, newCommand { newButton },
                  deleteCommand { deleteButton }, importCommand { importButton }, exportCommand { exportButton };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemplateGroup)
};
} // namespace tnv
