/*
 * Exercises the MIDI console: how one message becomes a text line in hex or decimal, how the text
 * view wraps long messages into display lines and keeps only the newest 512, how selections move
 * and are copied, and how messages are described, filtered and painted. Each test gets a fresh 800
 * x 200 visible console, since a hidden console stores nothing. A scoped look and scoped scripted
 * dialogs live for the whole test, so every clipboard copy is recorded rather than sent to the
 * system. The helpers build sysex lines of a chosen byte count and compute the pixel width that
 * fits a given number of characters.
 */
#include "model/DataUtilitaries.h"
#include "support/ScriptedDialogs.h"
#include "support/ScopedLook.h"
#include "view/Look.h"
#include "view/console/MidiConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tnv::Look;
using tnv::MidiConsole;
using Line = tnv::MidiConsole::Line;
using Layout = tnv::MidiConsole::MidiTextLayout;

namespace
{
// The first byte is `first` and each later byte is its index modulo 128, so none reaches 0x80
// after the first; a count of 4 gives { first, 1, 2, 3 }.
std::vector<juce::uint8> bytesOf (int count, juce::uint8 first = 0xf0)
{
    std::vector<juce::uint8> bytes (static_cast<size_t> (count));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<juce::uint8> (i == 0 ? first : i % 128);
    return bytes;
}

// Builds an outgoing line by default, in the sysex colour, from bytesOf, so its first byte is
// always 0xf0.
Line messageLine (int numBytes, const juce::String& description = "Sysex", bool incoming = false)
{
    const auto bytes = bytesOf (numBytes);
    return Line (bytes.data(), numBytes, description, Look::consoleSysexColourId, incoming, true);
}

/** The pixel width that gives exactly `chars` characters per display line. */
int widthFor (const Layout& layout, int chars)
{
    // Rounds up so that the width divided by the character width never falls below `chars`; with a
    // character width of 7.5, three characters need 22.5 pixels and get 23.
    return static_cast<int> (std::ceil (static_cast<float> (chars) * layout.GetCharWidth()));
}

class MidiConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        console = std::make_unique<MidiConsole>();
        console->setBounds (0, 0, 800, 200);
        console->setVisible (true);
    }

    void TearDown() override
    {
        console.reset();
    }

    /** Every text put on the clipboard, in order. */
    std::vector<juce::String> clipboard() const
    {
        std::vector<juce::String> texts;
        // Reads the recorded copyToClipboard calls of the scripted dialogs, so the system
        // clipboard is never touched.
        for (const auto& call : dialogs->GetCalls (tnv::test::ScriptedDialogs::Kind::copyToClipboard))
            texts.push_back (call.message);
        return texts;
    }

    /** The description a message prints with, and its colour id. */
    static std::pair<juce::String, int> describe (const juce::MidiMessage& message)
    {
        int colourId = 0;
        // Describe returns the text and writes the colour id through its out parameter; the zero
        // start value only matters if Describe leaves it unset.
        const auto text = MidiConsole::Describe (message, colourId);
        return { text, colourId };
    }

    // Declared before the console, so the look and the dialogs are built first and still exist
    // while the console is destroyed.
    tnv::test::ScopedLook look;
    tnv::test::ScopedScriptedDialogs dialogs;
    std::unique_ptr<MidiConsole> console;
};
} // namespace

TEST_F (MidiConsoleTest, LineTextInBothDisplayModes)
{
    const juce::uint8 cc[] = { 0xb0, 0x01, 0x40 };
    const Line out (cc, 3, "Ch 1 CC 1 - Modulation Wheel", Look::consoleControlChangeColourId, false, true);

    // Each byte takes four characters in both modes, "  B0" in hex and " 176" in decimal, so both
    // texts have the same length and GetLenght can hold one value for either mode.
    EXPECT_EQ (out.GetText (true), "Out:  B0  01  40  |  Ch 1 CC 1 - Modulation Wheel");
    EXPECT_EQ (out.GetText (false), "Out: 176   1  64  |  Ch 1 CC 1 - Modulation Wheel");
    EXPECT_EQ (out.GetLenght(), out.GetText (true).length());
    EXPECT_EQ (out.GetLenght(), out.GetText (false).length());
    EXPECT_EQ (out.GetRawDataAsText (true), "B0  01  40");
    EXPECT_EQ (out.GetRawDataAsText (false), "176   1  64");

    // Only the first byte of the array is used because the count is 1; an incoming line pads "
    // In:" to the width of "Out:".
    const Line in (cc, 1, "x", Look::consoleSysexColourId, true, true);
    EXPECT_EQ (in.GetText (true), " In:  B0  |  x");
}

TEST_F (MidiConsoleTest, LongSysexWrapsBytesFirstThenTheText)
{
    auto& layout = console->GetTextView();
    // At 115 characters, the first line fits the 4-character prefix and 27 four-character bytes (4
    // + 108 = 112). Each later line fits 28 bytes (112), because a 29th would need 116. That
    // leaves 17 bytes (68 characters) for the fourth line, together with the text.
    layout.AddLine (messageLine (100), widthFor (layout, 115));

    ASSERT_EQ (layout.GetNumLines(), 4);
    const int expectedBytes[] = { 27, 28, 28, 17 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (static_cast<int> (layout.GetLine (i).GetBytes().size()), expectedBytes[i]) << "line " << i;
        EXPECT_EQ (layout.GetLine (i).IsFirstLineOfMessage(), i == 0);
        EXPECT_LE (layout.GetLine (i).GetLenght(), 115);
    }
    EXPECT_TRUE (layout.GetLine (2).GetDescriptionText().isEmpty());
    EXPECT_EQ (layout.GetLine (3).GetDescriptionText(), "  |  Sysex");
    EXPECT_EQ (layout.GetMinHeight(), 4 * layout.GetLineHeight());
}

TEST_F (MidiConsoleTest, TextTooLongForTheLastLineBreaksAtBlanks)
{
    Line line = messageLine (2, "alpha beta gamma");
    // 20 characters: prefix 4 + two bytes 8 leave 8 for "  |  alpha beta gamma".
    std::vector<juce::String> texts;
    // Each ExtractSubLine call cuts at most 20 characters off the front of the line, so the loop
    // ends once the bytes and the text are used up.
    while (! line.IsEmpty())
        texts.push_back (line.ExtractSubLine (20).GetDescriptionText());

    // The first piece ends before the last blank that fits; the rest starts with that blank.
    ASSERT_EQ (texts.size(), 2u);
    EXPECT_EQ (texts[0], "  | ");
    EXPECT_EQ (texts[1], " alpha beta gamma");

    // " alpha beta gamma" is 17 characters and fits in 20, but adding " delta" would make 23, so
    // the break comes before the blank in front of "delta".
    Line longer = messageLine (2, "alpha beta gamma delta epsilon");
    texts.clear();
    while (! longer.IsEmpty())
        texts.push_back (longer.ExtractSubLine (20).GetDescriptionText());
    ASSERT_EQ (texts.size(), 3u);
    EXPECT_EQ (texts[1], " alpha beta gamma");
    EXPECT_EQ (texts[2], " delta epsilon");
}

TEST_F (MidiConsoleTest, WordLongerThanTheLineIsCutHard)
{
    Line line = messageLine (1, "abcdefghijklmnopqrstuvwxyz");
    // The 4-character prefix and one 4-character byte already fill 8 characters, so the first
    // piece carries no text.
    EXPECT_TRUE (line.ExtractSubLine (8).GetDescriptionText().isEmpty()) << "prefix and byte fill the first line";
    std::vector<juce::String> rest;
    while (! line.IsEmpty())
        rest.push_back (line.ExtractSubLine (8).GetDescriptionText());

    ASSERT_FALSE (rest.empty());
    EXPECT_EQ (rest.front(), "  | ");
    juce::String joined;
    for (auto& part : rest)
    {
        EXPECT_LE (part.length(), 8);
        joined << part;
    }
    // Joining the pieces back gives the whole description, so hard cuts drop no character.
    EXPECT_EQ (joined, "  |  abcdefghijklmnopqrstuvwxyz");
}

TEST_F (MidiConsoleTest, NarrowOrEmptyViewStillEndsWrapping)
{
    auto& layout = console->GetTextView();
    // A zero, negative or one-pixel width cannot hold even one byte, yet wrapping must still end,
    // keep all five bytes and give each byte its own line at least.
    for (int width : { 0, -50, 1 })
    {
        layout.Clear();
        layout.AddLine (messageLine (5, "Sysex text"), width);
        EXPECT_GE (layout.GetNumLines(), 5) << "width " << width;
        int bytes = 0;
        for (int i = 0; i < layout.GetNumLines(); ++i)
            bytes += static_cast<int> (layout.GetLine (i).GetBytes().size());
        EXPECT_EQ (bytes, 5);
    }
}

TEST_F (MidiConsoleTest, RingKeepsTheLast512LinesAndMovesTheSelection)
{
    auto& layout = console->GetTextView();
    const int wide = widthFor (layout, 200);

    // Fills the view to one line below its limit.
    for (int i = 0; i < 511; ++i)
        layout.AddLine (messageLine (1), wide);
    EXPECT_EQ (layout.GetNumLines(), 511);

    layout.MoveSelectionTo (0, 3);   // caret -> (0, 3)
    layout.MoveSelectionTo (5, 2);   // end follows
    layout.AddLine (messageLine (1), wide);   // 512th: nothing dropped
    EXPECT_EQ (layout.GetNumLines(), 512);
    // Selection points hold (character, line), while MoveSelectionTo takes (line, character).
    EXPECT_EQ (layout.GetSelectionStart(), juce::Point<int> (3, 0));
    EXPECT_EQ (layout.GetSelectionEnd(), juce::Point<int> (2, 5));

    const juce::uint8 marker[] = { 0x90, 0x3c, 0x7f };
    // The 513th line drops the oldest line. Every edge moves up one line, so the end goes from (2,
    // 5) to (2, 4), and the start, which was on the dropped line, is reset.
    layout.AddLine (Line (marker, 3, "newest", Look::consoleNoteOnColourId, true, true), wide);   // 513th
    EXPECT_EQ (layout.GetNumLines(), 512);
    EXPECT_EQ (layout.GetSelectionStart(), juce::Point<int> (0, 0)) << "an edge on the dropped line goes to (0, 0)";
    EXPECT_EQ (layout.GetSelectionEnd(), juce::Point<int> (2, 4));
    // The newest line always sits at index 511 once the ring is full.
    EXPECT_EQ (layout.GetLine (511).GetDescriptionText(), "  |  newest");
}

TEST_F (MidiConsoleTest, DescriptionsAndColours)
{
    const auto note = tnv::DataUtilitaries::GetNote (60);
    const juce::uint8 mmcStop[] = { 0xf0, 0x7f, 0x7f, 0x06, 0x01, 0xf7 };
    const juce::uint8 mmcWrite[] = { 0xf0, 0x7f, 0x7f, 0x06, 0x40, 0xf7 };
    const juce::uint8 mmcLocate[] = { 0xf0, 0x7f, 0x7f, 0x06, 0x44, 0x06, 0x01, 0x01, 0x02, 0x03, 0x04, 0x00, 0xf7 };
    // A sysex message that is not MIDI Machine Control gets only the plain "Sysex" description.
    const juce::uint8 sysex[] = { 0xf0, 0x00, 0x20, 0xf7 };

    // Note On with velocity 0 is described as Note Off. An MMC command without a name is shown by
    // its hex code ("MMC 40", "MMC 44"). Messages the console has no kind for, such as clock and
    // program change, print only "Ch n " in the sysex colour; clock has no channel, so it gives 0.
    const struct
    {
        juce::MidiMessage message;
        juce::String text;
        int colour;
    } cases[] = {
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), "Ch 1 Note On  " + note, Look::consoleNoteOnColourId },
        { juce::MidiMessage::noteOn (2, 60, (juce::uint8) 0), "Ch 2 Note Off " + note, Look::consoleNoteOffColourId },
        { juce::MidiMessage::noteOff (3, 60, (juce::uint8) 64), "Ch 3 Note Off " + note, Look::consoleNoteOffColourId },
        { juce::MidiMessage::controllerEvent (1, 1, 64), "Ch 1 CC 1 - Modulation Wheel", Look::consoleControlChangeColourId },
        { juce::MidiMessage::pitchWheel (16, 8192), "Ch 16 Pitch bend", Look::consolePitchBendColourId },
        { juce::MidiMessage::aftertouchChange (4, 60, 10), "Ch 4 Aftertouch " + note, Look::consoleAftertouchColourId },
        { juce::MidiMessage::channelPressureChange (5, 10), "Ch 5 Channel Aftertouch", Look::consoleChannelPressureColourId },
        { juce::MidiMessage (mmcStop, 6), "MMC " + tnv::DataUtilitaries::GetMMC (1), Look::consoleMmcColourId },
        { juce::MidiMessage (mmcWrite, 6), "MMC 40", Look::consoleMmcColourId },
        { juce::MidiMessage (mmcLocate, 13), "MMC 44", Look::consoleMmcColourId },
        { juce::MidiMessage (sysex, 4), "Sysex", Look::consoleSysexColourId },
        { juce::MidiMessage::midiClock(), "Ch 0 ", Look::consoleSysexColourId },
        { juce::MidiMessage::programChange (7, 3), "Ch 7 ", Look::consoleSysexColourId },
    };

    for (const auto& c : cases)
    {
        // describe returns the text and the colour id as a pair, unpacked here.
        const auto [text, colour] = describe (c.message);
        EXPECT_EQ (text, c.text);
        EXPECT_EQ (colour, c.colour) << c.text;
    }
}

TEST_F (MidiConsoleTest, FiltersAndVisibility)
{
    const juce::uint8 sysex[] = { 0xf0, 0x00, 0x20, 0xf7 };
    const juce::uint8 mmc[] = { 0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7 };
    auto& layout = console->GetTextView();

    console->setVisible (false);
    console->Print (juce::MidiMessage::controllerEvent (1, 7, 1), true);
    // Print drops the message while the console is not visible.
    EXPECT_EQ (layout.GetNumLines(), 0) << "a hidden console stores nothing";

    console->setVisible (true);
    console->SetInputEnabled (false);
    console->Print (juce::MidiMessage::controllerEvent (1, 7, 1), true);
    console->SetOutputEnabled (false);
    console->Print (juce::MidiMessage::controllerEvent (1, 7, 1), false);
    // An input message is dropped while input is off, and an output message while output is off.
    EXPECT_EQ (layout.GetNumLines(), 0);

    console->SetInputEnabled (true);
    console->SetOutputEnabled (true);
    console->SetSysexEnabled (false);
    console->Print (juce::MidiMessage (sysex, 4), true);
    EXPECT_EQ (layout.GetNumLines(), 0) << "System Exclusive filtered out";
    // MMC bytes start with 0xf0 like sysex, yet the sysex switch does not filter them.
    console->Print (juce::MidiMessage (mmc, 6), true);
    ASSERT_EQ (layout.GetNumLines(), 1) << "MIDI Machine Control ignores that filter";
    EXPECT_TRUE (layout.GetLine (0).GetText (true).startsWith (" In:  F0  7F"));
}

TEST_F (MidiConsoleTest, HexSwitchChangesBytesButNotWrapping)
{
    auto& layout = console->GetTextView();
    // 60 bytes do not fit on one 60-character line, so the message wraps over several lines.
    layout.AddLine (messageLine (60), widthFor (layout, 60));
    const int lines = layout.GetNumLines();
    const auto hex = layout.GetLine (0).GetText (true);

    console->SetHexDisplay (false);
    EXPECT_FALSE (console->IsHexDisplay());
    EXPECT_EQ (layout.GetNumLines(), lines);
    EXPECT_NE (layout.GetLine (0).GetText (false), hex);
    // Both modes give every byte four characters, so switching redraws the bytes without changing
    // the line count or the line lengths.
    EXPECT_EQ (layout.GetLine (0).GetText (false).length(), hex.length());
}

TEST_F (MidiConsoleTest, CopyModes)
{
    auto& layout = console->GetTextView();
    const int width = widthFor (layout, 86);   // 20 bytes on a first line, 21 on the others
    const juce::uint8 cc[] = { 0xb0, 0x07, 0x10 };
    layout.AddLine (Line (cc, 3, "Ch 1 CC 7", Look::consoleControlChangeColourId, false, true), width);
    layout.AddLine (messageLine (60), width);   // 20 + 21 + 19 bytes and the text over three lines
    // One line for the CC message and three for the 60-byte message.
    ASSERT_EQ (layout.GetNumLines(), 4);

    // Part of line 0 through the middle of line 2.
    layout.MoveSelectionTo (0, 4);
    layout.MoveSelectionTo (2, 8);
    // CopyToClipboard copies exactly the selected characters, joined across lines with newlines
    // and with no trailing newline.
    layout.CopyToClipboard();
    ASSERT_EQ (clipboard().size(), 1u);
    const auto line0 = layout.GetLine (0).GetText (true);
    EXPECT_EQ (clipboard().back(), line0.substring (4) + "\n" + layout.GetLine (1).GetText (true) + "\n"
                                     + layout.GetLine (2).GetText (true).substring (0, 8));

    // CopyLinesToClipboard widens the selection to whole display lines and ends each one with a
    // newline.
    layout.CopyLinesToClipboard();
    EXPECT_EQ (clipboard().back(), line0 + "\n" + layout.GetLine (1).GetText (true) + "\n"
                                     + layout.GetLine (2).GetText (true) + "\n");

    layout.SelectAll();
    // CopyMessagesToClipboard writes one line per message with only its raw bytes, so the three
    // wrapped pieces of the sysex come back as a single line.
    layout.CopyMessagesToClipboard();
    const auto messages = juce::StringArray::fromLines (clipboard().back());
    ASSERT_EQ (messages.size(), 2);
    EXPECT_EQ (messages[0], "B0  07  10");
    // The bytes are separated by two blanks, which produces empty tokens that are then removed.
    auto bytes = juce::StringArray::fromTokens (messages[1], " ", "");
    bytes.removeEmptyStrings();
    EXPECT_EQ (bytes.size(), 60) << "one text line with all 60 bytes";
    EXPECT_TRUE (messages[1].startsWith ("F0")) << "no blanks around the bytes";

    // An empty console copies nothing; select-all there leaves the end before the start.
    layout.Clear();
    const auto copies = clipboard().size();
    layout.SelectAll();
    // On an empty view, select-all puts the end on line -1, before any line.
    EXPECT_EQ (layout.GetSelectionEnd(), juce::Point<int> (0, -1));
    EXPECT_FALSE (layout.SelectionIsEmpty());
    layout.CopyToClipboard();
    layout.CopyLinesToClipboard();
    layout.CopyMessagesToClipboard();
    EXPECT_EQ (clipboard().size(), copies);
}

TEST_F (MidiConsoleTest, ShiftExtendMovesTheNearerEdge)
{
    auto& layout = console->GetTextView();
    // Six short lines, each 3 bytes, at a width that never wraps.
    for (int i = 0; i < 6; ++i)
        layout.AddLine (messageLine (3), widthFor (layout, 200));

    layout.MoveSelectionTo (1, 5);
    layout.MoveSelectionTo (4, 5);   // selection (1,5)-(4,5)

    // A press with shift near the end moves the end; dragging before the start swaps edges.
    auto shiftMove = [&] (int line, int character)
    {
        // The extra pixel puts the point inside the target line and character cell, so rounding
        // down in the layout picks that cell and not the one before it.
        const auto y = line * layout.GetLineHeight() + 1;
        const auto x = static_cast<int> (static_cast<float> (character) * layout.GetCharWidth()) + 1;
        const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
        juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), { (float) x, (float) y }, shift,
                               0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &layout, &layout, juce::Time::getCurrentTime(),
                               { (float) x, (float) y }, juce::Time::getCurrentTime(), 1, false);
        layout.mouseDown (down);
        layout.mouseUp (down);
    };

    shiftMove (5, 2);
    EXPECT_EQ (layout.GetSelectionStart(), juce::Point<int> (5, 1));
    EXPECT_EQ (layout.GetSelectionEnd(), juce::Point<int> (2, 5));

    // A press before the start moves the start to (1, 0) and leaves the end where it was.
    shiftMove (0, 1);
    EXPECT_EQ (layout.GetSelectionStart(), juce::Point<int> (1, 0));
    EXPECT_EQ (layout.GetSelectionEnd(), juce::Point<int> (2, 5));
}

TEST_F (MidiConsoleTest, PaintsTheBackgroundAndTheLines)
{
    console->setBounds (0, 0, 300, 80);
    console->Print (juce::MidiMessage::controllerEvent (1, 1, 64), false);
    // Lays out the text view for the new 300 x 80 bounds before painting.
    console->resized();

    juce::Image image (juce::Image::ARGB, 300, 80, true);
    {
        juce::Graphics g (image);
        console->paintEntireComponent (g, false);
    }
    // Row 70 lies below the single printed line, so only the background shows there.
    EXPECT_EQ (image.getPixelAt (150, 70), look->findColour (Look::consoleBackgroundColourId));

    bool anyTextPixel = false;
    const auto textColour = look->findColour (Look::consoleControlChangeColourId);
    // The text is drawn in the message's colour, so at least one pixel in the top rows must match
    // it exactly.
    for (int x = 0; x < 300 && ! anyTextPixel; ++x)
        for (int y = 0; y < 22 && ! anyTextPixel; ++y)
            anyTextPixel = image.getPixelAt (x, y) == textColour;
    EXPECT_TRUE (anyTextPixel);
}
