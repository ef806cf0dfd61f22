/*
 * Simulates the Worlde update protocol carried in note-on messages: a two-step hello on channel
 * 11, the page count sent as two nibbles, then data bytes as nibble pairs on channel 1, gathered
 * into 512-byte pages. phase moves from idle through helloStarted and waitingForCount to
 * receiving. Each reply passes through answer, where a scripted fault may alter or drop it.
 */
#include "sim/bootloaders/SimWorldeBootLoader.h"

namespace tnv::sim
{
namespace
{
    constexpr int kControl = 11, kData = 1, kPageSize = 512;
} // namespace

int SimWorldeBootLoader::GetPageCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return pages;
}

void SimWorldeBootLoader::ResetTransfer()
{
    phase = Phase::idle;
    // -1 marks that no page count has arrived yet.
    pages = -1;
    page.clear();
}

void SimWorldeBootLoader::answer (SimulatedDevice& device, int note, int velocity, int portPair)
{
    int value = 0;
    switch (TakeFault (value))
    {
        case Fault::none:           Answer (device, SimNoteOn (kControl, note, velocity), portPair); break;
        case Fault::answer:         Answer (device, SimNoteOn (kControl, note, value), portPair); break;
        case Fault::wrongChannel:   Answer (device, SimNoteOn (kControl - 1, note, velocity), portPair); break;
        case Fault::wrongNote:      Answer (device, SimNoteOn (kControl, note + 8, velocity), portPair); break;
        case Fault::wrongVelocity:  Answer (device, SimNoteOn (kControl, note, velocity + 1), portPair); break;
        // Faults with no case here, such as silence, send no reply at all.
        default:                    break;
    }
}

void SimWorldeBootLoader::HandleInBootLoader (SimulatedDevice& device, const juce::MidiMessage& message, int portPair)
{
    if (! message.isNoteOn (true))
    {
        ++malformed;
        return;
    }
    const int channel = message.getChannel();
    const int note = message.getNoteNumber();
    const int velocity = message.getVelocity();

    // The first hello note restarts from any phase, even in the middle of a transfer.
    if (channel == kControl && note == 1 && velocity == 2)
    {
        ResetTransfer();
        phase = Phase::helloStarted;
        return;
    }
    if (channel == kControl && phase == Phase::helloStarted && note == 126 && velocity == 125)
    {
        phase = Phase::waitingForCount;
        answer (device, 0, 2, portPair);
        return;
    }
    if (channel == kControl && phase == Phase::waitingForCount && note < 16 && velocity < 16)
    {
        // The count is note times 16 plus velocity: note 2, velocity 5 gives 37 pages, and at most
        // 255.
        pages = note * 16 + velocity;
        phase = Phase::receiving;
        // A new transfer: what a burn that stopped half-way left is dropped.
        image.clear();
        units = 0;
        answer (device, note, velocity, portPair);
        return;
    }
    if (channel != kData || phase != Phase::receiving || note > 15 || velocity > 15)
    {
        ++malformed;
        return;
    }

    // The note is the high nibble and the velocity the low one: note 10, velocity 3 gives byte
    // 163.
    page.push_back ((std::uint8_t) (note * 16 + velocity));
    // Nothing is answered until a page is full; a partly filled page is never stored.
    if ((int) page.size() < kPageSize)
        return;

    // With 3 pages, the third full page has units 2, and 3 >= 3 marks it last; a count of 0 or 1
    // makes the first page last.
    const bool last = units + 1 >= pages;
    image.insert (image.end(), page.begin(), page.end());
    page.clear();
    ++units;
    // complete stays false for every page before the last.
    complete = last;
    answer (device, 0, last ? 5 : 4, portPair);
}
} // namespace tnv::sim
