/*
 * Builds the template group: the list, with six buttons below it in three rows of two. Each button
 * is wrapped by a command button that runs its command when clicked. The listener is attached to
 * the list and detached when the group is destroyed. SetContent refreshes the rows and lays the
 * group out again, while UpdateContent only refreshes the rows.
 */
#include "view/library/TemplateGroup.h"

#include "model/Commands.h"
#include "view/ViewUtilitaries.h"

namespace tnv
{
TemplateGroup::TemplateGroup (juce::ActionListener* actionListener)
    : juce::GroupComponent ("TemplateGroup", "TEMPLATES"),
      listener (actionListener),
      saveButton (SAVE_BUTTON_NAME),
      saveAsButton (SAVE_AS_BUTTON_NAME),
      newButton (NEW_BUTTON_NAME),
      deleteButton (DELETE_BUTTON_NAME),
      importButton (IMPORT_BUTTON_NAME),
      exportButton (EXPORT_BUTTON_NAME)
{
    templateListBox.setMultipleSelectionEnabled (false);
    if (listener != nullptr)
        templateListBox.addActionListener (listener);

    // Each command button was tied to its button as a member; here it gets its command id.
    saveAsCommand.SetCommand (kSaveAsCommand);
    saveCommand.SetCommand (kSaveCommand);
    newCommand.SetCommand (kNewCommand);
    deleteCommand.SetCommand (kDeleteCommand);
    importCommand.SetCommand (kImportCommand);
    exportCommand.SetCommand (kExportCommand);

    resized();

    addAndMakeVisible (templateListBox);
    for (auto* button : { &saveButton, &saveAsButton, &newButton, &deleteButton, &importButton, &exportButton })
        addAndMakeVisible (button);
}

TemplateGroup::~TemplateGroup()
{
    if (listener != nullptr)
        templateListBox.removeActionListener (listener);
}

void TemplateGroup::SetContent()
{
    templateListBox.updateContent();
    resized();
}

void TemplateGroup::UpdateContent()
{
    templateListBox.updateContent();
}

void TemplateGroup::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    constexpr int buttonWidth = 98;
    constexpr int buttonHeight = 26;

    // The list takes all but 125 pixels: 31 above it for the heading and 94 below it for the
    // buttons. In a 400-pixel group the list is 275 tall and ends at 306, 4 pixels above the Save
    // row at 310.
    templateListBox.setBounds (8, 31, w - 16, h - 125);
    // The button rows are 30 pixels apart, counted up from the bottom, which leaves 4 pixels
    // between rows and below the last row.
    saveButton.setBounds (8, h - 90, buttonWidth, buttonHeight);
    saveAsButton.setBounds (114, h - 90, buttonWidth, buttonHeight);
    newButton.setBounds (8, h - 60, buttonWidth, buttonHeight);
    deleteButton.setBounds (114, h - 60, buttonWidth, buttonHeight);
    importButton.setBounds (8, h - 30, buttonWidth, buttonHeight);
    exportButton.setBounds (114, h - 30, buttonWidth, buttonHeight);
}
} // namespace tnv
