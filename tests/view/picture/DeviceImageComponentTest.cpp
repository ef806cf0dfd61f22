/*
 * Tests DeviceImageComponent, which shows the device picture in a scrollable view. On the picture
 * it places one radio-grouped ControlButton per control, with one editor per picture field stacked
 * above those buttons. BitEditorComponent and ControlButton painting are tested too. SetContent
 * builds the children from the loaded definition and returns the selected control. setSize
 * rescales the picture content, UpdateContent pulls global values from the Editor into the
 * editors, and Select ticks the matching button. Slider and bit changes reach the listeners passed
 * to the view's constructor, and the recorders below capture them in order.
 */
#include "view/PictureTestDevice.h"

#include "model/Field.h"
#include "model/Shape.h"
#include "support/PaintProbe.h"
#include "view/Look.h"
#include "view/editors/FieldSlider.h"
#include "view/picture/BitEditorComponent.h"
#include "view/picture/ControlButton.h"
#include "view/picture/DeviceImageComponent.h"
#include "view/picture/FieldBarSlider.h"
#include "view/picture/FieldButton.h"

#include <climits>

namespace tnv::test
{
namespace
{
// Records each reported slider value in order, so a test can see which changes were reported and
// how many.
struct RecordingSliderListener : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider* s) override { values.push_back (s->getValue()); }
    std::vector<double> values;
};

// Records each combined bit value the editor reports.
struct RecordingBitListener : BitEditorComponent::Listener
{
    void valueChanged (BitEditorComponent* e) override { values.push_back (e->GetBitValue()); }
    std::vector<int> values;
};
} // namespace

class DevicePicture : public PictureTestDevice
{
protected:
    RecordingSliderListener sliders;
    RecordingBitListener bits;
    // Members are built in declaration order, so both recorders exist before the view receives
    // their addresses.
    DeviceImageComponent view { nullptr, nullptr, &sliders, &bits };
};

TEST_F (DevicePicture, BuildsOneButtonPerControlAndOneEditorPerPictureField)
{
    view.setSize (1000, 600);
    auto* selected = view.SetContent();
    ASSERT_NE (selected, nullptr);
    EXPECT_EQ (selected->GetId(), "c1");
    // The first control has run-time id 0 and is selected by default.
    EXPECT_EQ (selected->GetUUId(), 0);
    EXPECT_EQ (view.GetSelectedControl(), selected);

    ASSERT_EQ (view.GetNumControlButtons(), 5);
    const struct { const char* id; juce::Rectangle<int> bounds; } buttons[] = {
        { "c1", { 100, 100, 80, 80 } }, { "c2", { 200, 100, 80, 40 } }, { "c3", { 300, 100, 80, 80 } },
        { "c4", { 400, 100, 60, 60 } }, { "c5", { 0, 0, 0, 0 } },   // c5 has no placement
    };
    for (int i = 0; i < 5; ++i)
    {
        auto* button = view.GetControlButton (i);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->GetControl()->GetId(), buttons[i].id);
        EXPECT_EQ (button->getBounds(), buttons[i].bounds) << buttons[i].id;
        EXPECT_EQ (button->getToggleState(), i == 0);
        // All buttons share radio group 1, so ticking one unticks the rest.
        EXPECT_EQ (button->getRadioGroupId(), 1);
    }
    EXPECT_EQ (view.GetControlButton (5), nullptr);
    // Indices outside 0 to 4 return null rather than failing.
    EXPECT_EQ (view.GetControlButton (-1), nullptr);

    // The editors, in field order, lie above every control button.
    const auto& editors = view.GetPictureEditors();
    ASSERT_EQ (editors.size(), 5u);
    const char* names[] = { "Tempo", "Root", "Gain", "Clock", "Bits" };
    for (size_t i = 0; i < editors.size(); ++i)
        EXPECT_EQ (editors[i].first->GetName(), juce::String (names[i]));
    auto* content = view.GetPictureContent();
    for (const auto& [field, editor] : editors)
    {
        EXPECT_EQ (editor->getParentComponent(), content);
        // Each editor's child index is higher than that of the last button, so editors are drawn
        // above every button.
        EXPECT_GT (content->getIndexOfChildComponent (editor), content->getIndexOfChildComponent (view.GetControlButton (4)));
        // Editor bounds are the field's own rectangle in content coordinates, before any scaling.
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (field->GetX(), field->GetY(), field->GetWidth(), field->GetHeight()));
    }

    auto* tempo = EditorOf<FieldSlider> (view, "Tempo");
    ASSERT_NE (tempo, nullptr);
    EXPECT_EQ (tempo->GetFrameCount(), 4);
    EXPECT_EQ (tempo->getTextFromValue (60), "60");
    EXPECT_DOUBLE_EQ (tempo->getValue(), 63.5);
    EXPECT_EQ (tempo->getInterval(), 0.0);
    EXPECT_EQ (tempo->findColour (juce::Slider::textBoxTextColourId), juce::Colour (25, 142, 236));
    auto* root = EditorOf<FieldSlider> (view, "Root");
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTextFromValue (60), "C3");
    EXPECT_EQ (root->getTextBoxWidth(), 34);
    auto* gain = EditorOf<FieldBarSlider> (view, "Gain");
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_EQ (gain->GetField()->GetName(), "Gain");
    EXPECT_EQ (gain->GetItem(), nullptr);

    auto* clock = EditorOf<FieldButton> (view, "Clock");
    ASSERT_NE (clock, nullptr);
    EXPECT_EQ (clock->getButtonText(), "CLOCK");
    EXPECT_TRUE (clock->getToggleState());
    EXPECT_EQ (clock->findColour (juce::TextButton::buttonOnColourId), juce::Colour (155, 200, 224));

    auto* bitEditor = EditorOf<BitEditorComponent> (view, "Bits");
    ASSERT_NE (bitEditor, nullptr);
    // The three bit buttons sit side by side, each 100 wide and 24 high. Each button's "bit"
    // property holds its index.
    ASSERT_EQ (bitEditor->GetNumBitButtons(), 3);
    const struct { const char* text; bool enabled; juce::Rectangle<int> bounds; } bitButtons[] = {
        { "A", true, { 0, 0, 100, 24 } }, { "B", false, { 100, 0, 100, 24 } }, { "C D", true, { 200, 0, 100, 24 } },
    };
    for (int i = 0; i < 3; ++i)
    {
        auto* b = bitEditor->GetBitButton (i);
        EXPECT_EQ (b->getButtonText(), bitButtons[i].text);
        EXPECT_EQ (b->isEnabled(), bitButtons[i].enabled);
        EXPECT_EQ (b->getBounds(), bitButtons[i].bounds);
        EXPECT_EQ ((int) b->getProperties()["bit"], i);
    }
}

TEST_F (DevicePicture, ScalesWithTheViewAndScrollsBelowSeventyPercent)
{
    view.SetContent();
    // The picture is never scaled below 0.7, giving a minimum of 700 by 420 for the 1000 by 600
    // case that shows scale 1.
    EXPECT_EQ (view.GetMinContentWidth(), 700);
    EXPECT_EQ (view.GetMinContentHeight(), 420);

    // At 1200 by 800 the scale is min(1.2, 1.333) = 1.2, and the 720-high picture is centred with
    // dy = (800 - 720) / 2 = 40. At 600 by 800 the scale clamps to 0.7, so the 700-wide content
    // needs a horizontal bar. That bar leaves 790 of height, and dy = (790 - 420) / 2 = 185.
    const struct
    {
        int w, h;
        juce::Rectangle<int> content;
        bool hBar, vBar;
        float scale, dx, dy;
    } cases[] = {
        { 1200, 800, { 1200, 800 }, false, false, 1.2f, 0.0f, 40.0f },
        { 600, 800, { 700, 790 }, true, false, 0.7f, 0.0f, 185.0f },
        { 1000, 400, { 990, 420 }, false, true, 0.7f, 145.0f, 0.0f },
        { 500, 300, { 690, 410 }, true, true, 0.683333f, 3.33333f, 0.0f },
        { 1000, 600, { 1000, 600 }, false, false, 1.0f, 0.0f, 0.0f },
    };
    // At 1000 by 400 the vertical bar leaves 990, so dx = (990 - 700) / 2 = 145. With both bars,
    // 690 by 410 gives scale min(0.69, 0.6833) = 0.6833 and dx = (690 - 683.3) / 2 = 3.33.
    for (const auto& c : cases)
    {
        view.setSize (c.w, c.h);
        auto* content = view.GetPictureContent();
        EXPECT_EQ (content->getLocalBounds(), c.content) << c.w << " x " << c.h;
        EXPECT_EQ (view.getHorizontalScrollBar().isVisible(), c.hBar) << c.w << " x " << c.h;
        EXPECT_EQ (view.getVerticalScrollBar().isVisible(), c.vBar) << c.w << " x " << c.h;
        for (auto* child : content->getChildren())
        {
            const auto t = child->getTransform();
            EXPECT_NEAR (t.mat00, c.scale, 1e-4) << c.w << " x " << c.h;
            EXPECT_NEAR (t.mat11, c.scale, 1e-4);
            EXPECT_NEAR (t.mat02, c.dx, 1e-3) << c.w << " x " << c.h;
            EXPECT_NEAR (t.mat12, c.dy, 1e-3) << c.w << " x " << c.h;
        }
    }

    // The first control sits on the picture where the picture shows it.
    view.setSize (1200, 800);
    auto* first = view.GetControlButton (0);
    const auto onScreen = first->getBoundsInParent();
    // c1 at (100, 100, 80, 80) scaled by 1.2 and shifted down 40 lands at (120, 160) with size 96.
    EXPECT_EQ (onScreen.getPosition(), juce::Point<int> (120, 160));
    EXPECT_NEAR (onScreen.getWidth(), 96, 1);
    EXPECT_NEAR (onScreen.getHeight(), 96, 1);
}

TEST_F (DevicePicture, MissingPictureLeavesButtonsUnscaled)
{
    ASSERT_TRUE (Load ("\"pic.png\"", "\"missing.png\"").wasOk());
    view.setSize (800, 500);
    EXPECT_NE (view.SetContent(), nullptr);
    // With no picture there is no minimum size, so the content simply fills the view.
    EXPECT_EQ (view.GetMinContentWidth(), 0);
    EXPECT_EQ (view.GetMinContentHeight(), 0);
    EXPECT_EQ (view.GetPictureContent()->getLocalBounds(), juce::Rectangle<int> (800, 500));
    // Buttons keep their definition bounds and carry an identity transform.
    EXPECT_TRUE (view.GetControlButton (0)->getTransform().isIdentity());
    EXPECT_EQ (view.GetControlButton (0)->getBoundsInParent(), juce::Rectangle<int> (100, 100, 80, 80));
    auto image = PaintComponent (view);   // paints without a picture
    EXPECT_EQ (image.getWidth(), 800);
}

TEST_F (DevicePicture, SecondContentDeletesTheOldChildren)
{
    view.setSize (1000, 600);
    view.SetContent();
    juce::Component::SafePointer<juce::Component> oldButton (view.GetControlButton (2));
    juce::Component::SafePointer<juce::Component> oldEditor (view.GetPictureEditors().front().second);
    juce::Component::SafePointer<juce::Component> oldContent (view.GetPictureContent());

    // The second SetContent selects the first control again, not the button ticked here.
    view.GetControlButton (2)->setToggleState (true, juce::dontSendNotification);
    auto* selected = view.SetContent();
    EXPECT_EQ (oldButton.getComponent(), nullptr);
    EXPECT_EQ (oldEditor.getComponent(), nullptr);
    EXPECT_EQ (oldContent.getComponent(), nullptr);
    // Five buttons plus five editors.
    EXPECT_EQ (view.GetPictureContent()->getNumChildComponents(), 10);
    EXPECT_EQ (view.GetSelectedControl(), selected);
    EXPECT_EQ (selected->GetUUId(), 0);
}

TEST_F (DevicePicture, SelectChecksTheControl)
{
    view.SetContent();
    auto* c3 = ControlById ("c3");
    view.Select (c3);
    EXPECT_EQ (view.GetSelectedControl(), c3);
    // Selecting c3 unticks the first button through the radio group.
    EXPECT_FALSE (view.GetControlButton (0)->getToggleState());

    Control stranger;   // run-time id -1: no button
    // A control with no button, and a null control, both leave the selection unchanged.
    view.Select (&stranger);
    view.Select (nullptr);
    EXPECT_EQ (view.GetSelectedControl(), c3);

    // A control that is not the device's but shares a run-time id with one of its controls.
    Control impostor (juce::JSON::parse (R"({ "id": "x" })"));
    // The check runs only when the impostor's id falls on a real button. Select must then still
    // reject a control that is not the device's own.
    if (juce::isPositiveAndBelow (impostor.GetUUId(), view.GetNumControlButtons()))
    {
        view.Select (&impostor);
        EXPECT_EQ (view.GetSelectedControl(), c3);
    }
}

TEST_F (DevicePicture, RepeatedControlIdsNeverSelectAMissingButton)
{
    ASSERT_TRUE (Load ("{ \"id\": \"c2\"", "{ \"id\": \"c1\"").wasOk());
    view.setSize (1000, 600);
    auto* selected = view.SetContent();
    // The second "c1" record replaces the first, so no control keeps run-time id 0.
    EXPECT_EQ (view.GetControlButton (0), nullptr);
    // With no button at index 0, SetContent returns null.
    EXPECT_EQ (selected, nullptr);
    if (selected != nullptr)
    {
        EXPECT_EQ (view.GetControlButton (selected->GetUUId())->GetControl(), selected);
    }
    // Some indices may have no button. Every button that exists must sit at its control's run-time
    // id.
    for (int i = 0; i < view.GetNumControlButtons(); ++i)
    {
        if (auto* button = view.GetControlButton (i))
        {
            EXPECT_EQ (button->GetControl()->GetUUId(), i);
        }
    }
    // Painting must cope with the gap.
    auto image = PaintComponent (view);
    EXPECT_EQ (image.getWidth(), 1000);
}

TEST_F (DevicePicture, EditorsFollowTheGlobalValues)
{
    view.SetContent();
    auto* editor = Editor::GetInstance();
    auto* clock = EditorOf<FieldButton> (view, "Clock");
    auto* bitEditor = EditorOf<BitEditorComponent> (view, "Bits");
    auto* tempo = EditorOf<FieldSlider> (view, "Tempo");

    // Clock values 65 and 127 turn the button on, while 64 and 0 leave it off. Bits 5 sets buttons
    // 0 and 2, 2 sets button 1, and -1 sets all three.
    const struct { int clockValue; bool on; int bitValue; bool b0, b1, b2; } cases[] = {
        { 65, true, 5, true, false, true },
        { 64, false, 2, false, true, false },
        { 127, true, 0, false, false, false },
        { 0, false, -1, true, true, true },
    };
    for (const auto& c : cases)
    {
        editor->SetValue (nullptr, FieldByName ("Clock"), c.clockValue);
        editor->SetValue (nullptr, FieldByName ("Bits"), c.bitValue);
        view.UpdateContent();
        EXPECT_EQ (clock->getToggleState(), c.on) << c.clockValue;
        EXPECT_EQ (bitEditor->GetBitValue(), c.bitValue);
        EXPECT_EQ (bitEditor->GetBitButton (0)->getToggleState(), c.b0) << c.bitValue;
        EXPECT_EQ (bitEditor->GetBitButton (1)->getToggleState(), c.b1) << c.bitValue;
        EXPECT_EQ (bitEditor->GetBitButton (2)->getToggleState(), c.b2) << c.bitValue;
    }

    // A slider shows a value inside its range silently and limits one outside, reporting it.
    editor->SetValue (nullptr, FieldByName ("Tempo"), 40);
    view.UpdateContent();
    // DrainMessages runs any pending asynchronous notification before the check that none arrived.
    ASSERT_TRUE (DrainMessages());
    EXPECT_DOUBLE_EQ (tempo->getValue(), 40.0);
    EXPECT_TRUE (sliders.values.empty());
    editor->SetValue (nullptr, FieldByName ("Tempo"), 200);
    view.UpdateContent();
    // 200 is limited to 127 and reported asynchronously, so the test pumps messages until the
    // listener sees it or 2000 passes.
    ASSERT_TRUE (SimMidiRig::PumpUntil ([&] { return ! sliders.values.empty(); }, 2000));
    EXPECT_EQ (sliders.values, std::vector<double> { 127.0 });

    // Clicking a bit button reports the combined value.
    editor->SetValue (nullptr, FieldByName ("Bits"), 4);
    view.UpdateContent();
    // Value 4 has bit 2 set. Clicking bit 0 adds 1, so the listener receives 5.
    bitEditor->GetBitButton (0)->triggerClick();
    ASSERT_TRUE (SimMidiRig::PumpUntil ([&] { return ! bits.values.empty(); }, 2000));
    EXPECT_EQ (bits.values, std::vector<int> { 5 });
}

TEST (BitEditor, BitsAreUnsignedAndTakenModuloThirtyTwo)
{
    juce::String names;
    for (int i = 0; i < 33; ++i)
        names << "b" << i << " ";
    // 33 space-separated names give 33 buttons. The expected values show that bit indices wrap
    // modulo 32, so button 32 mirrors bit 0.
    BitEditorComponent editor (nullptr, nullptr, names);
    ASSERT_EQ (editor.GetNumBitButtons(), 33);

    // INT_MIN has only bit 31 set. 1 sets bit 0 and therefore button 32 too.
    const struct { int value; bool bit0, bit30, bit31, bit32; } cases[] = {
        { INT_MIN, false, false, true, false },
        { 1, true, false, false, true },
        { INT_MIN | 1, true, false, true, true },
        { 1 << 30, false, true, false, false },
    };
    for (const auto& c : cases)
    {
        editor.SetBitValue (c.value);
        EXPECT_EQ (editor.GetBitButton (0)->getToggleState(), c.bit0) << c.value;
        EXPECT_EQ (editor.GetBitButton (30)->getToggleState(), c.bit30) << c.value;
        EXPECT_EQ (editor.GetBitButton (31)->getToggleState(), c.bit31) << c.value;
        EXPECT_EQ (editor.GetBitButton (32)->getToggleState(), c.bit32) << c.value;
    }

    EXPECT_EQ (BitEditorComponent::WithBit (0, 31, true), INT_MIN);
    EXPECT_EQ (BitEditorComponent::WithBit (INT_MIN, 31, false), 0);
    EXPECT_EQ (BitEditorComponent::WithBit (0, 32, true), 1);
    // Bit 32 wraps to bit 0, so clearing it in -1 gives -2.
    EXPECT_EQ (BitEditorComponent::WithBit (-1, 32, false), -2);

    RecordingBitListener listener;
    editor.AddListener (&listener);
    // The listener is added twice, yet each change below yields one value.
    editor.AddListener (&listener);
    editor.SetBitValue (0);
    editor.GetBitButton (31)->setToggleState (true, juce::sendNotificationSync);
    // Bit 31 from 0 gives INT_MIN. Bit 32 then sets bit 0, giving INT_MIN | 1.
    editor.GetBitButton (32)->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (listener.values, (std::vector<int> { INT_MIN, INT_MIN | 1 }));
}

TEST_F (DevicePicture, ControlButtonsDrawTheirShapeWhenSelected)
{
    view.setSize (1000, 600);
    view.SetContent();
    auto* content = view.GetPictureContent();
    const auto fill = look->findColour (Look::controlSelectedFillColourId);

    auto image = PaintComponent (*content);
    // Inside the selected ellipse the fill tints the white square; outside the others nothing.
    const auto inside = image.getPixelAt (140, 140);
    EXPECT_NE (inside, juce::Colours::white) << Describe (inside);
    // (240, 120) lies inside the unselected c2 at (200, 100, 80, 40), and the pixel there is
    // darkgrey.
    EXPECT_EQ (image.getPixelAt (240, 120), juce::Colours::darkgrey) << "unselected controls are invisible";
    EXPECT_EQ (image.getPixelAt (102, 102), juce::Colours::white) << "the ellipse leaves the corners alone";
    juce::ignoreUnused (fill);

    // A control without a shape paints nothing, selected or not.
    Control shapeless (juce::JSON::parse (R"({ "id": "s" })"));
    ControlButton button (&shapeless);
    button.setSize (40, 40);
    button.setToggleState (true, juce::dontSendNotification);
    auto blank = PaintComponent (button);
    // No pixel may have non-zero alpha.
    EXPECT_EQ (CountPixels (blank, [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);
}
} // namespace tnv::test
