// Moved-control detection of the orvalen_v2 protocol over incoming MIDI batches.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::entry::MovedControlV2 (data, size);
}
