// MIDIPlus firmware from a memory image (fuzz_fw_midiplus's input).
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::entry::MidiPlusFromMemory (data, size);
}
