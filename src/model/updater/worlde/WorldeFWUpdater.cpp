/*
 * Sends a Worlde firmware image as note-on messages. The file is padded with FF to whole pages, a
 * start pair greets the boot loader, and the page count goes out as one note. Each page then goes
 * out byte by byte as note and velocity nibbles. HandleMidiMessage turns control-channel note-ons
 * into answers in the shared PolledAck, filtered by expectedNote, which ResetAck sets before each
 * wait.
 */
#include "model/updater/worlde/WorldeFWUpdater.h"

#include "model/Pacing.h"
#include "model/TextFile.h"

#include "CLog.h"

namespace tnv
{
// The update run reads files up to this limit: a larger file is refused here, in its own words.
static_assert (WorldeFWUpdater::kMaxFileSize < TextFile::kFirmwareLimit);

namespace
{
    // These are the velocities Burn treats as the greeting answer, a written page and the end of
    // the update.
    constexpr int kHelloAnswer = 2, kPageWritten = 4, kUpdateComplete = 5;
    constexpr int kHelloPolls = 2, kPageCountPolls = 30, kPagePolls = 300;
    constexpr int kBytesBetweenPauses = 64, kBytePauseMs = 10, kPagePauseMs = 50;

    juce::MidiMessage noteOn (int channel, int note, int velocity)
    {
        return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
    }
} // namespace

juce::MidiMessage WorldeFWUpdater::BuildDataByte (std::uint8_t byte)
{
    // Each byte splits into two nibbles: 0xA7 becomes note 10, velocity 7 on the data channel.
    return noteOn (kDataChannel, byte >> 4, byte & 0x0f);
}

juce::MidiMessage WorldeFWUpdater::BuildPageCount (int pages)
{
    // Only the low 8 bits of the count are sent: 37 (0x25) becomes note 2, velocity 5.
    return noteOn (kControlChannel, (pages >> 4) & 0x0f, pages & 0x0f);
}

void WorldeFWUpdater::SendStart (int channel)
{
    Send (noteOn (channel, 1, 2));
    Send (noteOn (channel, 126, 125));
}

void WorldeFWUpdater::ResetAck (int note)
{
    TNV_LOG ("midi", LogDebug, "wait for ack start");
    // expectedNote is set before the ack is cleared. With -1, any note from 0 to 7 is taken as an
    // answer.
    expectedNote = note;
    ack.Reset();
}

int WorldeFWUpdater::WaitForAck (int n)
{
    return ack.WaitForValue (n, [this] { return ShouldStop(); });
}

juce::Result WorldeFWUpdater::LoadImage (std::vector<std::uint8_t>& image, int& pages)
{
    const auto read = ReadWhole (image, kMaxFileSize, "Firmware file too large (at most " + juce::String (kMaxPages)
                                                          + " pages of " + juce::String (kPageSize) + " bytes)");
    if (read.failed())
        return read;

    // The file, then FF up to the end of its last page.
    pages = PageCount ((juce::int64) image.size());
    image.resize ((size_t) pages * kPageSize, (std::uint8_t) 0xff);
    return juce::Result::ok();
}

juce::Result WorldeFWUpdater::CheckFirmware()
{
    std::vector<std::uint8_t> image;
    int pages = 0;
    return LoadImage (image, pages);
}

juce::Result WorldeFWUpdater::Burn()
{
    Progress (0.0);

    // The whole file is read and checked before the boot loader hears anything.
    std::vector<std::uint8_t> image;
    int pages = 0;
    const auto loaded = LoadImage (image, pages);
    if (loaded.failed())
        return loaded;

    int hello = 0;
    // The greeting is repeated only while no answer came back. A nonzero answer other than 2 ends
    // the retries and the burn fails.
    for (int attempt = 0; attempt < kHelloTries && hello == 0; ++attempt)
    {
        ResetAck (-1);
        SendStart (kControlChannel);
        hello = WaitForAck (kHelloPolls);
    }
    if (hello != kHelloAnswer)
        return juce::Result::fail ("Failed to communicate with the device.");

    // The echo is expected on the page count's high nibble as its note, with the low nibble as its
    // velocity, checked below. For 37, that is note 2, velocity 5.
    ResetAck ((pages >> 4) & 0x0f);
    TNV_LOG ("midi", LogDebug, "sending byte: ", pages & 0xff);
    Send (BuildPageCount (pages));
    const auto echo = ack.Wait (kPageCountPolls, [this] { return ShouldStop(); });
    // No echo at all fails here just as a wrong velocity does.
    if (! echo.has_value() || *echo != (pages & 0x0f))
        return juce::Result::fail ("Page count acknowledge error");

    for (int page = 0; page < pages; ++page)
    {
        ResetAck (-1);
        const auto* bytes = image.data() + (size_t) page * kPageSize;
        for (int i = 0; i < kPageSize; ++i)
        {
            TNV_LOG ("midi", LogDebug, "sending byte: ", (int) bytes[i]);
            Send (BuildDataByte (bytes[i]));
            // i % 64 == 0 pauses after bytes 0, 64, 128 and so on, so a page pauses after its very
            // first byte.
            if (i % kBytesBetweenPauses == 0)
                Pacing::Get().Sleep (kBytePauseMs);
        }

        Progress ((double) (page + 1) / (double) pages);
        const int answer = WaitForAck (kPagePolls);
        // The completion answer may come after any page, and it ends the burn with success without
        // sending the rest.
        if (answer == kUpdateComplete)
            return juce::Result::ok();
        if (answer != kPageWritten)
            return juce::Result::fail ("Block burn acknowledge error");
        Pacing::Get().Sleep (kPagePauseMs);
    }

    // Every page was written but completion was never reported.
    return juce::Result::fail ("Full burn acknowledge error");
}

void WorldeFWUpdater::HandleMidiMessage (const juce::MidiMessage& message)
{
    // The true flag also passes note-ons of velocity 0, so velocity 0 can be recorded as an
    // answer.
    if (! message.isNoteOn (true))
        return;

    const int note = message.getNoteNumber();
    const int velocity = message.getVelocity();
    TNV_LOG ("midi", LogDebug, "received note: ", note, " veloc: ", velocity);

    const int expected = expectedNote.load();
    // Only control-channel notes count: the expected note when one is set, otherwise any note from
    // 0 to 7.
    if (message.getChannel() == kControlChannel && (expected >= 0 ? note == expected : note <= 7))
        ack.Record (velocity);
}
} // namespace tnv
