// One firmware burn of about 128 KiB through each simulated boot loader with zero latency, over
// the real MIDI communication with the real pacing: the elapsed time beside the protocol's floor
// (the 2 ms pause after every sent message plus the pauses each protocol requires between
// messages) and their ratio.
//
//   bench_firmware_burns [KiB [Worlde KiB]]
//
// The default is 128 KiB, but 16 KiB for Worlde: its pages take over a second each, so its
// 128 KiB floor is about five minutes (ask for it with a second argument of 128; the Worlde file
// stops at 255 pages, 130,560 bytes). Its ratio hardly depends on the size: every page costs
// the same. The machine's load averages are printed before and after, since the figures
// depend on how busy it is. Beside the ratio it prints how long the floor's pauses really took
// (every sleep overshoots on a busy machine) and the rest of the elapsed time per message: the
// program's own work, the simulated boot loader's and the threads' wake-ups.

#include "support/SimBurnRig.h"

#include "model/Pacing.h"
#include "model/updater/huaxin/HuaxinFWUpdater.h"
#include "model/updater/midiplus/MIDIPlusFWUpdater.h"
#include "model/updater/vexor/VexorFWUpdater.h"
#include "model/updater/worlde/WorldeFWUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{
using tnv::test::SimBurnRig;
using tnv::test::SimProtocolRig;
using Bytes = std::vector<std::uint8_t>;

constexpr int kVid = 14974;

Bytes fictional (size_t n)
{
    Bytes bytes (n);
    std::uint32_t state = 1;
    for (auto& b : bytes)
    {
        state = state * 1103515245u + 12345u;
        b = (std::uint8_t) (state >> 16);
    }
    return bytes;
}

struct Burn
{
    const char* name;
    juce::File file;
    std::function<std::unique_ptr<tnv::IFWUpdater>()> make;
    std::vector<int> pids;
    const char* definition;
    SimProtocolRig::DefinitionEdit edit;
    /** The pauses the protocol requires besides the one after each message, in ms. */
    std::function<double (const std::vector<juce::MidiMessage>&)> extraFloor;
};

/** The real pacing, also adding up how long its pauses and sleeps really took: on a busy
    machine every sleep overshoots, which the floor does not count. */
class TimedPacing : public tnv::Pacing
{
public:
    void PauseAfterSend() override { timed ([this] { Pacing::PauseAfterSend(); }); }
    void Sleep (int milliseconds) override { timed ([this, milliseconds] { Pacing::Sleep (milliseconds); }); }

    double pausedMs = 0.0; ///< written by the burn's worker only, read after it

private:
    template <typename Fn>
    void timed (Fn&& fn)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        fn();
        pausedMs += juce::Time::getMillisecondCounterHiRes() - start;
    }
};

void run (const Burn& b)
{
    SimBurnRig rig (b.definition, b.edit, false);
    rig.Enter();
    auto updater = b.make();
    auto timed = std::make_unique<TimedPacing>();
    auto* pacing = timed.get();
    tnv::Pacing::Install (std::move (timed)); // the rig restores the real one when it goes

    const double start = juce::Time::getMillisecondCounterHiRes();
    const auto result = rig.Burn (*updater, b.file, kVid, b.pids);
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    const auto received = rig.Received();
    const double floor = (double) received.size() * tnv::Pacing::kPauseAfterSendMs + b.extraFloor (received);
    // The pauses as the machine slept them; the rest of the elapsed time is the program's and
    // the simulated boot loader's own work and the threads' wake-ups.
    const double rest = elapsed - pacing->pausedMs;
    std::printf ("%-9s %8lld bytes  %6zu messages  elapsed %9.1f ms  floor %9.1f ms  ratio %.3f  "
                 "(pauses slept %9.1f ms, ratio %.3f; rest %.3f ms a message)  %s\n", b.name,
                 (long long) b.file.getSize(), received.size(), elapsed, floor, elapsed / floor,
                 pacing->pausedMs, pacing->pausedMs / floor, rest / (double) received.size(),
                 result.wasOk() && rig.bootLoader->IsComplete() ? "ok" : result.getErrorMessage().toRawUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const size_t size = (size_t) (argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 128) * 1024;
    const size_t worldeKiB = (size_t) (argc > 2 ? juce::jmax (1, std::atoi (argv[2])) : 16);
    const auto folder = juce::File::createTempFile ("tandrel-bench-fw");
    folder.createDirectory();

    // MIDIPlus: records of 1020 data bytes as hexadecimal text, then the end record.
    Bytes records;
    const auto data = fictional (size);
    for (size_t at = 0; at + 1020 <= data.size() && records.size() + 1024 + 4 <= size; at += 1020)
    {
        const std::uint16_t length = 1022;
        records.push_back ((std::uint8_t) (length >> 8));
        records.push_back ((std::uint8_t) (length & 0xff));
        std::uint16_t sum = 0;
        for (size_t i = at; i < at + 1020; ++i)
        {
            records.push_back (data[i]);
            sum = (std::uint16_t) (sum + data[i]);
        }
        const auto check = (std::uint16_t) (0x10000 - sum);
        records.push_back ((std::uint8_t) (check & 0xff));
        records.push_back ((std::uint8_t) (check >> 8));
    }
    for (auto b : { 0x00, 0x02, 0x00, 0x00 })
        records.push_back ((std::uint8_t) b);
    const auto hex = juce::String::toHexString (records.data(), (int) records.size(), 0).toUpperCase();

    const auto write = [&] (const char* name, const Bytes& bytes)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    };
    Bytes vexor { 'V', 'E', 'X', 'O', 'R', '-', 'G', 'R', 'I', 'D', '-', 'F', 'W', '\n' };
    vexor.insert (vexor.end(), data.begin(), data.end());
    const auto worldeSize = std::min ({ worldeKiB * 1024, size, (size_t) tnv::WorldeFWUpdater::kMaxFileSize });
    const auto midiplusFile = folder.getChildFile ("Quarry8_v1.hex");
    midiplusFile.replaceWithText (hex);

    const auto mkII = [] (juce::DynamicObject& d) { d.getProperty ("alternatives").getArray()->remove (0); };
    const std::vector<Burn> burns {
        { "huaxin", write ("Tessel16_1.bin", data), [] { return std::make_unique<tnv::HuaxinFWUpdater>(); }, { 1297 }, "Tessel16.json", {},
          [] (const std::vector<juce::MidiMessage>&) { return 10.0; } },
        { "midiplus", midiplusFile, [] { static const unsigned char key[] = { 0, 58, 126, 2, 81 }; return std::make_unique<tnv::MIDIPlusFWUpdater> (key, 5); },
          { 546 }, "Quarry8.json", {},
          [] (const std::vector<juce::MidiMessage>& sent) { return (double) (sent.size() - 1) * 1.0; } },
        { "vexor", write ("VexorGrid_1.vxf", vexor), [] { return std::make_unique<tnv::VexorFWUpdater> ("VEXOR-GRID-FW"); }, { 769 }, "VexorGrid.json", {},
          [] (const std::vector<juce::MidiMessage>&) { return 0.0; } },
        { "worlde", write ("Tessel16MkII_1.bin", Bytes (data.begin(), data.begin() + (long) worldeSize)),
          [] { return std::make_unique<tnv::WorldeFWUpdater>(); }, { 1299, 1300 }, "Tessel16.json", mkII,
          [] (const std::vector<juce::MidiMessage>& sent)
          {
              const auto pages = (double) ((sent.size() - 3) / 512);
              return pages * 8 * 10.0 + (pages - 1) * 50.0;
          } },
    };

    const auto load = [] { return juce::File ("/proc/loadavg").loadFileAsString().trim(); };
    std::printf ("Firmware burns through the simulated boot loaders, zero latency, real pacing\n");
    std::printf ("load averages before: %s\n", load().toRawUTF8());
    for (const auto& b : burns)
        run (b);
    std::printf ("load averages after:  %s\n", load().toRawUTF8());

    folder.deleteRecursively();
    return 0;
}
