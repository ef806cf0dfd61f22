#pragma once

/** The bodies of the fuzz targets: everything the program reads from outside (device definition
    pairs, template files, identity replies, per-value and bulk replies, incoming MIDI batches,
    Vexor frames and acknowledgements) run through the real model code.

    Each fuzz_*.cpp program calls one Run* function from LLVMFuzzerTestOneInput; the regression
    tests run the saved inputs through the same functions. Every Run* function needs a live
    Environment and leaves the model as the next input expects it. Input findings are reported
    by the sanitizers; a broken invariant aborts through Violation(). */

#include "definition/Config.h"
#include "sim/SimulatedMidiService.h"
#include "model/Device.h"
#include "model/DevicesInfo.h"
#include "model/Editor.h"
#include "model/protocol/IProtocol.h"
#include "model/Item.h"
#include "model/MidiCommunication.h"
#include "model/protocol/OrvalenProtocol.h"
#include "model/protocol/OrvalenProtocolv1.h"
#include "model/protocol/OrvalenProtocolv2.h"
#include "model/Pacing.h"
#include "model/protocol/SysexData.h"
#include "model/Template.h"
#include "model/TextFile.h"
#include "model/protocol/VexorProtocol.h"
#include "UsbMidiDeviceManager.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#ifndef TANDREL_SOURCE_DIR
 #error "TANDREL_SOURCE_DIR must name the source tree (for the sample data)"
#endif

namespace tnv::fuzz
{
using Bytes = std::vector<std::uint8_t>;

/** A broken invariant: says which and aborts, so the fuzzer keeps the input. */
[[noreturn]] inline void Violation (const char* what)
{
    std::fprintf (stderr, "fuzz invariant broken: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

//==============================================================================
/** Reads a fuzz input front to back; past its end every read gives zeros or nothing. */
class Input
{
public:
    Input (const std::uint8_t* data, std::size_t size) : data (data), size (data != nullptr ? size : 0) {}

    bool AtEnd() const { return pos >= size; }

    std::uint8_t Byte() { return pos < size ? data[pos++] : 0; }

    /** A little-endian 16-bit value. */
    int Word()
    {
        const int low = Byte();
        return low | (Byte() << 8);
    }

    /** The bytes before the next `separator` (which is consumed), or all the rest. */
    Bytes Until (std::uint8_t separator)
    {
        Bytes out;
        while (pos < size && data[pos] != separator)
            out.push_back (data[pos++]);
        if (pos < size)
            ++pos;
        return out;
    }

    Bytes Rest()
    {
        Bytes out (data + pos, data + size);
        pos = size;
        return out;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

/** Text read from bytes the way the program reads text files (UTF-8 when valid, else Latin-1;
    byte order marks honoured), so that no text holds broken UTF-8. */
inline juce::String ToText (const Bytes& bytes)
{
    return TextFile::Decode (bytes.data(), bytes.size());
}

/** ToText of a part of an input. The framework reads a UTF-16 text two bytes at a time, which
    the program only ever hands it in memory of its own (a whole file read into a fresh block):
    a part that starts at an odd address is converted from a copy. */
inline juce::String ToText (const std::uint8_t* data, std::size_t size)
{
    if ((reinterpret_cast<std::uintptr_t> (data) & 1u) == 0)
        return TextFile::Decode (data, size);
    return ToText (Bytes (data, data + size));
}

inline bool WriteFile (const juce::File& file, const Bytes& bytes)
{
    return file.replaceWithData (bytes.data(), bytes.size());
}

/** A MIDI message of exactly these bytes (at least one: an empty chunk gives a lone F7). */
inline juce::MidiMessage ToMessage (const Bytes& bytes)
{
    if (bytes.empty())
        return juce::MidiMessage (0xf7);
    return juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0);
}

/** Cuts bytes into System Exclusive messages the way the MIDI input delivers them: each ends
    after an F7 (or at the end of the input) and begins with F0 (added when missing). */
inline std::vector<juce::MidiMessage> SplitSysEx (const Bytes& bytes)
{
    std::vector<juce::MidiMessage> messages;
    Bytes current;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        if (current.empty() && bytes[i] != 0xf0)
            current.push_back (0xf0);
        current.push_back (bytes[i]);
        if (bytes[i] == 0xf7)
        {
            messages.push_back (ToMessage (current));
            current.clear();
        }
    }
    if (! current.empty())
        messages.push_back (ToMessage (current));
    return messages;
}

/** Cuts bytes into short messages as the MIDI input delivers them: a status byte opens a
    message of its own length (data bytes missing at the end read as 0), data bytes without a
    status repeat the last status (running status) and F0 opens a System Exclusive message
    that runs to its F7. Data bytes before any status are skipped. */
inline std::vector<juce::MidiMessage> SplitMidi (const Bytes& bytes)
{
    std::vector<juce::MidiMessage> messages;
    int runningStatus = -1;
    std::size_t i = 0;
    while (i < bytes.size())
    {
        const int first = bytes[i];
        if (first == 0xf0)
        {
            Bytes sysex;
            while (i < bytes.size())
            {
                sysex.push_back (bytes[i]);
                if (bytes[i++] == 0xf7)
                    break;
            }
            messages.push_back (ToMessage (sysex));
            continue;
        }

        int status = first;
        if (first < 0x80)
        {
            if (runningStatus < 0)
            {
                ++i;
                continue;
            }
            status = runningStatus;
        }
        else
        {
            ++i;
            if (status < 0xf0)
                runningStatus = status;
        }

        const int length = juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) status);
        std::uint8_t m[3] = { (std::uint8_t) status, 0, 0 };
        for (int k = 1; k < length && k < 3; ++k)
            m[k] = i < bytes.size() && bytes[i] < 0x80 ? bytes[i++] : 0;
        messages.emplace_back (m, juce::jlimit (1, 3, length), 0.0);
    }
    return messages;
}

/** The bytes of a reply that the pattern accepts ("?" read as 0, "*" as nothing); empty when
    the pattern spells no whole bytes. */
inline Bytes ReplyMatching (const juce::String& pattern)
{
    const auto hex = pattern.replace ("?", "0").removeCharacters ("*");
    if (hex.isEmpty() || hex.length() % 2 != 0)
        return {};
    Bytes bytes;
    for (int i = 0; i < hex.length(); i += 2)
        bytes.push_back ((std::uint8_t) hex.substring (i, i + 2).getHexValue32());
    return bytes;
}

//==============================================================================
/** Pacing without pauses whose waits for a reply first run `feed` (which hands replies to the
    protocol on the waiting thread), so that a transfer never waits for time to pass when its
    reply came. Without a feed the waits are the real ones. */
class FeedingPacing : public NoPausePacing
{
public:
    bool WaitForEvent (juce::WaitableEvent& event, int milliseconds) override
    {
        if (feed != nullptr)
            feed();
        return Pacing::WaitForEvent (event, milliseconds);
    }

    std::function<void()> feed;
};

/** What every target needs: a temporary data folder holding a copy of the sample data (the
    resource folder and factory templates), the simulated MIDI service with no device plugged
    in (so the MIDI communication opens no real port and no USB bus), the feeding pacing and a
    logger folder without configuration (nothing is logged). Undone by the destructor. */
class Environment
{
public:
    Environment() : previousDataDir (kTNVDataDir())
    {
        // Whatever an earlier user left behind would hold real ports and the real USB manager.
        ReleaseMidi();

        folder = juce::File::createTempFile ("tandrel-fuzz");
        folder.createDirectory();
        SourceData().copyDirectoryTo (folder);
        SetTNVDataDir (folder);

        service = sim::SimulatedMidiService::Install();
        auto owned = std::make_unique<FeedingPacing>();
        pacing = owned.get();
        Pacing::Install (std::move (owned));
    }

    ~Environment()
    {
        Pacing::Install (nullptr);
        ReleaseMidi();
        sim::SimulatedMidiService::Uninstall();
        service.reset();
        DrainMessages();
        Device::DeleteInstance();
        DrainMessages();
        SetTNVDataDir (previousDataDir);
        folder.deleteRecursively();
    }

    Environment (const Environment&) = delete;
    Environment& operator= (const Environment&) = delete;

    /** Closes and deletes the MIDI communication, the USB manager and the catalogue. */
    static void ReleaseMidi()
    {
        if (MidiCommunication::HasInstance())
            MidiCommunication::GetInstance()->CloseDevice();
        UsbMidiDeviceManager::DeleteInstance();
        MidiCommunication::DeleteInstance();
        DevicesInfo::DeleteInstance();
    }

    /** The source tree's sample data folder. */
    static juce::File SourceData() { return juce::File (TANDREL_SOURCE_DIR).getChildFile ("data"); }

    /** Delivers the change messages posted so far (message thread only). */
    static void DrainMessages()
    {
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
            if (mm->isThisTheMessageThread())
                mm->runDispatchLoopUntil (1);
    }

    /** DrainMessages on every 64th call: inputs that delete model objects leave a message of
        theirs behind, which must not pile up over millions of inputs, and draining takes a
        millisecond. */
    static void DrainMessagesNowAndThen()
    {
        static int calls = 0;
        if (++calls % 64 == 0)
            DrainMessages();
    }

    /** Loads a definition of the sample data unless it is already the loaded one; null when
        it does not load. */
    static Device* LoadSample (const juce::String& mainFile)
    {
        auto* device = Device::GetInstance();
        if (device->GetFileName() != mainFile || device->GetProtocol() == nullptr)
        {
            ++sampleLoads;
            if (device->SetDevice (mainFile).failed())
                return nullptr;
        }
        return device;
    }

    /** How many times LoadSample loaded a definition: what was kept of an earlier load is
        stale once it changes. */
    static inline int sampleLoads = 0;

    juce::File folder;
    FeedingPacing* pacing = nullptr;

private:
    juce::File previousDataDir;
    std::shared_ptr<sim::SimulatedMidiService> service;
};

/** Sets up what a fuzz program's process needs once: the logger folder (never the user's)
    and the message thread. Returns the environment, which lives as long as the process. */
inline Environment& ProcessEnvironment()
{
    static Environment* environment = []
    {
        auto scratch = juce::File::createTempFile ("tandrel-fuzz-log");
        scratch.createDirectory();
       #if defined (_WIN32)
        _putenv_s ("TANDREL_LOG_DIR", scratch.getFullPathName().toRawUTF8());
       #else
        setenv ("TANDREL_LOG_DIR", scratch.getFullPathName().toRawUTF8(), 1);
       #endif
        juce::MessageManager::getInstance();
        return new Environment();
    }();
    return *environment;
}

/** Resets the editor to the loaded definition's defaults, as a fresh load leaves it.

    The first reset after a definition loads builds the defaults and keeps a copy; the next
    ones copy it back, which reuses the map's entries instead of building every key again.
    The copy serves only the same editor with the same definition file of the same resource
    folder, with no load by Environment::LoadSample since: the editor's field ranges are those
    of the definition the device loaded last, which is that file, so the copy is exactly what a
    rebuild would give. */
inline void ResetEditor (Device& device)
{
    struct Defaults
    {
        const Editor* editor = nullptr;
        juce::String folder, definition;
        int sampleLoads = -1;
        Editor::ValueMap values;
    };
    static Defaults defaults;

    auto* editor = Editor::GetInstance();
    const auto& folder = kResourceDir().getFullPathName();
    const auto definition = device.GetFileName();
    if (defaults.editor == editor && defaults.folder == folder && defaults.definition == definition
        && defaults.sampleLoads == Environment::sampleLoads && definition.isNotEmpty())
    {
        editor->GetValueMap() = defaults.values;
        // What the rebuild does with a set flag: clears it and broadcasts.
        editor->SetModified (false);
        return;
    }

    editor->CreateValueMap (device.GetItemTable(), device.GetGlobalFields());
    editor->SetModified (false, true);
    defaults = { editor, folder, definition, Environment::sampleLoads, editor->GetValueMap() };
}

//==============================================================================
/** Walks everything a definition that loaded built: controls, items and the item table, the
    family ids, the editor's values, the protocol's messages and the moved-control detection. */
inline void CheckLoadedDefinition (Device& device)
{
    for (auto* control : device.GetControls())
        if (control == nullptr)
            Violation ("null control");
    for (auto* item : device.GetItems())
    {
        if (item == nullptr)
            Violation ("null item");
        if (device.GetItem (item->GetId()) != item)
            Violation ("item table lookup differs from the item list");
    }
    device.GetAllFamilyMemberIds (true);
    device.IsCompatible ("1.0.0");
    device.FirmwareUpdateIsPossible();

    auto* editor = Editor::GetInstance();
    for (const auto& id : editor->GetValueIds())
        editor->GetValue (id.id, id.paramId, id.global);

    if (auto* protocol = device.GetProtocol())
    {
        protocol->UpdateAllMidiMessages();
        if (dynamic_cast<VexorProtocol*> (protocol) != nullptr)
            VexorProtocol::BuildTemplateBlock();

        // One message of every kind the moved-control detection knows, against the
        // signatures this definition's defaults give.
        static const Bytes everyKind { 0xb0, 0x07, 0x40, 0xb0, 0x63, 0x01, 0x62, 0x02, 0x06, 0x40,
                                       0xb1, 0x65, 0x00, 0x64, 0x00, 0x06, 0x02, 0x90, 0x3c, 0x64,
                                       0xc0, 0x05, 0xe0, 0x00, 0x40, 0xd0, 0x40, 0xa0, 0x3c, 0x10,
                                       0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7 };
        protocol->ProcessMidiMessages (SplitMidi (everyKind));
    }
}

/** Puts an input's bytes where the program will read them as a file; no bytes, no file. Plain
    writes: how the framework replaces a file (a temporary file flushed to the disk, then
    renamed) is no part of what the targets read, and took a good share of their time. */
inline void PutInputFile (const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    const auto path = file.getFullPathName();
    if (size == 0)
    {
        std::remove (path.toRawUTF8());
        return;
    }
    if (auto* out = std::fopen (path.toRawUTF8(), "wb"))
    {
        // One write of the whole input: no stream buffer to allocate.
        std::setvbuf (out, nullptr, _IONBF, 0);
        if (std::fwrite (data, 1, size, out) != size)
            Violation ("writing an input file failed");
        std::fclose (out);
    }
    else
    {
        Violation ("an input file cannot be written");
    }
}

/** Removes a file an input left (the framework's deletion looks for a link first, at the cost
    of a large buffer each time). */
inline void RemoveInputFile (const juce::File& file)
{
    std::remove (file.getFullPathName().toRawUTF8());
}

/** A definition input cut at its first NUL byte: the main file's bytes before it, the layout
    file's after it (none without a NUL). */
struct DefinitionPair
{
    DefinitionPair (const std::uint8_t* data, std::size_t size)
        : main (data != nullptr ? data : none), mainSize (data != nullptr ? size : 0)
    {
        if (const auto* nul = static_cast<const std::uint8_t*> (std::memchr (main, 0, mainSize)))
        {
            layout = nul + 1;
            layoutSize = mainSize - (std::size_t) (layout - main);
            mainSize = (std::size_t) (nul - main);
        }
    }

    static constexpr std::uint8_t none[1] = {};
    const std::uint8_t* layout = none;
    const std::uint8_t* main;
    std::size_t mainSize;
    std::size_t layoutSize = 0;
};

/** Drops the names an input added to the framework's identifier pool. JSON member names
    become pooled identifiers, which outlive the input that named them: an input that did no
    more than rename a member left more allocated than it found, which the fuzzer takes for a
    possible leak and answers with a scan of the whole heap (a tenth of the definition
    targets' time). The member names of the sample definitions and templates stay pooled,
    held by parsed copies, so that they are not pooled again for every input. */
inline void ForgetInputNames()
{
    static const auto samples = []
    {
        juce::Array<juce::var> held;
        const auto data = Environment::SourceData();
        for (const auto& file : data.getChildFile ("Resources").findChildFiles (juce::File::findFiles, false, "*.json;*.ui"))
            held.add (juce::JSON::parse (file));
        for (const auto& file : data.getChildFile ("Templates").findChildFiles (juce::File::findFiles, true))
            held.add (juce::JSON::parse (file));
        return held;
    }();
    juce::ignoreUnused (samples);
    juce::StringPool::getGlobalPool().garbageCollect();
}

/** Device definition pair: the .json text, a NUL byte, the .ui text. Loaded into the device
    model, then everything built from it is walked; the main file alone is also scanned into a
    device catalogue. */
inline int RunDefinition (Environment& env, const std::uint8_t* data, std::size_t size)
{
    const DefinitionPair pair (data, size);

    const auto resources = kResourceDir();
    const auto mainFile = resources.getChildFile ("Fuzzed.json");
    const auto layoutFile = resources.getChildFile ("Fuzzed.ui");
    PutInputFile (mainFile, pair.main, pair.mainSize);
    PutInputFile (layoutFile, pair.layout, pair.layoutSize);

    Device::DeleteInstance();
    auto* device = Device::GetInstance();
    if (device->SetDevice ("Fuzzed.json").wasOk())
        CheckLoadedDefinition (*device);
    Device::DeleteInstance();

    // The catalogue reads the same main file on its own.
    const auto scanFolder = env.folder.getChildFile ("scan");
    scanFolder.createDirectory();
    PutInputFile (scanFolder.getChildFile ("Fuzzed.json"), pair.main, pair.mainSize);
    {
        DevicesInfo catalogue (scanFolder);
        for (const auto& info : catalogue.GetSupportedDevices())
            catalogue.GetInfo (info.name);
    }

    RemoveInputFile (mainFile);
    RemoveInputFile (layoutFile);
    ForgetInputNames();
    Environment::DrainMessagesNowAndThen();
    return 0;
}

/** RunDefinition's input and checks with the pair handed to the model as text: the same
    readers without the files, so many more inputs per second. */
inline int RunDefinitionFromMemory (Environment&, const std::uint8_t* data, std::size_t size)
{
    const DefinitionPair pair (data, size);
    const auto mainText = ToText (pair.main, pair.mainSize);
    const auto layoutText = ToText (pair.layout, pair.layoutSize);

    // Whatever the input builds goes with it, so that the fuzzer's leak check (which runs an
    // input again when it allocated more than it freed) has nothing to look for.
    auto* device = Device::GetInstance();
    if (device->SetDeviceFromText ("Fuzzed.json", mainText, layoutText).wasOk())
        CheckLoadedDefinition (*device);
    Device::DeleteInstance();

    DevicesInfo::Info entry;
    DevicesInfo::ReadEntry (mainText, 1, "Fuzzed.json", entry);
    ForgetInputNames();
    Environment::DrainMessagesNowAndThen();
    return 0;
}

//==============================================================================
/** One sample device as the template targets need it: its name, its template extension and
    an editor holding its values, built once from the sample definition (as a load of the
    definition builds the program's editor). A template load reads and writes nothing but
    the editor's values, so each input chooses its device without that device's definition
    being loaded again. */
struct TemplateSample
{
    juce::String name, extension;
    Editor editor;
};

/** The sample device the input's first byte chooses. */
inline TemplateSample& ChooseTemplateSample (Input& in)
{
    static const char* const files[] = { "Quarry8.json", "Tessel16.json", "VexorGrid.json" };
    static TemplateSample* samples[3] = {};
    const auto index = (std::size_t) (in.Byte() % 3);
    if (samples[index] == nullptr)
    {
        auto* device = Environment::LoadSample (files[index]);
        if (device == nullptr)
            Violation ("sample definition does not load");
        auto* sample = new TemplateSample();
        sample->name = device->GetName();
        sample->extension = device->GetTemplateExtension();
        sample->editor.CreateValueMap (device->GetItemTable(), device->GetGlobalFields());
        samples[index] = sample;
    }
    return *samples[index];
}

/** A successful template load must leave every value in its range, and the values must
    survive a save and a reload unchanged. */
inline void CheckLoadedTemplate (Environment& env, TemplateSample& sample)
{
    auto& editor = sample.editor;
    if (editor.ClampToFieldRanges() != 0)
        Violation ("a loaded value is outside its field's range");

    const auto saved = env.folder.getChildFile ("saved" + sample.extension);
    const Template copy (saved, sample.name, false);
    if (! copy.Save (editor.GetValueMap()))
        Violation ("saving the loaded values failed");
    auto reloaded = editor.GetValueMap();
    for (auto& entry : reloaded)
        entry.second = entry.second == 0 ? 1 : 0;
    if (copy.Load (reloaded).failed() || reloaded != editor.GetValueMap())
        Violation ("saved values read back differently");
    RemoveInputFile (saved);
}

/** Template file of a sample device: the first byte chooses the device, the rest is the file.
    Loaded into the device's editor; a successful load must leave every value in its range, and
    the values must survive a save and a reload unchanged. A load sets every value or none, so
    the values an earlier input left need no reset. */
inline int RunTemplate (Environment& env, const std::uint8_t* data, std::size_t size)
{
    Input in (data, size);
    auto& sample = ChooseTemplateSample (in);

    const auto file = env.folder.getChildFile ("fuzzed" + sample.extension);
    const auto rest = in.Rest();
    PutInputFile (file, rest.data(), rest.size());

    const Template templ (file, sample.name, false);
    if (sample.editor.SetEditorContent (templ, true).wasOk())
        CheckLoadedTemplate (env, sample);
    RemoveInputFile (file);
    ForgetInputNames();
    return 0;
}

/** RunTemplate's input with the template's text read from memory into the editor's values
    (as the editor's load does, clamping them to their fields); a successful load must leave
    them in range, and the text a save writes must read back to the same values. */
inline int RunTemplateFromMemory (Environment&, const std::uint8_t* data, std::size_t size)
{
    Input in (data, size);
    auto& sample = ChooseTemplateSample (in);
    const auto text = ToText (in.Rest());

    auto& editor = sample.editor;
    auto& values = editor.GetValueMap();
    if (Template::LoadText (text, sample.name, values).wasOk())
    {
        editor.ClampToFieldRanges();
        if (editor.ClampToFieldRanges() != 0)
            Violation ("a clamped value is outside its field's range");

        auto reloaded = values;
        for (auto& entry : reloaded)
            entry.second = entry.second == 0 ? 1 : 0;
        const auto saved = Template::BuildFileText (sample.name, values);
        const auto savedText = juce::String::fromUTF8 (saved.data(), (int) saved.size());
        if (Template::LoadText (savedText, sample.name, reloaded).failed() || reloaded != values)
            Violation ("saved values read back differently");
    }
    ForgetInputNames();
    return 0;
}

//==============================================================================
/** The identity input read into a definition: NUL-separated, the manufacturer id, the family
    id, the firmware revision format and the family member id patterns (line-separated; the
    update-only ones after a line "--"), then a first byte of flags (bit 0: accept the
    update-only codes) and the identity replies (cut at F7). */
struct IdentityCase
{
    explicit IdentityCase (Input& in)
    {
        const auto manufacturer = ToText (in.Until (0));
        const auto family = ToText (in.Until (0));
        const auto format = ToText (in.Until (0));
        patterns = juce::StringArray::fromLines (ToText (in.Until (0)));
        acceptUpdateOnly = (in.Byte() & 1) != 0;
        replies = SplitSysEx (in.Rest());

        // The text is written straight out, each field's text escaped as the JSON writer does:
        // building an object first only to write it cost as much as the load.
        juce::MemoryOutputStream out (512);
        const auto field = [&out] (const char* name, const juce::String& text)
        {
            out << ",\"" << name << "\":";
            juce::JSON::writeToStream (out, text, true);
        };

        out << "{\"name\":\"Fuzzed\",\"imagePath\":\"\",\"usbVendorId\":1";
        field ("manufacturerId", manufacturer);
        field ("familyId", family);
        out << ",\"productId\":\"01\"";
        field ("firmwareFormat", format);
        out << ",\"alternatives\":[";
        bool updateOnly = false;
        const char* separator = "";
        for (const auto& pattern : patterns)
        {
            if (pattern == "--")
            {
                updateOnly = true;
                continue;
            }
            out << separator << "{\"altName\":\"fuzzed\",\"usbProductId\":1";
            field (updateOnly ? "updateOnlyFamilyMemberId" : "familyMemberId", pattern);
            out << "}";
            separator = ",";
        }
        out << "],\"protocol\":\"orvalen_v2\"}";
        mainText = out.toUTF8();
    }

    /** Runs the replies through the loaded definition's protocol as the identity check does. */
    void Check (Environment& env, Device& device) const
    {
        auto* protocol = device.GetProtocol();
        if (protocol == nullptr)
            return;
        env.pacing->feed = nullptr;
        for (const auto& reply : replies)
        {
            protocol->ForgetDevice();
            // What VerifyConnection does with each reply, without its waits.
            if (acceptUpdateOnly)
                protocol->MatchWithFamilyMemberId ("0000");
            if (protocol->MatchWithDeviceIdentity (reply))
            {
                const auto code = protocol->GetFamilyMemberId();
                if (code.length() > 4)
                    Violation ("family member code longer than four digits");
                device.IsCompatible (protocol->GetFirmwareRevision());
            }
            protocol->HandleResponse (reply);
        }

        // The matcher itself, with the patterns as texts as well.
        for (const auto& pattern : patterns)
            for (const auto& text : patterns)
                IProtocol::Match (text, pattern, (pattern.length() & 1) != 0);
    }

    juce::StringArray patterns;
    bool acceptUpdateOnly = false;
    std::vector<juce::MidiMessage> replies;
    juce::String mainText;
};

/** A definition built around the identity fields (see IdentityCase), written as a definition
    pair and loaded; the replies then go through its protocol. */
inline int RunIdentity (Environment& env, const std::uint8_t* data, std::size_t size)
{
    Input in (data, size);
    const IdentityCase identity (in);

    const auto mainFile = kResourceDir().getChildFile ("Identity.json");
    const auto* mainText = identity.mainText.toRawUTF8();
    PutInputFile (mainFile, reinterpret_cast<const std::uint8_t*> (mainText), std::strlen (mainText));
    static constexpr std::uint8_t kEmptyLayout[] = { '{', '}' };
    PutInputFile (mainFile.withFileExtension ("ui"), kEmptyLayout, sizeof (kEmptyLayout));

    Device::DeleteInstance();
    auto* device = Device::GetInstance();
    if (device->SetDevice (mainFile.getFileName()).wasOk())
        identity.Check (env, *device);
    Device::DeleteInstance();
    Environment::DrainMessagesNowAndThen();
    return 0;
}

/** RunIdentity with the definition handed to the model as text. */
inline int RunIdentityFromMemory (Environment& env, const std::uint8_t* data, std::size_t size)
{
    Input in (data, size);
    const IdentityCase identity (in);

    auto* device = Device::GetInstance();
    if (device->SetDeviceFromText ("Identity.json", identity.mainText, juce::String ("{}")).wasOk())
        identity.Check (env, *device);
    Device::DeleteInstance();
    Environment::DrainMessagesNowAndThen();
    return 0;
}

//==============================================================================
/** Replies of a per-value protocol (the sample definition `mainFile`). First byte: bit 0 bulk
    read instead of one value, bit 1 an arbitrary (id, parameter) instead of a value of the
    template; then the value index or the id and parameter bytes; the rest are the replies (cut
    at F7), handed to the protocol at its first wait. Every wait ends with a reply matching
    what the protocol awaits, so nothing waits out a timeout. */
inline int RunOrvalenReplies (Environment& env, const juce::String& mainFile, const std::uint8_t* data, std::size_t size)
{
    auto* device = Environment::LoadSample (mainFile);
    auto* protocol = device != nullptr ? dynamic_cast<OrvalenProtocol*> (device->GetProtocol()) : nullptr;
    if (protocol == nullptr)
        Violation ("sample definition without a per-value protocol");
    ResetEditor (*device);
    MidiCommunication::GetInstance();

    Input in (data, size);
    const int mode = in.Byte();
    const int first = in.Byte();
    const int second = in.Byte();
    const auto replies = SplitSysEx (in.Rest());

    bool delivered = false;
    env.pacing->feed = [&]
    {
        if (! delivered)
        {
            delivered = true;
            // As the MIDI input dispatches them: MIDI Machine Control goes to the batches.
            for (const auto& reply : replies)
                if (! MidiCommunication::IsMachineControl (reply))
                    protocol->HandleResponse (reply);
        }
        const auto closing = ReplyMatching (protocol->GetResponse().pattern);
        if (! closing.empty())
            protocol->HandleResponse (ToMessage (closing));
    };

    auto* editor = Editor::GetInstance();
    if ((mode & 1) != 0)
    {
        // The bulk read alone: the template keeps only the values of the bulk parameters.
        const auto& bulkIds = device->GetBulk().paramIds;
        auto& values = editor->GetValueMap();
        for (auto it = values.begin(); it != values.end();)
            it = bulkIds.count (Editor::SplitKey (it->first).paramId) > 0 ? std::next (it) : values.erase (it);
        protocol->RequestAll();
    }
    else if ((mode & 2) != 0)
    {
        protocol->Request (first, second);
    }
    else
    {
        const auto ids = editor->GetValueIds();
        if (! ids.empty())
        {
            const auto& id = ids[(std::size_t) ((first | (second << 8)) % (int) ids.size())];
            protocol->Request (id.id, id.paramId);
        }
    }

    env.pacing->feed = nullptr;
    return 0;
}

//==============================================================================
/** Moved-control detection of a per-value protocol (the sample definition `mainFile`). First
    byte: how many template values to change (0 to 7), each as a value index (two bytes) and a
    signed 16-bit value, clamped to its field; the rest is the batch of incoming messages. */
inline int RunMovedControl (Environment&, const juce::String& mainFile, const std::uint8_t* data, std::size_t size)
{
    auto* device = Environment::LoadSample (mainFile);
    auto* protocol = device != nullptr ? device->GetProtocol() : nullptr;
    if (protocol == nullptr)
        Violation ("sample definition without a protocol");
    ResetEditor (*device);

    Input in (data, size);
    auto* editor = Editor::GetInstance();
    const auto ids = editor->GetValueIds();
    const int changes = in.Byte() % 8;
    for (int i = 0; i < changes; ++i)
    {
        const int index = in.Word();
        const int value = (int) (std::int16_t) in.Word();
        if (! ids.empty())
        {
            const auto& id = ids[(std::size_t) index % ids.size()];
            editor->SetValue (id.id, id.paramId, id.global, value);
        }
    }
    editor->ClampToFieldRanges();
    protocol->UpdateAllMidiMessages();

    // The MIDI input hands System Exclusive replies to the protocol at once: batches hold
    // short messages and MIDI Machine Control only.
    std::vector<juce::MidiMessage> batch;
    for (auto& message : SplitMidi (in.Rest()))
        if (! message.isSysEx() || MidiCommunication::IsMachineControl (message))
            batch.push_back (std::move (message));
    protocol->ProcessMidiMessages (batch);

    if (auto* v2 = dynamic_cast<OrvalenProtocolv2*> (protocol))
    {
        for (std::size_t i = 0; i < batch.size();)
        {
            std::size_t consumed = 0;
            OrvalenProtocolv2::KeyOf (batch, i, consumed);
            i += juce::jmax ((std::size_t) 1, consumed);
        }
        juce::ignoreUnused (v2);
    }

    if (auto* used = protocol->GetItemUsed())
    {
        bool known = false;
        for (auto* item : device->GetItems())
            known = known || item == used;
        if (! known)
            Violation ("the moved control names no item of the definition");
    }
    return 0;
}

//==============================================================================
/** Vexor frames. The first byte chooses the check: a received frame decoded as the device
    decodes it; an acknowledgement compared with the one awaited for a counter; or a payload
    encoded into a frame and decoded again, which must give it back. */
inline int RunVexorFrame (Environment&, const std::uint8_t* data, std::size_t size)
{
    Input in (data, size);
    const int mode = in.Byte() % 3;

    if (mode == 0)
    {
        const Bytes raw = in.Rest();
        const auto message = ToMessage (raw);
        SysexData::Ids ids;
        ids.manufacturer[0] = 0x00;
        ids.manufacturer[1] = 0x3a;
        ids.manufacturer[2] = 0x7e;
        ids.product = 0x03;
        SysexData::IsVexorSysex (message, ids);

        const SysexData frame (raw.data(), (int) raw.size());
        if (frame.length > SysexData::kCapacity)
            Violation ("frame longer than its buffer");
        frame.GetCounter();
        frame.GetCommand();
        int n = frame.GetPayloadLength();
        juce::uint8 decoded[SysexData::kMaxRawPayload] = {};
        if (frame.length >= 11)
            frame.DecodeData (decoded, n, SysexData::kHeaderLength, frame.length - 11, (int) sizeof (decoded));
        return 0;
    }

    if (mode == 1)
    {
        const int counter = (int) (std::int8_t) in.Byte();
        const auto expected = VexorProtocol::ExpectedAcknowledgement (counter);
        for (const auto& reply : SplitSysEx (in.Rest()))
        {
            IProtocol::Match (IProtocol::toHexString (reply), expected, true);
            if (auto* device = Environment::LoadSample ("VexorGrid.json"))
                if (auto* protocol = device->GetProtocol())
                    protocol->HandleResponse (reply);
        }
        return 0;
    }

    const bool encode = (in.Byte() & 1) != 0;
    const int command = in.Byte() & 0x7f;
    const int counter = (int) (std::int8_t) in.Byte();
    const Bytes payload = in.Rest();
    const auto n = (juce::uint8) juce::jmin ((std::size_t) 255, payload.size());

    SysexData::Ids ids;
    ids.product = 0x03;
    const SysexData built (ids, (juce::uint8) command, payload.data(), n, encode, counter);
    const int limit = encode ? SysexData::kMaxEncodedPayload : SysexData::kMaxRawPayload;
    if ((built.length == 0) != ((int) n > limit))
        Violation ("frame built although too long, or refused although it fits");
    if (built.length == 0)
        return 0;

    const SysexData received (built.bytes, built.length);
    if (received.length != built.length || received.GetPayloadLength() != n)
        Violation ("copied frame differs");

    if (encode)
    {
        int count = received.GetPayloadLength();
        juce::uint8 decoded[SysexData::kMaxRawPayload] = {};
        if (received.DecodeData (decoded, count, SysexData::kHeaderLength, received.length - 11, (int) sizeof (decoded)) != 0)
            Violation ("an encoded frame does not decode");
        for (int i = 0; i < (int) n; ++i)
            if (decoded[i] != payload[(std::size_t) i])
                Violation ("decoded payload differs");
    }
    return 0;
}
} // namespace tnv::fuzz
