#include "view/library/ILibraryListBox.h"
#include "CThreadCheck.h"

#include "model/ActionOrder.h"
#include "model/Dialogs.h"
#include "view/Look.h"
#include "view/ViewUtilitaries.h"
#include "view/library/FileNameFilter.h"

#include <utility>

namespace tnv
{
namespace
{
    /** The drop-target colour made from a highlight colour. */
    juce::Colour DropColour (juce::Colour highlight)
    {
        return highlight.withRotatedHue (0.5f).contrasting (0.2f);
    }
} // namespace

//==============================================================================
ILibraryListBox::RenameLabel::RenameLabel (ILibraryListBox& ownerList, int row)
    : FileNameLabel (juce::String (TEMPLATE_LABEL_NAME), {}), owner (ownerList), rowNumber (row)
{
}

bool ILibraryListBox::RenameLabel::keyPressed (const juce::KeyPress& key)
{
    // A key ends a rename waiting for its delay; the list's viewport may take some keys before
    // the list sees them.
    owner.CancelPendingRename();
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return false;

    // The typed name goes out first: the move loads another row, whose refresh closes the editor.
    if (auto* editor = getCurrentTextEditor())
        textEditorReturnKeyPressed (*editor);

    return owner.keyPressed (key);
}

void ILibraryListBox::RenameLabel::focusOfChildComponentChanged (FocusChangeType cause)
{
    FileNameLabel::focusOfChildComponentChanged (cause);

    // The editor reports its focus loss only later, by a posted message: by then the click that
    // took the focus may have selected another row, whose refresh closed the editor unsent. The
    // name goes out at once instead (a modal dialog taking the focus is no loss).
    if (auto* editor = getCurrentTextEditor())
        if (! hasKeyboardFocus (true) && ! isCurrentlyBlockedByAnotherModalComponent())
            textEditorReturnKeyPressed (*editor);
}

void ILibraryListBox::RenameLabel::editorShown (juce::TextEditor* editor)
{
    renameSent = false;
    FileNameLabel::editorShown (editor);
}

void ILibraryListBox::RenameLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // The editor stays open until the action refreshes the rows; by then the row may show
    // another template, so a second Return or the focus loss of the closing editor sends nothing.
    if (renameSent)
        return;

    renameSent = true;
    owner.SendAction (owner.BuildRenameActionMessage (rowNumber, editor.getText()));
}

//==============================================================================
/** Notes, as the list handles each press of a mouse button on it, what a drag from that press
    would carry: the rows may change before the drag starts (an action that waited runs, a
    template comes in above). */
class ILibraryListBox::PressWatch : public juce::MouseListener
{
public:
    explicit PressWatch (ILibraryListBox& watched) : list (watched) { list.addMouseListener (this, true); }
    ~PressWatch() override { list.removeMouseListener (this); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        const auto at = e.getEventRelativeTo (&list).getPosition();
        const int row = list.getRowContainingPosition (at.x, at.y);
        source = e.source.getIndex();
        description = row != -1 ? list.DescribeDrag (row) : juce::var();
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (e.source.getIndex() == source)
        {
            source = -1;
            description = juce::var();
        }
    }

    /** True, with what its press noted, while a button pressed on the list is down. */
    bool GetPressedDrag (juce::var& result) const
    {
        for (const auto& mouse : juce::Desktop::getInstance().getMouseSources())
        {
            if (source != -1 && mouse.getIndex() == source && mouse.isDragging())
            {
                result = description;
                return true;
            }
        }
        return false;
    }

private:
    ILibraryListBox& list;
    int source = -1;
    juce::var description;
};

//==============================================================================
/** While a rename waits for its delay, ends it as soon as the user turns to anything else: a
    press of a mouse button anywhere in the program but on the row clicked twice (a second
    click there is the list's own to handle), or the keyboard focus on a component outside the
    list. It listens to the desktop only while a rename waits. */
class ILibraryListBox::RenameWatch : public juce::MouseListener,
                                     public juce::FocusChangeListener
{
public:
    explicit RenameWatch (ILibraryListBox& watched) : list (watched) {}
    ~RenameWatch() override { Stop(); }

    void Start()
    {
        if (std::exchange (watching, true))
            return;
        auto& desktop = juce::Desktop::getInstance();
        desktop.addGlobalMouseListener (this);
        desktop.addFocusChangeListener (this);
    }

    void Stop()
    {
        if (! std::exchange (watching, false))
            return;
        auto& desktop = juce::Desktop::getInstance();
        desktop.removeGlobalMouseListener (this);
        desktop.removeFocusChangeListener (this);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (auto* pressed = e.eventComponent; pressed != nullptr && (pressed == &list || list.isParentOf (pressed)))
        {
            const auto at = e.getEventRelativeTo (&list).getPosition();
            if (list.getRowContainingPosition (at.x, at.y) == list.renameRow)
                return;
        }
        list.CancelPendingRename();
    }

    void globalFocusChanged (juce::Component*) override
    {
        // The desktop reports a change later: what has the focus counts.
        if (list.IsFocusElsewhere())
            list.CancelPendingRename();
    }

private:
    ILibraryListBox& list;
    bool watching = false;
};

//==============================================================================
ILibraryListBox::ILibraryListBox (const juce::String& componentName)
    : juce::ListBox (componentName, nullptr),
      pressWatch (std::make_unique<PressWatch> (*this)),
      renameWatch (std::make_unique<RenameWatch> (*this))
{
    TANDREL_ASSERT_MESSAGE_THREAD();
}

ILibraryListBox::~ILibraryListBox()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    stopTimer (kSelectionGuardTimer);
    stopTimer (kRenameTimer);
    setModel (nullptr);
}

void ILibraryListBox::addActionListener (juce::ActionListener* listener)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    actionListeners.addIfNotAlreadyThere (listener);
}

void ILibraryListBox::removeActionListener (juce::ActionListener* listener)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    actionListeners.removeAllInstancesOf (listener);
}

void ILibraryListBox::SendAction (const juce::String& message)
{
    SendAction ([message] { return message; });
}

void ILibraryListBox::SendAction (std::function<juce::String()> makeMessage)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    ActionOrder::DeliverLater ([list = juce::Component::SafePointer<ILibraryListBox> (this), makeMessage = std::move (makeMessage)]
    {
        if (list == nullptr)
            return;
        const auto message = makeMessage();
        if (message.isEmpty())
            return;
        // A listener may be removed by another one's action.
        for (auto* listener : juce::Array<juce::ActionListener*> (list->actionListeners))
            if (list != nullptr && list->actionListeners.contains (listener))
                listener->actionListenerCallback (message);
    });
}

void ILibraryListBox::EditSelectedRow()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    const int row = getSelectedRow();
    if (row == -1 || ! CanBeRenamed (row) || IsAnotherWindowModal())
        return;

    if (auto* label = dynamic_cast<RenameLabel*> (getComponentForRowNumber (row)))
    {
        label->showEditor();
        if (auto* editor = label->getCurrentTextEditor())
            editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    }
}

juce::Component* ILibraryListBox::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    auto* label = dynamic_cast<RenameLabel*> (existing);
    if (row < 0 || row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }

    if (label == nullptr)
    {
        delete existing;
        label = new RenameLabel (*this, row);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentWhite);
    }
    else
    {
        label->SetRowNumber (row);
    }

    // Setting the text closes an open editor silently: a refresh ends a rename in progress,
    // except on a rename just opened on the selected row that still shows the same name (a
    // refresh right after Save As or New must not take the editor away from the user).
    const bool keepEditor = label->IsRenaming() && label->GetRowNumber() == row && isSelected
                            && FileNameFilter::Filter (GetText (row)) == label->getText();
    if (! keepEditor)
        label->setText (GetText (row), juce::dontSendNotification);

    const bool separator = IsSeparator (row);
    if (separator)
    {
        label->setFont (label->getFont().boldened());
        label->setInterceptsMouseClicks (true, true);
        label->setEditable (false, false, false);
    }
    else
    {
        label->setFont (label->getFont().withStyle (juce::Font::plain));
        label->setInterceptsMouseClicks (false, true);
        label->setEditable (false, true, false);
    }

    juce::Colour textColour;
    if (row == rowUnderDrag || isSelected)
        textColour = findColour (juce::PopupMenu::highlightedTextColourId);
    else if (separator)
        textColour = findColour (juce::PopupMenu::headerTextColourId);
    else
        textColour = findColour (juce::ListBox::textColourId);
    label->setColour (juce::Label::textColourId, textColour);

    return label;
}

void ILibraryListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected)
{
    const auto rowArea = getRowPosition (row, true);
    juce::Path outline;
    outline.addRoundedRectangle (getLocalBounds().toFloat().translated ((float) -rowArea.getX(), (float) -rowArea.getY()),
                                 kCornerSize);
    g.reduceClipRegion (outline);

    const bool dropTarget = row == rowUnderDrag;
    auto& lookAndFeel = getLookAndFeel();
    if (auto* look = dynamic_cast<Look*> (&lookAndFeel); look != nullptr && look->isColourSpecified (Look::highlightTopColourId))
    {
        look->drawListBoxItem (g, width, height, isSelected, dropTarget, *this);
        return;
    }

    const auto highlight = findColour (juce::PopupMenu::highlightedBackgroundColourId);
    if (dropTarget)
        g.fillAll (DropColour (highlight));
    else if (isSelected)
        g.fillAll (highlight);
}

void ILibraryListBox::CancelPendingRename()
{
    stopTimer (kRenameTimer);
    renameRow = -1;
    renameWatch->Stop();
}

bool ILibraryListBox::IsFocusElsewhere() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && focused != this && ! isParentOf (focused);
}

bool ILibraryListBox::IsAnotherWindowModal() const
{
    if (Dialogs::IsModalLoopRunning())
        return true;

    for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
        if (auto* modal = juce::Component::getCurrentlyModalComponent (i); modal != nullptr && ! isParentOf (modal))
            return true;
    return false;
}

void ILibraryListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (isTimerRunning (kRenameTimer))
    {
        CancelPendingRename();
        return;
    }

    if (e.mods.isLeftButtonDown() && isRowSelected (row) && ! selectionJustChanged && CanBeRenamed (row))
    {
        renameRow = row;
        startTimer (kRenameTimer, kRenameDelayMs);
        renameWatch->Start();
    }
}

void ILibraryListBox::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    CancelPendingRename();
}

void ILibraryListBox::selectedRowsChanged (int)
{
    // The row clicked twice is no longer the one selected.
    CancelPendingRename();
    selectionJustChanged = true;
    startTimer (kSelectionGuardTimer, kSelectionGuardMs);
}

void ILibraryListBox::deleteKeyPressed (int)
{
}

juce::var ILibraryListBox::DescribeDrag (int row)
{
    if (! CanBeDragged (row))
        return {};

    auto* description = new juce::DynamicObject();
    description->setProperty ("type", GetDragType (row));
    description->setProperty ("value", GetDragValue (row));
    description->setProperty ("identity", GetDragIdentity (row));
    return juce::var (description);
}

juce::var ILibraryListBox::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    if (! isEnabled() || rows.isEmpty())
        return {};

    // The framework offers the selected rows, as it selects on the press. The press on a row
    // may have asked to load it, and a load that has to wait puts the selection back on the
    // edited row; an action that waited may have changed the rows since: the drag carries
    // what the pressed row held at the press all the same.
    juce::var pressed;
    if (pressWatch->GetPressedDrag (pressed))
        return pressed;
    return DescribeDrag (rows[0]);
}

juce::String ILibraryListBox::GetCurrentDragValue (const SourceDetails& details)
{
    const auto& description = details.description;
    auto* source = dynamic_cast<ILibraryListBox*> (details.sourceComponent.get());
    if (source != nullptr && description.hasProperty ("identity"))
        return source->FindDragValue (description["identity"].toString());
    return description["value"].toString();
}

int ILibraryListBox::FindRowOf (const juce::String& identity)
{
    for (int row = 0; row < getNumRows(); ++row)
        if (GetDragIdentity (row) == identity)
            return row;
    return -1;
}

juce::String ILibraryListBox::GetDragIdentity (int row)
{
    return GetDragValue (row);
}

juce::String ILibraryListBox::FindDragValue (const juce::String& identity)
{
    return identity;
}

bool ILibraryListBox::isInterestedInDragSource (const SourceDetails& details)
{
    return isEnabled() && IsInterestedInDragType (details.description["type"].toString());
}

void ILibraryListBox::UpdateDropRow (const SourceDetails& details)
{
    int row = getRowContainingPosition (details.localPosition.x, details.localPosition.y);
    if (row == -1 || ! CanDropTo (row))
        row = -1;

    if (row != rowUnderDrag)
    {
        const int previous = rowUnderDrag;
        rowUnderDrag = row;
        updateContent();
        repaintRow (previous);
        repaintRow (row);
    }
}

void ILibraryListBox::itemDragEnter (const SourceDetails& details) { UpdateDropRow (details); }
void ILibraryListBox::itemDragMove (const SourceDetails& details)  { UpdateDropRow (details); }

void ILibraryListBox::itemDragExit (const SourceDetails&)
{
    rowUnderDrag = -1;
    updateContent();
    repaint();
}

void ILibraryListBox::itemDropped (const SourceDetails& details)
{
    const int row = getRowContainingPosition (details.localPosition.x, details.localPosition.y);
    const auto type = details.description["type"].toString();
    if (row != -1 && IsInterestedInDragType (type))
    {
        // The message comes a moment later, after what the user gave before the drop, which may
        // change the rows: it names what the drag carries and what the drop went onto as they
        // are then, or is not sent when either is gone.
        const auto target = GetDragIdentity (row);
        const juce::Component::SafePointer<ILibraryListBox> source (dynamic_cast<ILibraryListBox*> (details.sourceComponent.get()));
        const bool identified = source != nullptr && details.description.hasProperty ("identity");
        const auto carried = details.description[identified ? "identity" : "value"].toString();
        SendAction ([this, source, identified, carried, target, type, row]
        {
            const auto value = ! identified ? carried : source != nullptr ? source->FindDragValue (carried) : juce::String();
            const int targetRow = target.isEmpty() ? row : FindRowOf (target);
            if (value.isEmpty() || targetRow == -1)
                return juce::String();
            return BuildDropActionMessage (type, value, targetRow);
        });
    }

    if (rowUnderDrag != -1)
    {
        const int previous = rowUnderDrag;
        rowUnderDrag = -1;
        updateContent();
        repaintRow (previous);
    }
}

bool ILibraryListBox::IsSeparator (int)
{
    return false;
}

void ILibraryListBox::timerCallback (int timerId)
{
    stopTimer (timerId);

    if (timerId == kSelectionGuardTimer)
    {
        selectionJustChanged = false;
    }
    else if (timerId == kRenameTimer)
    {
        // The timer also ticks inside a question's modal loop, and the question may have come
        // from another click whose own handling has not been reached yet. The desktop reports
        // a focus change later than it happens: the user may have turned elsewhere meanwhile.
        const int row = std::exchange (renameRow, -1);
        renameWatch->Stop();
        if (row == getSelectedRow() && ! IsFocusElsewhere())
            EditSelectedRow();
    }
}

void ILibraryListBox::paint (juce::Graphics& g)
{
    g.setColour (findColour (Look::libraryListBackgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), kCornerSize);
}

void ILibraryListBox::paintOverChildren (juce::Graphics& g)
{
    const auto outline = findColour (juce::ListBox::outlineColourId);
    Look::drawRoundedRectReliefOutline (g, 0.0f, 0.0f, (float) getWidth(), (float) getHeight(), kCornerSize,
                                        outline, outline.withMultipliedBrightness (0.4f), true);
}

int ILibraryListBox::FindSelectableRow (int from, int step)
{
    const int numRows = getNumRows();
    for (int row = from; row >= 0 && row < numRows; row += step)
        if (! IsSeparator (row))
            return row;
    return -1;
}

void ILibraryListBox::SelectAlone (int row)
{
    if (row >= 0)
        selectRow (row, false, true);
}

bool ILibraryListBox::keyPressed (const juce::KeyPress& key)
{
    CancelPendingRename();

    const int numRows = getNumRows();
    const int selected = getSelectedRow();
    const int page = juce::jmax (1, getNumRowsOnScreen());
    const int code = key.getKeyCode();
    const bool shift = key.getModifiers().isShiftDown();

    if (code == juce::KeyPress::upKey || (code == juce::KeyPress::tabKey && shift))
    {
        if (selected > 0)
            SelectAlone (FindSelectableRow (selected - 1, -1));
        return true;
    }

    if (code == juce::KeyPress::downKey || code == juce::KeyPress::tabKey)
    {
        SelectAlone (FindSelectableRow (selected + 1, 1));
        return true;
    }

    if (code == juce::KeyPress::pageUpKey)
    {
        int row = selected - page;
        while (row >= 0 && IsSeparator (row))
            --row;
        SelectAlone (row < 0 ? FindSelectableRow (0, 1) : row);
        return true;
    }

    if (code == juce::KeyPress::pageDownKey)
    {
        int row = selected + page;
        while (row < numRows && row >= 0 && IsSeparator (row))
            ++row;
        if (row >= numRows)
            SelectAlone (FindSelectableRow (numRows - 1, -1));
        else
            SelectAlone (row);
        return true;
    }

    if (code == juce::KeyPress::homeKey)
    {
        SelectAlone (FindSelectableRow (0, 1));
        return true;
    }

    if (code == juce::KeyPress::endKey)
    {
        SelectAlone (FindSelectableRow (numRows - 1, -1));
        return true;
    }

    return juce::ListBox::keyPressed (key);
}

void ILibraryListBox::focusLost (FocusChangeType cause)
{
    CancelPendingRename();
    juce::ListBox::focusLost (cause);
}

void ILibraryListBox::focusOfChildComponentChanged (FocusChangeType cause)
{
    // The keyboard focus is mostly on a row's label, whose loss focusLost does not see.
    if (! hasKeyboardFocus (true))
        CancelPendingRename();
    juce::ListBox::focusOfChildComponentChanged (cause);
}
} // namespace tnv
