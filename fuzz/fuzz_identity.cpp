// Identity replies matched with definition-provided patterns.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::entry::Identity (data, size);
}
