// Moved-control detection of the orvalen_v1 protocol over incoming MIDI batches.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::entry::MovedControlV1 (data, size);
}
