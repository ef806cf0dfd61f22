#include "support/SimProtocolRig.h"

#include "sim/SimVexorBehaviour.h"
#include "model/MidiCommunication.h"
#include "model/Pacing.h"
#include "model/protocol/VexorProtocol.h"
#include "definition/Errors.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

#include <functional>

TANDREL_THREADED_SUITE (SimVexorProtocol);

namespace
{
using tnv::test::SimProtocolRig;

std::vector<int> expectedCounters (int frames)
{
    std::vector<int> counters;
    for (int i = 0; i < frames; ++i)
        counters.push_back (i % 128);
    return counters;
}

/** The simulated device of a rig, its ports opened (null when it is no Vexor device). */
tnv::sim::SimVexorBehaviour* OpenVexor (SimProtocolRig& rig)
{
    EXPECT_TRUE (rig.loadResult.wasOk()) << rig.loadResult.getErrorMessage();
    EXPECT_TRUE (rig.Open().wasOk());
    return rig.BehaviourAs<tnv::sim::SimVexorBehaviour>();
}

/** Gives the editor's values, in their order, value (0), value (1)... */
void SetEveryValue (const std::function<int (int)>& value)
{
    auto* editor = tnv::Editor::GetInstance();
    int k = 0;
    for (const auto& id : editor->GetValueIds())
        editor->SetValue (id.id, id.paramId, id.global, value (k++));
}

TEST (SimVexorProtocol, DeviceReassemblesTheBlockByteExact)
{
    SimProtocolRig rig ("VexorGrid.json");
    auto* device = OpenVexor (rig);
    ASSERT_NE (device, nullptr);

    // Some non-default values so the block is not mostly zero.
    SetEveryValue ([] (int k) { return (k * 5) % 16; });

    tnv::SysexData::static_request_counter = 99;
    ASSERT_TRUE (rig.Protocol()->SetAll().wasOk());
    ASSERT_TRUE (SimProtocolRig::PumpUntil ([&] { return device->GetCompletedBlocks() == 1; }));

    EXPECT_EQ (device->GetLastBlock(), tnv::VexorProtocol::BuildTemplateBlock());
    EXPECT_EQ (device->GetRefusedFrames(), 0);
    EXPECT_EQ (device->GetCounters(), expectedCounters (188)) << "0 for the start frame, then 1 upwards, 127 wraps to 0";

    std::vector<int> commands { 0x07 };
    commands.insert (commands.end(), 186, 0x08);
    commands.push_back (0x09);
    EXPECT_EQ (device->GetCommands(), commands);
    EXPECT_DOUBLE_EQ (*rig.Protocol()->GetProgress(), 1.0);
    EXPECT_EQ (rig.ProtocolAs<tnv::VexorProtocol>()->GetExpectedResponse(),
               tnv::VexorProtocol::ExpectedAcknowledgement (187 % 128));
}

/** The sample Vexor Grid offers no value its block leaves behind: after the whole template
    is sent, the device holds every value of the editor's map. */
TEST (SimVexorProtocol, SampleDeviceReceivesEveryValueOfTheTemplate)
{
    SimProtocolRig rig ("VexorGrid.json");
    auto* device = OpenVexor (rig);
    ASSERT_NE (device, nullptr);

    // Values that every field's place in its record can hold, not all alike.
    SetEveryValue ([] (int k) { return 1 + k % 3; });

    ASSERT_TRUE (rig.Protocol()->SetAll().wasOk());
    ASSERT_TRUE (SimProtocolRig::PumpUntil ([&] { return device->GetCompletedBlocks() == 1; }));

    const auto held = tnv::sim::SimVexorBehaviour::DecodeBlock (device->GetLastBlock(), *rig.device);
    const auto& values = tnv::Editor::GetInstance()->GetValueMap();
    std::vector<juce::String> missing;
    for (const auto& [key, value] : values)
    {
        const auto found = held.find (key);
        if (found == held.end())
            missing.push_back (key);
        else
            EXPECT_EQ (found->second, value) << key;
    }
    EXPECT_TRUE (missing.empty()) << "the device holds no value for " << juce::StringArray (missing.data(), (int) missing.size()).joinIntoString (", ");
    EXPECT_EQ (held.size(), values.size());
}

TEST (SimVexorProtocol, ClosedPortsInterruptTheTransfer)
{
    SimProtocolRig rig ("VexorGrid.json");
    ASSERT_TRUE (rig.Open().wasOk());
    auto* device = rig.BehaviourAs<tnv::sim::SimVexorBehaviour>();
    rig.midi->CloseDevice();

    const auto result = rig.Protocol()->SetAll();
    EXPECT_EQ (result.getErrorMessage(), juce::String (kTransferInterrupted));
    ASSERT_TRUE (rig.device->WaitUntilIdle (1000));
    EXPECT_EQ (device->GetFrameCount(), 0);
}

/** Closes the device's ports from the message loop pump that follows a given chunk. */
class ClosingPacing : public tnv::Pacing
{
public:
    explicit ClosingPacing (int closeOnPump) : closeOn (closeOnPump) {}

    void PumpMessageLoop (int milliseconds) override
    {
        if (++pumps == closeOn)
            tnv::MidiCommunication::GetInstance()->CloseDevice();
        Pacing::PumpMessageLoop (milliseconds);
    }

private:
    int closeOn;
    int pumps = 0;
};

TEST (SimVexorProtocol, PortsClosedBeforeTheLastChunkNeverReportSuccess)
{
    SimProtocolRig rig ("VexorGrid.json");
    ASSERT_TRUE (rig.Open().wasOk());
    auto* device = rig.BehaviourAs<tnv::sim::SimVexorBehaviour>();

    // The pump after chunk 185 (the 186th) is the last one before chunk 186, the last chunk.
    tnv::Pacing::Install (std::make_unique<ClosingPacing> (186));
    const auto result = rig.Protocol()->SetAll();
    tnv::Pacing::Install (nullptr);

    EXPECT_EQ (result.getErrorMessage(), juce::String (kTransferInterrupted));
    ASSERT_TRUE (rig.device->WaitUntilIdle (1000));
    EXPECT_EQ (device->GetFrameCount(), 187);
    EXPECT_EQ (device->GetCompletedBlocks(), 0);
}
} // namespace
