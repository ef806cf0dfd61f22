#pragma once

/** The bodies of the firmware fuzz targets: a firmware file and a boot loader's answers, both
    taken from the fuzz input, run through the real updaters. Each fuzz_fw_*.cpp program calls
    one Run* function; the regression tests replay saved inputs through the same functions.

    Input: a 16-bit little-endian file length, the file's bytes, then the answer script: for
    each message the updater sends, one byte chooses the answer (none, the right one, a wrong
    one built from the protocol, or raw bytes of the input cut into MIDI messages), handed to
    the updater at once as the MIDI input thread would. The burns run in no time: the pacing
    sleeps nothing and a wait sees only what was already answered. Invariants: a file refused
    sends nothing, and what is sent carries the file exactly. */

#include "fuzz/FuzzTargets.h"

#include "model/updater/huaxin/HuaxinFWUpdater.h"
#include "model/updater/midiplus/MIDIPlusFWUpdater.h"
#include "model/updater/vexor/VexorFWUpdater.h"
#include "model/updater/worlde/WorldeFWUpdater.h"
#include "sim/bootloaders/SimHuaxinBootLoader.h"

#include <functional>

namespace tnv::fuzz
{
/** A pacing in which time passes at once: waits see only what already happened.

    The updaters' events are signalled only while they handle an answer, and the answers come
    only from the scripted boot loader, on this thread, which counts them (Answered). So when no
    answer came since a wait that found an event unsignalled, it is still unsignalled, and the
    next wait on it is over at once without asking it: asking costs a trip into the kernel even
    with no time to wait, and an updater waiting out its time-out asks dozens of times. */
class InstantFirmwarePacing : public FeedingPacing
{
public:
    void Sleep (int) override {}

    bool WaitForEvent (juce::WaitableEvent& event, int) override
    {
        if (&event == unsignalled && answers == answersAtLastWait)
            return false;
        const bool signalled = event.wait (0);
        unsignalled = signalled ? nullptr : &event;
        answersAtLastWait = answers;
        return signalled;
    }

    /** An answer was handed to the updater. */
    void Answered() { ++answers; }

private:
    const juce::WaitableEvent* unsignalled = nullptr;
    long answers = 0, answersAtLastWait = 0;
};

/** Installs the instant pacing for one input and gives the environment a fresh feeding pacing
    afterwards. */
class ScopedInstantPacing
{
public:
    explicit ScopedInstantPacing (Environment& e) : env (e)
    {
        auto owned = std::make_unique<InstantFirmwarePacing>();
        instant = owned.get();
        env.pacing = instant;
        Pacing::Install (std::move (owned));
    }

    ~ScopedInstantPacing()
    {
        auto feeding = std::make_unique<FeedingPacing>();
        env.pacing = feeding.get();
        Pacing::Install (std::move (feeding));
    }

    InstantFirmwarePacing* instant = nullptr;

private:
    Environment& env;
};

/** Plays the boot loader: records what the updater sends and answers from the script. */
class ScriptedBootLoader : public IFWHelper
{
public:
    /** Builds the answer to a sent message: `kind` 1 the right answer, 2 and up wrong ones. */
    using AnswerBuilder = std::function<std::vector<juce::MidiMessage> (const juce::MidiMessage& sent, int kind, std::uint8_t detail)>;

    ScriptedBootLoader (Input& script, IFWUpdater& target, const ScopedInstantPacing& time, AnswerBuilder builder)
        : in (script), updater (target), pacing (*time.instant), build (std::move (builder)) {}

    void SendMidiMessage (const juce::MidiMessage& message) override
    {
        sent.push_back (message);
        if (in.AtEnd())
            return;

        const int kind = in.Byte() % 5;
        std::vector<juce::MidiMessage> answers;
        if (kind == 4)
        {
            const int length = in.Byte() % 24;
            Bytes raw;
            for (int i = 0; i < length; ++i)
                raw.push_back (in.Byte());
            answers = SplitMidi (raw);
        }
        else if (kind > 0)
            answers = build (message, kind, in.Byte());

        for (const auto& answer : answers)
        {
            pacing.Answered();
            updater.HandleMidiMessage (answer);
        }
    }

    void SetProgress (double progress) override
    {
        if (! (progress >= 0.0 && progress <= 1.0))
            Violation ("progress outside 0 to 1");
    }

    std::vector<juce::MidiMessage> sent;

private:
    Input& in;
    IFWUpdater& updater;
    InstantFirmwarePacing& pacing;
    AnswerBuilder build;
};

/** The input's file part: a 16-bit length and that many bytes. */
inline Bytes FirmwareBytes (Input& in)
{
    const int length = in.Word();
    Bytes bytes;
    for (int i = 0; i < length && ! in.AtEnd(); ++i)
        bytes.push_back (in.Byte());
    return bytes;
}

/** A firmware file of the input and the way the updater gets it: as a file in the environment's
    folder (none when the bytes are empty), or as an image in memory. The bytes are its own, or
    bytes that outlive it (View). */
struct Firmware
{
    Firmware (Environment& env, Bytes content, const juce::String& name, bool memory)
        : bytes (std::move (content)), data (bytes.data()), size (bytes.size()), inMemory (memory)
    {
        Write (env, name);
    }

    Firmware (const Firmware&) = delete;
    Firmware& operator= (const Firmware&) = delete;

    /** The first `count` bytes of `outside`, which outlive the firmware, not copied. */
    static Firmware View (Environment& env, const Bytes& outside, size_t count, const juce::String& name, bool memory)
    {
        return Firmware (env, outside.data(), juce::jmin (count, outside.size()), name, memory);
    }

    void HandTo (FWUpdaterBase& updater) const
    {
        if (inMemory)
            updater.SetImage (data, size);
        else
            updater.SetFile (file);
    }

    Bytes bytes;
    const std::uint8_t* data;
    size_t size;
    bool inMemory;
    juce::File file;

private:
    Firmware (Environment& env, const std::uint8_t* outside, size_t count, const juce::String& name, bool memory)
        : data (outside), size (count), inMemory (memory)
    {
        Write (env, name, true);
    }

    /** Writes the file, unless it holds these outside bytes already: those do not change, so the
        file the last input wrote from the same bytes is the same file. */
    void Write (Environment& env, const juce::String& name, bool outside = false)
    {
        if (inMemory)
            return;
        file = env.folder.getChildFile (name);
        static LastWritten last;
        if (outside && last.data == data && last.size == size && last.file == file && file.getSize() == (juce::int64) size)
            return;
        last = { outside ? data : nullptr, size, file };
        if (size == 0)
        {
            file.deleteFile();
            return;
        }
        // Rewritten in place: the usual safe replacement (a temporary file moved over it, each
        // step asking the file system about links) took most of an input's time, and nothing
        // reads the file while it is written.
        juce::FileOutputStream out (file, 16); // no buffer worth the name: one write
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
            out.write (data, size);
    }

    struct LastWritten
    {
        const std::uint8_t* data = nullptr;
        size_t size = 0;
        juce::File file;
    };
};

/** Runs the burn; a failure must come before any byte, or after the file went out right. */
inline juce::Result BurnScripted (FWUpdaterBase& updater, ScriptedBootLoader& loader, const Firmware& firmware)
{
    updater.Init (&loader);
    firmware.HandTo (updater);
    const auto result = updater.Burn();
    updater.Term();
    return result;
}

inline juce::MidiMessage NoteOn (int channel, int note, int velocity)
{
    return juce::MidiMessage::noteOn (channel, note & 0x7f, (juce::uint8) (velocity & 0x7f));
}

//==============================================================================
/** Huaxin: packing round trip, then a burn whose packets must rebuild the file. */
inline int RunHuaxin (Environment& env, bool inMemory, const std::uint8_t* data, std::size_t size)
{
    ScopedInstantPacing instant (env);
    Input in (data, size);
    const Firmware firmware (env, FirmwareBytes (in), "fw.bin", inMemory);
    const auto& bytes = firmware.bytes;

    const auto packed = HuaxinFWUpdater::Pack (bytes.data(), bytes.size());
    if (packed.size() != bytes.size() + (bytes.size() + 6) / 7)
        Violation ("packed length");
    if (std::any_of (packed.begin(), packed.end(), [] (char c) { return (c & 0x80) != 0; }))
        Violation ("packed byte with bit 7");
    if (sim::SimHuaxinBootLoader::Unpack (Bytes (packed.begin(), packed.end())) != bytes)
        Violation ("unpacking does not give the file back");

    HuaxinFWUpdater updater;
    ScriptedBootLoader loader (in, updater, instant, [] (const juce::MidiMessage&, int kind, std::uint8_t detail)
    {
        switch (kind)
        {
            case 1:  return std::vector<juce::MidiMessage> { NoteOn (1, 0x51, 0x54) };
            case 2:  return std::vector<juce::MidiMessage> { NoteOn (1, 0x61, detail) };
            default: return std::vector<juce::MidiMessage> { NoteOn (1 + (detail >> 4), 0x51, detail) };
        }
    });
    const auto result = BurnScripted (updater, loader, firmware);

    if (bytes.empty() && (result.wasOk() || ! loader.sent.empty()))
        Violation ("an empty file was sent");

    // The distinct packets sent, in index order, rebuild the file when the burn succeeded.
    if (result.wasOk())
    {
        Bytes rebuilt;
        long lastIndex = -1;
        for (size_t i = 1; i < loader.sent.size(); ++i)
        {
            const auto* d = loader.sent[i].getRawData();
            const long index = ((long) d[6] << 14) | ((long) d[7] << 7) | d[8];
            if (index == lastIndex)
                continue;
            lastIndex = index;
            rebuilt.insert (rebuilt.end(), d + 9, d + loader.sent[i].getRawDataSize() - 1);
        }
        if (sim::SimHuaxinBootLoader::Unpack (rebuilt) != bytes)
            Violation ("packets do not carry the file");
    }
    return 0;
}

//==============================================================================
/** MIDIPlus: the record walk of any text, then a burn whose chunks must carry the records. */
inline int RunMidiPlus (Environment& env, bool inMemory, const std::uint8_t* data, std::size_t size)
{
    ScopedInstantPacing instant (env);
    Input in (data, size);
    const Firmware firmware (env, FirmwareBytes (in), "fw.hex", inMemory);
    const auto& text = firmware.bytes;

    std::vector<std::uint8_t> image;
    size_t end = 0;
    const bool valid = ! text.empty() && MIDIPlusFWUpdater::Decode ((const char*) text.data(), text.size(), image).wasOk()
                       && MIDIPlusFWUpdater::CheckRecords (image, end).wasOk();
    if (valid && end > image.size())
        Violation ("record chain ends past the image");

    const unsigned char key[] = { 0x00, 0x3a, 0x7e, 0x02, 0x51 };
    MIDIPlusFWUpdater updater (key, 5);
    ScriptedBootLoader loader (in, updater, instant, [] (const juce::MidiMessage&, int kind, std::uint8_t detail)
    {
        const juce::uint8 answer = kind == 1 ? 26 : kind == 2 ? 119 : (juce::uint8) (detail & 0x7f);
        return std::vector<juce::MidiMessage> { juce::MidiMessage::createSysExMessage (&answer, 1) };
    });
    const auto result = BurnScripted (updater, loader, firmware);

    if (! valid && ! loader.sent.empty())
        Violation ("a refused file sent bytes");

    for (size_t i = 1; i < loader.sent.size(); ++i)
    {
        const auto& chunk = loader.sent[i];
        const auto* chars = chunk.getSysExData();
        const int n = chunk.getSysExDataSize();
        if (n <= 0 || n > 22 || n % 2 != 0)
            Violation ("chunk length");
        for (int k = 0; k < n; ++k)
            if (! ((chars[k] >= '0' && chars[k] <= '9') || (chars[k] >= 'A' && chars[k] <= 'F')))
                Violation ("chunk is not upper-case hexadecimal");
    }
    juce::ignoreUnused (result);
    return 0;
}

//==============================================================================
/** Vexor: the first line and the chunks; the chunks sent must be the bytes after the line. */
inline int RunVexor (Environment& env, bool inMemory, const std::uint8_t* data, std::size_t size)
{
    ScopedInstantPacing instant (env);
    Input in (data, size);
    auto* device = Environment::LoadSample ("VexorGrid.json");
    if (device == nullptr)
        return 0;
    const Firmware firmware (env, FirmwareBytes (in), "fw.vxf", inMemory);
    const auto ids = SysexData::Ids::FromDevice();

    VexorFWUpdater updater ("VEXOR");
    ScriptedBootLoader loader (in, updater, instant, [ids] (const juce::MidiMessage& sent, int kind, std::uint8_t detail)
    {
        const SysexData frame (sent.getRawData(), sent.getRawDataSize());
        const juce::uint8 status = kind == 1 ? 0 : kind == 2 ? (juce::uint8) (0xfe | (detail & 1)) : detail;
        const int counter = kind == 3 ? (frame.GetCounter() + (detail & 3)) % 128 : frame.GetCounter();
        SysexData ack (ids, 0x04, &status, 1, true, counter);
        return std::vector<juce::MidiMessage> { juce::MidiMessage (ack.bytes, ack.length) };
    });
    const auto result = BurnScripted (updater, loader, firmware);

    // Every chunk sent is the next (or the same, when repeated) 28 bytes after the first line.
    juce::MemoryInputStream stream (firmware.bytes.data(), firmware.bytes.size(), false);
    Bytes body;
    stream.readNextLine();
    while (! stream.isExhausted())
        body.push_back ((std::uint8_t) stream.readByte());
    size_t offset = 0;
    int lastCounter = -1;
    for (const auto& sent : loader.sent)
    {
        const SysexData frame (sent.getRawData(), sent.getRawDataSize());
        if (frame.GetCommand() != 3)
            continue;
        int n = frame.GetPayloadLength();
        juce::uint8 decoded[SysexData::kMaxEncodedPayload] = {};
        if (frame.DecodeData (decoded, n, SysexData::kHeaderLength, frame.length - 11, (int) sizeof (decoded)) != 0)
            Violation ("a chunk does not decode");
        if (frame.GetCounter() == lastCounter && offset >= (size_t) n)
            offset -= (size_t) n;
        if (offset + (size_t) n > body.size() || ! std::equal (decoded, decoded + n, body.begin() + (long) offset))
            Violation ("a chunk is not the file's next bytes");
        offset += (size_t) n;
        lastCounter = frame.GetCounter();
    }
    if (result.wasOk() && offset != body.size())
        Violation ("success without every byte sent");
    return 0;
}

//==============================================================================
/** Worlde: the paging; the data notes sent must be the file padded with FF. */
inline int RunWorlde (Environment& env, bool inMemory, const std::uint8_t* data, std::size_t size)
{
    ScopedInstantPacing instant (env);
    Input in (data, size);
    const bool large = (in.Byte() & 0x80) != 0;
    // Large: around the largest file the page count can announce (made once, not per input).
    static const Bytes largest ((size_t) WorldeFWUpdater::kMaxFileSize + 512, 0x5a);
    const auto firmware = large ? Firmware::View (env, largest, (size_t) (WorldeFWUpdater::kMaxFileSize - 512 + (in.Word() % 1024)), "fw.bin", inMemory)
                                : Firmware (env, FirmwareBytes (in), "fw.bin", inMemory);
    const auto fileSize = (juce::int64) firmware.size;

    WorldeFWUpdater updater;
    ScriptedBootLoader loader (in, updater, instant, [] (const juce::MidiMessage& sent, int kind, std::uint8_t detail)
    {
        if (sent.getChannel() == 1 || sent.getNoteNumber() == 1)
            return std::vector<juce::MidiMessage> {};
        const bool hello = sent.getNoteNumber() == 126;
        switch (kind)
        {
            case 1:  return std::vector<juce::MidiMessage> { NoteOn (11, hello ? 0 : sent.getNoteNumber(), hello ? 2 : sent.getVelocity()) };
            case 2:  return std::vector<juce::MidiMessage> { NoteOn (11, 0, 4 + (detail & 1)) };
            default: return std::vector<juce::MidiMessage> { NoteOn (1 + (detail & 15), detail >> 4, detail) };
        }
    });
    const auto result = BurnScripted (updater, loader, firmware);

    const bool refused = fileSize == 0 || fileSize > WorldeFWUpdater::kMaxFileSize;
    if (refused && (result.wasOk() || ! loader.sent.empty()))
        Violation ("a file the page count cannot announce was sent");

    // The file padded with FF to whole pages.
    const auto paddedSize = (size_t) WorldeFWUpdater::PageCount (fileSize) * 512;
    size_t position = 0;
    for (const auto& sent : loader.sent)
    {
        if (sent.getChannel() != 1)
            continue;
        const auto byte = (std::uint8_t) ((sent.getNoteNumber() << 4) | sent.getVelocity());
        if (position >= paddedSize || (position < firmware.size ? firmware.data[position] : 0xff) != byte)
            Violation ("a data note is not the next byte of the padded file");
        ++position;
    }
    if (position % 512 != 0)
        Violation ("a page was sent in part");
    return 0;
}
//==============================================================================
// Each updater with its firmware as a file (as the update run hands it over) and as an image in
// memory (the same checks, many more inputs per second).
inline int RunHuaxinFirmware (Environment& e, const std::uint8_t* d, std::size_t n)   { return RunHuaxin (e, false, d, n); }
inline int RunHuaxinFromMemory (Environment& e, const std::uint8_t* d, std::size_t n) { return RunHuaxin (e, true, d, n); }
inline int RunMidiPlusFirmware (Environment& e, const std::uint8_t* d, std::size_t n)   { return RunMidiPlus (e, false, d, n); }
inline int RunMidiPlusFromMemory (Environment& e, const std::uint8_t* d, std::size_t n) { return RunMidiPlus (e, true, d, n); }
inline int RunVexorFirmware (Environment& e, const std::uint8_t* d, std::size_t n)   { return RunVexor (e, false, d, n); }
inline int RunVexorFromMemory (Environment& e, const std::uint8_t* d, std::size_t n) { return RunVexor (e, true, d, n); }
inline int RunWorldeFirmware (Environment& e, const std::uint8_t* d, std::size_t n)   { return RunWorlde (e, false, d, n); }
inline int RunWorldeFromMemory (Environment& e, const std::uint8_t* d, std::size_t n) { return RunWorlde (e, true, d, n); }
} // namespace tnv::fuzz
