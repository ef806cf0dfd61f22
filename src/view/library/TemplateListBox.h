#pragma once

#include "view/library/ILibraryListBox.h"

namespace tnv
{
/** The template list: the device's factory templates and user templates under two headings.
    Selecting a template (unless silently) invokes the Load command; memories dropped on a row
    and template files dropped on the list become action messages.

    A drag carries the pressed template by its file: the drop names it by its id as it is then,
    so that templates added or removed meanwhile do not change what is dropped.

    Rows, with F factory and U user templates: heading "Factory Templates" and F rows when F > 0,
    then heading "User Templates" and U rows when U > 0. Template ids number the factory
    templates first (see TemplateList). */
class TemplateListBox : public ILibraryListBox,
                        public juce::FileDragAndDropTarget
{
public:
    TemplateListBox();
    ~TemplateListBox() override;

    /** Selects the row of a template id alone (-1 clears the selection). A silent selection
        does not run the Load command; any other selection of a template runs it, also when
        its row was the one selected already. */
    void SetSelectedId (int id, bool silent, bool dontScroll);
    /** The selected template id; -1 when nothing or a heading is selected. */
    int GetSelectedId() const;
    /** The template id selected after the previous selection change. */
    int GetPreviouslySelectedId() const { return previouslySelectedId; }

    int ConvertToRow (int id) const;
    int ConvertToId (int row) const;
    bool IsUserTemplate (int row) const;

    int getNumRows() override;
    void selectedRowsChanged (int lastRowSelected) override;
    /** A click on the row that was selected already changes no selection, yet it is the
        user's latest choice: the Load command is invoked with this list as the originating
        component, so that a load waiting for another template is taken back. */
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void deleteKeyPressed (int lastRowSelected) override;

    bool IsSeparator (int row) override;
    juce::String GetText (int row) override;
    bool IsInterestedInDragType (const juce::String& dragType) override;
    juce::String GetDragType (int row) override;
    juce::String GetDragValue (int row) override;
    /** The full path of the row's template file. */
    juce::String GetDragIdentity (int row) override;
    /** The template id now of the template whose file the path names; empty when the list no
        longer holds it. */
    juce::String FindDragValue (const juce::String& identity) override;
    juce::String BuildDropActionMessage (const juce::String& dragType, const juce::String& dragValue,
                                         int targetRow) override;
    bool CanDropTo (int row) override;
    bool CanBeDragged (int row) override;
    juce::String BuildRenameActionMessage (int row, const juce::String& newText) override;
    bool CanBeRenamed (int row) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** The "Import" message for dropped paths: one quoted path per file with the template
        extension, a double quote inside a path doubled. Empty when no path is left. */
    static juce::String BuildImportActionMessage (const juce::StringArray& files);

private:
    static bool IsImportable (const juce::String& path);

    bool silentSelection = false;
    int previouslySelectedId = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemplateListBox)
};
} // namespace tnv
