#pragma once

#include "model/Device.h"
#include "model/Editor.h"
#include "model/TemplateList.h"
#include "definition/Config.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>

namespace tnv::test
{
/** A small device definition in a temporary data folder, loaded into the device model.

    Items 1, 10 and 21 of one item type with the parameters 1 (channel), 2 (list of 3 and 9)
    and 10 (range 5..120); global fields: tempo (no global parameter id, parameter 7, range
    30..300), clock (global 2, parameter 1, range 0..127) and a list without entries (global 2,
    parameter 3). Template extension ".tst".
*/
class TemplateTestDevice : public ::testing::Test
{
protected:
    static constexpr const char* kDeviceName = "Test Pad";

    void SetUp() override
    {
        previousDataDir = kTNVDataDir();
        SetTNVDataDir (temp.folder);
        kResourceDir().createDirectory();
        ASSERT_TRUE (LoadDefinition (kDeviceName).wasOk());
        Editor::GetInstance()->SetModified (false, true);
        Editor::GetInstance()->ChangeTitle ({});
        Editor::GetInstance()->dispatchPendingMessages();
        TemplateList::GetInstance()->Update();
    }

    void TearDown() override
    {
        SetTNVDataDir (previousDataDir);
    }

    /** Writes and loads the test definition under another device name. */
    juce::Result LoadDefinition (const juce::String& deviceName)
    {
        auto text = juce::String (kDefinition).replace ("@NAME@", deviceName.replace ("\\", "\\\\").replace ("\"", "\\\""));
        auto file = kResourceDir().getChildFile ("testpad.json");
        file.replaceWithText (text);
        return Device::GetInstance()->SetDevice ("testpad.json");
    }

    juce::File UserFolder() const { return kTemplateDir().getChildFile (kDeviceName); }
    juce::File FactoryFolder() const { return UserFolder().getChildFile ("Factory"); }

    /** Writes raw bytes to a file, creating its folder. */
    static juce::File WriteBytes (const juce::File& file, const std::string& bytes)
    {
        file.getParentDirectory().createDirectory();
        if (bytes.empty())
            { file.deleteFile(); file.create(); }   // replaceWithData would delete the file
        else
            file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    static std::string ReadBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    /** A valid template text for the test device with every value given. */
    static std::string ValidTemplate (int value)
    {
        const auto v = std::to_string (value);
        return std::string ("{\r\n\t\"device\": \"") + kDeviceName + "\",\r\n\t\"10_1\": " + v + ",\r\n\t\"1_1\": " + v
               + ",\r\n\t\"1_10\": " + v + ",\r\n\t\"1_2\": " + v + ",\r\n\t\"21_1\": " + v + ",\r\n\t\"21_10\": " + v
               + ",\r\n\t\"21_2\": " + v + ",\r\n\t\"global_-1_7\": " + v + ",\r\n\t\"global_2_1\": " + v
               + ",\r\n\t\"global_2_3\": " + v + "\r\n}";
    }

    TempFolder temp;

private:
    juce::File previousDataDir;

    static constexpr const char* kDefinition = R"({
        "name": "@NAME@",
        "templateExtension": ".tst",
        "fields": [
            { "id": 1, "name": "Channel", "paramId": 1, "type": "CHANNEL" },
            { "id": 2, "name": "Mode", "paramId": 2, "list": [ { "str": "Off", "val": 3 }, { "str": "On", "val": 9 } ] },
            { "id": 3, "name": "Max", "paramId": 10, "type": "RANGE", "minValue": 5, "maxValue": 120 },
            { "id": 4, "name": "Tempo", "paramId": 7, "type": "RANGE", "minValue": 30, "maxValue": 300 },
            { "id": 5, "name": "Clock", "paramId": 1, "globalParamId": 2, "type": "RANGE", "minValue": 0, "maxValue": 127 },
            { "id": 6, "name": "Spare", "paramId": 3, "globalParamId": 2 }
        ],
        "itemTypes": [ { "id": "knob", "fields": [ 1, 2, 3 ] } ],
        "controls": [
            { "id": "k1", "items": [ { "id": 1, "name": "A", "type": "knob" } ] },
            { "id": "k2", "items": [ { "id": 21, "name": "B", "type": "knob" } ] },
            { "id": "k3", "items": [ { "id": 10, "name": "C", "type": "knob" } ] }
        ],
        "globalFields": [ 4, { "group": "Clock", "fields": [ 5, 6 ] } ]
    })";
};
} // namespace tnv::test
