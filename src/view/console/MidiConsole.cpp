/*
 * Shows MIDI messages as coloured, selectable text in a scrolling console. Print filters each
 * message by direction and kind; Describe names it and picks its colour. The MidiTextLayout then
 * wraps the Line into display lines no wider than the view in characters, stored in a fixed-size
 * ring that drops the oldest line when full. Relayout and scrolling to the bottom wait for a short
 * timer, so a burst of messages shares one. The selection is a start and end line and character,
 * copied as text, whole lines or message bytes.
 */
#include "view/console/MidiConsole.h"
#include "CThreadCheck.h"

#include "model/Commands.h"
#include "model/DataUtilitaries.h"
#include "model/Dialogs.h"
#include "view/Look.h"

#include <algorithm>
#include <cmath>

namespace tnv
{
namespace
{
    constexpr int kPrefixLength = 4;   // " In:" or "Out:"
    constexpr int kByteLength = 4;     // every byte takes four characters in both modes
    constexpr int kRelayoutDelayMs = 50;
    constexpr int kAutoRepeatMs = 100;
    // A drag within 20 px of the viewport's edge scrolls it, by up to 20 px per step.
    constexpr int kAutoScrollBorder = 20;
    constexpr int kAutoScrollSpeed = 20;

    /** Each byte as two blanks and two upper-case hexadecimal digits (padded), or as bare
        digits separated by blanks. */
    juce::String toHexString (const std::vector<juce::uint8>& bytes, bool padded)
    {
        juce::String text;
        text.preallocateBytes (bytes.size() * kByteLength);
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            if (padded)
                text << "  ";
            else if (i > 0)
                text << " ";
            // E.g. padded {0x90, 0x3C} gives "  90  3C"; unpadded gives "90 3C".
            text << juce::String::toHexString (static_cast<int> (bytes[i])).toUpperCase().paddedLeft ('0', 2);
        }
        return text;
    }

    /** Each byte right-aligned in four characters (padded), or as bare numbers separated by blanks. */
    juce::String toDecString (const std::vector<juce::uint8>& bytes, bool padded)
    {
        juce::String text;
        text.preallocateBytes (bytes.size() * kByteLength);
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            const juce::String number (static_cast<int> (bytes[i]));
            // E.g. padded {144, 60} gives " 144  60"; unpadded gives "144 60".
            if (padded)
                text << number.paddedLeft (' ', kByteLength);
            else
                text << (i > 0 ? " " : "") << number;
        }
        return text;
    }

    // Display always uses the padded forms, where each byte takes exactly kByteLength characters;
    // wrapping and mouse-to-character mapping both count on that.
    juce::String bytesAsText (const std::vector<juce::uint8>& bytes, bool hexadecimal)
    {
        return hexadecimal ? toHexString (bytes, true) : toDecString (bytes, true);
    }
} // namespace

//==============================================================================
MidiConsole::Line::Line() : colourId (Look::consoleSysexColourId) {}

// The description is preceded by a separator; null data or a count below 1 leaves a line with text
// only.
MidiConsole::Line::Line (const juce::uint8* data, int numBytes, const juce::String& description, int colour,
                         bool isIncoming, bool isFirstLine)
    : text ("  |  " + description), colourId (colour), incoming (isIncoming), firstLine (isFirstLine)
{
    if (data != nullptr && numBytes > 0)
        bytes.assign (data, data + numBytes);
}

// Cuts from this line the head that fits in width characters and leaves the rest here. Bytes go
// first, at least one per sub-line, and the text joins only when no bytes remain. The prefix
// counts only on the first sub-line, whose flag passes to the result and is cleared here.
MidiConsole::Line MidiConsole::Line::ExtractSubLine (int width)
{
    // An empty line is returned whole and unchanged.
    if (IsEmpty())
        return *this;

    Line result;
    result.colourId = colourId;
    result.incoming = incoming;
    result.firstLine = firstLine;
    firstLine = false;

    // E.g. width 40 on a first sub-line leaves 36 characters, room for 9 bytes.
    int available = width - (result.firstLine ? kPrefixLength : 0);

    const int bytesLeft = static_cast<int> (bytes.size());
    // Even a width too small for one byte takes one, so every call shortens the line.
    const int taken = std::min (std::max (1, available / kByteLength), bytesLeft);
    result.bytes.assign (bytes.begin(), bytes.begin() + taken);
    bytes.erase (bytes.begin(), bytes.begin() + taken);

    if (! bytes.empty())
        return result;

    // E.g. width 40, first sub-line, last 2 bytes taken: 36 - 8 leaves 28 characters for the text.
    available -= kByteLength * taken;
    if (text.length() <= available)
    {
        result.text = text;
        text.clear();
        return result;
    }

    // Break at the last blank that still fits; the rest, blank included, goes on the next line.
    int breakAt = 0;
    // The index equal to available may hold the blank, since the text before it still fits; index
    // 0 is never a break.
    for (int i = std::min (available, text.length() - 1); i > 0; --i)
        if (text[i] == ' ')
        {
            breakAt = i;
            break;
        }

    result.text = text.substring (0, breakAt);
    text = text.substring (breakAt);

    if (result.IsEmpty())
    {
        // Nothing fits at a blank: cut hard, at least one character so that wrapping ends.
        const int cut = std::max (1, available);
        // With no room left the cut still takes one character.
        result.text = text.substring (0, cut);
        text = text.substring (cut);
    }
    return result;
}

juce::String MidiConsole::Line::GetText (bool hexadecimal) const
{
    juce::String line;
    if (firstLine)
        line << (incoming ? " In:" : "Out:");
    line << bytesAsText (bytes, hexadecimal) << text;
    return line;
}

juce::String MidiConsole::Line::GetRawDataAsText (bool hexadecimal) const
{
    // Trimming drops the padding's leading blanks for copying.
    return bytesAsText (bytes, hexadecimal).trim();
}

int MidiConsole::Line::GetLenght() const
{
    // Character length of GetText's result in either base, since both pad each byte to four
    // characters.
    return kByteLength * static_cast<int> (bytes.size()) + text.length() + (firstLine ? kPrefixLength : 0);
}

//==============================================================================
MidiConsole::MidiTextLayout::MidiTextLayout (juce::Viewport* owner)
    : viewport (owner), ring (kRingSize)
{
    // Line height is the font height plus 4 px; the width of one character gives the grid that
    // maps characters to x positions and back.
    TANDREL_ASSERT_MESSAGE_THREAD();
    const auto font = GetFont();
    lineHeight = static_cast<int> (font.getHeight()) + 4;
    charWidth = font.getStringWidthFloat ("a");
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

MidiConsole::MidiTextLayout::~MidiTextLayout() = default;

juce::Font MidiConsole::MidiTextLayout::GetFont()
{
    // Monospaced, so one character's width holds for all.
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain);
}

// Wraps the Line into display lines of charsPerLine characters, pushes each into the ring and
// grows the minimum width to the widest one.
void MidiConsole::MidiTextLayout::AddLine (Line line, int width)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // A view without width, or a font without character width, still gets one character per
    // line, so that wrapping always ends.
    int charsPerLine = charWidth > 0.0f ? static_cast<int> (static_cast<float> (width) / charWidth) : 1;
    charsPerLine = std::max (1, charsPerLine);

    const auto font = GetFont();
    while (! line.IsEmpty())
    {
        const auto displayLine = line.ExtractSubLine (charsPerLine);
        PushLine (displayLine);
        const auto textWidth = static_cast<int> (std::ceil (font.getStringWidthFloat (displayLine.GetText (hexDisplay))));
        minWidth = std::max (minWidth, textWidth);
    }

    // The count is capped by the ring, so the height stops growing once the ring is full.
    minHeight = count * lineHeight;

    // An empty selection follows the newest line as a caret; a real selection stays where it is.
    if (SelectionIsEmpty())
    {
        startLine = endLine = count - 1;
        startChar = endChar = 0;
    }
}

void MidiConsole::MidiTextLayout::PushLine (const Line& line)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    bool dropped = false;
    if (count == kRingSize)
    {
        oldest = (oldest + 1) % kRingSize;
        count = kRingSize - 1;
        dropped = true;
    }

    // E.g. oldest 3 and count 5: the line goes into slot 8, modulo the ring size.
    ring[static_cast<size_t> ((oldest + count) % kRingSize)] = line;
    ++count;

    if (dropped)
    {
        if (--startLine < 0)
            startLine = startChar = 0;
        if (--endLine < 0)
            endLine = endChar = 0;
    }
}

const MidiConsole::Line& MidiConsole::MidiTextLayout::GetLine (int i) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    jassert (i >= 0 && i < count);
    // Index i counts from the oldest line; the clamp keeps an index inside the ring in builds
    // where jassert is off.
    return ring[static_cast<size_t> ((oldest + juce::jlimit (0, kRingSize - 1, i)) % kRingSize)];
}

void MidiConsole::MidiTextLayout::SetHexDisplay (bool hexadecimal)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    hexDisplay = hexadecimal;
    repaint();
}

bool MidiConsole::MidiTextLayout::SelectionIsEmpty() const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Empty means a caret: both ends at the same line and character.
    return startLine == endLine && startChar == endChar;
}

void MidiConsole::MidiTextLayout::SelectAll()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    startLine = startChar = 0;
    endLine = count - 1;
    // The end goes after the newest line's last character; with no lines endLine becomes -1, which
    // the loops over the selection skip.
    endChar = count > 0 ? GetLine (count - 1).GetLenght() : 0;
    repaint();
}

void MidiConsole::MidiTextLayout::Clear()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Shrinks the view to nothing; the next resized sizes it back to the viewport.
    setSize (0, 0);
    minWidth = minHeight = 0;
    // Old lines stay in their slots but are unreachable with count 0, and new lines overwrite
    // them.
    oldest = count = 0;
    dragMode = caret;
    clickInsideSelection = false;
    startLine = startChar = endLine = endChar = 0;
    repaint();
}

juce::String MidiConsole::MidiTextLayout::GetSelectedText() const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    juce::StringArray parts;
    // Indexes are kept to the lines present, as edges can sit at -1 or past the end.
    for (int i = std::max (0, startLine); i <= endLine && i < count; ++i)
    {
        const auto text = GetLine (i).GetText (hexDisplay);
        const int from = i == startLine ? startChar : 0;
        // Characters count in the text of the current base, the same text the mouse positions were
        // taken on.
        const int to = i == endLine ? endChar : text.length();
        parts.add (text.substring (from, to));
    }
    return parts.joinIntoString ("\n");
}

juce::String MidiConsole::MidiTextLayout::GetSelectedLinesText() const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    juce::String text;
    for (int i = std::max (0, startLine); i <= endLine && i < count; ++i)
        text << GetLine (i).GetText (hexDisplay) << "\n";
    return text;
}

// Groups the selected lines' bytes by message: a first line opens a new group, each group's bytes
// are trimmed, and the groups are separated by newlines. Descriptions are left out, and a message
// cut by the selection gives only its selected lines' bytes.
juce::String MidiConsole::MidiTextLayout::GetSelectedMessagesText() const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    juce::String text;
    juce::String message;
    bool any = false;

    const auto flush = [&]
    {
        text << message.trim();
        message.clear();
    };

    for (int i = std::max (0, startLine); i <= endLine && i < count; ++i)
    {
        const auto& line = GetLine (i);
        // A first line that opens the selection starts no separator, as nothing precedes it.
        if (line.IsFirstLineOfMessage() && any)
        {
            flush();
            text << "\n";
        }
        message << bytesAsText (line.GetBytes(), hexDisplay);
        any = true;
    }
    if (any)
        flush();
    return text;
}

void MidiConsole::MidiTextLayout::PutOnClipboard (const juce::String& text)
{
    // An empty text leaves the clipboard as it was.
    if (text.isNotEmpty())
        Dialogs::Get().CopyToClipboard (text);
}

void MidiConsole::MidiTextLayout::CopyToClipboard() const          { PutOnClipboard (GetSelectedText()); }
void MidiConsole::MidiTextLayout::CopyLinesToClipboard() const     { PutOnClipboard (GetSelectedLinesText()); }
void MidiConsole::MidiTextLayout::CopyMessagesToClipboard() const  { PutOnClipboard (GetSelectedMessagesText()); }

// Items come through the command manager that Commands gives, which supplies their names,
// shortcuts and enabled or ticked states.
void MidiConsole::MidiTextLayout::AddPopupMenuItems (juce::PopupMenu& menu)
{
    auto* commands = Commands::GetInstance();
    menu.addCommandItem (commands, kConsoleCopyCommand);
    menu.addCommandItem (commands, kConsoleCopyLinesCommand);
    menu.addCommandItem (commands, kConsoleCopyMessagesCommand);
    menu.addSeparator();
    menu.addCommandItem (commands, kConsoleSelectAllCommand);
    menu.addSeparator();
    menu.addCommandItem (commands, kConsoleClearCommand);
    menu.addSeparator();

    juce::PopupMenu display;
    display.addCommandItem (commands, kConsoleShowInputCommand);
    display.addCommandItem (commands, kConsoleShowOutputCommand);
    display.addCommandItem (commands, kConsoleShowSysexCommand);
    display.addCommandItem (commands, kConsoleHexDisplayCommand);
    menu.addSubMenu ("Display", display, true);
}

void MidiConsole::MidiTextLayout::GetCharAtPosition (juce::Point<int> position, int& line, int& character) const
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (count == 0)
    {
        line = character = 0;
        return;
    }

    line = juce::jlimit (0, count - 1, lineHeight > 0 ? position.y / lineHeight : 0);
    character = charWidth > 0.0f ? static_cast<int> (static_cast<float> (position.x) / charWidth) : 0;
    character = juce::jlimit (0, GetLine (line).GetLenght(), character);
}

bool MidiConsole::MidiTextLayout::IsInsideSelection (int line, int character) const
{
    // Half-open: the start character is inside, the end character is not.
    const bool afterStart = line > startLine || (line == startLine && character >= startChar);
    const bool beforeEnd = line < endLine || (line == endLine && character < endChar);
    return afterStart && beforeEnd;
}

// Moves one end of the selection. The caret mode collapses both ends to the place and then moves
// the end. The shiftExtend mode first picks the nearer end. An end moved past the other swaps both
// ends and the mode, so the start never follows the end.
void MidiConsole::MidiTextLayout::MoveSelectionTo (int line, int character)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (dragMode == shiftExtend)
    {
        int distanceToStart = std::abs (line - startLine);
        int distanceToEnd = std::abs (line - endLine);
        if (distanceToStart == distanceToEnd)
        {
            const int s = line == startLine ? startChar : 0;
            const int e = line == endLine ? endChar : (line >= 0 && line < count ? GetLine (line).GetLenght() : 0);
            distanceToStart = std::abs (character - s);
            distanceToEnd = std::abs (character - e);
        }
        // Equal distances move the start.
        dragMode = distanceToStart > distanceToEnd ? moveEnd : moveStart;
    }

    if (dragMode == caret)
    {
        startLine = endLine = line;
        startChar = endChar = character;
        dragMode = moveEnd;
        return;
    }

    if (dragMode == moveEnd)
    {
        endLine = line;
        endChar = character;
    }
    else
    {
        startLine = line;
        startChar = character;
    }

    // E.g. start 3:0 and the end dragged back to 1:0: the ends swap to 1:0 and 3:0, and the drag
    // now moves the start.
    if (endLine < startLine || (endLine == startLine && endChar < startChar))
    {
        std::swap (startLine, endLine);
        std::swap (startChar, endChar);
        dragMode = dragMode == moveEnd ? moveStart : moveEnd;
    }
}

void MidiConsole::MidiTextLayout::MoveSelectionToMouse (const juce::MouseEvent& event)
{
    int line = 0, character = 0;
    GetCharAtPosition (event.getPosition(), line, character);
    MoveSelectionTo (line, character);
}

void MidiConsole::MidiTextLayout::mouseDown (const juce::MouseEvent& event)
{
    int line = 0, character = 0;
    GetCharAtPosition (event.getPosition(), line, character);

    if (event.mods.isPopupMenu())
    {
        // A right click outside the selection first puts a caret there; inside it the selection
        // stays for the copy commands.
        if (! IsInsideSelection (line, character))
        {
            dragMode = caret;
            MoveSelectionTo (line, character);
            repaint();
        }

        juce::PopupMenu menu;
        AddPopupMenuItems (menu);
        // The menu takes the console's look rather than the default one.
        menu.setLookAndFeel (&getLookAndFeel());
        menu.showMenuAsync (juce::PopupMenu::Options());
        return;
    }

    dragMode = event.mods.isShiftDown() ? shiftExtend : caret;
    // A click inside a selection keeps it while the button is down: drags are ignored, and the
    // release places the caret there, or with Shift extends the selection to it.
    if (! SelectionIsEmpty() && IsInsideSelection (line, character))
    {
        clickInsideSelection = true;
        return;
    }

    // Drag events repeat every 100 ms while the button is held, so autoscrolling continues with
    // the mouse at rest.
    beginDragAutoRepeat (kAutoRepeatMs);
    MoveSelectionTo (line, character);
    repaint();
}

void MidiConsole::MidiTextLayout::mouseDrag (const juce::MouseEvent& event)
{
    if (clickInsideSelection || event.mods.isPopupMenu())
        return;

    MoveSelectionToMouse (event);
    if (viewport != nullptr)
    {
        // autoScroll takes viewport coordinates and scrolls only near the viewport's edge.
        const auto inViewport = viewport->getLocalPoint (this, event.getPosition());
        viewport->autoScroll (inViewport.x, inViewport.y, kAutoScrollBorder, kAutoScrollSpeed);
    }
    repaint();
}

void MidiConsole::MidiTextLayout::mouseUp (const juce::MouseEvent& event)
{
    // Stops the repeated drag events.
    beginDragAutoRepeat (0);
    if (clickInsideSelection)
    {
        MoveSelectionToMouse (event);
        repaint();
    }
    clickInsideSelection = false;
}

// Paints only the lines the clip touches. Selected lines get a highlight between their start and
// end characters. The first and last selected lines get an edge line at top and bottom, so an
// empty selection still marks the caret's line.
void MidiConsole::MidiTextLayout::paint (juce::Graphics& g)
{
    if (count == 0 || lineHeight <= 0)
        return;

    const auto clip = g.getClipBounds();
    const int first = std::min (clip.getY() / lineHeight, count - 1);
    const int last = std::min (clip.getBottom() / lineHeight + 1, count - 1);
    const auto font = GetFont();
    g.setFont (font);

    for (int i = std::max (0, first); i <= last; ++i)
    {
        const int y = i * lineHeight;
        if (i >= startLine && i <= endLine)
        {
            const int x1 = i == startLine ? static_cast<int> (static_cast<float> (startChar) * charWidth) : 0;
            const int x2 = i == endLine ? static_cast<int> (static_cast<float> (endChar) * charWidth) : getWidth();
            g.setColour (findColour (Look::consoleSelectionColourId));
            g.fillRect (x1, y, x2 - x1, lineHeight);
        }

        g.setColour (findColour (Look::consoleSelectionEdgeColourId));
        if (i == startLine)
            g.drawHorizontalLine (y, 0.0f, static_cast<float> (getWidth()));
        if (i == endLine)
            g.drawHorizontalLine (y + lineHeight - 1, 0.0f, static_cast<float> (getWidth()));

        const auto& line = GetLine (i);
        g.setColour (findColour (line.GetColourId()));
        // Text starts 2 px below the line's top, within the 4 px added to the font height.
        g.drawText (line.GetText (hexDisplay), 0, y + 2, getWidth(), lineHeight,
                    juce::Justification::centredLeft, true);
    }
}

//==============================================================================
MidiConsole::MidiConsole()
    : juce::Component ("Midi Console"),
      viewport ("Midi Console Viewport")
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // The viewport does not own the layout (false); the unique_ptr does.
    textView = std::make_unique<MidiTextLayout> (&viewport);
    viewport.setViewedComponent (textView.get(), false);
    addAndMakeVisible (viewport);
}

MidiConsole::~MidiConsole()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Detaching first leaves the viewport no pointer to the layout deleted next.
    viewport.setViewedComponent (nullptr, false);
    textView.reset();
}

// Names the message and sets colourId to its colour. MMC is tested before sysex because MMC
// messages are sysex. A note-on with velocity 0 fails isNoteOn (false) and is shown as note off.
// Unmatched kinds get the sysex colour and just the channel text.
juce::String MidiConsole::Describe (const juce::MidiMessage& message, int& colourId)
{
    const auto channel = "Ch " + juce::String (message.getChannel()) + " ";
    const auto* data = message.getRawData();

    if (message.isMidiMachineControlMessage())
    {
        colourId = Look::consoleMmcColourId;
        // Byte 4 of the raw data is read as the MMC command.
        const int command = data[4];
        const auto name = DataUtilitaries::GetMMC (command);
        // Commands beyond the named ones (Write, Locate, ...) show their byte instead.
        return "MMC " + (name.isNotEmpty() ? name : juce::String::toHexString (command).toUpperCase().paddedLeft ('0', 2));
    }
    if (message.isSysEx())
    {
        colourId = Look::consoleSysexColourId;
        return "Sysex";
    }
    if (message.isNoteOn (false))
    {
        colourId = Look::consoleNoteOnColourId;
        return channel + "Note On  " + DataUtilitaries::GetNote (message.getNoteNumber());
    }
    if (message.isNoteOff (true))
    {
        colourId = Look::consoleNoteOffColourId;
        return channel + "Note Off " + DataUtilitaries::GetNote (message.getNoteNumber());
    }
    if (message.isController())
    {
        colourId = Look::consoleControlChangeColourId;
        return channel + "CC " + DataUtilitaries::GetControlChange (message.getControllerNumber());
    }
    if (message.isPitchWheel())
    {
        colourId = Look::consolePitchBendColourId;
        return channel + "Pitch bend";
    }
    if (message.isAftertouch())
    {
        colourId = Look::consoleAftertouchColourId;
        return channel + "Aftertouch " + DataUtilitaries::GetNote (message.getNoteNumber());
    }
    if (message.isChannelPressure())
    {
        colourId = Look::consoleChannelPressureColourId;
        return channel + "Channel Aftertouch";
    }
    colourId = Look::consoleSysexColourId;
    return channel;
}

void MidiConsole::Print (const juce::MidiMessage& message, bool incoming)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // A hidden console or a direction turned off records nothing, so the message will not appear
    // when shown later.
    if (! isVisible() || (incoming && ! showIncoming) || (! incoming && ! showOutgoing))
        return;

    // The sysex filter spares MMC, which shows as its own kind.
    if (message.isSysEx() && ! message.isMidiMachineControlMessage() && ! showSysex)
        return;

    int colourId = Look::consoleSysexColourId;
    const auto description = Describe (message, colourId);

    // Wrapped to the viewport's width less the scrollbar, the width resized gives the text view.
    textView->AddLine (Line (message.getRawData(), message.getRawDataSize(), description, colourId, incoming, true),
                       viewport.getWidth() - viewport.getScrollBarThickness());

    // The first message of a burst starts the timer; messages within the next 50 ms share its
    // single relayout.
    if (! isTimerRunning())
        startTimer (kRelayoutDelayMs);
}

void MidiConsole::SetHexDisplay (bool hexadecimal)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    textView->SetHexDisplay (hexadecimal);
}

void MidiConsole::paint (juce::Graphics& g)
{
    g.setColour (findColour (Look::consoleBackgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
}

void MidiConsole::resized()
{
    // Leaves a 2 px rim of the background around the viewport.
    viewport.setBounds (getLocalBounds().reduced (2));
    const int thickness = viewport.getScrollBarThickness();
    // The text view fills the viewport's inside less the scrollbar, or takes its minimum size when
    // larger, which brings up the scrollbars.
    textView->setSize (std::max (viewport.getWidth() - thickness, textView->GetMinWidth()),
                       std::max (viewport.getHeight() - thickness, textView->GetMinHeight()));
}

void MidiConsole::timerCallback()
{
    // Relayout takes in the minimum sizes grown by the lines added since the timer started.
    resized();
    // Scrolls to the bottom, clamped by the viewport to the last page, only while the selection is
    // empty, so a selection stays in view.
    if (textView->SelectionIsEmpty())
        viewport.setViewPosition (0, textView->getHeight());
    repaint();
    stopTimer();
}

} // namespace tnv
