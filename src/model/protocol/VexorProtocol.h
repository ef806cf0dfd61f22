#pragma once

#include "model/protocol/IProtocol.h"

#include <array>
#include <vector>

namespace tnv
{
class SysexData;

/** The Vexor block protocol: the whole template is serialised into one binary block and sent
    in 16-byte chunks, each in an encoded Vexor frame followed by a short wait for the device's
    acknowledgement. Nothing is read back; single-value operations are refused, and storing,
    recalling and following the hardware controls do nothing. */
class VexorProtocol : public IProtocol
{
public:
    /** Bytes of the block carried by one frame. */
    static constexpr int kChunkSize = 16;
    /** Length of the block's header (version, name, four table offsets). */
    static constexpr int kHeaderSize = 28;

    VexorProtocol();
    ~VexorProtocol() override;

    /** kForbiddenAction; nothing is sent. */
    juce::Result Set (Item* item, Field* field) override;
    juce::Result SetItem (const Item* item) override;
    /** Serialises the template and sends it: the start frame, then every chunk, each paced by
        a wait of at most 50 ms for its acknowledgement. kTransferInterrupted when the ports
        are closed before a chunk. */
    juce::Result SetAll() override;
    juce::Result Request (Item* item, Field* field) override;
    juce::Result RequestAll() override;
    juce::Result Store (int) override;
    juce::Result Recall (int) override;
    double* GetProgress() override { return &progress; }
    /** Signals the waiting transfer when the message is the awaited acknowledgement. */
    void ProcessResponse (const juce::MidiMessage& message) override;
    void ProcessMidiMessages (const std::vector<juce::MidiMessage>&) override {}

    /** The template block of the loaded definition and the editor's values. Items of the fixed
        layout that the definition lacks get a zero record and a blank name (logged). */
    static std::vector<juce::uint8> BuildTemplateBlock();

    /** The 8-byte record of one item: flag, p1 << 4 | p2, a byte laid out by the item's type,
        0, then p6 << 14 | p7 << 7 | p8 little-endian (pN: the editor's value of parameter N;
        absent values count as 0). */
    static std::array<juce::uint8, 8> BuildRecord (const Item& item, bool flag);

    /** The acknowledgement awaited for a frame with this counter. */
    static juce::String ExpectedAcknowledgement (int counter);

    /** The acknowledgement awaited after the frame last sent. */
    juce::String GetExpectedResponse() const;

private:
    /** Sends one frame and waits at most 50 ms for its acknowledgement. */
    void sendFrame (const SysexData& frame);

    double progress = 0.0;
    juce::String expectedResponse;
    bool acknowledged = false;
};
} // namespace tnv
