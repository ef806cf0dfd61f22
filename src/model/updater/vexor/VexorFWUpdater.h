#pragma once

#include "model/updater/FWUpdaterBase.h"
#include "model/protocol/SysexData.h"

#include <functional>
#include <memory>
#include <mutex>

namespace tnv
{
/** The Vexor boot-loader protocol, in Vexor frames.

    The file's first line must start with the definition's text; the bytes after it go out in
    encoded chunks of 28 bytes (command 3) between a start frame (1) and an end frame (2). Each
    frame waits for the boot loader's acknowledgement (command 4) carrying its counter: status 0
    goes on, FE or FF sends the last frame again. The worker waits on an event of its own that
    the acknowledgement handler signals. */
class VexorFWUpdater : public FWUpdaterBase
{
public:
    static constexpr int kChunkSize = 28;
    static constexpr int kWaitMs = 100;
    static constexpr int kSilentWaits = 30;
    /** The firmware is read through a buffer of this size (or the file's, when smaller). */
    static constexpr int kReadBufferSize = 4096;
    /** The most firmware bytes (after the first line) a file may hold: more than any Vexor
        device's program memory. A larger file is no firmware of theirs, and would keep the
        device in its boot loader for hours. */
    static constexpr juce::int64 kMaxFirmwareSize = 1024 * 1024;

    static constexpr juce::uint8 kCommandStart = 1, kCommandEnd = 2, kCommandChunk = 3, kCommandAck = 4;

    explicit VexorFWUpdater (const juce::String& firstLine);
    ~VexorFWUpdater() override;

    juce::Result Burn() override;
    /** Checks the first line and the size of what follows it as the burn does. */
    juce::Result CheckFirmware() override;
    void HandleMidiMessage (const juce::MidiMessage& message) override;

    juce::Result StartUpdate (juce::InputStream* stream);
    juce::Result RunAckLoop();

    /** The status an acknowledgement carries when it answers the frame with this counter, or -1
        when it is no acceptable acknowledgement (other sender, command or counter, too long,
        payload length outside 1 to 28, undecodable). */
    static int ReadAcknowledgement (const juce::MidiMessage& message, const SysexData::Ids& ids, int expectedCounter);

private:
    /** Opens the firmware, reads its first line and checks it and the size of what follows;
        when all is well, hands the stream (positioned after the first line) to `use`. */
    juce::Result WithCheckedFirmware (const std::function<juce::Result (juce::InputStream&)>& use);

    /** Acts on the acknowledgement just taken; a failure ends the burn. */
    juce::Result HandleAck (juce::uint8 status);
    juce::Result SendNextPacket();
    void SendFrame (const SysexData& frame);
    void SendStartFrame();

    const SysexData::Ids ids;
    bool updating = false;
    juce::InputStream* stream = nullptr;
    bool waitingForAck = false;
    juce::int64 remainingChunks = 0;
    juce::int64 totalChunks = 0;
    std::unique_ptr<SysexData> lastChunk;
    juce::String firstLine;
    juce::WaitableEvent ackEvent;

    /** Shared with the MIDI input thread. */
    std::mutex ackLock;
    bool ackReceived = false;
    juce::uint8 ackStatus = 0;
    int expectedCounter = -1;
};
} // namespace tnv
