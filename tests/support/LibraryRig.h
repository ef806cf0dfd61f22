#pragma once

#include "definition/Config.h"
#include "model/Device.h"
#include "model/Dialogs.h"
#include "model/Editor.h"
#include "model/TemplateList.h"
#include "support/PumpUntil.h"
#include "support/ScriptedDialogs.h"
#include "support/SimMidiRig.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace tnv::test
{
/** Runs every message already posted (and those they post) until the queue stays empty for a
    short while. */
inline void PumpPending()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

/** A small device definition ("Lib Pad", extension ".lib", three values, protocol "orvalen_v1" so
    that its memory commands can run) in a temporary data folder, with template files written on
    demand and scripted dialogs installed. */
class LibraryRig : public ::testing::Test
{
protected:
    static constexpr const char* kDeviceName = "Lib Pad";

    void SetUp() override
    {
        previousDataDir = kTNVDataDir();
        SetTNVDataDir (temp.folder);
        kResourceDir().createDirectory();
        ASSERT_TRUE (LoadDevice (4, "\"store\", \"recall\"").wasOk());
        Device::GetInstance()->SetConnected (true, 1);
        Device::GetInstance()->SetSync (false);
        auto owned = std::make_unique<ScriptedDialogs>();
        dialogs = owned.get();
        Dialogs::Install (std::move (owned));
        Editor::GetInstance()->SetModified (false, true);
        Editor::GetInstance()->ChangeTitle ({});
        TemplateList::GetInstance()->Update();
    }

    void TearDown() override
    {
        Dialogs::Install (nullptr);
        Device::GetInstance()->SetConnected (false, -1);
        Editor::GetInstance()->SetModified (false, true);
        SetTNVDataDir (previousDataDir);
        PumpPending();
    }

    /** Loads the definition with that many memories, that "actions" list and that "protocol"
        (left out when empty), then resets the editor's value map. */
    juce::Result LoadDevice (int memories, const juce::String& actions, const juce::String& protocol = "orvalen_v1")
    {
        const juce::String text = juce::String (R"({
            "name": "Lib Pad",
            "templateExtension": ".lib",
            @PROTOCOL@
            "memories": @MEM@,
            "actions": [ @ACT@ ],
            "fields": [ { "id": 1, "name": "Channel", "paramId": 1, "type": "RANGE", "minValue": 0, "maxValue": 127 } ],
            "itemTypes": [ { "id": "knob", "fields": [ 1 ] } ],
            "controls": [ { "id": "k1", "items": [ { "id": 1, "name": "A", "type": "knob" } ] },
                          { "id": "k2", "items": [ { "id": 2, "name": "B", "type": "knob" } ] } ],
            "globalFields": []
        })").replace ("@MEM@", juce::String (memories)).replace ("@ACT@", actions)
          .replace ("@PROTOCOL@", protocol.isEmpty() ? juce::String() : "\"protocol\": \"" + protocol + "\",");

        kResourceDir().getChildFile ("libpad.json").replaceWithText (text);
        auto result = Device::GetInstance()->SetDevice ("libpad.json");
        auto& device = *Device::GetInstance();
        Editor::GetInstance()->CreateValueMap (device.GetItemTable(), device.GetGlobalFields());
        return result;
    }

    juce::File UserFolder() const { return kTemplateDir().getChildFile (kDeviceName); }
    juce::File FactoryFolder() const { return UserFolder().getChildFile ("Factory"); }

    /** A template file holding value v for every value key. */
    static std::string TemplateText (int v)
    {
        const auto s = std::to_string (v);
        return "{\r\n\t\"device\": \"Lib Pad\",\r\n\t\"1_1\": " + s + ",\r\n\t\"2_1\": " + s + "\r\n}";
    }

    juce::File WriteTemplate (const juce::File& folder, const juce::String& name, int value)
    {
        folder.createDirectory();
        auto file = folder.getChildFile (name + ".lib");
        const auto text = TemplateText (value);
        // Written in place (no temporary sibling), so that even names at the length limit work.
        file.deleteFile();
        juce::FileOutputStream out (file);
        out.write (text.data(), text.size());
        return file;
    }

    /** Writes F factory templates ("Default", "F1", ...) and U user templates ("U0", "U1", ...). */
    void MakeTemplates (int factory, int user)
    {
        for (int i = 0; i < factory; ++i)
            WriteTemplate (FactoryFolder(), i == 0 ? juce::String ("Default") : "F" + juce::String (i), 10 + i);
        for (int i = 0; i < user; ++i)
            WriteTemplate (UserFolder(), "U" + juce::String (i), 20 + i);
        TemplateList::GetInstance()->Update();
    }

    juce::StringArray UserFiles() const
    {
        juce::StringArray names;
        for (const auto& f : UserFolder().findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    static int Value() { return Editor::GetInstance()->GetValue (1, 1, false); }

    //==============================================================================
    // The scripted answers and what was asked, in the forms the tests compare.
    using Kind = ScriptedDialogs::Kind;

    void Answer (Kind kind, std::initializer_list<int> results) { for (const int r : results) dialogs->AnswerNext (kind, r); }
    void AnswerUnsaved (std::initializer_list<int> results) { Answer (Kind::unsavedModifications, results); }
    void AnswerAsk (std::initializer_list<int> results) { Answer (Kind::question, results); }
    void AnswerOverwrite (std::initializer_list<int> results) { Answer (Kind::overwrite, results); }
    void AnswerSave (std::initializer_list<juce::File> chosen) { for (const auto& f : chosen) dialogs->AnswerNextFile (Kind::saveFile, f); }

    /** "title|message" of each call of a kind. */
    std::vector<juce::String> Texts (Kind kind) const
    {
        std::vector<juce::String> texts;
        for (const auto& call : dialogs->GetCalls (kind))
            texts.push_back (call.title + "|" + call.message);
        return texts;
    }
    std::vector<juce::String> Errors() const { return Texts (Kind::error); }
    std::vector<juce::String> Questions() const { return Texts (Kind::question); }
    std::vector<juce::String> Overwrites() const
    {
        std::vector<juce::String> names;
        for (const auto& call : dialogs->GetCalls (Kind::overwrite))
            names.push_back (call.message);
        return names;
    }
    std::vector<std::pair<bool, bool>> Unsaved() const
    {
        std::vector<std::pair<bool, bool>> asked;
        for (const auto& call : dialogs->GetCalls (Kind::unsavedModifications))
            asked.emplace_back (call.canSave, call.closing);
        return asked;
    }
    /** "title|start|patterns" of each file chooser, in order. */
    std::vector<juce::String> Choosers() const
    {
        std::vector<juce::String> asked;
        for (const auto& call : dialogs->GetCalls())
            if (call.kind == Kind::openFiles || call.kind == Kind::saveFile)
                asked.push_back (call.title + "|" + call.file.getFullPathName() + "|" + call.patterns);
        return asked;
    }

    TempFolder temp;
    ScriptedDialogs* dialogs = nullptr;

private:
    juce::File previousDataDir;
};
} // namespace tnv::test
