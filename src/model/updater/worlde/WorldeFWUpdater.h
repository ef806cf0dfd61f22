#pragma once

#include "model/updater/FWUpdaterBase.h"
#include "model/updater/PolledAck.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace tnv
{
/** The Worlde boot-loader protocol, in note-on messages only: a hello, the number of 512-byte
    pages, then every byte as one note-on carrying its two halves as note and velocity, each
    page answered by the boot loader (4 next page, 5 update complete). */
class WorldeFWUpdater : public FWUpdaterBase
{
public:
    static constexpr int kPageSize = 512;
    /** The page count travels in 8 bits. */
    static constexpr int kMaxPages = 255;
    static constexpr juce::int64 kMaxFileSize = (juce::int64) kMaxPages * kPageSize;
    static constexpr int kControlChannel = 11;
    static constexpr int kDataChannel = 1;
    static constexpr int kHelloTries = 10;

    juce::Result Burn() override;
    /** Reads the file as the burn does: empty, too large or unreadable files are refused. */
    juce::Result CheckFirmware() override;
    void HandleMidiMessage (const juce::MidiMessage& message) override;

    /** The two hello note-ons on that channel. */
    void SendStart (int channel);
    int WaitForAck (int n);

    /** One data byte: note-on channel 1, note = high half, velocity = low half. */
    static juce::MidiMessage BuildDataByte (std::uint8_t byte);
    /** The page count: note-on channel 11, note = bits 4 to 7, velocity = bits 0 to 3. */
    static juce::MidiMessage BuildPageCount (int pages);
    /** Pages of a file of that size. */
    static int PageCount (juce::int64 size) { return (int) ((size + kPageSize - 1) / kPageSize); }

private:
    /** The firmware followed by FF up to the end of its last page, and the number of pages. */
    juce::Result LoadImage (std::vector<std::uint8_t>& image, int& pages);

    /** Forgets the last answer and sets the note the next one must carry (-1: 0 to 7). */
    void ResetAck (int note);

    PolledAck ack;
    std::atomic<int> expectedNote { -1 };
};
} // namespace tnv
