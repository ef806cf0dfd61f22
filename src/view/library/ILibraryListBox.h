#pragma once

#include "view/library/FileNameLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tnv
{
/** The list behind the template and memory lists: rounded rows, headings that neither the mouse
    nor the keys can select, renaming in place by a second click on the selected row, and drag and
    drop between the lists. Every rename and every drop becomes a plain-text action message for
    the listeners; what a row shows and what the messages say come from the subclass.

    The list is its own model. Timer 0 is the 100 ms guard after a selection change (a click in
    that time does not start a rename); timer 1 is the 500 ms delay between the click on the
    selected row and the opening of its editor. The delay ends without an editor as soon as the
    user turns to anything else: a second click or a double click, a press of a mouse button
    anywhere else in the program, a key, a selection change, or the keyboard focus going
    anywhere outside the list. An editor opens only on the row that was clicked twice and never
    above a question.

    A drag carries what the pressed row held when the press was handled, whatever the list
    selects or shows meanwhile: the press notes it by an identity that a change of the rows
    leaves alone (GetDragIdentity), and the drop names it as it is then, or is refused when it
    is gone. Message thread only. */
class ILibraryListBox : public juce::ListBox,
                        public juce::ListBoxModel,
                        public juce::ActionBroadcaster,
                        public juce::DragAndDropTarget,
                        public juce::MultiTimer
{
public:
    static constexpr int kSelectionGuardTimer = 0;
    static constexpr int kRenameTimer = 1;
    static constexpr int kSelectionGuardMs = 100;
    static constexpr int kRenameDelayMs = 500;
    static constexpr float kCornerSize = 6.0f;

    /** The in-place rename label of one row. Return, or the editor losing the focus, sends the
        owner's rename message, once per opening of the editor; Escape closes it silently. Tab
        sends it too, then moves the list's selection. */
    class RenameLabel : public FileNameLabel
    {
    public:
        RenameLabel (ILibraryListBox& owner, int row);

        void SetRowNumber (int row) { rowNumber = row; }
        int GetRowNumber() const { return rowNumber; }

        bool keyPressed (const juce::KeyPress&) override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override;

        /** True while the editor is open and its name has not been sent yet. */
        bool IsRenaming() const { return isBeingEdited() && ! renameSent; }

    protected:
        void editorShown (juce::TextEditor*) override;
        void focusOfChildComponentChanged (FocusChangeType) override;

    private:
        ILibraryListBox& owner;
        int rowNumber;
        bool renameSent = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenameLabel)
    };

    /** The subclass makes itself the model (setModel (this)) once it is constructed: the model
        part must exist before the list asks it anything. */
    explicit ILibraryListBox (const juce::String& componentName);
    ~ILibraryListBox() override;

    /** The listeners of the action messages. They hide the broadcaster's own: the list delivers
        its messages itself, in the user's order (SendAction). */
    void addActionListener (juce::ActionListener* listener);
    void removeActionListener (juce::ActionListener* listener);

    /** Sends an action message to the listeners a moment later, as the framework's broadcaster
        does; the action takes its place among the user's actions now, when the user gives it
        (ActionOrder), so that what the user does next comes after it. */
    void SendAction (const juce::String& message);
    /** The same for a message that is made when it is delivered (what it names may have moved
        in the list meanwhile); an empty message is not sent. */
    void SendAction (std::function<juce::String()> makeMessage);

    /** Opens the rename editor on the selected row when that row can be renamed, unless
        another window of the program is modal: the editor enters the modal state itself, and
        would take the input of a question open beneath it. */
    void EditSelectedRow();

    /** Stops a rename waiting for its delay. A subclass calls it before anything that a new
        selection starts, which may open a question in a modal loop of its own. */
    void CancelPendingRename();

    /** The row highlighted as drop target, -1 for none. */
    int GetRowUnderDrag() const { return rowUnderDrag; }

    /** The value of what a drag carries, as the list it comes from names it now (its rows may
        have changed since the press); empty when that is gone. A drag from elsewhere gives
        its description's value. */
    static juce::String GetCurrentDragValue (const SourceDetails& details);

    // ListBoxModel
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool isSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

    // DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;

    // What the subclass says about its rows.
    virtual bool IsSeparator (int row);
    virtual juce::String GetText (int row) = 0;
    virtual bool IsInterestedInDragType (const juce::String& dragType) = 0;
    virtual juce::String GetDragType (int row) = 0;
    virtual juce::String GetDragValue (int row) = 0;
    /** What the row holds, by a name that a change of the rows leaves alone; the drag value
        unless the subclass says otherwise. */
    virtual juce::String GetDragIdentity (int row);
    /** The drag value now of what an identity names; empty when it is gone. The identity
        itself unless the subclass says otherwise. */
    virtual juce::String FindDragValue (const juce::String& identity);
    virtual juce::String BuildDropActionMessage (const juce::String& dragType, const juce::String& dragValue,
                                                 int targetRow) = 0;
    virtual bool CanDropTo (int row) = 0;
    virtual bool CanBeDragged (int row) = 0;
    virtual juce::String BuildRenameActionMessage (int row, const juce::String& newText) = 0;
    virtual bool CanBeRenamed (int row) = 0;

    void timerCallback (int timerId) override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;

private:
    class PressWatch;
    class RenameWatch;

    /** The row that holds what the identity names (GetDragIdentity); -1 when none does. */
    int FindRowOf (const juce::String& identity);
    /** The description of a drag of the row; void when the row cannot be dragged. */
    juce::var DescribeDrag (int row);
    /** The nearest row from `from` on, stepping by `step`, that is no separator; -1 when none. */
    int FindSelectableRow (int from, int step);
    void SelectAlone (int row);
    void UpdateDropRow (const SourceDetails&);
    /** True while a window of the program other than this list's own editor is modal, or one
        of its modal loops runs (a native chooser shows no modal component). */
    bool IsAnotherWindowModal() const;
    /** True while a component outside the list has the keyboard focus. */
    bool IsFocusElsewhere() const;

    int rowUnderDrag = -1;
    bool selectionJustChanged = false;
    juce::Array<juce::ActionListener*> actionListeners;
    /** The row clicked twice while the rename delay runs; -1 otherwise. */
    int renameRow = -1;
    std::unique_ptr<PressWatch> pressWatch;
    std::unique_ptr<RenameWatch> renameWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ILibraryListBox)
};
} // namespace tnv
