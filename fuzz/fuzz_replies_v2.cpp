// Per-value and bulk replies of the orvalen_v2 protocol.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::entry::RepliesV2 (data, size);
}
