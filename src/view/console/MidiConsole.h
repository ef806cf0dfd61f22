#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tnv
{
/** The MIDI console: every MIDI message sent to or received from the device as coloured lines of
    monospaced text (direction, bytes in hexadecimal or decimal, a short description), the last
    512 display lines kept, long messages wrapped at the view's width, a mouse selection that can
    be copied three ways, filters for incoming, outgoing and System Exclusive messages, and the
    console commands in a context menu. Message thread only. */
class MidiConsole : public juce::Component,
                    private juce::Timer
{
public:
    /** One display line: bytes, text, colour id, direction and whether it begins its message. */
    class Line
    {
    public:
        Line();

        /** Copies the bytes; the text becomes "  |  " followed by the description. */
        Line (const juce::uint8* data, int count, const juce::String& description, int colourId,
              bool incoming, bool firstLine);

        bool IsEmpty() const { return bytes.empty() && text.isEmpty(); }

        /** Removes and returns the next display line of at most `width` characters: the bytes
            first, whole lines of them, then the text, broken at a blank where it must be. */
        Line ExtractSubLine (int width);

        /** The line as shown: direction prefix on a first line, each byte in 4 characters, text. */
        juce::String GetText (bool hexadecimal) const;

        /** Only the bytes as shown, without the blanks around them. */
        juce::String GetRawDataAsText (bool hexadecimal) const;

        /** Characters of the line, the same in both display modes. */
        int GetLenght() const;

        bool IsFirstLineOfMessage() const { return firstLine; }
        int GetColourId() const { return colourId; }
        bool IsIncoming() const { return incoming; }
        const std::vector<juce::uint8>& GetBytes() const { return bytes; }
        const juce::String& GetDescriptionText() const { return text; }

    private:
        std::vector<juce::uint8> bytes;
        juce::String text;
        int colourId;
        bool incoming = true;
        bool firstLine = true;
    };

    /** The text view inside the console's viewport: the ring of display lines and the selection. */
    class MidiTextLayout : public juce::Component
    {
    public:
        static constexpr int kRingSize = 512;

        explicit MidiTextLayout (juce::Viewport* viewport);
        ~MidiTextLayout() override;

        /** Wraps one message line into display lines of the given pixel width and pushes them. */
        void AddLine (Line line, int width);

        /** Appends one display line, dropping the oldest when the ring is full. */
        void PushLine (const Line& line);

        /** Display line i, 0 being the oldest. */
        const Line& GetLine (int i) const;
        int GetNumLines() const { return count; }

        void SetHexDisplay (bool hexadecimal);
        bool IsHexDisplay() const { return hexDisplay; }

        void CopyToClipboard() const;
        void CopyLinesToClipboard() const;
        void CopyMessagesToClipboard() const;

        /** The texts the three copy commands put on the clipboard. */
        juce::String GetSelectedText() const;
        juce::String GetSelectedLinesText() const;
        juce::String GetSelectedMessagesText() const;

        void SelectAll();
        bool SelectionIsEmpty() const;
        void Clear();

        int GetMinWidth() const { return minWidth; }
        int GetMinHeight() const { return minHeight; }
        int GetLineHeight() const { return lineHeight; }
        float GetCharWidth() const { return charWidth; }
        static juce::Font GetFont();

        /** Selection edges as (line, character). */
        juce::Point<int> GetSelectionStart() const { return { startChar, startLine }; }
        juce::Point<int> GetSelectionEnd() const { return { endChar, endLine }; }

        /** The console commands of the context menu. */
        static void AddPopupMenuItems (juce::PopupMenu& menu);

        /** The line and character under a point of this view. */
        void GetCharAtPosition (juce::Point<int> position, int& line, int& character) const;
        void MoveSelectionTo (int line, int character);
        void MoveSelectionToMouse (const juce::MouseEvent& event);

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

    private:
        enum DragMode { caret = 0, moveStart = 1, moveEnd = 2, shiftExtend = 3 };

        bool IsInsideSelection (int line, int character) const;
        static void PutOnClipboard (const juce::String& text);

        juce::Viewport* viewport;
        std::vector<Line> ring;
        int oldest = 0;
        int count = 0;
        bool hexDisplay = true;
        int minWidth = 0;
        int minHeight = 0;
        int lineHeight;
        float charWidth;
        int startLine = 0, startChar = 0, endLine = 0, endChar = 0;
        int dragMode = caret;
        bool clickInsideSelection = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTextLayout)
    };

    MidiConsole();
    ~MidiConsole() override;

    /** Adds one message, unless the console is hidden or the message is filtered out. */
    void Print (const juce::MidiMessage& message, bool incoming);

    /** The description and colour id a message is printed with. */
    static juce::String Describe (const juce::MidiMessage& message, int& colourId);

    void SetInputEnabled (bool enabled)  { showIncoming = enabled; }
    void SetOutputEnabled (bool enabled) { showOutgoing = enabled; }
    void SetSysexEnabled (bool enabled)  { showSysex = enabled; }
    bool IsInputEnabled() const  { return showIncoming; }
    bool IsOutputEnabled() const { return showOutgoing; }
    bool IsSysexEnabled() const  { return showSysex; }

    void SetHexDisplay (bool hexadecimal);
    bool IsHexDisplay() const { return textView->IsHexDisplay(); }

    void CopyToClipboard()          { textView->CopyToClipboard(); }
    void CopyLinesToClipboard()     { textView->CopyLinesToClipboard(); }
    void CopyMessagesToClipboard()  { textView->CopyMessagesToClipboard(); }
    void SelectAll()                { textView->SelectAll(); }
    bool SelectionIsEmpty() const   { return textView->SelectionIsEmpty(); }
    void Clear()                    { textView->Clear(); }

    MidiTextLayout& GetTextView() { return *textView; }
    juce::Viewport& GetViewport() { return viewport; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

    juce::Viewport viewport;
    std::unique_ptr<MidiTextLayout> textView;
    bool showIncoming = true;
    bool showOutgoing = true;
    bool showSysex = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiConsole)
};

} // namespace tnv
