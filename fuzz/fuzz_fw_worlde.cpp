// Worlde firmware: paging, data notes and answers.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::entry::WorldeFirmware (data, size);
}
