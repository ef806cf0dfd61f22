#pragma once

#include "definition/Config.h"
#include "model/Control.h"
#include "model/Device.h"
#include "model/Editor.h"
#include "model/Field.h"
#include "support/ScopedLook.h"
#include "support/SimMidiRig.h"
#include "support/TempFolder.h"
#include "view/picture/DeviceImageComponent.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv::test
{
/** The on-picture editor of the named field as an Editor, or null. */
template <typename Editor>
Editor* EditorOf (const DeviceImageComponent& view, const juce::String& fieldName)
{
    for (const auto& [field, editor] : view.GetPictureEditors())
        if (field->GetName() == fieldName)
            return dynamic_cast<Editor*> (editor);
    return nullptr;
}

/** A small device definition with a 1000 x 600 picture, loaded into the device model.

    Controls (run-time ids in this order): "c1" ellipse with items A (1) and B (2); "c2"
    rectangle with one item of empty name (3); "c3" rounded rectangle with item Six (4) of six
    dials; "c4" custom triangle with item E (5); "c5" with item F (6) and no placement.
    Item type "knob": Level (parameter 1, range 0..127), Mode (parameter 2, list Off 0 / On 1),
    Depth (parameter 3, range 0..127, shown only while Mode is On).
    Global fields: group "Common" with Tempo (global 1 param 1, strip slider, 4 frames) and
    Root (global 1 param 2, note strip slider); unnamed group with Gain (global 1 param 5,
    plain bar slider) and Hidden (global 1 param 6, no editor); group "DONT_SHOW_IN_PANEL"
    with Clock (global 1 param 3, checkbox) and Bits (global 1 param 4, bit buttons "A dis_B C").
    The strip's frames are filled with StripColour (0..3). */
class PictureTestDevice : public ::testing::Test
{
protected:
    static constexpr int kPictureWidth = 1000;
    static constexpr int kPictureHeight = 600;

    static juce::Colour StripColour (int frame)
    {
        static const juce::Colour colours[] = { juce::Colours::red, juce::Colours::lime, juce::Colours::blue,
                                                juce::Colours::yellow };
        return colours[frame];
    }

    void SetUp() override
    {
        previousDataDir = kTNVDataDir();
        SetTNVDataDir (temp.folder);
        kResourceDir().createDirectory();
        WritePng ("pic.png", Picture());
        WritePng ("strip.png", Strip());
        ASSERT_TRUE (Load().wasOk());
    }

    void TearDown() override
    {
        juce::ImageCache::releaseUnusedImages();
        SetTNVDataDir (previousDataDir);
    }

    /** Writes the definition (with optional replacements in the main file) and loads it. */
    juce::Result Load (const juce::String& from = {}, const juce::String& to = {})
    {
        auto main = juce::String (kMain);
        if (from.isNotEmpty())
            main = main.replace (from, to);
        kResourceDir().getChildFile ("picpad.json").replaceWithText (main);
        kResourceDir().getChildFile ("picpad.ui").replaceWithText (kLayout);
        auto result = Device::GetInstance()->SetDevice ("picpad.json");
        Editor::GetInstance()->SetModified (false, true);
        return result;
    }

    static void WritePng (const juce::String& name, const juce::Image& image)
    {
        auto file = kResourceDir().getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    static juce::Image Picture()
    {
        juce::Image image (juce::Image::RGB, kPictureWidth, kPictureHeight, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::darkgrey);
        g.setColour (juce::Colours::white);
        g.fillRect (100, 100, 80, 80);
        return image;
    }

    /** Four frames of 20 x 10, one colour each. */
    static juce::Image Strip()
    {
        juce::Image image (juce::Image::ARGB, 20, 40, true);
        juce::Graphics g (image);
        for (int frame = 0; frame < 4; ++frame)
        {
            g.setColour (StripColour (frame));
            g.fillRect (0, frame * 10, 20, 10);
        }
        return image;
    }

    /** Delivers every message posted so far: a marker posted now arrives after them. */
    static bool DrainMessages()
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        return SimMidiRig::PumpUntil ([delivered] { return *delivered; }, 2000);
    }

    static Control* ControlById (const juce::String& id)
    {
        for (auto* control : Device::GetInstance()->GetControls())
            if (control->GetId() == id)
                return control;
        return nullptr;
    }

    static Field* FieldByName (const juce::String& name)
    {
        for (auto& [id, field] : Device::GetInstance()->GetFieldTable())
            if (field.GetName() == name)
                return Device::GetInstance()->GetField (id);
        return nullptr;
    }

    ScopedLook look;
    TempFolder temp;

private:
    juce::File previousDataDir;

    static constexpr const char* kMain = R"({
        "name": "Pic Pad",
        "imagePath": "pic.png",
        "templateExtension": ".pic",
        "fields": [
            { "id": 1, "name": "Level", "paramId": 1, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 2, "name": "Mode", "paramId": 2, "list": [ { "str": "Off", "val": 0 }, { "str": "On", "val": 1 } ] },
            { "id": 3, "name": "Depth", "paramId": 3, "type": "RANGE", "minValue": 0, "maxValue": 127,
              "conditions": [ { "paramId": 2, "values": [ 1 ] } ] },
            { "id": 11, "name": "D1", "paramId": 11, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 12, "name": "D2", "paramId": 12, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 13, "name": "D3", "paramId": 13, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 14, "name": "D4", "paramId": 14, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 15, "name": "D5", "paramId": 15, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 16, "name": "D6", "paramId": 16, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 100, "name": "Tempo", "paramId": 1, "globalParamId": 1, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 101, "name": "Root", "paramId": 2, "globalParamId": 1, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 102, "name": "Clock", "paramId": 3, "globalParamId": 1, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 103, "name": "Bits", "paramId": 4, "globalParamId": 1, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 104, "name": "Gain", "paramId": 5, "globalParamId": 1, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 105, "name": "Hidden", "paramId": 6, "globalParamId": 1, "type": "RANGE", "minValue": 0, "maxValue": 127 }
        ],
        "itemTypes": [ { "id": "knob", "fields": [ 1, 2, 3 ] }, { "id": "six", "fields": [ 11, 12, 13, 14, 15, 16 ] } ],
        "controls": [
            { "id": "c1", "items": [ { "id": 1, "name": "A", "type": "knob" }, { "id": 2, "name": "B", "type": "knob" } ] },
            { "id": "c2", "items": [ { "id": 3, "name": "", "type": "knob" } ] },
            { "id": "c3", "items": [ { "id": 4, "name": "Six", "type": "six" } ] },
            { "id": "c4", "items": [ { "id": 5, "name": "E", "type": "knob" } ] },
            { "id": "c5", "items": [ { "id": 6, "name": "F", "type": "knob" } ] }
        ],
        "globalFields": [ { "group": "Common", "fields": [ 100, 101 ] }, 104, 105,
                          { "group": "DONT_SHOW_IN_PANEL", "fields": [ 102, 103 ] } ]
    })";

    static constexpr const char* kLayout = R"({
        "shapes": [ { "id": "TRI", "path": [ [ 0, 0 ], [ 10, 0 ], [ 5, 10 ] ] } ],
        "uicontrols": [
            { "id": "c1", "x": 100, "y": 100, "width": 80, "height": 80, "shape": "ELLIPSE" },
            { "id": "c2", "x": 200, "y": 100, "width": 80, "height": 40, "shape": "RECTANGLE" },
            { "id": "c3", "x": 300, "y": 100, "width": 80, "height": 80, "shape": "ROUNDED_RECTANGLE" },
            { "id": "c4", "x": 400, "y": 100, "width": 60, "height": 60, "shape": "TRI" }
        ],
        "uiparameditors": [
            { "id": 100, "componentType": "slider", "x": 500, "y": 300, "width": 40, "height": 60,
              "imagePath": "strip.png", "stripCount": 4 },
            { "id": 101, "componentType": "noteSlider", "x": 560, "y": 300, "width": 40, "height": 60,
              "imagePath": "strip.png", "stripCount": 4 },
            { "id": 102, "componentType": "checkbox", "x": 620, "y": 300, "width": 80, "height": 24, "panelName": "CLOCK" },
            { "id": 103, "componentType": "bitCheckbox", "x": 500, "y": 400, "width": 300, "height": 24,
              "panelName": "A dis_B \"C D\"" },
            { "id": 104, "componentType": "slider", "x": 720, "y": 300, "width": 20, "height": 80 }
        ]
    })";
};
} // namespace tnv::test
