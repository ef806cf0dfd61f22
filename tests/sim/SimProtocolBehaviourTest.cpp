/*
 * Checks the simulated protocol behaviours byte for byte, outside any MIDI service. A Bench feeds
 * hex messages straight into a SimulatedDevice built from a sample definition and collects what it
 * sends back on host port 0. runCases builds a fresh Bench for each case, so values, memories and
 * counters never pass from one case to the next. The Orvalen cases check the answers and the
 * silence for other products, other manufacturers and malformed lengths. The Vexor cases build
 * frames with SysexData so counters and checksums are real, and they check the acknowledgement
 * status each frame earns.
 */
#include "support/SimCaptureSink.h"
#include "support/SimProtocolRig.h"

#include "sim/SimOrvalenV1Behaviour.h"
#include "sim/SimOrvalenV2Behaviour.h"
#include "sim/SimVexorBehaviour.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <mutex>

TANDREL_THREADED_SUITE (SimProtocolBehaviour);

namespace
{
using tnv::sim::SimulatedDevice;

/** A simulated device of a sample definition with its protocol behaviour, outside any MIDI
    service: messages go straight to it and its answers are captured. */
struct Bench
{
    // The behaviour chosen from the device's definition is kept as a shared pointer so a test can
    // cast it to its concrete type. The sink on port 0 records each answer as hex text.
    explicit Bench (const juce::String& file)
    {
        device = SimulatedDevice::FromDefinitionFile (tnv::test::SimProtocolRig::SourceResources().getChildFile (file));
        behaviour = tnv::sim::CreateProtocolBehaviour (device->GetDefinition());
        device->AddBehaviour (behaviour);
        device->SetPluggedIn (true);
        device->SetHostSink (0, sink);
    }

    /** Sends each hex text in turn and returns the answers once the device is idle. */
    juce::StringArray Exchange (const juce::StringArray& messages)
    {
        for (const auto& hex : messages)
        {
            juce::MemoryBlock data;
            data.loadFromHexString (hex);
            device->ReceiveFromHost (juce::MidiMessage (data.getData(), (int) data.getSize()), 0);
        }
        // Waiting for idle lets every answer reach the sink before its texts are read.
        device->WaitUntilIdle (5000);
        return sink->Texts();
    }

    std::unique_ptr<SimulatedDevice> device;
    std::shared_ptr<tnv::sim::SimulatedBehaviour> behaviour;
    std::shared_ptr<tnv::test::SimCaptureSink> sink = std::make_shared<tnv::test::SimCaptureSink>();
};

struct Case
{
    const char* name;
    juce::StringArray sent;
    juce::StringArray answered;
};

// Fails with the file and case name, comparing the whole answer sequence joined by spaces.
void runCases (const juce::String& file, const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        Bench bench (file);
        EXPECT_EQ (bench.Exchange (c.sent).joinIntoString (" "), c.answered.joinIntoString (" ")) << file << ": " << c.name;
    }
}

TEST (SimProtocolBehaviour, OrvalenV1DeviceAnswersWhatItShould)
{
    runCases ("Tessel16.json", {
        { "set then request with item", { "f0003a7e0501030c40f7", "f0003a7e0501010cf7" }, { "f0003a7e0501020c40f7" } },
        { "set then request without item", { "f0003a7e05020309f7", "f0003a7e050201f7" }, { "f0003a7e05020209f7" } },
        { "unknown value reads 0", { "f0003a7e05030101f7" }, { "f0003a7e0503020100f7" } },
        { "bulk request", { "f0003a7e0501017ff7" }, { "f0003a7e050102f7" } },
        { "other product", { "f0003a7e06010101f7" }, {} },
        { "other manufacturer", { "f0003a7d05010101f7" }, {} },
        { "store and recall commands", { "f0003a7e7f050604f7", "f0003a7e050604f7" }, {} },
        { "too long request", { "f0003a7e0501010101f7" }, {} },
    });

    // The bulk reply lists every known value of the parameter by item id.
    Bench bench ("Tessel16.json");
    EXPECT_EQ (bench.Exchange ({ "f0003a7e0501030311f7", "f0003a7e0501030522f7", "f0003a7e0501017ff7" }).joinIntoString (" "),
               "f0003a7e05010203110522f7");
}

TEST (SimProtocolBehaviour, OrvalenV2DeviceAnswersWhatItShould)
{
    runCases ("Quarry8.json", {
        { "set then request", { "f0003a7e7f020200030205f7", "f0003a7e7f0201000302f7" }, { "f0003a7e00020200030205f7" } },
        { "bulk request", { "f0003a7e7f020200010107f7", "f0003a7e7f020200010209f7", "f0003a7e7f020100017ff7" },
          { "f0003a7e000202000101070209f7" } },
        { "store, change, recall, request", { "f0003a7e7f020200030205f7", "f0003a7e7f020604f7", "f0003a7e7f020200030206f7",
                                              "f0003a7e7f020504f7", "f0003a7e7f0201000302f7" },
          { "f0003a7e00020200030205f7" } },
        { "recall of an empty memory keeps the values", { "f0003a7e7f020200030205f7", "f0003a7e7f020507f7", "f0003a7e7f0201000302f7" },
          { "f0003a7e00020200030205f7" } },
        { "without the 7f byte", { "f0003a7e02020003f7" }, {} },
        { "other product", { "f0003a7e7f0301000302f7" }, {} },
        { "short set", { "f0003a7e7f0202000302f7" }, {} },
    });
}

TEST (SimProtocolBehaviour, VexorDeviceChecksCountersAndChecksums)
{
    const auto ids = tnv::SysexData::Ids::FromHex ("003a7e", "03");
    // frame builds a Vexor frame with the given command, counter and payload. ack builds an
    // acknowledgement, command 0x0a with a one-byte status. In the cases below that status is 0
    // for an accepted frame and 1 for a refused one.
    const auto frame = [&] (juce::uint8 command, int counter, std::vector<juce::uint8> payload = {})
    {
        const tnv::SysexData f (ids, command, payload.data(), (juce::uint8) payload.size(), true, counter);
        return tnv::IProtocol::toHexString (f.bytes, f.length);
    };
    const auto ack = [&] (int counter, juce::uint8 status)
    {
        const tnv::SysexData f (ids, 0x0a, &status, 1, true, counter);
        return tnv::IProtocol::toHexString (f.bytes, f.length);
    };
    // A 16-byte chunk with one byte whose high bit is set, so the chunk holds a value a plain MIDI
    // data byte cannot.
    std::vector<juce::uint8> chunk (16, 0x5a);
    chunk[3] = 0xff;

    auto corrupted = frame (0x08, 1, chunk);
    corrupted = corrupted.replaceSection (20, 2, "00"); // a group byte changes, the checksum does not

    runCases ("VexorGrid.json", {
        { "start and chunks", { frame (0x07, 0), frame (0x08, 1, chunk), frame (0x09, 2, { 1, 2 }) }, { ack (0, 0), ack (1, 0), ack (2, 0) } },
        { "counter out of sequence", { frame (0x07, 0), frame (0x08, 2, chunk) }, { ack (0, 0), ack (2, 1) } },
        { "chunk without start", { frame (0x08, 1, chunk) }, { ack (1, 1) } },
        { "bad checksum", { frame (0x07, 0), corrupted }, { ack (0, 0), ack (1, 1) } },
        { "other product", { "f0003a7e040100000700f7" }, {} },
    });

    // Counters 126, 127, then 0: the device must accept the wrap back to 0. It must also join the
    // chunk and the end frame's two bytes into one block.
    Bench bench ("VexorGrid.json");
    bench.Exchange ({ frame (0x07, 126), frame (0x08, 127, chunk), frame (0x09, 0, { 1, 2 }) });
    auto* vexor = dynamic_cast<tnv::sim::SimVexorBehaviour*> (bench.behaviour.get());
    std::vector<juce::uint8> expected = chunk;
    expected.push_back (1);
    expected.push_back (2);
    EXPECT_EQ (vexor->GetLastBlock(), expected) << "counters wrap from 127 to 0";
    EXPECT_EQ (vexor->GetRefusedFrames(), 0);
}
} // namespace
