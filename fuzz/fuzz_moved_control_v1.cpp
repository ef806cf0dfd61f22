// Moved-control detection of the orvalen_v1 protocol over incoming MIDI batches.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::RunMovedControl (tnv::fuzz::ProcessEnvironment(), "Tessel16.json", data, size);
}
