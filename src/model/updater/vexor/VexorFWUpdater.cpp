/*
 * Drives a Vexor boot-loader update as a worker loop that reacts to acknowledgements.
 * WithCheckedFirmware opens and checks the file, then Burn hands the positioned stream to
 * StartUpdate. StartUpdate primes a pretend acknowledgement so that RunAckLoop sends the start
 * frame at once. Each later acknowledgement is decoded by HandleMidiMessage under ackLock and
 * makes HandleAck send the next chunk, resend a frame or send the end frame. expectedCounter,
 * ackReceived and ackStatus are shared through ackLock, and ackEvent wakes the loop early.
 */
#include "model/updater/vexor/VexorFWUpdater.h"

#include "model/Pacing.h"
#include "model/TextFile.h"

#include "CLog.h"

namespace tnv
{
// The update run reads files up to this limit: a larger file is refused here, in its own words.
static_assert (VexorFWUpdater::kMaxFirmwareSize < TextFile::kFirmwareLimit);

namespace
{
    constexpr const char* kCorrupted = "The update file is corrupted, please try to download it again.";
} // namespace

VexorFWUpdater::VexorFWUpdater (const juce::String& line)
    : ids (SysexData::Ids::FromDevice()), firstLine (line)
{
}

VexorFWUpdater::~VexorFWUpdater() = default;

juce::Result VexorFWUpdater::WithCheckedFirmware (const std::function<juce::Result (juce::InputStream&)>& use)
{
    // The stream wrapped below does not own the opened file, so opened must outlive the use of
    // input.
    const auto opened = OpenFirmware();
    if (opened == nullptr)
        return juce::Result::fail ("File open error");

    // The first line is read a byte at a time and the chunks 28 bytes at a time: from a file,
    // each read would be a system call of its own.
    juce::BufferedInputStream input (opened.get(), kReadBufferSize, false);
    const auto line = input.readNextLine();
    // The line only has to begin with the expected text; anything after that on the line is
    // ignored.
    if (! line.startsWith (firstLine))
        return juce::Result::fail (kCorrupted);

    // Only the bytes after the first line count, so a file holding just that line is refused as
    // corrupted.
    const auto firmwareSize = input.getTotalLength() - input.getPosition();
    if (firmwareSize <= 0)
        return juce::Result::fail (kCorrupted);
    if (firmwareSize > kMaxFirmwareSize)
        return juce::Result::fail ("Firmware file too large (at most " + juce::String (kMaxFirmwareSize)
                                   + " bytes after the first line)");
    // use runs while input and the opened file still live. The stream pointer that StartUpdate
    // keeps is valid only during this call.
    return use (input);
}

juce::Result VexorFWUpdater::CheckFirmware()
{
    // Checks the file only; nothing is sent.
    return WithCheckedFirmware ([] (juce::InputStream&) { return juce::Result::ok(); });
}

juce::Result VexorFWUpdater::Burn()
{
    return WithCheckedFirmware ([this] (juce::InputStream& input) { return StartUpdate (&input); });
}

juce::Result VexorFWUpdater::StartUpdate (juce::InputStream* input)
{
    // stream points into WithCheckedFirmware's buffered stream and is valid only for this burn.
    stream = input;
    const auto remaining = juce::jmax ((juce::int64) 0, stream->getTotalLength() - stream->getPosition());
    // Rounds up: 100 bytes give 4 chunks, three of 28 bytes and one of 16.
    const auto chunks = (remaining + kChunkSize - 1) / kChunkSize;
    remainingChunks = chunks;
    if (chunks == 0)
        return juce::Result::fail (kCorrupted);

    // totalChunks is set only once it is known to be nonzero, since progress divides by it.
    totalChunks = chunks;
    updating = true;
    {
        const std::lock_guard<std::mutex> sl (ackLock);
        ackReceived = true; // act at once, as if the boot loader had said "go on"
        ackStatus = 0;
        // A negative expectedCounter makes HandleMidiMessage ignore all input and makes HandleAck
        // send the start frame.
        expectedCounter = -1;
    }
    return RunAckLoop();
}

juce::Result VexorFWUpdater::RunAckLoop()
{
    int silent = 0;
    // remainingChunks drops by one per chunk and once more for the end frame. At -1 the loop ends
    // as soon as the end frame is sent, without waiting for its acknowledgement.
    while (remainingChunks >= 0)
    {
        if (ShouldStop())
            return juce::Result::fail ("The firmware update was stopped before its end.");

        // With 4 chunks and 3 still to send, progress is 0.25.
        Progress ((double) (totalChunks - remainingChunks) / (double) totalChunks);

        bool received = false;
        juce::uint8 status = 0;
        {
            const std::lock_guard<std::mutex> sl (ackLock);
            // The flag is taken and cleared in one step under the lock, so an acknowledgement
            // arriving afterwards is kept for the next turn.
            std::swap (received, ackReceived);
            status = ackStatus;
        }

        if (received)
        {
            // The counters of silence only run while a sent frame waits for its answer.
            waitingForAck = false;
            const auto handled = HandleAck (status);
            if (handled.failed())
                return handled;
            silent = 0;
            continue;
        }

        // Silence counts only while a frame is unanswered. The 31st wait on ackEvent in a row
        // without an acknowledgement ends the burn.
        if (waitingForAck && ++silent > kSilentWaits)
        {
            TNV_LOG ("midi", LogError, "Timeout during firmware update");
            return juce::Result::fail ("The device is not responding. Please reset your device and try again.");
        }
        Pacing::Get().WaitForEvent (ackEvent, kWaitMs);
    }
    return juce::Result::ok();
}

void VexorFWUpdater::SendFrame (const SysexData& frame)
{
    // waitingForAck is set before the frame goes out, so silence is counted for this frame.
    waitingForAck = true;
    ackEvent.reset(); // a wake-up left from the frame before must not shorten this wait
    Send (juce::MidiMessage (frame.bytes, frame.length));
}

void VexorFWUpdater::SendStartFrame()
{
    {
        const std::lock_guard<std::mutex> sl (ackLock);
        // The counter is set before the frame is sent, so an answer arriving right after sending
        // is already matched.
        expectedCounter = 0;
    }
    // The start frame is built after the shared counter returns to 0, the value expectedCounter
    // now holds.
    SysexData::static_request_counter = 0;
    const SysexData start (ids, kCommandStart, nullptr, 0, false, -1);
    TNV_LOG ("midi", LogDebug, "<-- Sending start update msg to bootloader, ", remainingChunks, " chunk to send");
    SendFrame (start);
}

juce::Result VexorFWUpdater::HandleAck (juce::uint8 status)
{
    int expected = 0;
    {
        const std::lock_guard<std::mutex> sl (ackLock);
        expected = expectedCounter;
    }

    // FE and FF ask for a resend. lastChunk is null only until the first chunk has been built.
    if (status == 0xfe || status == 0xff)
    {
        // Nothing was sent yet but the start frame: that one goes again.
        if (lastChunk == nullptr)
        {
            TNV_LOG ("midi", LogDebug, "<-- Resend start msg");
            SendStartFrame();
            return juce::Result::ok();
        }
        TNV_LOG ("midi", LogDebug, "<-- Resend last chunk");
        SendFrame (*lastChunk);
        return juce::Result::ok();
    }

    // Any other nonzero status ends the burn; status 0x3A is shown as "3A".
    if (status != 0)
        return juce::Result::fail ("The device reported an unknown status ("
                                   + juce::String::toHexString ((int) status).toUpperCase() + ").");

    // A negative counter here only comes from the acknowledgement that StartUpdate primed.
    if (expected < 0)
    {
        SendStartFrame();
        return juce::Result::ok();
    }

    if (remainingChunks > 0)
        return SendNextPacket();

    // The end frame's counter is stored before sending, for the same reason as in SendStartFrame.
    const SysexData end (ids, kCommandEnd, nullptr, 0, false, -1);
    {
        const std::lock_guard<std::mutex> sl (ackLock);
        expectedCounter = end.GetCounter();
    }
    TNV_LOG ("midi", LogDebug, "<-- Sending end update msg");
    SendFrame (end);
    remainingChunks -= 1;
    return juce::Result::ok();
}

juce::Result VexorFWUpdater::SendNextPacket()
{
    juce::uint8 data[kChunkSize] = {};
    // Reads at most what is left of the stream: the last of 100 bytes is a 16-byte read.
    const int wanted = (int) juce::jmin ((juce::int64) kChunkSize, stream->getTotalLength() - stream->getPosition());
    const int n = wanted > 0 ? stream->read (data, wanted) : 0;
    // A short read ends the burn; it would otherwise send a chunk of the wrong length.
    if (n <= 0 || n != wanted)
        return juce::Result::fail ("File read error");

    // The frame is kept so that an FE or FF answer can resend it.
    lastChunk = std::make_unique<SysexData> (ids, kCommandChunk, data, (juce::uint8) n, true, -1);
    {
        const std::lock_guard<std::mutex> sl (ackLock);
        expectedCounter = lastChunk->GetCounter();
    }
    TNV_LOG ("midi", LogDebug, "<-- Sending chunk ", lastChunk->GetCounter(), ", still ", remainingChunks, " chunk to send");
    SendFrame (*lastChunk);
    remainingChunks -= 1;
    return juce::Result::ok();
}

int VexorFWUpdater::ReadAcknowledgement (const juce::MidiMessage& message, const SysexData::Ids& ids, int expected)
{
    // Each check that fails makes the message no acknowledgement. In order, it must be a Vexor
    // SysEx from these ids, 9 bytes up to SysexData::kCapacity long, parse to the same length,
    // carry command 4 and the expected counter, have a payload of 1 to 28 bytes, and decode. The
    // status is the first decoded byte.
    const int size = message.getRawDataSize();
    if (! SysexData::IsVexorSysex (message, ids) || size < 9 || size > SysexData::kCapacity)
        return -1;

    const SysexData frame (message.getRawData(), size);
    if (frame.length != size || frame.GetCommand() != kCommandAck || frame.GetCounter() != expected)
        return -1;

    int n = frame.GetPayloadLength();
    if (n < 1 || n > kChunkSize)
        return -1;

    juce::uint8 decoded[kChunkSize] = {};
    if (frame.DecodeData (decoded, n, SysexData::kHeaderLength, size - 11, (int) sizeof (decoded)) != 0)
        return -1;
    return decoded[0];
}

void VexorFWUpdater::HandleMidiMessage (const juce::MidiMessage& message)
{
    {
        const std::lock_guard<std::mutex> sl (ackLock);
        // The lock is held while parsing, so expectedCounter cannot change between the check and
        // the match.
        if (expectedCounter < 0)
            return;
        const int status = ReadAcknowledgement (message, ids, expectedCounter);
        if (status < 0)
            return;
        ackStatus = (juce::uint8) status;
        ackReceived = true;
    }
    // The event is signalled after the lock is released, to wake RunAckLoop before its kWaitMs
    // wait ends.
    ackEvent.signal();
}
} // namespace tnv
