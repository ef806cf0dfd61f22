/*
 * Checks the field editors: note names and values on an image slider, the mapping from a slider
 * value to a frame of its image strip, and the painting of that frame. It then checks which list
 * entries a field combo box keeps, how each kind of field cell lays out its label and editor, and
 * how Place flows cells into rows or columns while hidden cells take no room. Last, it checks that
 * stored values the editor cannot show are clamped or replaced and reported to listeners. Cell
 * tests use the picture fixture's device, its item 1 and its fields found by name, and they change
 * values through the editor singleton before calling Update or Place.
 */
#include "view/PictureTestDevice.h"

#include "model/Field.h"
#include "model/Item.h"
#include "support/PaintProbe.h"
#include "support/SimMidiRig.h"
#include "view/editors/FieldComboBox.h"
#include "view/editors/FieldComponent.h"
#include "view/editors/FieldSlider.h"

namespace tnv::test
{
namespace
{
/** Records what the cells report. */
struct RecordingFieldListener : CustomListener
{
    // Records every value the cells report, in order, so the tests can tell a silent update from a
    // reported one.
    void sliderValueChanged (juce::Slider* s) override { sliderValues.push_back (s->getValue()); }
    void comboBoxChanged (juce::ComboBox* c) override  { comboIds.push_back (c->getSelectedId()); }
    std::vector<double> sliderValues;
    std::vector<int> comboIds;
};

Field MakeField (const char* json)
{
    // Builds a Field straight from JSON text, so each test can declare an unusual field inline.
    return Field (juce::JSON::parse (json));
}
} // namespace

TEST (ImageSliderNotes, TextAndValueBothWays)
{
    // 60 prints as C3 and 0 as C-2, so octave = value / 12 - 2; black keys use flats, except 66,
    // which prints as F#3.
    const struct { int value; const char* text; } toText[] = {
        { 60, "C3" }, { 61, "Db3" }, { 66, "F#3" }, { 0, "C-2" }, { 127, "G8" }, { 70, "Bb3" }, { 11, "B-2" },
        { -12, "C-3" }, { -5, "-2" },
    };
    for (const auto& c : toText)
        EXPECT_EQ (ImageSlider::NoteText (c.value), juce::String (c.text)) << c.value;

    // A bare note name takes octave 3 ("c" is 60, "bb" is 70). Here "10" and "-5" read as offsets
    // from 60 while "30" stays 30. "E#3" reads as F3 (65), and empty text reads as 0.
    const struct { const char* text; int value; } toValue[] = {
        { "c", 60 }, { "c#", 61 }, { "Bb2", 58 }, { "bb", 70 }, { "B3", 71 }, { "10", 70 }, { "30", 30 },
        { "-5", 55 }, { "C-2", 0 }, { "G8", 127 }, { "Db3", 61 }, { "E#3", 65 }, { "", 0 }, { "F#3", 66 },
    };
    for (const auto& c : toValue)
        EXPECT_EQ (ImageSlider::NoteValue (c.text), c.value) << c.text;

    // Every note survives the round trip through its text.
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (ImageSlider::NoteValue (ImageSlider::NoteText (n)), n) << n;

    // The last constructor argument switches the text box between note names and plain numbers.
    ImageSlider notes (juce::Image(), 1, juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow, 0, true);
    EXPECT_EQ (notes.getTextFromValue (61.0), "Db3");
    EXPECT_EQ (notes.getValueFromText ("bb"), 70.0);
    ImageSlider plain (juce::Image(), 1, juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow, 0, false);
    EXPECT_EQ (plain.getValueFromText ("30"), 30.0);
}

TEST (ImageSliderFrames, FrameIndexStaysInsideTheStrip)
{
    // 64 in 0..127 with 128 frames maps to frame 64. 0.3 in 0..1 with 4 frames maps to frame 0,
    // and 1 maps to frame 3. Values outside the range are clamped to the first or last frame, and
    // empty or inverted ranges and frame counts of zero or less give frame 0.
    const struct { double value, minimum, maximum; int frames, expected; } cases[] = {
        { 0, 0, 127, 128, 0 },       { 127, 0, 127, 128, 127 }, { 64, 0, 127, 128, 64 },
        { 100, 0, 100, 101, 100 },   { 0.3, 0, 1, 4, 0 },       { 1, 0, 1, 4, 3 },
        { 5, 5, 5, 4, 0 },           { 7, 9, 5, 4, 0 },          // empty and inverted ranges
        { 50, 0, 100, 0, 0 },        { 50, 0, 100, -3, 0 },      // no frame count
        { 500, 0, 100, 4, 3 },       { -500, 0, 100, 4, 0 },     // outside the range
    };
    for (const auto& c : cases)
        EXPECT_EQ (ImageSlider::FrameIndex (c.value, c.minimum, c.maximum, c.frames), c.expected)
            << c.value << " in " << c.minimum << ".." << c.maximum << " with " << c.frames;

    // Exact values never land one frame low, whatever the rounding of the division.
    for (int frames : { 3, 7, 10, 33, 100, 128 })
        for (int v = 0; v < frames; ++v)
            EXPECT_EQ (ImageSlider::FrameIndex (v * 0.1, 0.0, (frames - 1) * 0.1, frames), v) << frames;
}

class ImageSliderPaint : public PictureTestDevice
{
protected:
    /** Paints a 20 x 10 slider without text box and returns the colour at its centre. */
    static juce::Colour CentreAfterPaint (ImageSlider& slider)
    {
        // 20 x 10 is the size of one strip frame, so with no text box the frame fills the slider.
        slider.setSize (20, 10);
        auto image = PaintComponent (slider);
        return image.getPixelAt (10, 5);
    }
};

TEST_F (ImageSliderPaint, PaintsTheFrameOfTheValue)
{
    ImageSlider slider (Strip(), 4, juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox, 0, false);
    // Four frames over 0..3 in steps of 1 give each value its own frame.
    slider.SetFieldRange (0, 3, 1.0);
    for (int frame = 0; frame < 4; ++frame)
    {
        slider.setValue (frame, juce::dontSendNotification);
        EXPECT_TRUE (Near (CentreAfterPaint (slider), StripColour (frame))) << frame << ": " << Describe (CentreAfterPaint (slider));
    }
}

TEST_F (ImageSliderPaint, EmptyRangeZeroFramesAndNoImagePaintSafely)
{
    ImageSlider same (Strip(), 4, juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox, 0, false);
    // A range with no width disables the slider, yet it keeps the value 9 and paints the first
    // frame.
    same.SetFieldRange (9, 9, 1.0);
    same.setValue (9, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (same.getValue(), 9.0);
    EXPECT_FALSE (same.isEnabled());
    EXPECT_TRUE (Near (CentreAfterPaint (same), StripColour (0)));

    // Without a frame count the whole strip is one frame: squeezed into the area, centred.
    ImageSlider noFrames (Strip(), 0, juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox, 0, false);
    noFrames.SetFieldRange (0, 127, 1.0);
    noFrames.setValue (127, juce::dontSendNotification);
    noFrames.setSize (20, 40);
    auto whole = PaintComponent (noFrames);
    // Since the whole strip is drawn, the top of the area shows frame 0's colour and the bottom
    // shows frame 3's.
    EXPECT_TRUE (Near (whole.getPixelAt (10, 5), StripColour (0)));
    EXPECT_TRUE (Near (whole.getPixelAt (10, 35), StripColour (3)));

    ImageSlider noImage (juce::Image(), 4, juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox, 0, false);
    noImage.SetFieldRange (0, 127, 1.0);
    // With no image, nothing is painted, and the centre stays fully transparent.
    EXPECT_EQ (CentreAfterPaint (noImage).getAlpha(), 0);
}

TEST_F (ImageSliderPaint, KeepsTheFrameProportionsCentredInTheArea)
{
    // A 20 x 10 frame in an area of 60 x 10 is drawn 20 wide, centred: x 20..39.
    ImageSlider wide (Strip(), 4, juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox, 0, false);
    wide.SetFieldRange (0, 3, 1.0);
    wide.setSize (60, 10);
    auto image = PaintComponent (wide);
    EXPECT_EQ (image.getPixelAt (10, 5).getAlpha(), 0);
    EXPECT_TRUE (Near (image.getPixelAt (30, 5), StripColour (0)));
    EXPECT_EQ (image.getPixelAt (50, 5).getAlpha(), 0);

    // With a margin of 5 and a text box of 20 below, a 30 x 45 slider has a 20 x 15 area:
    // the frame is drawn 20 x 10 from y 7 (5 + (15 - 10) / 2).
    ImageSlider tall (Strip(), 4, juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow, 5, false);
    tall.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 30, 20);
    tall.SetFieldRange (0, 3, 1.0);
    tall.setValue (2, juce::dontSendNotification);
    tall.setSize (30, 45);
    auto framed = PaintToImage (30, 45, [&] (juce::Graphics& g) { tall.paint (g); });
    // Rows 6 and 17 lie just outside the frame drawn from y 7 through y 16.
    EXPECT_EQ (framed.getPixelAt (15, 6).getAlpha(), 0);
    EXPECT_TRUE (Near (framed.getPixelAt (15, 7), StripColour (2)));
    EXPECT_TRUE (Near (framed.getPixelAt (15, 16), StripColour (2)));
    EXPECT_EQ (framed.getPixelAt (15, 17).getAlpha(), 0);
}

TEST (FieldComboBoxEntries, ShiftsIdsAndSkipsWhatTheFrameworkRefuses)
{
    // "Minus" (-1), the empty text and the repeated value 5 are dropped. Each id is the value plus
    // 1, because a ComboBox does not take id 0, so 0 becomes id 1 and 5 becomes id 6.
    auto field = MakeField (R"({ "id": 9, "name": "L", "paramId": 1,
        "list": [ { "str": "Minus", "val": -1 }, { "str": "", "val": 4 }, { "str": "Zero", "val": 0 },
                  { "str": "Five", "val": 5 }, { "str": "Again", "val": 5 } ] })");
    FieldComboBox box (nullptr, &field);
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "Zero");
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemText (1), "Five");
    EXPECT_EQ (box.getItemId (1), 6);
}

class FieldCells : public PictureTestDevice
{
protected:
    // Item 1 of the fixture's device, whose fields the cells edit.
    Item* itemA() const { return Device::GetInstance()->GetItem (1); }
};

TEST_F (FieldCells, GeometryOfEachKind)
{
    FieldComponent dial (itemA(), FieldByName ("Level"));
    FieldComponent combo (itemA(), FieldByName ("Mode"));
    FieldComponent heading ("Common");

    // A slider cell is 112 x 150 with its label above the dial; a combo cell is 224 x 50 with its
    // label on the left and the box on the right. In both, the editor is child 1 and also what
    // GetComponent returns.
    const struct { FieldComponent* cell; int kind; juce::Rectangle<int> size, label, editor; } cases[] = {
        { &dial, FieldComponent::kindSlider, { 112, 150 }, { 8, 8, 96, 34 }, { 8, 42, 96, 100 } },
        { &combo, FieldComponent::kindCombo, { 224, 50 }, { 8, 0, 100, 50 }, { 116, 11, 100, 28 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.cell->GetKind(), c.kind);
        EXPECT_EQ (c.cell->getLocalBounds(), c.size);
        ASSERT_EQ (c.cell->getNumChildComponents(), 2);
        EXPECT_EQ (c.cell->getChildComponent (0)->getBounds(), c.label);
        EXPECT_EQ (c.cell->getChildComponent (1)->getBounds(), c.editor);
        EXPECT_EQ (c.cell->getChildComponent (1), c.cell->GetComponent());
    }

    // A heading cell is 224 x 30, and its one bold label, named after the heading text plus
    // "-label", spans the cell minus an 8-pixel margin on each side.
    EXPECT_EQ (heading.GetKind(), FieldComponent::kindHeading);
    EXPECT_EQ (heading.getLocalBounds(), juce::Rectangle<int> (224, 30));
    auto* label = dynamic_cast<juce::Label*> (heading.GetComponent());
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getName(), "Common-label");
    EXPECT_EQ (label->getText(), "Common");
    EXPECT_TRUE (label->getFont().isBold());
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (8, 0, 208, 30));

    auto* slider = dynamic_cast<FieldSlider*> (dial.GetComponent());
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->GetItem(), itemA());
    // The "Level" field gives the dial a 0..127 range in steps of 1 and 128 strip frames.
    EXPECT_EQ (slider->GetFrameCount(), 128);
    EXPECT_EQ (slider->getMaximum(), 127.0);
    EXPECT_EQ (slider->getInterval(), 1.0);
    EXPECT_EQ (slider->getTextBoxWidth(), 44);
    EXPECT_EQ (slider->getTextBoxHeight(), 28);
}

TEST_F (FieldCells, PlaceFlowsRowsAndColumns)
{
    auto* level = FieldByName ("Level");
    auto* mode = FieldByName ("Mode");
    struct Case
    {
        const char* name;
        const char* kinds;   // h heading, d dial, c combo
        int width, height;
        std::vector<juce::Point<int>> positions;
        juce::Rectangle<int> parent;
    };
    // With a width of 224, "hddcd" flows in rows: the 30-high heading takes the full width, two
    // 112-wide dials share y 30, the combo starts at 30 + 150 = 180, the last dial at 230, and the
    // parent ends 380 high. With a height of 150, three 50-high combos fill the first column and
    // the dial opens a second column at x 224, so the parent is 336 wide. No cells leave the
    // parent 224 x 0.
    const Case cases[] = {
        { "rows", "hddcd", 224, -1, { { 0, 0 }, { 0, 30 }, { 112, 30 }, { 0, 180 }, { 0, 230 } }, { 224, 380 } },
        { "columns", "cccd", -1, 150, { { 0, 0 }, { 0, 50 }, { 0, 100 }, { 224, 0 } }, { 336, 150 } },
        { "one column", "dd", -1, 300, { { 0, 0 }, { 0, 150 } }, { 112, 300 } },
        { "nothing", "", 224, -1, {}, { 224, 0 } },
    };
    for (const auto& c : cases)
    {
        juce::OwnedArray<FieldComponent> owned;
        std::vector<FieldComponent*> cells;
        // Turns each kind letter into a cell; the owned array deletes the cells when the case
        // ends.
        for (const char* k = c.kinds; *k != 0; ++k)
            cells.push_back (owned.add (*k == 'h' ? new FieldComponent ("H")
                                                  : new FieldComponent (itemA(), *k == 'd' ? level : mode)));
        juce::Component parent;
        FieldComponent::Place (&parent, c.width, c.height, cells);
        for (size_t i = 0; i < cells.size(); ++i)
        {
            EXPECT_EQ (cells[i]->getPosition(), c.positions[i]) << c.name << " cell " << i;
            EXPECT_TRUE (cells[i]->isVisible());
        }
        EXPECT_EQ (parent.getLocalBounds(), c.parent) << c.name;
    }
}

TEST_F (FieldCells, HiddenCellsTakeNoRoom)
{
    // Depth is shown only while Mode is On (1).
    FieldComponent level (itemA(), FieldByName ("Level"));
    FieldComponent depth (itemA(), FieldByName ("Depth"));
    FieldComponent after (itemA(), FieldByName ("Level"));
    std::vector<FieldComponent*> cells { &level, &depth, &after };
    auto* editor = Editor::GetInstance();

    // Depth is shown only for Mode 1. When Depth is hidden, the last dial moves up to y 150 and
    // the parent shrinks from 450 to 300.
    const struct { int mode; bool depthShown; juce::Point<int> afterAt; int parentHeight; } cases[] = {
        { 0, false, { 0, 150 }, 300 },
        { 1, true, { 0, 300 }, 450 },
        { 7, false, { 0, 150 }, 300 },
    };
    for (const auto& c : cases)
    {
        // Place reads the current values again, so a changed Mode shows or hides Depth on the next
        // call.
        editor->SetValue (itemA(), FieldByName ("Mode"), c.mode);
        juce::Component parent;
        FieldComponent::Place (&parent, 112, -1, cells);
        EXPECT_EQ (depth.isVisible(), c.depthShown) << c.mode;
        EXPECT_EQ (after.getPosition(), c.afterAt) << c.mode;
        EXPECT_EQ (parent.getHeight(), c.parentHeight) << c.mode;
    }

    // A condition without accepted values hides the cell in every state.
    auto never = MakeField (R"({ "id": 50, "name": "N", "paramId": 3, "type": "RANGE", "maxValue": 9,
                                 "conditions": [ { "paramId": 2, "values": [] } ] })");
    FieldComponent hidden (itemA(), &never);
    EXPECT_FALSE (hidden.ShouldBeVisible());
    EXPECT_TRUE (FieldComponent ("H").ShouldBeVisible());
}

TEST_F (FieldCells, ValuesTheEditorCannotShowAreWrittenBack)
{
    auto* editor = Editor::GetInstance();
    auto* level = FieldByName ("Level");
    auto* mode = FieldByName ("Mode");

    // Both values are stored before the cells are built, to check what construction shows for
    // them.
    editor->SetValue (itemA(), level, 5);
    editor->SetValue (itemA(), mode, 9);   // not in the list
    FieldComponent dial (itemA(), level);
    FieldComponent combo (itemA(), mode);
    auto* box = static_cast<juce::ComboBox*> (combo.GetComponent());
    EXPECT_EQ (box->getSelectedId(), 0) << "an unlisted value shows no entry at construction";

    RecordingFieldListener listener;
    dial.AddListener (&listener);
    combo.AddListener (&listener);

    // Inside the range and listed: shown silently.
    editor->SetValue (itemA(), level, 100);
    dial.Update();
    editor->SetValue (itemA(), mode, 1);
    combo.Update();
    EXPECT_EQ (box->getSelectedId(), 2);
    ASSERT_TRUE (DrainMessages());
    EXPECT_TRUE (listener.sliderValues.empty());
    EXPECT_TRUE (listener.comboIds.empty());

    // Out of range and unlisted: limited or replaced, and reported.
    editor->SetValue (itemA(), level, 200);
    dial.Update();
    editor->SetValue (itemA(), mode, 9);
    combo.Update();
    ASSERT_TRUE (SimMidiRig::PumpUntil ([&] { return ! listener.sliderValues.empty() && ! listener.comboIds.empty(); }, 2000));
    EXPECT_EQ (listener.sliderValues, std::vector<double> { 127.0 });
    EXPECT_EQ (listener.comboIds, std::vector<int> { 1 });

    // The dial already showing 127 does not report again; a box showing its first entry does,
    // so the unlisted value cannot stay in the map.
    listener.sliderValues.clear();
    listener.comboIds.clear();
    dial.Update();
    combo.Update();
    ASSERT_TRUE (DrainMessages());
    EXPECT_TRUE (listener.sliderValues.empty());
    EXPECT_EQ (listener.comboIds, std::vector<int> { 1 });
}
} // namespace tnv::test
